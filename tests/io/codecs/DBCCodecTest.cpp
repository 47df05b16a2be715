// The DBC block codec: the choice of the smallest coding per block, the record layout,
// refusing malformed records and skipping whole records by seeking.
#include "io/MemoryStream.h"
#include "io/codecs/CodecHeap.h"
#include "io/codecs/DBCDecompress.h"
#include "tests/io/codecs/CodecDriver.h"

#include <gtest/gtest.h>

namespace {

// Checks the codec from both ends by taking encoder output apart and by feeding a decoder records
// built by hand. A stream is a run of records, each a 12-byte header of three little-endian
// integers followed by its payload. The compression tests compare those headers with sizes worked
// out beforehand; the decompression tests pass damaged and sound records through streams or plain
// buffers.
struct SRecord {
  int nType;
  int nPayloadSize;
  int nDecodedSize;
};

int littleEndian(const Bytes& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24);
}

// Steps from header to header by the stated payload size: a stored block of 8192 bytes puts the
// next header 8204 bytes on. Payloads are not checked, so the stream has to be well formed.
std::vector<SRecord> recordsOf(const Bytes& stream) {
  std::vector<SRecord> records;
  for (size_t at = 0; at + 12 <= stream.size();) {
    SRecord record{littleEndian(stream, at), littleEndian(stream, at + 4), littleEndian(stream, at + 8)};
    records.push_back(record);
    at += 12 + record.nPayloadSize;
  }
  return records;
}

// Writes the sizes as given, without looking at the payload, so that a case can state wrong ones.
Bytes record(int type, int payloadSize, int decodedSize, const Bytes& payload) {
  Bytes bytes;
  for (int value : {type, payloadSize, decodedSize})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// The third block of 20,000 bytes holds 20000 - 2 * 8192 = 3616 bytes, or 904 four-byte elements.
// That takes eight packets of up to 128 elements, each a count byte and one element: 8 * 5 = 40.
TEST(DBCCompress, KeepsTheSmallestCodingOfEachBlock) {
  const struct {
    const char* szName;
    Bytes input;
    std::vector<SRecord> records;
  } kCases[] = {
      // 16 runs of 128 four-byte elements beat 1-byte runs (128), 2-byte runs (96) and LZW.
      {"equal bytes", Bytes(8192, 0x55), {{7, 80, 8192}}},
      {"random bytes", randomBytes(8192, 1), {{0, 8192, 8192}}},
      {"20,000 bytes in three blocks", Bytes(20000, 0x55), {{7, 80, 8192}, {7, 80, 8192}, {7, 40, 3616}}},
      {"one byte", {0x42}, {{0, 1, 1}}},
  };
  for (const auto& entry : kCases) {
    SCodecRun encoded = runCompressor(kCompressionDBC, true, entry.input);
    ASSERT_EQ(encoded.nResult, kCodecDone) << entry.szName;
    std::vector<SRecord> records = recordsOf(encoded.output);
    ASSERT_EQ(records.size(), entry.records.size()) << entry.szName;
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].nType, entry.records[i].nType) << entry.szName << " record " << i;
      EXPECT_EQ(records[i].nPayloadSize, entry.records[i].nPayloadSize) << entry.szName << " record " << i;
      EXPECT_EQ(records[i].nDecodedSize, entry.records[i].nDecodedSize) << entry.szName << " record " << i;
    }
  }
}

// encodeWith gives the bare coding with no record header, so these sizes compare directly with
// nPayloadSize: 64 packets of 2 bytes, 32 of 3 or 16 of 5.
TEST(DBCCompress, TheLosingCandidatesAreLargerAsExpected) {
  const struct {
    ECompressionType eType;
    size_t nSize;
  } kSizes[] = {{kCompressionRLE, 128}, {kCompressionRLE2, 96}, {kCompressionRLE4, 80}};
  for (const auto& entry : kSizes) EXPECT_EQ(encodeWith(entry.eType, Bytes(8192, 0x55)).size(), entry.nSize);
  EXPECT_GT(encodeWith(kCompressionLZW, Bytes(8192, 0x55)).size(), 80u);
}

// A stored record needs equal sizes, so 1 against 4 is refused although the payload is the
// smaller; 0x10001 is the first decoded size past 64 KB.
TEST(DBCDecompress, RefusesMalformedHeadersWithoutConsumingThem) {
  const struct {
    const char* szName;
    Bytes stream;
  } kCases[] = {
      {"decoded size below payload size", record(1, 10, 5, Bytes(10, 0))},
      {"type 8", record(8, 1, 1, {0})},
      {"nested DBC record", record(3, 12, 0, record(0, 0, 0, {}))},
      {"stored record whose sizes differ", record(0, 1, 4, {0})},
      {"negative payload size", record(1, -1, 5, {})},
      {"decoded size above 64 KB", record(2, 2, 0x10001, {0x7F, 0})},
  };
  for (const auto& entry : kCases) {
    CCodec* decoder = getCompressor(kCompressionDBC, false);
    CInStreamMemory in(entry.stream.data(), static_cast<int>(entry.stream.size()));
    COutStreamCount out(-1);
    EXPECT_EQ(decoder->convertData(in, out), kCodecFailed) << entry.szName;
    EXPECT_EQ(in.tell(), 0) << entry.szName;
    int length = static_cast<int>(entry.stream.size());
    unsigned char buffer[16];
    int room = sizeof buffer;
    EXPECT_EQ(decoder->convertBufferToBuffer(entry.stream.data(), length, buffer, room, 1), kCodecFailed)
        << entry.szName;
    releaseCodec(decoder);
  }
}

