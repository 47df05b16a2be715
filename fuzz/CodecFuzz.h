// Shared driver of the codec fuzz targets: decodes the data as a stream (cut into pieces
// and given output rooms chosen by the data itself) and as one block, and stops the
// process on a hang or on codec heap memory that was not given back. Crashes and
// overruns are the sanitizers' to catch.
#pragma once

#include "io/MemoryStream.h"
#include "io/codecs/Codec.h"
#include "io/codecs/CodecFactory.h"
#include "io/codecs/CodecHeap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace codecfuzz {

[[noreturn]] inline void stop(const char* what) {
  std::fprintf(stderr, "codec fuzz: %s\n", what);
  std::abort();
}

// Runs convertData over the input in pieces of inPiece bytes into rooms of outRoom
// bytes, then end; the decoded bytes, capped so that a huge expansion stays cheap.
inline int driveStream(CCodec& codec, const uint8_t* data, int size, int inPiece, int outRoom,
                       std::vector<uint8_t>* decoded) {
  static const uint8_t s_nothing = 0;
  std::vector<uint8_t> room(outRoom);
  int position = 0;
  int windowEnd = size < inPiece ? size : inPiece;
  int idle = 0;
  for (;;) {
    CInStreamMemory in(size > 0 ? data + position : &s_nothing, windowEnd - position);
    COutStreamMemory out(room.data(), outRoom);
    int result = codec.convertData(in, out);
    int used = in.tell() > 0 ? in.tell() : 0;
    if (decoded && decoded->size() < (1u << 24)) decoded->insert(decoded->end(), room.begin(), room.begin() + out.tell());
    position += used;
    if (result == kCodecFailed) return kCodecFailed;
    bool bProgress = used > 0 || out.tell() > 0;
    if (result == kCodecDone) {
      if (windowEnd == size && (position == size || !bProgress)) break;
      int next = (windowEnd > position ? windowEnd : position) + inPiece;
      windowEnd = next < size ? next : size;
      bProgress = true;
    }
    idle = bProgress ? 0 : idle + 1;
    if (idle > 3) stop("convertData neither finished nor made progress");
  }
  for (idle = 0;;) {
    COutStreamMemory out(room.data(), outRoom);
    int result = codec.end(out);
    if (decoded && decoded->size() < (1u << 24)) decoded->insert(decoded->end(), room.begin(), room.begin() + out.tell());
    if (result != kCodecFull) return result;
    idle = out.tell() > 0 ? 0 : idle + 1;
    if (idle > 3) stop("end neither finished nor made progress");
  }
}

// Decodes the data (after one selector byte) with codecs made by make(): as a stream fed
// in the pieces the selector picks, and as one block into a room of fixed size.
template <class TMake>
int fuzzDecoder(const uint8_t* data, size_t size, TMake make) {
  if (size < 1 || size > (1 << 16)) return 0;
  int selector = data[0];
  const uint8_t* payload = data + 1;
  int length = static_cast<int>(size - 1);
  int heapBefore = codecHeapUsedBytes();

  static const int kPieces[] = {1 << 20, 1, 3, 64};
  static const int kRooms[] = {1 << 16, 1, 5, 2048};
  CCodec* codec = make(selector);
  codec->start();
  driveStream(*codec, payload, length, kPieces[selector & 3], kRooms[(selector >> 2) & 3], nullptr);
  releaseCodec(codec);

  codec = make(selector);
  codec->start();
  std::vector<uint8_t> block(1 << 16);
  int source = length;
  int room = static_cast<int>(block.size());
  codec->convertBufferToBuffer(length > 0 ? payload : block.data(), source, block.data(), room, 1);
  if (source < 0 || source > length || room < 0 || room > static_cast<int>(block.size()))
    stop("block decoder counts out of range");
  releaseCodec(codec);

  if (codecHeapUsedBytes() != heapBefore) stop("codec heap memory not given back");
  return 0;
}

}  // namespace codecfuzz
