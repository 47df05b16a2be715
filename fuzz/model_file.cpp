// Model files (".smb"): the input is a model file whose versions and frame rate are read
// as they stand, and whose dependency list must be intact (a corrupt one is a deliberate
// fatal stop, with unit tests). The rest of the file is rewritten by the format writer:
// the materials, collision records and meshes are written valid, since a corrupt one is
// a deliberate fatal stop of their own loaders. Small counts of the input are how many
// parts of each kind the model gets; the rest of the input chooses the others, the names,
// material indices, the box and the part transforms. A count of the input that no file
// can hold (negative, or 65536 and up) stands in place of the real one, and must be
// refused with the loader's error, never allocated. The model is read as the model cache
// reads it (the header, then each mesh's data), then queried for part matrices at any
// frame, its bounding box and its memory use, and each render part drawn through the
// graphics back end. Four bytes of the input after the transforms, when it has them, change
// one byte of a render part's display list in the file (the part, the place, the value), so
// that a model the loader takes but the graphics processor would refuse is found. The
// meshes are read with their loader's error instead of its fatal stop, so that a list the
// loader refuses ends the input quietly.
#include "fuzz/GXDrawing.h"
#include "fuzz/StockMaterialDisc.h"
#include "framework/GameBase.h"
#include "io/MemoryStream.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Model.h"
#include "tools/ModelWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The input taken a field at a time; zeros once it ends.
struct SModelFuzzBytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint32_t word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(byte()) << (8 * i);
    return value;
  }
  float real() {
    const uint32_t bits = word();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::string name() {
    std::string text;
    for (int length = byte() % 48; length > 0; --length) text += static_cast<char>(byte());
    return text;
  }
};

// How many of a kind the model has: the input's count when it is a small one, else a
// choice.
int modelFuzzKindCount(SModelFuzzBytes& in, int given, int most) {
  return given >= 0 && given <= most ? given : in.byte() % (most + 1);
}

SModelWriterDesc describeModelFuzz(SModelFuzzBytes& in, const int32_t* given) {
  SModelWriterDesc desc;
  for (int i = modelFuzzKindCount(in, given[3], 3); i > 0; --i) {
    SModelMaterialRef material;
    if (in.byte() & 1) material.name = "stock\\black";
    else material.body.blendType = in.byte() % 5;
    desc.materials.push_back(material);
  }
  for (int i = modelFuzzKindCount(in, given[1], 2); i > 0; --i) {
    SCollisionWriterDesc hull;
    hull.name = in.name();
    if (in.byte() & 1) {
      hull.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, in.real(), 0}}};
      hull.triangles = {{{0, 1, 2}}};
    }
    desc.collisionParts.push_back(hull);
  }
  for (int i = modelFuzzKindCount(in, given[2], 2); i > 0; --i) desc.tagParts.push_back(in.name());
  for (int i = modelFuzzKindCount(in, given[0], 3); i > 0; --i) {
    SRenderPartWriterDesc part;
    part.name = in.name();
    part.materialIndex = static_cast<int>(in.word());
    for (float& corner : part.mesh.box) corner = in.real();
    desc.renderParts.push_back(part);
  }
  desc.frameCount = given[4] >= 1 && given[4] <= 4 ? given[4] : 1 + in.byte() % 4;
  for (float& corner : desc.box) corner = in.real();
  const size_t parts = desc.renderParts.size() + desc.collisionParts.size() + desc.tagParts.size();
  for (size_t i = 0; i < parts * static_cast<size_t>(desc.frameCount) && in.at < in.size; ++i) {
    std::array<float, 7> transform;
    for (float& value : transform) value = in.real();
    desc.transforms.push_back(transform);
  }
  return desc;
}

// The count the input gives when no file can hold it, else the real one.
int modelFuzzCount(int given, size_t real) {
  return given < 0 || given >= 65536 ? given : static_cast<int>(real);
}

void queryModelFuzz(const CModel& model, SModelFuzzBytes& in) {
  const int parts = model.getPartCount();
  for (int part = 0; part < parts; ++part) {
    volatile float x = model.getPartToWorldMatrix(part, in.real()).m[3][0];
    (void)x;
  }
  CBoundingBox3D box;
  model.calcBoundingBox(&box, nullptr, nullptr);
  volatile int bytes = model.getMemoryUsage(0, false);
  (void)bytes;
}

