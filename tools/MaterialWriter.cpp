/*
 * Writes a material field by field into a binary writer. writeMaterialBody sets the order:
 * version, dependency list, textures, render settings, then the transform. No field carries a tag,
 * so a changed order or width shifts everything after it.
 */
#include "tools/MaterialWriter.h"

void writeDependencyList(CBinaryWriter& out, const std::vector<std::string>& names) {
  for (int i = 0; i < 16; ++i) out.put8(0);
  for (const std::string& name : names) {
    out.putString(name, 1);
    for (int i = 0; i < 16; ++i) out.put8(0);
  }
  out.put8(0);
  // The padding counts from the writer's start, not the list's. An empty list at offset 0 takes 17
  // bytes and is padded to 20.
  out.padTo(4);
}

// Takes 164 bytes plus 8 for each key: two words, six waveforms of 24 bytes, then three words.
void writeTransform(CBinaryWriter& out, const STransformWriterDesc& transform) {
  out.put32(static_cast<uint32_t>(transform.version));
  out.put32(static_cast<uint32_t>(transform.flags));
  for (const SWaveformWriterDesc& wave : transform.controllers) {
    out.put32(static_cast<uint32_t>(wave.version));
    out.put32(static_cast<uint32_t>(wave.type));
    out.putFloat(wave.bias);
    out.putFloat(wave.amplitude);
    out.putFloat(wave.frequency);
    out.putFloat(wave.phaseShift);
  }
  out.put32(static_cast<uint32_t>(transform.frameColumns));
  out.put32(static_cast<uint32_t>(transform.frameRows));
  // A keyCount of 0 or more changes only the number written; the keys that follow are still all of
  // those in the list.
  int count = transform.keyCount >= 0 ? transform.keyCount : static_cast<int>(transform.keys.size());
  out.put32(static_cast<uint32_t>(count));
  for (const auto& key : transform.keys) {
    out.put32(static_cast<uint32_t>(key.first));
    out.putFloat(key.second);
  }
}

void writeMaterialBody(CBinaryWriter& out, const SMaterialWriterDesc& material) {
  out.put32(material.version);
  writeDependencyList(out, material.dependencies);
  for (const std::string& texture : material.textures) out.putFixedText(texture, 256);
  out.put32(static_cast<uint32_t>(material.blendMode));
  out.put32(static_cast<uint32_t>(material.textureClamp));
  out.put32(material.flags);
  out.put32(material.polyTypeBits);
  out.putFloat(material.maxSpecularPower);
  out.putFloat(material.embossTexelOffset);
  out.put32(material.uvChannels);
  out.put32(static_cast<uint32_t>(material.alphaRef));
  out.put32(static_cast<uint32_t>(material.alphaCompareFunc));
  out.put32(static_cast<uint32_t>(material.blendType));
  out.put32(static_cast<uint32_t>(material.cullMode));
  out.put32(material.selfIlluminationColor);
  out.put32(material.cachedFlag);
  writeTransform(out, material.transform);
}

// The writer starts empty, so the dependency list's padding is aligned to the material's own
// start.
Bytes writeMaterial(const SMaterialWriterDesc& material) {
  CBinaryWriter out;
  writeMaterialBody(out, material);
  return out.bytes();
}
