// Encode and decode speed of every compression type on a fixed text corpus and a fixed
// binary corpus, with zlib's deflate and inflate on the same data in the same run, and
// the CRC-32 beside zlib's crc32. LZW and zlib also run over 4 MiB of random bytes, the
// incompressible case (zlib stores it; LZW still sends a code per byte or two). The
// counter "ratio" is encoded size / input size.
#include "io/MemoryStream.h"
#include "io/codecs/Codec.h"
#include "io/codecs/CodecFactory.h"
#include "io/codecs/CrcCalc.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Generates three reproducible corpora and times each codec, zlib and the CRC code over them. A
// static registration object adds the benchmarks by name, so they exist before main runs. Corpora
// are built once and shared by reference, which gives each benchmark identical input. The codec
// benchmarks go through one routine that pairs a codec with memory streams, and the decode side
// first encodes its own input, then checks that the round trip gave the corpus back. Allocation,
// encoding for decode runs and checking all stay outside the timed loops.
typedef std::vector<uint8_t> Bytes;
const int kCorpusSize = 256 * 1024;

// A linear congruential generator modulo 2^32, relying on unsigned wraparound. The low 8 bits are
// dropped because they repeat quickly: with an odd multiplier and odd increment the lowest bit
// just alternates. State 1 becomes 1015568748 and returns 3967065. The caller owns the state, so a
// fixed seed gives the same corpus on each run.
uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Words, spaces and line breaks, the kind of text level files hold.
Bytes textCorpus() {
  static const char* const s_words[] = {"entity", "position", "0.000000", "1.500000", "door", "trigger", "{", "}",
                                        "script", "enemy", "patrol", "light", "=", "level", "-2.250000", "true"};
  Bytes bytes;
  uint32_t seed = 1;
  while (static_cast<int>(bytes.size()) < kCorpusSize) {
    // With seed 1 the first draw is 3967065, and 3967065 % 16 = 9 picks "enemy". The 16 must equal
    // the number of words in the table.
    const char* word = s_words[nextRandom(seed) % 16];
    bytes.insert(bytes.end(), word, word + std::strlen(word));
    bytes.push_back(nextRandom(seed) % 6 == 0 ? '\n' : ' ');
  }
  // The loop stops at or just past the target, so this trims the last word or separator to hit the
  // exact size.
  bytes.resize(kCorpusSize);
  return bytes;
}

// Records of small integers and floats with slowly changing values, like mesh and
// animation data.
Bytes binaryCorpus() {
  Bytes bytes;
  uint32_t seed = 2;
  float value = 0.0f;
  while (static_cast<int>(bytes.size()) < kCorpusSize) {
    // The record number, taken before the record is appended: 0, 1, 2 and so on, since each record
    // adds 16 bytes.
    uint32_t index = static_cast<uint32_t>(bytes.size() / 16);
    // A random walk: the draw of 0 to 99 becomes a step from -0.50 to 0.49, so neighbouring
    // records hold similar floats.
    value += static_cast<float>(nextRandom(seed) % 100) * 0.01f - 0.5f;
    uint8_t record[16];
    // Copying with memcpy avoids alignment and aliasing trouble; the bytes land in the host's byte
    // order.
    std::memcpy(record, &index, 4);
    std::memcpy(record + 4, &value, 4);
    uint32_t flags = nextRandom(seed) % 4 == 0 ? 1u : 0u;
    std::memcpy(record + 8, &flags, 4);
    std::memset(record + 12, 0, 4);
    bytes.insert(bytes.end(), record, record + 16);
  }
  bytes.resize(kCorpusSize);
  return bytes;
}

// Incompressible: every byte from the generator's high bits.
Bytes randomCorpus() {
  Bytes bytes(4 << 20);
  uint32_t seed = 3;
  // The draw already lost 8 bits, so a further shift by 16 leaves the top 8 bits of the 32-bit
  // state.
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(nextRandom(seed) >> 16);
  return bytes;
}

// Must stay the position of "random" in the registration's name table and the value that corpus()
// sends to its last branch.
const int kCodecCorpusRandom = 2;

// The first call builds all three corpora, whichever one is asked for. Callers fetch the reference
// before their timed loop, so that cost is not measured. Any index other than 0 or 1 gives the
// random corpus.
const Bytes& corpus(int which) {
  static const Bytes s_text = textCorpus();
  static const Bytes s_binary = binaryCorpus();
  static const Bytes s_random = randomCorpus();
  return which == 0 ? s_text : which == 1 ? s_binary : s_random;
}

// Runs a started codec over the whole input into a buffer large enough for any result;
// the bytes written, or -1 on failure.
int convertAll(CCodec& codec, const Bytes& input, Bytes& output) {
  CInStreamMemory in(input.data(), static_cast<int>(input.size()));
  COutStreamMemory out(output.data(), static_cast<int>(output.size()));
  if (codec.convertData(in, out) != kCodecDone) return -1;
  // The size is read only after end() has had its chance to write to the stream; taking it earlier
  // could miss trailing output.
  if (codec.end(out) != kCodecDone) return -1;
  return out.tell();
}

