// Writes the files of the save system byte by byte: save files (header, data, zeros to a
// multiple of 32) and the banner's texture files (a 38-byte head whose big-endian word at
// 34 points at the first block; blocks of an 8-character tag, a big-endian size that
// includes the 12-byte block head, then the block's bytes).
#pragma once
#include "tools/BinaryWriter.h"

#include <string>
#include <vector>

struct SSaveFileWriterHeader {
  std::string title;
  std::string secondTitle;
  std::string description;
  Bytes icon;            // at most 2048 bytes; the rest of the field is zero
  uint32_t time;
  int64_t dataLength;    // below 0: the data's own length
  bool bBadCrc;          // store a CRC one off the right one
};

Bytes writeSaveFile(const SSaveFileWriterHeader& header, const Bytes& data);

struct SBannerTextureBlock {
  std::string tag;       // 8 characters
  Bytes data;
  int64_t size;          // below 0: the block's true size
};

Bytes writeBannerTexture(const std::vector<SBannerTextureBlock>& blocks);
