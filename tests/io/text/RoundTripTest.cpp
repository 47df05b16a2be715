// Seeded random trees of blocks and values, written by the writer and read back by the
// reader: the same tree, names and values (floats as their six written digits read back).
#include "core/String.h"
#include "core/math/Vector.h"
#include "io/MemoryStream.h"
#include "io/TextStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "render/KeyFramedARGB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// randomNode() casts a number from 0 to 4 to this type, so the values must stay consecutive from
// zero, and its "% 5" has to change together with the list.
enum EValueType { kInt, kFloat, kBool, kVector, kText };

// A block uses name and children; a property uses name and the one value that eType selects.
// randomNode() fills the other value fields too, but they are neither written nor compared. A bool
// has no field of its own and is taken from whether n is odd.
struct SNode {
  std::string name;
  bool bBlock = false;
  EValueType eType = kInt;
  int n = 0;
  // A float property uses the first element, a vector property all three.
  float f[3] = {0, 0, 0};
  std::string text;
  std::vector<SNode> children;
};

const char kTagChars[] = "ABCXYZabcxyz0189_-.[]";

// Lengths run from 1 to 64, the longest tag the reader accepts. About half are cut to 1 to 8
// characters: 64 becomes 1 and 63 becomes 8.
std::string randomTag(std::mt19937& random) {
  int length = std::uniform_int_distribution<int>(1, 64)(random);
  if (random() % 2) length = 1 + length % 8;
  std::string tag;
  // The minus one keeps the terminating zero of the array out of the choice.
  for (int i = 0; i < length; ++i) tag += kTagChars[random() % (sizeof kTagChars - 1)];
  return tag;
}

// Any text but zero bytes and carriage returns (which the format drops by design).
std::string randomText(std::mt19937& random) {
  // Characters with a meaning in the grammar, together with blanks, line breaks and control
  // characters. A value has to come back unchanged even when it consists of nothing else.
  static const char kSpecial[] = "<=>\\\"\t \n/\x0b\x0c";
  int length = std::uniform_int_distribution<int>(0, 40)(random);
  std::string text;
  for (int i = 0; i < length; ++i) {
    int pick = random() % 4;
    if (pick == 0)
      text += kSpecial[random() % (sizeof kSpecial - 1)];
    else if (pick == 1)
      text += static_cast<char>(0x80 + random() % 0x80);
    else
      text += static_cast<char>('a' + random() % 26);
  }
  return text;
}

// Gives a fraction from 0 up to but not including 1, times a power of two from -100 to 99. The
// largest result stays below 2^99 and the smallest above zero is about 2^-120, so the values
// neither overflow nor lose precision as denormals.
float scaled(std::mt19937& random) {
  float fraction = static_cast<float>(random() % 1000000) / 1000000.0f;
  int exponent = static_cast<int>(random() % 200) - 100;
  return std::ldexp(fraction, exponent);
}

float randomFloat(std::mt19937& random) {
  switch (random() % 4) {
    case 0: return 0.0f;
    case 1: return static_cast<float>(static_cast<int>(random() % 2001) - 1000);
    case 2: return scaled(random);
    default: return -scaled(random);
  }
}

// What a float reads back as: the writer's text of it, read by the engine's own number
// scanner (a text exactly halfway between two floats may round either way there, and
// need not round as the C library does).
float sixDigits(float f) {
  char text[256];
  CRWBase::formatFloat(text, f);
  CInStreamMemory in(text, static_cast<int>(std::strlen(text)));
  DynamicString error;
  float back = 0.0f;
  EXPECT_TRUE(CRWBase::readText_float(in, &back, error, false)) << text;
  // Six digits are off by at most 5 parts in a million, so 1e-5 leaves room for the scanner's own
  // rounding. For zero the allowance is zero, and the text must read back as exactly zero.
  EXPECT_LE(std::fabs(back - f), 1e-5f * std::fabs(f)) << text;
  return back;
}

