// Byte-exact examples of every format: these pin the data layout that files rely on.
#include "io/MemoryStream.h"
#include "io/codecs/AsciiArmor.h"
#include "io/codecs/BitStream.h"
#include "io/codecs/CrcCalc.h"
#include "io/codecs/FiboCompress.h"
#include "io/codecs/HuffmanDecompress.h"
#include "tests/io/codecs/CodecDriver.h"

#include <gtest/gtest.h>

namespace {

TEST(CrcCalc, MatchesTheKnownRegisterValues) {
  CCrcCalc bytes;
  bytes.calcBytes("abc", 3);
  EXPECT_EQ(bytes.getCrc(), 0x2C17398Cu);
  CCrcCalc text;
  // The string form gives another register than the byte form for the same three letters, so one
  // cannot stand in for the other.
  text.calcString("abc");
  EXPECT_EQ(text.getCrc(), 0xBA16A184u);
  CCrcCalc number;
  number.calcInt(1);
  CCrcCalc numberBytes;
  // An int counts as its four bytes, lowest first.
  numberBytes.calcBytes("\x01\x00\x00\x00", 4);
  EXPECT_EQ(number.getCrc(), numberBytes.getCrc());
}

// The register shifted bit by bit, the definition the table-driven forms must match.
uint32_t crcBitByBit(const unsigned char* bytes, int count) {
  // Starts at zero, takes the top bit first and inverts nothing at the end. The single byte 0x01
  // enters as 0x01000000, is shifted seven times to 0x80000000, and the eighth shift leaves
  // 0x04C11DB7.
  uint32_t crc = 0;
  for (int i = 0; i < count; ++i) {
    crc ^= static_cast<uint32_t>(bytes[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

TEST(CrcCalc, WholeSplitAndBytewiseInputGiveTheSameRegister) {
  unsigned char data[97];
  uint32_t seed = 7;
  for (unsigned char& byte : data) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<unsigned char>(seed >> 24);
  }
  for (int length = 0; length <= 97; ++length) {
    uint32_t expected = crcBitByBit(data, length);
    CCrcCalc whole;
    whole.calcBytes(data, length);
    ASSERT_EQ(whole.getCrc(), expected) << "length " << length;
    // Cuts of 0, 3, 6 and 9 start the second part at each of the four offsets within a 4-byte
    // word. Cut 0 leaves the first part empty, and a length divisible by 3 also gives an empty
    // second part.
    for (int cut = 0; cut <= length; cut += 3) {
      CCrcCalc split;
      split.calcBytes(data, cut);
      split.calcBytes(data + cut, length - cut);
      ASSERT_EQ(split.getCrc(), expected) << "length " << length << " cut " << cut;
    }
    CCrcCalc single;
    for (int i = 0; i < length; ++i) single.calcByte(data[i]);
    ASSERT_EQ(single.getCrc(), expected) << "length " << length;
  }
}

TEST(BitStream, PacksLeastSignificantBitFirst) {
  unsigned char buffer[8] = {};
  COutStreamMemory out(buffer, sizeof buffer);
  CBitStream bits;
  EXPECT_EQ(bits.put(3, 5, out), 0);
  EXPECT_EQ(bits.put(7, 0x41, out), 0);
  EXPECT_EQ(out.tell(), 1);
  // The 3 bits of 5 (101) fill the low end and the low 5 bits of 0x41 (00001) go above them:
  // 00001101 is 0x0D. The upper two bits of 0x41, 10, stay held as the value 2.
  EXPECT_EQ(buffer[0], 0x0D);
  EXPECT_EQ(bits.getCount(), 2);
  EXPECT_EQ(bits.getHeldBits(), 2u);
  EXPECT_EQ(bits.flush(out), kCodecDone);
  EXPECT_EQ(buffer[1], 0x02);

  const unsigned char source[] = {0xAB, 0xCD};
  CInStreamMemory in(source, 2);
  CBitStream reader;
  // 0xAB gives the low 8 bits and the low half of 0xCD the upper 4. The other half, 0xC, stays
  // held for the next get.
  EXPECT_EQ(reader.get(12, in), 0xDAB);
  EXPECT_EQ(reader.getCount(), 4);
  EXPECT_EQ(reader.getHeldBits(), 0xCu);
}

TEST(BitStream, AGetThatRunsOutCompletesWhenMoreInputComes) {
  const unsigned char first[] = {0xAB};
  const unsigned char second[] = {0xCD};
  CBitStream bits;
  CInStreamMemory part(first, 1);
  // Running out is not final: the 8 bits already read stay held, and asking again for the same 12
  // needs just one more byte.
  EXPECT_EQ(bits.get(12, part), -1);
  CInStreamMemory rest(second, 1);
  EXPECT_EQ(bits.get(12, rest), 0xDAB);
}

TEST(BitStream, AFullOutputKeepsEveryBit) {
  unsigned char buffer[1];
  COutStreamMemory out(buffer, 1);
  CBitStream bits;
  // A caller has to tell the two negative results apart: putting the bits again after -2 would
  // write them twice, and not putting them again after -1 would lose them.
  EXPECT_EQ(bits.put(16, 0x1234, out), -2);  // taken; the second byte waits
  EXPECT_EQ(buffer[0], 0x34);
  EXPECT_EQ(bits.put(24, 0xFFFFFF, out), -1);  // no room beside the held bits: not taken
  COutStreamMemory more(buffer, 1);
  EXPECT_EQ(bits.flush(more), kCodecDone);
  // Just the waiting 0x12 comes out, so the refused put left nothing behind.
  EXPECT_EQ(buffer[0], 0x12);
}

TEST(AsciiArmor, UsesTheTableAndReadsLookalikesAsDigits) {
  EXPECT_EQ(encodeWith(kCompressionNone, {}), Bytes{});
  CCodec* armor = getCodec(kCodecAsciiArmor, true);
  armor->start();
  SCodecRun text = runCodec(*armor, {0xFF});
  releaseCodec(armor);
  // Six bits go into each character: the first six ones make 63, which is z, and the two left over
  // need a second character.
  EXPECT_EQ(std::string(text.output.begin(), text.output.end()), "z*");

  EXPECT_EQ(lookupArmorChar('!'), 0);
  EXPECT_EQ(lookupArmorChar('z'), 63);
  EXPECT_EQ(lookupArmorChar('I'), lookupArmorChar('1'));
  EXPECT_EQ(lookupArmorChar('l'), lookupArmorChar('1'));
  EXPECT_EQ(lookupArmorChar('O'), lookupArmorChar('0'));
  EXPECT_EQ(lookupArmorChar(' '), -1);

  const struct {
    const char* szText;
  } kSpellings[] = {{"AB1z"}, {"A\nB 1\r\nz"}, {"ABIz"}, {"ABlz"}};
  // The first spelling sets the expected bytes; those with line breaks, a blank or a lookalike
  // letter must decode to the same.
  Bytes expected;
  for (const auto& spelling : kSpellings) {
    CCodec* unarmor = getCodec(kCodecAsciiArmor, false);
    unarmor->start();
    SCodecRun bytes = runCodec(*unarmor, bytesOf(spelling.szText));
    releaseCodec(unarmor);
    EXPECT_EQ(bytes.nResult, kCodecDone);
    if (expected.empty()) expected = bytes.output;
    EXPECT_EQ(bytes.output, expected) << spelling.szText;
  }
  // Four characters of 6 bits are 3 bytes. This also rules out that the spellings agreed only
  // because all of them decoded to nothing.
  EXPECT_EQ(expected.size(), 3u);
}

struct SGolden {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* szName;
  ECompressionType eType;
  Bytes input;
  Bytes encoded;
};

class CompressionGolden : public ::testing::TestWithParam<SGolden> {};

TEST_P(CompressionGolden, EncodesToTheKnownBytesAndBack) {
  const SGolden& golden = GetParam();
  SCodecRun encoded = runCompressor(golden.eType, true, golden.input);
  EXPECT_EQ(encoded.nResult, kCodecDone);
  EXPECT_EQ(hexOf(encoded.output), hexOf(golden.encoded));
  // Decodes the listed bytes and not the encoder's output, so a mistake that encoder and decoder
  // share cannot cancel itself out.
  SCodecRun decoded = runCompressor(golden.eType, false, golden.encoded);
  EXPECT_EQ(decoded.nResult, kCodecDone);
  EXPECT_EQ(hexOf(decoded.output), hexOf(golden.input));
}

Bytes repeated(int count, uint8_t value) { return Bytes(count, value); }
Bytes distinct(int count) {
  Bytes bytes(count);
  // Values repeat from 256 bytes on; the examples stay at 130 or below.
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Run-length headers hold count - 1, with 0x80 added for a run, so one packet covers at most 128
// elements: a run of 300 splits into 128 + 128 + 44 (FF, FF, AB) and 130 literals into 128 + 2
// (7F, 01). Huffman writes the first a as the plain byte 0x61 and the other three as a one bit
// each, 07. Fibonacci packs the 2-bit code 0x3 and the 3-bit code 0x6 from the low end: 0x3 + (0x6
// << 2) = 0x1B.
INSTANTIATE_TEST_SUITE_P(
    Examples, CompressionGolden,
    ::testing::Values(
        SGolden{"LzwFourLetters", kCompressionLZW, {0x61, 0x61, 0x61, 0x61}, {0x86, 0x86, 0x01}},
        SGolden{"LzwEmpty", kCompressionLZW, {}, {}},
        SGolden{"RleRunThenLiteral", kCompressionRLE, {0x41, 0x41, 0x41, 0x42}, {0x82, 0x41, 0x00, 0x42}},
        SGolden{"RleLiteralsThenRun", kCompressionRLE, {0x41, 0x42, 0x43, 0x43}, {0x01, 0x41, 0x42, 0x81, 0x43}},
        SGolden{"RleLongRun", kCompressionRLE, repeated(300, 0x78), {0xFF, 0x78, 0xFF, 0x78, 0xAB, 0x78}},
        SGolden{"RleLongLiterals", kCompressionRLE, distinct(130),
                concat({{0x7F}, distinct(128), {0x01, 0x80, 0x81}})},
        SGolden{"Rle2Elements", kCompressionRLE2, {1, 2, 1, 2, 1, 2, 3, 4}, {0x82, 1, 2, 0x00, 3, 4}},
        SGolden{"Rle4Elements", kCompressionRLE4, {1, 2, 3, 4, 1, 2, 3, 4}, {0x81, 1, 2, 3, 4}},
        SGolden{"RleEmpty", kCompressionRLE, {}, {}},
        SGolden{"HuffmanFourLetters", kCompressionHuffman, {0x61, 0x61, 0x61, 0x61}, {0x61, 0x07}},
        SGolden{"FibonacciSmallBytes", kCompressionFibonacci, {0x00, 0x01}, {0x1B}},
        SGolden{"FibonacciEmpty", kCompressionFibonacci, {}, {}}),
    [](const ::testing::TestParamInfo<SGolden>& info) { return std::string(info.param.szName); });

// abab takes 20 code bits, 0x61 0xC4 and the low half of 0x08. Zero filler after them
// would read as one more a (ababa encodes to those same three bytes), so the filler is
// the start of the escape code instead: 1 then 0 here.
TEST(HuffmanFiller, NeverReadsAsAnotherByte) {
  SCodecRun encoded = runCompressor(kCompressionHuffman, true, bytesOf("abab"));
  ASSERT_EQ(encoded.output.size(), 3u);
  EXPECT_EQ(encoded.output[0], 0x61);
  EXPECT_EQ(encoded.output[1], 0xC4);
  EXPECT_EQ(encoded.output[2] & 0x0F, 0x08);
  // Bits fill a byte from the low end, so the filler is the upper half: its first bit, a 1, lands
  // in bit 4 and turns 0x08 into 0x18.
  EXPECT_EQ(encoded.output[2], 0x18);
  EXPECT_EQ(runCompressor(kCompressionHuffman, false, encoded.output).output, bytesOf("abab"));
  EXPECT_EQ(runCompressor(kCompressionHuffman, false, {0x61, 0xC4, 0x08}).output, bytesOf("ababa"));

  // A decoder told the length stops there, whatever the filler.
  CHuffmanDecompress decoder;
  decoder.start();
  decoder.setSymbolLimit(4);
  EXPECT_EQ(runCodec(decoder, {0x61, 0xC4, 0x08}).output, bytesOf("abab"));
}

TEST(HuffmanTree, TheLastNewByteTakesPositionOneAndLeavesNoEscape) {
  CHuffmanTree tree;
  tree.clearTree();
  unsigned short last = 0;
  for (int byte = 0; byte < 256; ++byte) {
    // Each byte gets its position from add and is then counted at that position by increment.
    last = tree.add(static_cast<unsigned char>(byte));
    tree.increment(last);
  }
  EXPECT_EQ(last, 1);
  EXPECT_EQ(tree.getEscape(), 0);
  // All 256 bytes are in the tree by now, so there is no position left to give and the answer is
  // 0.
  EXPECT_EQ(tree.add(7), 0);
}

TEST(HuffmanDecompress, TheSymbolLimitStopsTheOutput) {
  Bytes input = textBytes(500, 14);
  Bytes encoded = encodeWith(kCompressionHuffman, input);
  for (int limit : {0, 1, 250, 500}) {
    CHuffmanDecompress decoder;
    decoder.start();
    decoder.setSymbolLimit(limit);
    // Pieces of 3 and rooms of 2 spread the output over many calls, so the limit has to count
    // across them. Below 500 the decoder leaves input untouched, which runCodec accepts once a
    // done answer over the last window makes no progress.
    SCodecRun run = runCodec(decoder, encoded, 3, 2);
    EXPECT_EQ(run.nResult, kCodecDone);
    EXPECT_EQ(run.output, Bytes(input.begin(), input.begin() + limit));
  }
}

// A byte n is coded as n + 1 in Fibonacci numbers 1, 2, 3, 5, 8 and so on, with bit 0 for the 1,
// and one more set bit above the highest ends the code. 0x41 gives 66 = 3 + 8 + 55, bits 2, 4 and
// 8, and the end bit 9 makes 10 bits. 255 gives 256 = 2 + 21 + 233, bits 1, 6 and 11, with the end
// bit 12.
TEST(FibonacciCode, LengthsFollowTheZeckendorfForm) {
  const struct {
    int nByte;
    int nLength;
    uint32_t nCode;
  } kCodes[] = {{0, 2, 0x3}, {1, 3, 0x6}, {0x41, 10, (1u << 2) | (1u << 4) | (1u << 8) | (1u << 9)},
                {255, 13, (1u << 1) | (1u << 6) | (1u << 11) | (1u << 12)}, {231, 12, 0}};
  for (const auto& entry : kCodes) {
    uint32_t code;
    EXPECT_EQ(fibonacciCode(entry.nByte, code), entry.nLength) << entry.nByte;
    // A code of 0 in the table means that only the length is checked.
    if (entry.nCode) {
      EXPECT_EQ(code, entry.nCode) << entry.nByte;
    }
  }
  uint32_t code;
  // 232 is coded as 233, itself a Fibonacci number, so the length grows here; 231 still ends with
  // 144 as its highest part.
  EXPECT_EQ(fibonacciCode(232, code), 13);
}

// Burrows-Wheeler records: length, last column, first row, primary row (big-endian).
TEST(BurrowsWheeler, WritesTheKnownRecords) {
  // The length counts the placeholder 0x3F for the end of the text, which sorts after every
  // letter. The rows of banana begin anana, ana, a, banana, nana, na and the bare end, and the
  // bytes before them are b, n, n, the placeholder, a, a, a. The primary row, 3, is the whole
  // text; the first row, 0, is the text from its second letter on.
  const struct {
    const char* szInput;
    Bytes record;
  } kRecords[] = {
      {"banana", {0, 0, 0, 7, 0x62, 0x6E, 0x6E, 0x3F, 0x61, 0x61, 0x61, 0, 0, 0, 0, 0, 0, 0, 3}},
      {"x", {0, 0, 0, 2, 0x3F, 0x78, 0, 0, 0, 1, 0, 0, 0, 0}},
  };
  for (const auto& entry : kRecords) {
    CCodec* encoder = getCodec(kCodecBurrowsWheeler, true);
    CCodec* decoder = getCodec(kCodecBurrowsWheeler, false);
    encoder->start();
    decoder->start();
    SCodecRun record = runCodec(*encoder, bytesOf(entry.szInput));
    // The listed record goes in one byte at a time, so the decoder must gather it over many calls.
    SCodecRun back = runCodec(*decoder, entry.record, 1);
    releaseCodec(encoder);
    releaseCodec(decoder);
    EXPECT_EQ(hexOf(record.output), hexOf(entry.record)) << entry.szInput;
    EXPECT_EQ(back.nResult, kCodecDone);
    EXPECT_EQ(back.output, bytesOf(entry.szInput));
  }
}

TEST(BurrowsWheeler, TheQuestionMarkPlaceholderIsNeverWrittenOut) {
  // The placeholder has the same value as a real question mark, so only its row, not its value,
  // can tell the two apart.
  Bytes input = bytesOf("??a?b??");
  CCodec* encoder = getCodec(kCodecBurrowsWheeler, true);
  CCodec* decoder = getCodec(kCodecBurrowsWheeler, false);
  encoder->start();
  decoder->start();
  SCodecRun back = runCodec(*decoder, runCodec(*encoder, input).output);
  releaseCodec(encoder);
  releaseCodec(decoder);
  EXPECT_EQ(back.output, input);
}

TEST(MoveToFront, GivesPositionsInTheMovingTable) {
  CCodec* encoder = getCodec(kCodecMoveToFront, true);
  SCodecRun positions = runCodec(*encoder, {0x62, 0x62, 0x61});
  releaseCodec(encoder);
  // The table starts in byte order, so 0x62 is found at 0x62 and moves to the front, where the
  // second one is found at 00. The move pushed 0x61 up by one, so it is found at 0x62 as well.
  EXPECT_EQ(hexOf(positions.output), "62 00 62");
}

TEST(CheesyCipher, DecipheringNeedsAFreshObjectAndStartKeepsTheKeystream) {
  Bytes input = textBytes(300, 5);
  CCodec* encipher = getCodec(kCodecCheesyCipher, true);
  SCodecRun first = runCodec(*encipher, input);
  // This does not rewind the keystream: the same input now meets a later part of it and gives
  // other bytes.
  encipher->start();
  SCodecRun second = runCodec(*encipher, input);
  releaseCodec(encipher);
  EXPECT_NE(first.output, second.output);
  EXPECT_NE(first.output, input);
  CCodec* decipher = getCodec(kCodecCheesyCipher, false);
  // A new object begins at the start of the keystream and so matches the first run, not the
  // second. With room for one byte at a time, a full output must not use up keystream for a byte
  // that was not written.
  SCodecRun back = runCodec(*decipher, first.output, 0, 1);
  releaseCodec(decipher);
  EXPECT_EQ(back.output, input);
}

}  // namespace
