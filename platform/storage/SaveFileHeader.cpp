/*
 * Reads and writes the header's big-endian numbers byte by byte, whatever the processor's byte
 * order, and seals and checks the header by its CRC.
 */
#include "platform/storage/SaveFileHeader.h"

uint32_t getBigEndian32(const uint8_t* bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

void putBigEndian32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint16_t getBigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

void putBigEndian16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 8);
  bytes[1] = static_cast<uint8_t>(value);
}

uint32_t computeSaveHeaderCrc(const uint8_t* header) {
  SConsoleSaveFileCrc crc;
  crc.begin();
  crc.update(header, kSaveCrcOffset);
  crc.end();
  return crc.getCrc();
}

// Call this last: a later change to any byte before 2248 makes the header invalid.
void sealSaveHeader(uint8_t* header) { putBigEndian32(header + kSaveCrcOffset, computeSaveHeaderCrc(header)); }

bool bIsSaveHeaderCrcValid(const uint8_t* header) {
  return getBigEndian32(header + kSaveCrcOffset) == computeSaveHeaderCrc(header);
}

bool bIsSaveHeaderUsable(const uint8_t* header, uint32_t fileLength) {
  if (!bIsSaveHeaderCrcValid(header)) return false;
  uint32_t nDataLength = getBigEndian32(header + kSaveDataLengthOffset);
  // Bounding the length first keeps the sum below from wrapping round.
  if (nDataLength > static_cast<uint32_t>(kMaxSaveDataLength)) return false;
  return fileLength >= kFileHeaderSize + nDataLength;
}

// 100 data bytes give 2660, and (2660 + 31) & ~31 = 2688.
int getSaveFileLength(int dataLength) { return (kFileHeaderSize + dataLength + 31) & ~31; }
