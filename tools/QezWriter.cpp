/*
 * Encodes a block of bytes with a chosen codec and puts the header in front, all in memory.
 */
#include "tools/QezWriter.h"

#include "io/MemoryStream.h"
#include "io/codecs/Codec.h"

bool encodeBytes(ECompressionType type, const Bytes& input, Bytes& output) {
  CCodec* codec = createCompressor(type, true);
  if (!codec) return false;
  codec->start();
  static const uint8_t s_nothing = 0;
  CInStreamMemory in(input.empty() ? &s_nothing : input.data(), static_cast<int>(input.size()));
  COutStreamMemory out;
  // end is called only when the conversion is done, and both must report kCodecDone; the codec is
  // released either way.
  bool bOk = codec->convertData(in, out) == kCodecDone && codec->end(out) == kCodecDone;
  releaseCodec(codec);
  if (!bOk) return false;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out.getBuffer());
  output.assign(bytes, bytes + out.tell());
  return true;
}

Bytes makeQEZHeader(uint16_t compression, uint32_t uncompressedSize, uint16_t version) {
  CBinaryWriter header;
  // Four bytes take in the literal's closing zero.
  header.putBytes("qez", 4);
  header.put16(version);
  header.put16(compression);
  header.put32(uncompressedSize);
  return header.bytes();
}

bool makeQEZFile(ECompressionType type, const Bytes& data, Bytes& file) {
  Bytes encoded;
  // Encoding goes to a local buffer, so file is left unchanged on failure.
  if (!encodeBytes(type, data, encoded)) return false;
  file = makeQEZHeader(static_cast<uint16_t>(type), static_cast<uint32_t>(data.size()));
  file.insert(file.end(), encoded.begin(), encoded.end());
  return true;
}
