// Writes packages: chunks of a 96-byte head (magic, tag, size, name) and data, each
// starting on a 32-byte boundary, closed by the end chunk "NoMo".
#pragma once
#include "io/Package.h"
#include "tools/BinaryWriter.h"

struct SPackageWriterChunk {
  std::string tag;   // four characters
  std::string name;  // at most 83 characters
  Bytes data;
};

// The tag as the file stores it: the characters packed with the first in the top byte.
uint32_t packPackageTag(const std::string& tag);
// Chunks in order, then the end chunk unless bEndTag is false.
Bytes writePackage(const std::vector<SPackageWriterChunk>& chunks, bool bEndTag = true);
