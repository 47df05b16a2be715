/*
 * Serialises a model description in two stages: a shared function writes the header part with
 * every packet's length in it, and for a whole file the packet data blocks follow. Header and data
 * both call writeSkinnedBoxBlock for the same boxes, the header only to measure the result, so
 * that function must give the same size each time. The functions at the end build sample
 * descriptions and send them down the same path.
 */
#include "tools/DeformableModelWriter.h"

#include "render/RenderPacket.h"

#include <cmath>

namespace {

// Positions are 16-bit fixed point with 7 fraction bits: 0.5 is stored as 64, and the range is
// -256 to just under 256.
const int kSkinPositionFrac = 7;
const int kSkinTexCoordFrac = 10;
const int kSkinFacesPerBox = 12;

void putBigEndian16(Bytes& block, size_t at, uint16_t value) {
  block[at] = static_cast<uint8_t>(value >> 8);
  block[at + 1] = static_cast<uint8_t>(value);
}

void appendBigEndian16(Bytes& block, int value) {
  // Going through uint16_t first makes the shift work on the two's complement bits: -2 gives FF
  // FE.
  block.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
  block.push_back(static_cast<uint8_t>(value));
}

int16_t skinFixed(float value) { return static_cast<int16_t>(value * (1 << kSkinPositionFrac)); }

// The corners of a box in bit order (bit 0 x, bit 1 y, bit 2 z picks the maximum), and its
// twelve triangles over them.
const int kBoxTriangles[kSkinFacesPerBox][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                                {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};

// The sentinel lies far outside real counts, so 0 and -1 remain usable as deliberate overrides.
// Only the written number changes: the loops still write the real lists.
int modelCount(const SDeformableModelDesc& model, int which, size_t real) {
  return model.countOverrides[which] != SDeformableModelDesc::kRealCount ? model.countOverrides[which]
                                                                          : static_cast<int>(real);
}

int packetVertexCount(const SBonePacketWriterDesc& packet) { return 8 * static_cast<int>(packet.boxes.size()); }

void writeBonePacketHeader(CBinaryWriter& out, const SBonePacketWriterDesc& packet) {
  out.put32(static_cast<uint32_t>(packet.version));
  out.put32(static_cast<uint32_t>(packet.materialIndex));
  out.put32(static_cast<uint32_t>(packet.paletteIndex));
  out.put32(static_cast<uint32_t>(packet.parts.size()));
  for (int16_t part : packet.parts) out.put16(static_cast<uint16_t>(part));
  out.put32(static_cast<uint32_t>(packet.hidingParts.size()));
  for (int16_t part : packet.hidingParts) out.put16(static_cast<uint16_t>(part));
  out.put32(static_cast<uint32_t>(packet.renderPacketVersion));
  // The block is built here just for its size, 320 bytes for one box. An override replaces the
  // number alone, and the block written later keeps its real length.
  const size_t length = writeSkinnedBoxBlock(packet.boxes).size();
  out.put32(static_cast<uint32_t>(packet.dataLengthOverride >= 0 ? packet.dataLengthOverride : length));
  out.put32(kRenderPacketSkinned);
  out.put32(static_cast<uint32_t>(packetVertexCount(packet)));
  out.put32(static_cast<uint32_t>(kSkinFacesPerBox * packet.boxes.size()));
  out.put32(0);
  out.put32(0);
}

void writeDeformableModelHeaderTo(CBinaryWriter& out, const SDeformableModelDesc& model) {
  for (uint32_t version : model.versions) out.put32(version);
  writeDependencyList(out, model.dependencies);
  out.put32(static_cast<uint32_t>(modelCount(model, 0, model.lods.size())));
  out.put32(static_cast<uint32_t>(modelCount(model, 1, model.parts.size())));
  out.put32(static_cast<uint32_t>(modelCount(model, 2, model.boneOffsets.size())));
  out.put32(static_cast<uint32_t>(modelCount(model, 3, model.materials.size())));
  out.put32(static_cast<uint32_t>(modelCount(model, 4, model.tags.size())));
  out.put32(static_cast<uint32_t>(modelCount(model, 5, model.palettes.size())));
  out.put32(static_cast<uint32_t>(modelCount(model, 6, model.morphNames.size())));
  // Always 200 words: with three flags given, the other 197 are 1, and flags past the 200th are
  // not written.
  for (size_t i = 0; i < 200; ++i) out.put32(static_cast<uint32_t>(i < model.partFlags.size() ? model.partFlags[i] : 1));
  for (const SDeformableModelLodDesc& lod : model.lods) {
    out.put32(static_cast<uint32_t>(lod.threshold));
    out.put32(static_cast<uint32_t>(lod.disabled));
  }
  out.putFixedText(model.skeletonName, 128);
  for (const SDeformableModelPartDesc& part : model.parts) {
    out.putFixedText(part.name, 30);
    out.put32(static_cast<uint32_t>(part.bone));
    for (float value : part.box) out.putFloat(value);
  }
  for (const SDeformableModelTagDesc& tag : model.tags) {
    out.putFixedText(tag.name, 24);
    out.put32(static_cast<uint32_t>(tag.bone));
    for (float value : tag.tagToBone) out.putFloat(value);
  }
  for (const SModelMaterialRef& material : model.materials) writeMaterialRef(out, material);
  // The bone data is four runs, each with one entry per bone offset: all offsets, then all boxes,
  // then all zero words, then all children. boneOffsets.size() drives each run, so surplus
  // orientChildren are ignored and absent ones become -1.
  for (const auto& offset : model.boneOffsets)
    for (float value : offset) out.putFloat(value);
  for (size_t i = 0; i < model.boneOffsets.size(); ++i) {
    const float box[6] = {-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f};
    for (float value : box) out.putFloat(value);
  }
  for (size_t i = 0; i < model.boneOffsets.size(); ++i) out.put32(0);
  for (size_t i = 0; i < model.boneOffsets.size(); ++i)
    out.put32(i < model.orientChildren.size() ? static_cast<uint32_t>(model.orientChildren[i]) : 0xFFFFFFFFu);
  for (const std::vector<int>& palette : model.palettes) {
    out.put32(static_cast<uint32_t>(palette.size()));
    for (int bone : palette) out.put32(static_cast<uint32_t>(bone));
  }
  for (const std::string& name : model.morphNames) out.putFixedText(name, 64);
  for (const SDeformableModelLodDesc& lod : model.lods) {
    out.put32(static_cast<uint32_t>(lod.packets.size()));
    for (const SBonePacketWriterDesc& packet : lod.packets) writeBonePacketHeader(out, packet);
  }
  // The padding is part of the header, so a header chunk is byte for byte the front of the whole
  // file, and the data blocks start at a multiple of 16.
  out.padTo(16);
}

}  // namespace

// Lays out a 32-byte head, the draw list, the texture coordinates and the 16-byte vertices. The
// first three are sized in advance and filled in place; the vertices are appended behind them.
// Corner indices are single bytes, so at most 32 boxes fit: box 31 ends at index 255.
Bytes writeSkinnedBoxBlock(const std::vector<SSkinnedBoxDesc>& boxes) {
  const int vertices = 8 * static_cast<int>(boxes.size());
  const int listed = 3 * kSkinFacesPerBox * static_cast<int>(boxes.size());
  // A 4-byte draw command and three index bytes for each listed corner, rounded up to 32: one box
  // lists 36 corners, 4 + 108 = 112, giving 128.
  const int listLength = (4 + 3 * listed + 31) & ~31;
  const int stride = 4;
  const int arrayLength = stride * vertices;
  Bytes block(0x20 + listLength + arrayLength, 0);
  block[0x00] = static_cast<uint8_t>(listLength >> 24);
  block[0x01] = static_cast<uint8_t>(listLength >> 16);
  block[0x02] = static_cast<uint8_t>(listLength >> 8);
  block[0x03] = static_cast<uint8_t>(listLength);
  block[0x07] = 0x19;
  block[0x08] = static_cast<uint8_t>(arrayLength >> 24);
  block[0x09] = static_cast<uint8_t>(arrayLength >> 16);
  block[0x0A] = static_cast<uint8_t>(arrayLength >> 8);
  block[0x0B] = static_cast<uint8_t>(arrayLength);
  block[0x0C] = stride;
  block[0x0D] = kSkinPositionFrac;
  block[0x0E] = kSkinTexCoordFrac;
  block[0x0F] = 1;  // 8-bit indices
  block[0x10] = 6;
  block[0x11] = kGCPacketVersion;
  block[0x15] = 3;
  block[0x21] = static_cast<uint8_t>(0x90 | 6);  // triangles in vertex format 6
  putBigEndian16(block, 0x22, static_cast<uint16_t>(listed));
  size_t at = 0x24;
  for (size_t b = 0; b < boxes.size(); ++b)
    for (const auto& triangle : kBoxTriangles)
      for (int corner : triangle) {
        const uint8_t index = static_cast<uint8_t>(8 * b + corner);
        // Each corner has its own position, normal and texture coordinate under one number, so the
        // same index is stored for all three.
        for (int i = 0; i < 3; ++i) block[at++] = index;
      }
  // Texture coordinates: each box's corners projected on the plane of its two longest sides,
  // a texture's width to two units, so a board or a post shows its texture the right way up.
  size_t uvAt = 0x20 + static_cast<size_t>(listLength);
  for (const SSkinnedBoxDesc& box : boxes) {
    // The strict comparison keeps the earlier axis on a tie, so a cube counts as thin in x and
    // takes u from z and v from y.
    int thin = 0;
    for (int a = 1; a < 3; ++a)
      if (box.box[3 + a] - box.box[a] < box.box[3 + thin] - box.box[thin]) thin = a;
    const int uAxis = thin == 0 ? 2 : 0;
    const int vAxis = thin == 1 ? 2 : 1;
    for (int corner = 0; corner < 8; ++corner) {
      const float u = (corner >> uAxis) & 1 ? box.box[3 + uAxis] : box.box[uAxis];
      const float v = (corner >> vAxis) & 1 ? box.box[3 + vAxis] : box.box[vAxis];
      // Half a texture per unit in 10 fraction bits: u = 0.5 is stored as 256. v is negated, so a
      // higher corner gets a smaller coordinate.
      putBigEndian16(block, uvAt, static_cast<uint16_t>(static_cast<int16_t>(u * 0.5f * (1 << kSkinTexCoordFrac))));
      putBigEndian16(block, uvAt + 2, static_cast<uint16_t>(static_cast<int16_t>(-v * 0.5f * (1 << kSkinTexCoordFrac))));
      uvAt += stride;
    }
  }
  for (const SSkinnedBoxDesc& box : boxes) {
    const float centre[3] = {(box.box[0] + box.box[3]) * 0.5f, (box.box[1] + box.box[4]) * 0.5f,
                             (box.box[2] + box.box[5]) * 0.5f};
    for (int corner = 0; corner < 8; ++corner) {
      float position[3], normal[3], length = 0.0f;
      for (int a = 0; a < 3; ++a) {
        position[a] = (corner >> a) & 1 ? box.box[3 + a] : box.box[a];
        // The normal points from the centre to the corner, so the faces meeting there share it: a
        // cube's corner stores about 18918 on each axis, less the sign. A box of no size has
        // length 0 and gets zeros in place of a division by zero.
        normal[a] = position[a] - centre[a];
        length += normal[a] * normal[a];
      }
      for (float value : position) appendBigEndian16(block, skinFixed(value));
      for (float value : normal) appendBigEndian16(block, length > 0.0f ? static_cast<int>(value / std::sqrt(length) * 32767.0f) : 0);
      // One binding: the count 1, the weight 128, which is 1.0 in the positions' scale, and the
      // slot, which must fit a byte. With six bytes each of position and normal this makes 16
      // bytes a corner.
      block.push_back(1);
      appendBigEndian16(block, 1 << kSkinPositionFrac);
      block.push_back(static_cast<uint8_t>(box.paletteSlot));
    }
  }
  block.resize((block.size() + 31) & ~size_t(31), 0);
  return block;
}

Bytes writeDeformableModelHeader(const SDeformableModelDesc& model) {
  CBinaryWriter out;
  writeDeformableModelHeaderTo(out, model);
  return out.bytes();
}

Bytes writeDeformableModel(const SDeformableModelDesc& model) {
  CBinaryWriter out;
  writeDeformableModelHeaderTo(out, model);
  // Same nesting as the packet headers, so the n-th length written there belongs to the n-th block
  // here.
  for (const SDeformableModelLodDesc& lod : model.lods)
    for (const SBonePacketWriterDesc& packet : lod.packets) out.putBytes(writeSkinnedBoxBlock(packet.boxes));
  return out.bytes();
}

SPackageWriterChunk deformableModelChunk(const std::string& name, const SDeformableModelDesc& model) {
  return {"_dfm", name, writeDeformableModel(model)};
}

SPackageWriterChunk deformableModelHeaderChunk(const std::string& name, const SDeformableModelDesc& model) {
  return {"sdfm", name, writeDeformableModelHeader(model)};
}

SDeformableModelDesc boneOffsetsModel(const std::string& skeletonName, const std::vector<std::array<float, 3>>& offsets) {
  SDeformableModelDesc model;
  model.skeletonName = skeletonName;
  model.boneOffsets = offsets;
  return model;
}

SModelMaterialRef plainModelMaterial(const std::string& name) {
  SModelMaterialRef material;
  material.name = name;
  return material;
}

SDeformableModelDesc figureDeformableModelFile() {
  SDeformableModelDesc model;
  model.skeletonName = "figure.skl";
  model.materials.push_back(plainModelMaterial(""));
  model.boneOffsets = {{{0, 1, 0}}, {{0, 0.5f, 0}}, {{0.3f, 0.2f, 0}}, {{0, -0.5f, 0}}};
  model.parts = {{"torso", 1, {{-0.2f, 0, -0.1f, 0.2f, 0.6f, 0.1f}}},
                 {"arm", 2, {{-0.05f, -0.5f, -0.05f, 0.05f, 0, 0.05f}}},
                 {"leg", 3, {{-0.1f, -0.5f, -0.1f, 0.1f, 0, 0.1f}}}};
  SDeformableModelTagDesc grip;
  grip.name = "grip";
  grip.bone = 2;
  // Element 13 is the y translation of a matrix that keeps its translation in elements 12 to 14,
  // which puts the tag 0.4 below the arm bone, inside the arm's box.
  grip.tagToBone[13] = -0.4f;
  model.tags.push_back(grip);
  model.palettes = {{0, 1, 2, 3}, {2}};
  SDeformableModelLodDesc lod;
  SBonePacketWriterDesc packet;
  packet.parts = {0, 1, 2};
  lod.packets.push_back(packet);
  model.lods.push_back(lod);
  return model;
}

std::vector<std::pair<std::string, Bytes>> deformableModelSeeds() {
  SDeformableModelDesc levels = figureDeformableModelFile();
  levels.lods.resize(3, levels.lods[0]);
  levels.lods[1].threshold = 50;
  levels.lods[2].threshold = 25;
  levels.lods[2].disabled = 1;
  levels.lods[1].packets.push_back(levels.lods[1].packets[0]);
  // The second packet draws the arm through palette 1, whose slot 0 is bone 2, and lists the torso
  // and the leg as hiding parts.
  levels.lods[1].packets[1].paletteIndex = 1;
  levels.lods[1].packets[1].parts = {1};
  levels.lods[1].packets[1].hidingParts = {0, 2};
  levels.lods[2].packets[0].paletteIndex = -1;
  levels.morphNames = {"smile", "frown"};
  levels.tags.push_back(SDeformableModelTagDesc());
  levels.tags.back().name = "body";
  levels.partFlags = {1, 0, 1};
  // Found by fuzzing: packet data longer than the file became an allocation that failed.
  SDeformableModelDesc longData = figureDeformableModelFile();
  longData.lods[0].packets[0].dataLengthOverride = 0x40000000;
  return {{"figure", writeDeformableModel(figureDeformableModelFile())},
          {"long_packet_data", writeDeformableModel(longData)},
          {"levels", writeDeformableModel(levels)},
          {"offsets", writeDeformableModel(boneOffsetsModel("figure.skl", {{{0, 1, 0}}, {{0, 0.5f, 0}}}))}};
}