SNode randomNode(std::mt19937& random, int depth) {
  SNode node;
  node.name = randomTag(random);
  // A property needs an entry of its own, so blocks go at most 15 deep.
  node.bBlock = depth < 15 && random() % 3 == 0;
  if (node.bBlock) {
    // Blocks near the root get 0 to 5 children and deeper ones 0 to 2, which keeps the trees
    // small. A count of 0 gives an empty block, which must round-trip as well.
    int count = random() % (depth < 3 ? 6 : 3);
    for (int i = 0; i < count; ++i) node.children.push_back(randomNode(random, depth + 1));
    return node;
  }
  node.eType = static_cast<EValueType>(random() % 5);
  node.n = static_cast<int>(random());
  for (float& f : node.f) f = randomFloat(random);
  node.text = randomText(random);
  return node;
}

// Returns void because the ASSERT macros need it. They leave just the current call, so after a
// failure in a child its parent carries on; the test looks at HasFatalFailure() once the seed is
// done.
void writeNode(CWriter& writer, const SNode& node) {
  DynamicString error;
  if (node.bBlock) {
    ASSERT_TRUE(writer.beginBlock(node.name.c_str(), error)) << static_cast<const char*>(error);
    for (const SNode& child : node.children) writeNode(writer, child);
    ASSERT_TRUE(writer.endBlock(error));
    return;
  }
  bool bOk = false;
  const char* name = node.name.c_str();
  if (node.eType == kInt) {
    bOk = writer.write_int(name, &node.n, error);
  } else if (node.eType == kFloat) {
    bOk = writer.write_float(name, &node.f[0], error);
  } else if (node.eType == kBool) {
    bool b = node.n % 2 != 0;
    bOk = writer.write_bool(name, &b, error);
  } else if (node.eType == kVector) {
    CVector v(node.f[0], node.f[1], node.f[2]);
    bOk = writer.write_CVector(name, &v, error);
  } else {
    DynamicString text;
    // Passed as a C string, which is complete because randomText() makes no zero bytes.
    text = node.text.c_str();
    bOk = writer.write_String(name, &text, error);
  }
  ASSERT_TRUE(bOk) << static_cast<const char*>(error);
}

void readNode(CReader& reader, const SNode& node) {
  DynamicString error;
  FastString tag;
  const int kind = reader.peek(tag, error);
  ASSERT_EQ(kind, node.bBlock ? 2 : 4) << static_cast<const char*>(error);
  // Compared exactly here, since the reader's own name check in the calls below ignores case and
  // would miss a changed letter.
  ASSERT_STREQ(tag, node.name.c_str());
  const char* name = node.name.c_str();
  if (node.bBlock) {
    ASSERT_TRUE(reader.beginBlock(name, error));
    for (const SNode& child : node.children) readNode(reader, child);
    ASSERT_EQ(reader.peek(tag, error), 3);
    ASSERT_TRUE(reader.endBlock(error));
  } else if (node.eType == kInt) {
    int n = 0;
    ASSERT_TRUE(reader.read_int(name, &n, error)) << static_cast<const char*>(error);
    EXPECT_EQ(n, node.n);
  } else if (node.eType == kFloat) {
    float f = 0;
    ASSERT_TRUE(reader.read_float(name, &f, error, false)) << static_cast<const char*>(error);
    // Compared with the six-digit form and not with the original, which may have held more digits
    // than were written.
    EXPECT_EQ(f, sixDigits(node.f[0]));
  } else if (node.eType == kBool) {
    bool b = false;
    ASSERT_TRUE(reader.read_bool(name, &b, error));
    EXPECT_EQ(b, node.n % 2 != 0);
  } else if (node.eType == kVector) {
    CVector v(0, 0, 0);
    ASSERT_TRUE(reader.read_CVector(name, &v, error)) << static_cast<const char*>(error);
    EXPECT_EQ(v.x, sixDigits(node.f[0]));
    EXPECT_EQ(v.y, sixDigits(node.f[1]));
    EXPECT_EQ(v.z, sixDigits(node.f[2]));
  } else {
    // Read from the property stream because read_String keeps only the first line, and these texts
    // may contain line breaks.
    CInStream* in = reader.beginProperty(error);
    ASSERT_NE(in, nullptr) << static_cast<const char*>(error);
    std::string text;
    while (in->eof() == 0) text += static_cast<char>(in->getChar());
    EXPECT_EQ(text, node.text);
    ASSERT_TRUE(reader.endProperty(error));
  }
}

