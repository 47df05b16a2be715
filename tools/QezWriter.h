// Writers for compressed single files (.qez): the 12-byte header and the data encoded by
// the compression type's encoder.
#pragma once

#include "io/codecs/CodecFactory.h"
#include "tools/BinaryWriter.h"

// Runs the encoder of the compression type over input; false when it failed.
bool encodeBytes(ECompressionType type, const Bytes& input, Bytes& output);
// "qez\0", version, compression, uncompressed size, little-endian.
Bytes makeQEZHeader(uint16_t compression, uint32_t uncompressedSize, uint16_t version = 0);
// The whole file: the header and the encoded data.
bool makeQEZFile(ECompressionType type, const Bytes& data, Bytes& file);
