// An entity read from and written back to level text, for fuzz targets whose input is the
// inside of one entity's block.
#pragma once

#include "core/String.h"
#include "entity/Entity.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the bytes as the body of a block named tag into the entity: true when the block
// opened and the entity took it.
inline bool fuzzReadEntityText(CEntity& entity, const char* tag, const uint8_t* data, size_t size, String& error) {
  const std::string block = std::string("<") + tag + ">\n" + std::string(reinterpret_cast<const char*>(data), size) +
                            "\n</" + tag + ">\n";
  CInStreamMemory in(block.data(), static_cast<int>(block.size()));
  CReader reader(in);
  return reader.beginBlock(tag, error) && entity.readText(reader, error);
}

// Writes the entity back as a block named tag, closing whatever it left open.
inline void fuzzWriteEntityText(CEntity& entity, const char* tag, String& error) {
  COutStreamMemory out;
  CWriter writer(out);
  if (writer.beginBlock(tag, error)) entity.writeText(writer, error);
  while (writer.getDepth() > 0 && writer.endBlock(error)) {
  }
}