// Where each render part's data starts in the file, from a load of the file as it stands;
// empty when it does not load.
std::vector<size_t> modelFuzzMeshDataOffsets(const Bytes& file) {
  std::vector<size_t> offsets;
  CInStreamMemory stream(file.data(), static_cast<int>(file.size()));
  CModel probe;
  DynamicString error;
  if (probe.loadHeader(stream, error)) {
    for (int i = 0; i < probe.getRenderPartCount(); ++i) {
      offsets.push_back(static_cast<size_t>(stream.tell()));
      if (!probe.renderParts[i].mesh->loadData(stream, error)) {
        offsets.clear();
        break;
      }
    }
  }
  probe.freeMemory();
  return offsets;
}

// The data block's display list follows its 32-byte header, its length the block's first
// word (high byte first).
void patchModelFuzzDisplayList(Bytes& file, SModelFuzzBytes& in) {
  if (in.at + 4 > in.size) return;
  const uint8_t part = in.byte();
  const uint16_t place = static_cast<uint16_t>(in.byte() | (in.byte() << 8));
  const uint8_t value = in.byte();
  const std::vector<size_t> offsets = modelFuzzMeshDataOffsets(file);
  if (offsets.empty()) return;
  const size_t block = offsets[part % offsets.size()];
  if (block + 0x20 > file.size()) return;
  const uint32_t listLength = static_cast<uint32_t>(file[block]) << 24 | static_cast<uint32_t>(file[block + 1]) << 16 |
                              static_cast<uint32_t>(file[block + 2]) << 8 | file[block + 3];
  if (listLength == 0 || block + 0x20 + listLength > file.size()) return;
  file[block + 0x20 + place % listLength] = value;
}

void drawModelFuzz(CModel& model) {
  resetGXDrawingTransform();
  for (int i = 0; i < model.getRenderPartCount(); ++i) model.renderParts[i].mesh->render();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringStockMaterialCacheUp();
  bringGXDrawingUp();
  CInStreamMemory given(data, static_cast<int>(size));
  uint8_t versions[20];
  int32_t counts[5];
  uint8_t rate[4];
  DynamicString listError;
  if (given.read(versions, sizeof versions) != sizeof versions || !skipAssetBuildDependencyList(given, listError) ||
      given.read(counts, sizeof counts) != sizeof counts || given.read(rate, sizeof rate) != sizeof rate)
    return 0;
  const size_t choicesAt = static_cast<size_t>(given.tell());
  SModelFuzzBytes in{data + choicesAt, size - choicesAt};
  const SModelWriterDesc desc = describeModelFuzz(in, counts);
  // The writer's file has an empty dependency list: the counts follow it at 40.
  Bytes file = writeModel(desc);
  const size_t real[5] = {desc.renderParts.size(), desc.collisionParts.size(), desc.tagParts.size(),
                          desc.materials.size(), static_cast<size_t>(desc.frameCount)};
  std::memcpy(file.data(), versions, sizeof versions);
  for (int i = 0; i < 5; ++i) {
    const uint32_t count = static_cast<uint32_t>(modelFuzzCount(counts[i], real[i]));
    for (int b = 0; b < 4; ++b) file[40 + 4 * i + b] = static_cast<uint8_t>(count >> (8 * b));
  }
  std::memcpy(file.data() + 60, rate, sizeof rate);
  patchModelFuzzDisplayList(file, in);
  CInStreamMemory stream(file.data(), static_cast<int>(file.size()));
  CModel model;
  DynamicString error;
  if (model.loadHeader(stream, error)) {
    bool bLoaded = true;
    for (int i = 0; i < model.getRenderPartCount() && bLoaded; ++i)
      bLoaded = model.renderParts[i].mesh->loadData(stream, error);
    queryModelFuzz(model, in);
    if (bLoaded) drawModelFuzz(model);
  }
  model.freeMemory();
  CMaterialCache::removeUnused(false);
  return 0;
}
