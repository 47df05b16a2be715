/*
 * Turns a bit stream back into bytes: bits gather into one code until two neighbouring 1 bits end
 * it, and the Fibonacci numbers its bits select are added up. The stream and block decoders share
 * the gathered code, so start must run before the first data, and a code cut by the end of the
 * input waits for the next call.
 */
#include "io/codecs/FiboDecompress.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/codecs/FiboCompress.h"

void CFiboDecompress::start() {
  m_oBits.clear();
  m_nCode = 0;
  m_nCodeLength = 0;
}

bool CFiboDecompress::takeBit(int bit) {
  m_nCode |= static_cast<uint32_t>(bit) << m_nCodeLength;
  ++m_nCodeLength;
  return m_nCodeLength <= kFibonacciMaxCodeBits;
}

bool CFiboDecompress::isComplete() const {
  return m_nCodeLength >= 2 && ((m_nCode >> (m_nCodeLength - 2)) & 3) == 3;
}

int CFiboDecompress::takeByte() {
  int sum = 0;
  // The last bit only ends the code and adds nothing: the bits 1, 0, 1, 1 sum to 1 + 3 = 4, which
  // is byte 3.
  for (int index = 0; index < m_nCodeLength - 1; ++index)
    if ((m_nCode >> index) & 1) sum += fibonacciNums[index];
  m_nCode = 0;
  m_nCodeLength = 0;
  return sum >= 1 && sum <= 256 ? sum - 1 : -1;
}

int CFiboDecompress::writeCompleted(COutStream& out) {
  if (!isComplete()) return kCodecDone;
  uint32_t code = m_nCode;
  int codeLength = m_nCodeLength;
  int byte = takeByte();
  if (byte < 0) return kCodecFailed;
  int result = out.putChar(static_cast<unsigned char>(byte));
  if (result == 0) return kCodecDone;
  // takeByte has cleared the code, so it is put back: the next call finds it complete and tries
  // the same byte again.
  m_nCode = code;
  m_nCodeLength = codeLength;
  return result == -1 ? kCodecFull : kCodecFailed;
}

int CFiboDecompress::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    int result = writeCompleted(out);
    if (result != kCodecDone) return result;
    int bit = m_oBits.get(1, in);
    if (bit == -1) return kCodecDone;
    if (bit < 0) return kCodecFailed;
    if (!takeBit(bit)) return kCodecFailed;
  }
}

int CFiboDecompress::end(COutStream& out) {
  int result = writeCompleted(out);
  if (result != kCodecDone) return result;
  bool bCutOff = m_nCode != 0 || m_nCodeLength + m_oBits.getCount() >= 8;
  return bCutOff ? kCodecFailed : kCodecDone;
}

int CFiboDecompress::convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) {
  const unsigned char* bytes = static_cast<const unsigned char*>(source);
  unsigned char* output = static_cast<unsigned char*>(dest);
  int totalBits = length * 8;
  int bitPos = 0;
  int written = 0;
  int result;
  for (;;) {
    if (bitPos >= totalBits) {
      result = kCodecDone;
      break;
    }
    // Tested before each bit, so a full room gives kCodecFull even when only filler bits are left.
    if (written == room) {
      result = kCodecFull;
      break;
    }
    if (!takeBit((bytes[bitPos >> 3] >> (bitPos & 7)) & 1)) {
      result = kCodecFailed;
      break;
    }
    ++bitPos;
    if (isComplete()) {
      int byte = takeByte();
      if (byte < 0) {
        result = kCodecFailed;
        break;
      }
      output[written++] = static_cast<unsigned char>(byte);
    }
  }
  room -= written;
  if (room < 0) CODEC_GTFO("CFiboDecompress::convertBufferToBuffer decompressed %d too many bytes", -room);
  length -= bitPos >> 3;
  return result;
}
