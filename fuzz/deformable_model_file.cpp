// Skinned model files (".bfm"): the recoverable reader, header and packet data; a model it
// takes is bound to a skeleton of every possible bone, posed by an instance, and asked for
// its box, rays, distances, levels, tags, parts and display-list packets.
#include "anim/AnimationSystemClasses.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "fuzz/ScratchFolder.h"
#include "io/MemoryStream.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/DeformableModelWriter.h"
#include "tools/MaterialWriter.h"
#include "tools/SkeletonWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A disc with the stock materials (the material cache starts on them), a skeleton of every
// possible bone in one chain, and a display list to build nodes in.
struct SDeformableModelFuzzWorld : SScratchFolder {
  CSkeleton skeleton;
  CDisplayList* list;

  SDeformableModelFuzzWorld() : SScratchFolder("/tmp/deformable_model_fuzz.") {
    std::filesystem::create_directories(path + "/materials/stock");
    for (const char* name : {"white_diffuse", "white_self_illuminated", "black", "heinous", "texture_diffuse"}) {
      const Bytes bytes = writeMaterial(SMaterialWriterDesc());
      FILE* file = std::fopen((path + "/materials/stock/" + name + ".mtb").c_str(), "wb");
      if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
      }
    }
    DVDHostSetRoot(path.c_str());
    initScratchMemory();
    initAnimationSystemClasses();
    CMaterialCache::init();
    std::vector<std::string> names;
    std::vector<int> parents;
    for (int i = 0; i < CSkeleton::kMaxBones; ++i) {
      names.push_back("b" + std::to_string(i));
      parents.push_back(i - 1);
    }
    const Bytes bytes = writeSkeletonFile(skeletonOfBones(names, parents));
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    skeleton.loadStreamBinary(stream, "chain");
    list = new CDisplayList;
  }
};

void queryModel(CDeformableModel& model, const CSkeleton& skeleton, CDisplayList& list) {
  CDeformableModelInstance instance;
  instance.setModelPtr(&model);
  instance.getGoodBoundingBox();
  const CVector start(0.0f, 3.0f, 0.0f), delta(0.0f, -6.0f, 0.5f);
  instance.approxRayTrace(&start, &delta);
  CVector closest;
  instance.approxFindDistanceToPoint(CVector(0.5f, 1.0f, -0.5f), &closest);
  for (int part = 0; part < model.getPartCount(); ++part) instance.getPartBoundingBox(part);
  for (int tag = 0; tag < model.getTagCount(); ++tag) {
    CXForm frame;
    instance.getTagToBodyMatrix(model.getTag(tag).m_name, &frame);
  }
  model.determineLod(*instance.getGoodBoundingBox());
  model.getMemoryUsage(-1, false);
  model.findPartByName("arm", nullptr);
  SDeformableModelRenderOptions options;
  for (int lod = 0; lod < model.getLodCount(); ++lod) {
    options.m_lod = lod;
    instance.addToDisplayListNoTrivialReject(list, 1, nullptr, options);
  }
  list.reset();
  instance.setModelPtr(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SDeformableModelFuzzWorld* s_world = new SDeformableModelFuzzWorld;
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  CDeformableModel* model = new CDeformableModel;
  DynamicString error;
  if (model->loadHeader(stream, "fuzz.bfm", error) && model->loadData(stream, error)) {
    model->setSkeletonPtr(&s_world->skeleton, error);
    queryModel(*model, s_world->skeleton, *s_world->list);
  }
  delete model;
  CMaterialCache::removeUnused(false);
  return 0;
}
