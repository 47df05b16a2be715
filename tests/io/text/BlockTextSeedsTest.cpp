// The block text reader's fuzz seeds are texts the writer makes; the committed corpus must
// be exactly what it makes now (GAME_WRITE_FUZZ_SEEDS=1 rewrites it).
#include "core/String.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "io/MemoryStream.h"
#include "io/text/Writer.h"
#include "render/KeyFramedARGB.h"
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Each function here builds one text with a CWriter over a memory stream, and the test holds it
// against the corpus file of the same index. The texts divide the format between them: nested
// blocks with typed values, a value written raw through its property stream, deep nesting, and
// strings full of characters the format itself uses. Each writer lives in an inner scope, so it is
// destroyed before the buffer is copied out. The calls must nest: a property ends before its
// block, and each beginBlock has its endBlock.
std::string levelSeed() {
  COutStreamMemory out;
  DynamicString error;
  {
    CWriter writer(out);
    int version = 3;
    bool enabled = true;
    float scale = 0.75f;
    CVector position(1.5f, -2, 1e6f);
    CEulerAngles orientation(0.1f, 1.5707964f, -0.25f);
    DynamicString name, script;
    name = " Door 01 ";
    script = "if (open) {\n\tplay(\"creak\");\n}\n";
    writer.beginBlock("Level", error);
    writer.write_int("version", &version, error);
    writer.beginBlock("CActor", error);
    writer.write_String("name", &name, error);
    writer.write_bool("enabled", &enabled, error);
    writer.write_float("scale", &scale, error);
    writer.write_CVector("position", &position, error);
    writer.write_CEulerAngles("orientation", &orientation, error);
    writer.write_String("script", &script, error);
    writer.endBlock(error);
    writer.beginBlock("Empty", error);
    writer.endBlock(error);
    writer.endBlock(error);
  }
  return std::string(out.getBuffer(), out.getLength());
}

std::string colourSeed() {
  const CKeyFramedARGB::SKey keys[] = {{0, 1, 1, 1, 1}, {0.5f, 0.5f, 1, 0, 0}, {1, 0, 0, 0, 1}};
  CKeyFramedARGB colour;
  colour.setKeys(1, keys, 3);
  COutStreamMemory raw;
  colour.saveText(raw);
  COutStreamMemory out;
  DynamicString error;
  {
    CWriter writer(out);
    writer.beginBlock("Light", error);
    // The property lends out the stream for its value; the colour's saved text goes in as it is,
    // by length, and endProperty must follow before the block can end.
    COutStream* value = writer.beginProperty("colour", error);
    value->write(raw.getBuffer(), raw.getLength());
    writer.endProperty(error);
    writer.endBlock(error);
  }
  return std::string(out.getBuffer(), out.getLength());
}

std::string deepSeed() {
  COutStreamMemory out;
  DynamicString error;
  {
    CWriter writer(out);
    // Fifteen levels stay one below the sixteen the reader will open; the names alternate,
    // starting with "Group" at 0.
    for (int i = 0; i < 15; ++i) writer.beginBlock(i % 2 ? "Node" : "Group", error);
    int leaf = 15;
    writer.write_int("depth", &leaf, error);
    for (int i = 0; i < 15; ++i) writer.endBlock(error);
  }
  return std::string(out.getBuffer(), out.getLength());
}

std::string escapesSeed() {
  COutStreamMemory out;
  DynamicString error;
  {
    CWriter writer(out);
    const char* values[] = {"", " ", "a<b=c>d", "back\\slash", "\"quoted\"", "tab\there", "\nlead", "trail\n",
                            "\xe9\xe8\xff"};
    for (const char* text : values) {
      DynamicString value;
      value = text;
      writer.write_String("v", &value, error);
    }
  }
  return std::string(out.getBuffer(), out.getLength());
}

TEST(BlockTextFuzzSeeds, CommittedSeedsAreWhatTheWriterMakes) {
  // The place in this list gives the file its number, so a new seed belongs at the end.
  // ReaderPathsTest also walks seed_00 to seed_03 and folds them into a fixed digest, which
  // changes when one of these texts does.
  const std::vector<std::string> seeds = {levelSeed(), colourSeed(), deepSeed(), escapesSeed()};
  bool bWrite = std::getenv("GAME_WRITE_FUZZ_SEEDS") != nullptr;
  std::string folder = std::string(GAME_SOURCE_DIR) + "/fuzz/corpus/block_text_reader";
  for (size_t i = 0; i < seeds.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/seed_%02d", static_cast<int>(i));
    std::string path = folder + name;
    if (bWrite) {
      // The result is not looked at because the folder normally exists already; if it could not be
      // made, the fopen below fails and is reported.
      mkdir(folder.c_str(), 0755);
      FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr) << path;
      std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
      std::fclose(file);
      continue;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path << " is missing: run with GAME_WRITE_FUZZ_SEEDS=1";
    std::string committed;
    // The character is kept as an int so that a 0xff byte is not taken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) committed += static_cast<char>(c);
    std::fclose(file);
    EXPECT_EQ(committed, seeds[i]) << path;
  }
}

}  // namespace