// Encodes once, untimed, to give the decode benchmark its input. A failed encode (-1) is turned
// into an empty vector rather than a huge resize.
Bytes encoded(ECompressionType type, const Bytes& input) {
  Bytes output(input.size() * 2 + 65536);
  CCodec* codec = getCompressor(type, true);
  codec->start();
  int size = convertAll(*codec, input, output);
  releaseCodec(codec);
  output.resize(size > 0 ? size : 0);
  return output;
}

void encodeBenchmark(benchmark::State& state, ECompressionType type, int which) {
  const Bytes& input = corpus(which);
  // Twice the input plus 64 KiB leaves room for codecs that expand: 4 MiB of random bytes gets
  // 8454144 bytes.
  Bytes output(input.size() * 2 + 65536);
  CCodec* codec = getCompressor(type, true);
  int size = 0;
  for (auto _ : state) {
    // One codec object serves all iterations, so it must be started again before each pass; that
    // restart is part of the measured time.
    codec->start();
    size = convertAll(*codec, input, output);
    benchmark::DoNotOptimize(output.data());
  }
  releaseCodec(codec);
  if (size < 0) state.SkipWithError("encoding failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
  state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(input.size());
}

void decodeBenchmark(benchmark::State& state, ECompressionType type, int which) {
  const Bytes& input = corpus(which);
  Bytes packed = encoded(type, input);
  Bytes output(input.size() + 4096);
  CCodec* codec = getCompressor(type, false);
  int size = 0;
  for (auto _ : state) {
    codec->start();
    size = convertAll(*codec, packed, output);
    benchmark::DoNotOptimize(output.data());
  }
  releaseCodec(codec);
  // Checks the output of the last iteration. The size is compared first, so memcmp runs only when
  // the lengths agree.
  if (size != static_cast<int>(input.size()) || std::memcmp(output.data(), input.data(), input.size()) != 0)
    state.SkipWithError("decoding did not reproduce the input");
  // Counts decoded bytes, not packed ones, so that encode and decode speeds are in the same unit.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(input.size());
}

void deflateBenchmark(benchmark::State& state, int which) {
  const Bytes& input = corpus(which);
  Bytes output(compressBound(static_cast<uLong>(input.size())));
  uLongf size = 0;
  for (auto _ : state) {
    // compress2 reads this as the buffer's capacity and overwrites it with the compressed length,
    // so it is set again on each pass.
    size = static_cast<uLongf>(output.size());
    compress2(output.data(), &size, input.data(), static_cast<uLong>(input.size()), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
  state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(input.size());
}

void inflateBenchmark(benchmark::State& state, int which) {
  const Bytes& input = corpus(which);
  Bytes packed(compressBound(static_cast<uLong>(input.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &packedSize, input.data(), static_cast<uLong>(input.size()), Z_DEFAULT_COMPRESSION);
  Bytes output(input.size());
  for (auto _ : state) {
    // Also both capacity and result for uncompress, hence a fresh value each time.
    uLongf size = static_cast<uLongf>(output.size());
    uncompress(output.data(), &size, packed.data(), packedSize);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
  state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(input.size());
}

void crcBenchmark(benchmark::State& state, int which) {
  const Bytes& input = corpus(which);
  for (auto _ : state) {
    // A new object per iteration, so each checksum starts afresh instead of continuing the last
    // one.
    CCrcCalc crc;
    crc.calcBytes(input.data(), static_cast<int>(input.size()));
    benchmark::DoNotOptimize(crc.getCrc());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void zlibCrcBenchmark(benchmark::State& state, int which) {
  const Bytes& input = corpus(which);
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, input.data(), static_cast<uInt>(input.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

// Registers every benchmark by name: operation/codec/corpus.
struct SRegistration {
  SRegistration() {
    static const char* const s_corpora[] = {"text", "binary", "random"};
    for (int which = 0; which < 3; ++which) {
      std::string tail = std::string("/") + s_corpora[which];
      for (int type = 0; type < kNumCompressionTypes; ++type) {
        ECompressionType eType = static_cast<ECompressionType>(type);
        // On the random corpus only LZW is registered among the codecs; with the zlib pair that
        // makes four benchmarks there.
        if (which == kCodecCorpusRandom && eType != kCompressionLZW) continue;
        benchmark::RegisterBenchmark(("encode/" + std::string(compressorNames[type]) + tail).c_str(), encodeBenchmark,
                                     eType, which);
        benchmark::RegisterBenchmark(("decode/" + std::string(compressorNames[type]) + tail).c_str(), decodeBenchmark,
                                     eType, which);
      }
      benchmark::RegisterBenchmark(("encode/zlib-deflate" + tail).c_str(), deflateBenchmark, which);
      benchmark::RegisterBenchmark(("decode/zlib-inflate" + tail).c_str(), inflateBenchmark, which);
      if (which == kCodecCorpusRandom) continue;
      benchmark::RegisterBenchmark(("crc/CCrcCalc" + tail).c_str(), crcBenchmark, which);
      benchmark::RegisterBenchmark(("crc/zlib-crc32" + tail).c_str(), zlibCrcBenchmark, which);
    }
  }
};

// Constructing this object does the registration during static initialization.
SRegistration s_registration;

}  // namespace
