// The header in front of every save file in flash memory, and its CRC.
//
// A save file is the 2560-byte header, the data, then zeros to a multiple of 32 bytes.
// The header's numbers are big-endian and its texts zero-terminated:
//   0 title (32), 32 second title (32), 64 icon data (2048), 2112 data length (4),
//   2116 time of writing in seconds (4), 2120 description (128), 2248 CRC of bytes 0 to
//   2247 (4), 2252 zeros (308).
// A header is only trusted once bIsSaveHeaderUsable has passed: its CRC matches and the
// file really holds the data length it names.
#pragma once

#include "io/codecs/CrcCalc.h"

#include <cstdint>

const int kFileHeaderSize = 2560;
const int kSaveTitleOffset = 0;
const int kSaveTitleSize = 32;
const int kSaveSecondTitleOffset = 32;
const int kSaveIconOffset = 64;
const int kSaveIconSize = 2048;
const int kSaveDataLengthOffset = 2112;
const int kSaveTimeOffset = 2116;
const int kSaveDescriptionOffset = 2120;
const int kSaveDescriptionSize = 128;
const int kSaveCrcOffset = 2248;
// The largest data length a save may have: the whole flash memory is far smaller, and
// every size computed from it stays well inside an int.
const int kMaxSaveDataLength = 0x10000000;

// The save-file CRC: 32 bits, polynomial 0x04C11DB7, register from 0, bytes fed most
// significant bit first, no reflection and no final XOR.
// One register, the same as the codecs' CRC.
struct SConsoleSaveFileCrc {
  CCrcCalc m_crcCalc;

  void begin() { m_crcCalc = CCrcCalc(); }
  void update(const void* data, int size) { m_crcCalc.calcBytes(data, size); }
  void end() {}
  uint32_t getCrc() const { return m_crcCalc.getCrc(); }
};

uint32_t getBigEndian32(const uint8_t* bytes);
void putBigEndian32(uint8_t* bytes, uint32_t value);
uint16_t getBigEndian16(const uint8_t* bytes);
void putBigEndian16(uint8_t* bytes, uint16_t value);

// The CRC of header bytes 0 to 2247.
uint32_t computeSaveHeaderCrc(const uint8_t* header);
// Stores the CRC of the header's bytes at 2248.
void sealSaveHeader(uint8_t* header);
bool bIsSaveHeaderCrcValid(const uint8_t* header);
// True when the CRC matches, the data length is within kMaxSaveDataLength and a file of
// fileLength bytes holds the header and all of the data.
bool bIsSaveHeaderUsable(const uint8_t* header, uint32_t fileLength);

// The bytes a save file of dataLength takes: header and data, rounded up to 32.
int getSaveFileLength(int dataLength);
