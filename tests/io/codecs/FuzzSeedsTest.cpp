// The seed corpora of the codec fuzz targets are made by the encoders. This test makes
// them again and checks the committed files against them, so a change of format shows;
// with GAME_WRITE_FUZZ_SEEDS=1 in the environment it writes them instead.
#include "tests/TestPaths.h"
#include "tests/io/codecs/CodecDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

// Rebuilds a fixed list of fuzz inputs and compares each with its file, or writes the files
// instead. makeSeeds encodes data generated from constant seeds, so the bytes repeat from run to
// run, and puts control bytes in front. A file's number is the seed's place among those of its
// target, so the order of the list matters as much as its contents.
struct SSeed {
  std::string target;
  Bytes data;
};

Bytes withSelector(uint8_t selector, const Bytes& data) {
  // Braces make one element holding the selector; parentheses would make that many zero bytes.
  Bytes bytes{selector};
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// Takes a codec number, for the stages that encodeWith cannot name by a compression type.
Bytes encodedBy(ECodec number, const Bytes& data) {
  CCodec* encoder = getCodec(number, true);
  encoder->start();
  Bytes encoded = runCodec(*encoder, data).output;
  releaseCodec(encoder);
  return encoded;
}

std::vector<SSeed> makeSeeds() {
  Bytes text = textBytes(1500, 21);
  Bytes runs(400, 'a');
  runs.insert(runs.end(), 300, 'b');
  Bytes letters = fourLetterBytes(3000, 22);
  std::vector<SSeed> seeds;
  // Selector 0 counts as false below, so the first LZW and DBC seeds pack text and the later two
  // pack letters or runs.
  for (uint8_t selector : {0x00, 0x05, 0x0E}) {
    seeds.push_back({"codec_copy", withSelector(selector, text)});
    seeds.push_back({"codec_lzw", withSelector(selector, encodeWith(kCompressionLZW, selector ? letters : text))});
    seeds.push_back({"codec_dbc", withSelector(selector, encodeWith(kCompressionDBC, selector ? runs : text))});
    seeds.push_back({"codec_fibonacci", withSelector(selector, encodeWith(kCompressionFibonacci, text))});
    seeds.push_back({"codec_burrows_wheeler", withSelector(selector, encodedBy(kCodecBurrowsWheeler, text))});
    seeds.push_back({"codec_move_to_front", withSelector(selector, encodedBy(kCodecMoveToFront, runs))});
    seeds.push_back({"codec_armour", withSelector(selector, encodedBy(kCodecAsciiArmor, text))});
    seeds.push_back({"codec_cipher", withSelector(selector, encodedBy(kCodecCheesyCipher, text))});
  }
  const ECompressionType kRunLength[] = {kCompressionRLE, kCompressionRLE2, kCompressionRLE4};
  // The index goes in the high four bits and 0 or 5 in the low ones: i = 2 gives 0x20 and 0x25.
  // Input lengths of 700 and 1500 divide by 4, as the wider run-length types take whole elements
  // only.
  for (int i = 0; i < 3; ++i) {
    seeds.push_back({"codec_rle", withSelector(static_cast<uint8_t>(i << 4), encodeWith(kRunLength[i], runs))});
    seeds.push_back({"codec_rle", withSelector(static_cast<uint8_t>((i << 4) | 5), encodeWith(kRunLength[i], text))});
  }
  seeds.push_back({"codec_huffman", withSelector(0x00, encodeWith(kCompressionHuffman, text))});
  seeds.push_back({"codec_huffman", withSelector(0x35, encodeWith(kCompressionHuffman, runs))});
  const ECompressionType kChains[] = {kCompressionBZipHuffman, kCompressionBZipLZW, kCompressionBZipFibonacci};
  for (int i = 0; i < 3; ++i) {
    seeds.push_back({"codec_bzip", withSelector(static_cast<uint8_t>(i << 4), encodeWith(kChains[i], text))});
    seeds.push_back({"codec_bzip", withSelector(static_cast<uint8_t>((i << 4) | 6), encodeWith(kChains[i], runs))});
  }
  // One seed per compression type in numeric order, so the file number equals the type.
  for (int type = 0; type < kNumCompressionTypes; ++type) {
    Bytes seed = {static_cast<uint8_t>(type), static_cast<uint8_t>(type % 8), 1, 200, 17, 3, 99, 250, 0, 64};
    Bytes encoded = encodeWith(static_cast<ECompressionType>(type), type % 2 ? text : letters);
    seed.insert(seed.end(), encoded.begin(), encoded.end());
    seeds.push_back({"instream_pipe", seed});
  }
  return seeds;
}

TEST(FuzzSeeds, CommittedSeedsAreWhatTheEncodersMake) {
  // Being set is enough: an empty value or 0 also selects writing.
  bool bWrite = std::getenv("GAME_WRITE_FUZZ_SEEDS") != nullptr;
  std::string corpus = std::string(GAME_SOURCE_DIR) + "/fuzz/corpus/";
  std::map<std::string, int> counts;
  for (const SSeed& seed : makeSeeds()) {
    // A new map entry starts at 0, so each target begins at seed_00. A seed inserted mid-list
    // renumbers the later ones of its target.
    int index = counts[seed.target]++;
    std::string folder = corpus + seed.target;
    char name[32];
    std::snprintf(name, sizeof name, "/seed_%02d", index);
    std::string path = folder + name;
    if (bWrite) {
      // mkdir makes one level at a time, so the parent comes first. Its failure on an existing
      // folder is harmless; a folder that could not be made shows up at fopen.
      mkdir(corpus.c_str(), 0755);
      mkdir(folder.c_str(), 0755);
      FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr) << path;
      std::fwrite(seed.data.data(), 1, seed.data.size(), file);
      std::fclose(file);
      continue;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path << " is missing: run with GAME_WRITE_FUZZ_SEEDS=1";
    Bytes committed;
    // c is an int so that a 0xFF byte is not mistaken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) committed.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    EXPECT_TRUE(committed == seed.data) << path;
  }
}

}  // namespace
