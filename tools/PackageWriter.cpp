/*
 * Builds a package in memory by passing the chunks, then the optional end chunk, through one
 * helper that pads and writes head and data.
 */
#include "tools/PackageWriter.h"

uint32_t packPackageTag(const std::string& tag) {
  uint32_t value = 0;
  // Short tags are filled with zero bytes and longer ones cut at four; "NoMo" gives 0x4E6F4D6F.
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(i < tag.size() ? tag[i] : 0);
  return value;
}

namespace {

void writeChunk(CBinaryWriter& out, const std::string& tag, const std::string& name, const Bytes& data) {
  out.padTo(32);
  out.put32(kPackageChunkMagic);
  out.put32(packPackageTag(tag));
  out.put32(static_cast<uint32_t>(data.size()));
  out.putFixedText(name, 84);
  out.putBytes(data);
}

}  // namespace

Bytes writePackage(const std::vector<SPackageWriterChunk>& chunks, bool bEndTag) {
  CBinaryWriter out;
  for (const auto& chunk : chunks) writeChunk(out, chunk.tag, chunk.name, chunk.data);
  if (bEndTag) writeChunk(out, "NoMo", "", Bytes());
  return out.bytes();
}
