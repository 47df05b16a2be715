/*
 * Builds save files and banner texture files in memory from descriptions. Each starts as a
 * zero-filled head of fixed size, gets its fields stored at set offsets and then has the payload
 * appended, so whatever a description leaves short stays zero. A length given as 0 or more
 * replaces only the stored number, not the bytes written.
 */
#include "tools/SaveFileWriter.h"

#include "platform/storage/SaveFileHeader.h"

#include <cstring>

namespace {

// Copies at most width - 1 bytes, so the buffer's zero fill ends the text.
void putText(Bytes& bytes, int offset, const std::string& text, int width) {
  size_t length = text.size() < size_t(width - 1) ? text.size() : size_t(width - 1);
  if (length > 0) memcpy(bytes.data() + offset, text.data(), length);
}

const int kTextureHeadSize = 38;

}  // namespace

Bytes writeSaveFile(const SSaveFileWriterHeader& header, const Bytes& data) {
  Bytes bytes(kFileHeaderSize, 0);
  putText(bytes, kSaveTitleOffset, header.title, kSaveTitleSize);
  putText(bytes, kSaveSecondTitleOffset, header.secondTitle, kSaveTitleSize);
  putText(bytes, kSaveDescriptionOffset, header.description, kSaveDescriptionSize);
  if (!header.icon.empty())
    memcpy(bytes.data() + kSaveIconOffset, header.icon.data(), header.icon.size() < 2048 ? header.icon.size() : 2048);
  int64_t length = header.dataLength < 0 ? static_cast<int64_t>(data.size()) : header.dataLength;
  putBigEndian32(bytes.data() + kSaveDataLengthOffset, static_cast<uint32_t>(length));
  putBigEndian32(bytes.data() + kSaveTimeOffset, header.time);
  // The CRC is computed from the header bytes in place, so it has to follow the fields stored
  // above.
  putBigEndian32(bytes.data() + kSaveCrcOffset, computeSaveHeaderCrc(bytes.data()) + (header.bBadCrc ? 1 : 0));
  bytes.insert(bytes.end(), data.begin(), data.end());
  bytes.resize((bytes.size() + 31) / 32 * 32, 0);
  return bytes;
}

Bytes writeBannerTexture(const std::vector<SBannerTextureBlock>& blocks) {
  Bytes bytes(kTextureHeadSize, 0);
  putBigEndian32(bytes.data() + 34, kTextureHeadSize);
  for (const SBannerTextureBlock& block : blocks) {
    // Kept as an offset because the resize may move the storage.
    size_t at = bytes.size();
    bytes.resize(at + 12, 0);
    memcpy(bytes.data() + at, block.tag.data(), block.tag.size() < 8 ? block.tag.size() : 8);
    int64_t size = block.size < 0 ? static_cast<int64_t>(12 + block.data.size()) : block.size;
    putBigEndian32(bytes.data() + at + 8, static_cast<uint32_t>(size));
    bytes.insert(bytes.end(), block.data.begin(), block.data.end());
  }
  return bytes;
}