// A payload that decodes to fewer bytes than its record says must not leave old buffer
// contents in the output; one that holds more than its record is corrupt too.
TEST(DBCDecompress, FailsWhenAPayloadDecodesShort) {
  // Each header here states a decoded size above its payload size, so the failure has to come from
  // the payload. A run's count byte is 0x80 plus the count less one: 0x82 0x41 gives 3 of the 6
  // bytes promised, while 0x84 0x41 gives 5, which fills the third record with a packet still
  // unread.
  const struct {
    const char* szName;
    Bytes stream;
  } kCases[] = {
      {"run-length payload one packet short", record(2, 2, 6, {0x82, 0x41})},
      {"run-length payload cut inside a packet", record(2, 3, 6, {0x84, 0x41, 0x81})},
      {"run-length payload with bytes to spare", record(2, 4, 5, {0x84, 0x41, 0x80, 0x41})},
      {"Fibonacci payload short", record(5, 1, 3, {0x1B})},
      {"LZW payload short", record(1, 3, 9, {0x86, 0x86, 0x01})},
      {"Huffman payload short", record(4, 2, 9, {0x61, 0x07})},
  };
  for (const auto& entry : kCases) {
    SCodecRun run = runCompressor(kCompressionDBC, false, entry.stream);
    EXPECT_EQ(run.nResult, kCodecFailed) << entry.szName;
    EXPECT_TRUE(run.output.empty()) << entry.szName;
  }
}

TEST(DBCDecompress, ACutOffRecordFailsAtTheEnd) {
  Bytes stream = encodeWith(kCompressionDBC, textBytes(20000, 2));
  // 5 ends inside the first header, 12 leaves that header without its payload, and the last cut
  // takes a single byte off the final record.
  for (size_t cut : {size_t(5), size_t(12), size_t(100), stream.size() - 1}) {
    Bytes part(stream.begin(), stream.begin() + cut);
    EXPECT_EQ(runCompressor(kCompressionDBC, false, part).nResult, kCodecFailed) << cut;
  }
}

TEST(DBCDecompress, SkippingPassesWholeRecordsBySeeking) {
  Bytes input = Bytes(8192, 0x11);
  Bytes second = randomBytes(8192, 9);
  input.insert(input.end(), second.begin(), second.end());
  Bytes stream = encodeWith(kCompressionDBC, input);
  std::vector<SRecord> records = recordsOf(stream);
  ASSERT_EQ(records.size(), 2u);

  CCodec* decoder = getCompressor(kCompressionDBC, false);
  CInStreamMemory in(stream.data(), static_cast<int>(stream.size()));
  // The first block covers 8192 of the 10000 bytes; the other 1808 end inside the second, which
  // must be decoded to stop there.
  EXPECT_EQ(decoder->skipData(in, 10000, true), 10000);
  // The first record was passed over, the second read whole.
  EXPECT_EQ(in.tell(), static_cast<int>(stream.size()));
  unsigned char rest[8192];
  COutStreamMemory out(rest, sizeof rest);
  // The input is already at its end, so these 6384 bytes come from the block the decoder kept.
  EXPECT_EQ(decoder->convertData(in, out), kCodecDone);
  EXPECT_EQ(out.tell(), 16384 - 10000);
  EXPECT_TRUE(std::equal(rest, rest + out.tell(), input.begin() + 10000));
  releaseCodec(decoder);
}

TEST(DBCDecompress, DecodesWholeRecordsDirectly) {
  Bytes input = textBytes(30000, 4);
  Bytes stream = encodeWith(kCompressionDBC, input);
  CCodec* decoder = getCompressor(kCompressionDBC, false);
  Bytes output(input.size());
  int length = static_cast<int>(stream.size());
  int room = static_cast<int>(output.size());
  // The call lowers both variables to what is left. Zero in both means the four blocks, three of
  // 8192 bytes and one of 5424, used up the input and filled the output exactly.
  EXPECT_EQ(decoder->convertBufferToBuffer(stream.data(), length, output.data(), room, 1), kCodecDone);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(room, 0);
  EXPECT_EQ(output, input);
  // Both variables were run down to zero and must be set again. A room of 100 cannot hold the
  // first block's 8192 bytes.
  room = 100;
  length = static_cast<int>(stream.size());
  EXPECT_EQ(decoder->convertBufferToBuffer(stream.data(), length, output.data(), room, 1), kCodecFailed);
  releaseCodec(decoder);
}

}  // namespace
