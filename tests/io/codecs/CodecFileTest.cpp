/*
 * Checks whole-file conversion, which reads its source by disc name and writes to a host path. The
 * first test packs and unpacks a text with LZW; the second expects failure for a missing source
 * and for damaged data.
 */
#include "io/codecs/Codec.h"
#include "io/codecs/CodecFactory.h"

#include "../../sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string readHostFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(CodecFile, ConvertsADiscFileIntoAHostFileAndBack) {
  CTempDisc disc;
  std::string text;
  // Only seven different lines occur, so the packed file has to come out smaller than the text.
  for (int i = 0; i < 400; ++i) text += "the quick brown fox " + std::to_string(i % 7) + "\n";
  disc.write("data/plain.txt", text);

  CCodec* encoder = getCompressor(kCompressionLZW, true);
  ASSERT_TRUE(encoder->convertFileToFile("data\\plain.txt", (disc.root() + "/packed.lzw").c_str()));
  releaseCodec(encoder);
  std::string packed = readHostFile(disc.root() + "/packed.lzw");
  EXPECT_GT(packed.size(), 0u);
  EXPECT_LT(packed.size(), text.size());

  CCodec* decoder = getCompressor(kCompressionLZW, false);
  // The packed file was written into the disc's root folder, which is why it can now be opened by
  // its disc name.
  ASSERT_TRUE(decoder->convertFileToFile("packed.lzw", (disc.root() + "/unpacked.txt").c_str()));
  releaseCodec(decoder);
  EXPECT_EQ(readHostFile(disc.root() + "/unpacked.txt"), text);
}

TEST(CodecFile, MissingSourceOrDamagedDataFails) {
  CTempDisc disc;
  CCodec* copy = getCodec(kCodecCopy, false);
  EXPECT_FALSE(copy->convertFileToFile("no/such/file.bin", (disc.root() + "/out.bin").c_str()));
  releaseCodec(copy);

  disc.write("broken.fib", std::string(3, '\0'));  // a code longer than any the coder makes
  CCodec* decoder = getCodec(kCodecFibonacci, false);
  EXPECT_FALSE(decoder->convertFileToFile("broken.fib", (disc.root() + "/out.bin").c_str()));
  releaseCodec(decoder);
}

}  // namespace