TEST(BlockTextRoundTrip, SeededRandomTrees) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    // The seed alone fixes the generator's numbers, so a failing tree can be made again from the
    // seed in the trace.
    std::mt19937 random(seed);
    std::vector<SNode> roots;
    int count = 1 + random() % 4;
    for (int i = 0; i < count; ++i) roots.push_back(randomNode(random, 0));

    COutStreamMemory out;
    {
      // The writer goes out of scope before its stream's buffer is handed to the reading side. A
      // depth of 0 shows that each block begun was also ended.
      CWriter writer(out);
      for (const SNode& root : roots) writeNode(writer, root);
      ASSERT_EQ(writer.getDepth(), 0);
    }
    CInStreamMemory in;
    out.detachToInStreamMemory(in);
    CReader reader(in);
    for (const SNode& root : roots) readNode(reader, root);
    DynamicString error;
    FastString tag;
    // Nothing may follow the last root. A leftover here would mean the writer put out more than
    // the reader took in.
    EXPECT_EQ(reader.peek(tag, error), 0);
    EXPECT_STREQ(error, "End of file");
    if (HasFatalFailure()) return;
  }
}

}  // namespace

namespace {

// A keyframed colour is written as several raw lines, so as a multi-line value, and its
// loader reads the whole decoded value from the property stream.
TEST(BlockTextRoundTrip, KeyFramedColourAsMultiLineValue) {
  // The numbers are sums of powers of two short enough for six digits, so the checks at the end
  // can ask for exact equality.
  const CKeyFramedARGB::SKey keys[] = {{0, 1, 0.5f, 0.25f, 0.125f}, {3, 0, 0, 0, 1}};
  CKeyFramedARGB colour;
  ASSERT_TRUE(colour.setKeys(2, keys, 2));
  COutStreamMemory out;
  DynamicString error;
  {
    CWriter writer(out);
    ASSERT_TRUE(writer.beginBlock("Light", error));
    // The value's text goes into the stream returned here, and endProperty has to close it before
    // the block can end.
    COutStream* value = writer.beginProperty("colour", error);
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(CRWBase::writeText_CKeyFramedARGB(*value, &colour, error));
    ASSERT_TRUE(writer.endProperty(error));
    ASSERT_TRUE(writer.endBlock(error));
  }
  CInStreamMemory in;
  out.detachToInStreamMemory(in);
  CReader reader(in);
  ASSERT_TRUE(reader.beginBlock("Light", error));
  CInStream* value = reader.beginProperty(error);
  ASSERT_NE(value, nullptr) << static_cast<const char*>(error);
  CKeyFramedARGB back;
  ASSERT_TRUE(CRWBase::readText_CKeyFramedARGB(*value, &back, error)) << static_cast<const char*>(error);
  EXPECT_TRUE(reader.endProperty(error));
  EXPECT_TRUE(reader.endBlock(error));
  EXPECT_EQ(back.getType(), 2);
  ASSERT_EQ(back.getCount(), 2);
  EXPECT_EQ(back.getKeys()[0].fB, 0.125f);
  EXPECT_EQ(back.getKeys()[1].fTime, 3.0f);
}

// A text stream cannot seek, so peek, endBlock and skip are not for it; the sequential
// calls read through it.
TEST(BlockTextRoundTrip, SequentialReadsOverATextStream) {
  // The lines end in carriage return and line feed, which must not show up in the values. The
  // quotes keep the blanks around "hall".
  const char* text = "<Level>\r\n\tversion = 7\r\n\tname = \" hall \"\r\n\tpos = 1, 2, 3\r\n</Level>\r\n";
  CInStreamMemory source(text, static_cast<int>(std::strlen(text)));
  CInStreamText lines(source, 0, 4096);
  CReader reader(lines);
  DynamicString error, name;
  int version = 0;
  CVector pos(0, 0, 0);
  ASSERT_TRUE(reader.beginBlock("Level", error)) << static_cast<const char*>(error);
  ASSERT_TRUE(reader.read_int("version", &version, error)) << static_cast<const char*>(error);
  ASSERT_TRUE(reader.read_String("name", &name, error)) << static_cast<const char*>(error);
  ASSERT_TRUE(reader.read_CVector("pos", &pos, error)) << static_cast<const char*>(error);
  EXPECT_EQ(version, 7);
  EXPECT_STREQ(name, " hall ");
  EXPECT_EQ(pos.z, 3.0f);
}

}  // namespace
