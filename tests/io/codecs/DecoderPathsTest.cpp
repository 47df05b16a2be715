// The decoders take a memory input's bytes in place and any other input through its calls;
// call by call the two must answer alike: the same result, the same input taken and the
// same bytes written, whatever the input pieces and output rooms.
#include "io/MemoryStream.h"
#include "tests/io/codecs/CodecDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A memory stream seen only through the base class's calls.
class CInStreamPassThrough : public CInStream {
 public:
  CInStreamPassThrough(const void* data, int size) : m_oInner(data, size) {}
  int close() override { return m_oInner.close(); }
  int getChar() override { return m_oInner.getChar(); }
  int getCharAt(int position) override { return m_oInner.getCharAt(position); }
  int ungetChar(int c) override { return m_oInner.ungetChar(c); }
  int peek() override { return m_oInner.peek(); }
  int read(void* buffer, int count) override { return m_oInner.read(buffer, count); }
  int seek(int offset, int origin) override { return m_oInner.seek(offset, origin); }
  int tell() override { return m_oInner.tell(); }
  int ok() override { return m_oInner.ok(); }
  int eof() override { return m_oInner.eof(); }
  int getLength() override { return m_oInner.getLength(); }

 private:
  CInStreamMemory m_oInner;
};

// Every call of a decoding, written down: result, bytes taken and bytes written (an end
// call's bytes taken as -1), and the bytes written, kept as plain numbers: the transcripts
// run to tens of thousands of calls, and writing them out as text was most of the test's time.
struct SDecodeTranscript {
  std::vector<int> oCalls;  // three numbers a call
  Bytes oWritten;

  void note(int result, int taken, const uint8_t* written, int count) {
    oCalls.push_back(result);
    oCalls.push_back(taken);
    oCalls.push_back(count);
    const size_t end = oWritten.size();
    oWritten.resize(end + count);
    if (count > 0) std::memcpy(oWritten.data() + end, written, count);
  }
};

// Where two transcripts part, in words; empty when they agree.
std::string decodeTranscriptDifference(const SDecodeTranscript& a, const SDecodeTranscript& b) {
  std::ostringstream text;
  const size_t calls = std::min(a.oCalls.size(), b.oCalls.size()) / 3;
  for (size_t call = 0; call < calls; ++call) {
    const int* x = &a.oCalls[call * 3];
    const int* y = &b.oCalls[call * 3];
    if (x[0] != y[0] || x[1] != y[1] || x[2] != y[2]) {
      text << "call " << call << ": result " << x[0] << " / " << y[0] << ", taken " << x[1] << " / " << y[1]
           << ", written " << x[2] << " / " << y[2];
      return text.str();
    }
  }
  if (a.oCalls.size() != b.oCalls.size()) {
    text << "calls " << a.oCalls.size() / 3 << " / " << b.oCalls.size() / 3;
    return text.str();
  }
  const auto parted = std::mismatch(a.oWritten.begin(), a.oWritten.end(), b.oWritten.begin(), b.oWritten.end());
  if (parted.first != a.oWritten.end() || parted.second != b.oWritten.end())
    text << "the bytes written differ from byte " << (parted.first - a.oWritten.begin());
  return text.str();
}

template <class TInput>
SDecodeTranscript decodeTranscript(ECompressionType type, const Bytes& packed, int piece, int room) {
  CCodec* codec = getCompressor(type, false);
  codec->start();
  SDecodeTranscript log;
  Bytes buffer(room);
  int position = 0;
  for (int call = 0; call < 200000; ++call) {
    int size = static_cast<int>(packed.size()) - position;
    if (size > piece) size = piece;
    static const uint8_t s_nothing = 0;
    TInput in(packed.empty() ? &s_nothing : packed.data() + position, size);
    COutStreamMemory out(buffer.data(), room);
    int result = codec->convertData(in, out);
    int used = in.tell() > 0 ? in.tell() : 0;
    position += used;
    log.note(result, used, buffer.data(), out.tell());
    if (result == kCodecFailed) break;
    if (result == kCodecDone && used == 0 && size == 0) break;
  }
  for (int call = 0; call < 200000; ++call) {
    COutStreamMemory out(buffer.data(), room);
    int result = codec->end(out);
    log.note(result, -1, buffer.data(), out.tell());
    if (result != kCodecFull) break;
  }
  releaseCodec(codec);
  return log;
}

TEST(DecoderPaths, InPlaceAndThroughCallsAnswerAlikeCallByCall) {
  const ECompressionType kTypes[] = {kCompressionLZW, kCompressionRLE, kCompressionRLE2, kCompressionRLE4,
                                     kCompressionDBC, kCompressionBZipLZW, kCompressionHuffman,
                                     kCompressionBZipHuffman};
  const struct {
    int nPiece, nRoom;
  } kShapes[] = {{1 << 20, 1 << 20}, {1, 1}, {7, 3}, {1 << 20, 5}, {13, 64}, {3, 1 << 20}};
  Bytes runs;
  for (int i = 0; i < 3000; ++i) runs.push_back(static_cast<uint8_t>(i / 300 % 2 ? i : 'x'));
  const Bytes inputs[] = {textBytes(6000, 1), randomBytes(3000, 2), runs, Bytes(40000, 'a')};
  for (ECompressionType type : kTypes) {
    for (const Bytes& input : inputs) {
      Bytes packed = encodeWith(type, input);
      // Cut short too: the decoders must agree on truncated data as well.
      Bytes cut(packed.begin(), packed.begin() + packed.size() * 2 / 3);
      for (const Bytes* data : {&packed, &cut}) {
        for (const auto& shape : kShapes) {
          SDecodeTranscript inPlace = decodeTranscript<CInStreamMemory>(type, *data, shape.nPiece, shape.nRoom);
          SDecodeTranscript throughCalls =
              decodeTranscript<CInStreamPassThrough>(type, *data, shape.nPiece, shape.nRoom);
          ASSERT_EQ(decodeTranscriptDifference(inPlace, throughCalls), "")
              << compressorNames[type] << " piece " << shape.nPiece << " room " << shape.nRoom << " size "
              << data->size();
        }
      }
    }
  }
}

}  // namespace
