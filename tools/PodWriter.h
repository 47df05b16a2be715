// Writes pod archives of versions 3, 4 and 5: the header, the entry table, the name table
// and the entries' data (each starting on a 32-byte boundary). Version 3 stores every
// entry as is; versions 4 and 5 compress an entry with the encoder of its compression type.
#pragma once
#include "tools/BinaryWriter.h"

struct SPodWriterEntry {
  std::string name;   // as the game asks for it, backslashes between folders
  Bytes data;         // the entry's contents, uncompressed
  int compression;    // ECompressionType; 0 stores as is (version 3 ignores it)
};

struct SPodWriterHeader {
  int version = 4;             // 3, 4 or 5
  int priority = 0;            // smaller is searched first
  std::string nextPod;         // version 5: the next pod of the set, empty when none
  std::string texts[3] = {"", "", ""};
};

// Where the parts landed, so that tests can damage a chosen field.
struct SPodImage {
  Bytes bytes;
  uint32_t headerSize = 0;
  uint32_t entryTableOffset = 0;
  uint32_t entrySize = 0;          // 20 for version 3, else 28
  uint32_t nameTableOffset = 0;
  uint32_t nameTableSize = 0;
  std::vector<uint32_t> dataOffsets;
  std::vector<uint32_t> storedSizes;
};

// Header offsets of the fields tests change.
const uint32_t kPodCountOffset = 88;
const uint32_t kPodPriorityOffset = 100;
const uint32_t kPodEntryTableOffset = 264;
const uint32_t kPodNameTableSizeOffset = 272;
const uint32_t kPodRecordCountOffset = 276;

SPodImage writePod(const SPodWriterHeader& header, const std::vector<SPodWriterEntry>& entries);

// The encoded form of data under a compression type (the codecs' encoders).
Bytes compressBytes(int compression, const Bytes& data);
