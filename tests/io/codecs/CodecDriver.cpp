/*
 * Runs a codec over byte vectors and makes the repeatable test data that goes through it. runCodec
 * offers the input through a sliding window, collects each room of output, and then calls end
 * until the codec has nothing left to hand over. runCompressor adds making, starting and releasing
 * the codec around that.
 */
#include "tests/io/codecs/CodecDriver.h"

#include "io/MemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Moves what a full answer left in the room into the output.
struct SRoom {
  Bytes buffer;
  explicit SRoom(int size) : buffer(size > 0 ? size : 1) {}
};

}  // namespace

// Does not call start; a caller whose codec needs it does so first. The result begins as failed,
// so a run given up as stuck reports failure too.
SCodecRun runCodec(CCodec& codec, const Bytes& input, int inPiece, int outRoom) {
  SCodecRun run{kCodecFailed, {}, false};
  int size = static_cast<int>(input.size());
  int piece = inPiece > 0 ? inPiece : (size > 0 ? size : 1);
  int room = outRoom > 0 ? outRoom : 1 << 20;
  SRoom out(room);
  int position = 0;
  int windowEnd = std::min(size, piece);
  int idle = 0;
  for (;;) {
    // An empty window still needs a buffer: a memory stream without one is closed.
    static const uint8_t s_nothing = 0;
    const uint8_t* window = input.empty() ? &s_nothing : input.data() + position;
    CInStreamMemory in(window, windowEnd - position);
    COutStreamMemory sink(out.buffer.data(), room);
    int result = codec.convertData(in, sink);
    // A negative position counts as nothing used, so the window never moves backwards.
    int used = in.tell() > 0 ? in.tell() : 0;
    int written = sink.tell();
    run.output.insert(run.output.end(), out.buffer.begin(), out.buffer.begin() + written);
    position += used;
    if (result == kCodecFailed) {
      run.nResult = kCodecFailed;
      return run;
    }
    bool bProgress = used > 0 || written > 0;
    if (result == kCodecDone) {
      if (windowEnd == size && position == size) break;
      if (windowEnd == size && !bProgress) break;  // leftover bytes the codec will not take
      // Bytes the codec left unread are offered again with the next piece behind them. With 5
      // bytes in pieces of 2 the window ends at 2, 4 and 5; if nothing of the first 2 was taken,
      // the second window holds 4 bytes.
      windowEnd = std::min(size, std::max(windowEnd, position) + piece);
      bProgress = bProgress || windowEnd > position;
    }
    idle = bProgress ? 0 : idle + 1;
    // The fourth call in a row without progress counts as a hang.
    if (idle > 3) {
      run.bStuck = true;
      return run;
    }
  }
  for (idle = 0;;) {
    // What the codec still holds may exceed one room, so every full answer gets an emptied room.
    COutStreamMemory sink(out.buffer.data(), room);
    int result = codec.end(sink);
    int written = sink.tell();
    run.output.insert(run.output.end(), out.buffer.begin(), out.buffer.begin() + written);
    if (result != kCodecFull) {
      run.nResult = result;
      return run;
    }
    idle = written > 0 ? 0 : idle + 1;
    if (idle > 3) {
      run.bStuck = true;
      return run;
    }
  }
}

SCodecRun runCompressor(ECompressionType type, bool bEncoder, const Bytes& input, int inPiece, int outRoom) {
  CCodec* codec = getCompressor(type, bEncoder);
  codec->start();
  SCodecRun run = runCodec(*codec, input, inPiece, outRoom);
  releaseCodec(codec);
  return run;
}

Bytes encodeWith(ECompressionType type, const Bytes& input) { return runCompressor(type, true, input).output; }

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

namespace {

uint32_t nextRandom(uint32_t& state) {
  // The low bits of such a generator repeat after a few steps (the lowest just alternates), so the
  // result drops the lowest 8.
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

}  // namespace

Bytes randomBytes(int count, uint32_t seed) {
  Bytes bytes(count);
  // The seed is a copy that advances here, so equal arguments give equal bytes.
  for (auto& byte : bytes) byte = static_cast<uint8_t>(nextRandom(seed));
  return bytes;
}

Bytes textBytes(int count, uint32_t seed) {
  static const char* const s_words[] = {"the", "hero", "walks", "into", "a", "dark", "room", "where", "an",
                                        "enemy", "waits", "with", "light", "door", "level", "of", "and"};
  Bytes bytes;
  while (static_cast<int>(bytes.size()) < count) {
    const char* word = s_words[nextRandom(seed) % (sizeof s_words / sizeof s_words[0])];
    bytes.insert(bytes.end(), word, word + std::char_traits<char>::length(word));
    bytes.push_back(nextRandom(seed) % 9 == 0 ? '\n' : ' ');
  }
  // The last word may overshoot; the cut gives exactly count bytes.
  bytes.resize(count);
  return bytes;
}

Bytes fourLetterBytes(int count, uint32_t seed) {
  Bytes bytes(count);
  for (auto& byte : bytes) byte = static_cast<uint8_t>("acgt"[nextRandom(seed) & 3]);
  return bytes;
}

std::string hexOf(const Bytes& bytes) {
  std::string text;
  // Two digits, the blank and the closing zero.
  char part[4];
  for (uint8_t byte : bytes) {
    std::snprintf(part, sizeof part, "%02X ", byte);
    text += part;
  }
  if (!text.empty()) text.pop_back();
  return text;
}
