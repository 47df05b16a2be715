/*
 * Works through records in three states: between records it reads a header, then it gathers the
 * payload, then it writes the decoded block. The state and its counters are members, so a
 * conversion can stop for lack of input or room and resume at the same byte. An incomplete header
 * is not kept but given back, so the input must be able to seek backwards. The buffer-to-buffer
 * form goes around these states and shares only the decoders kept by type.
 */
#include "io/codecs/DBCDecompress.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/codecs/CodecFactory.h"
#include "io/codecs/CodecHeap.h"
#include "io/codecs/DBCCompress.h"
#include "io/codecs/HuffmanDecompress.h"

#include <cstring>
#include <cstdint>
#include <utility>

namespace {

// A field with its top bit set comes out negative, which isValidHeader refuses.
int readLittleEndian(const unsigned char* at) {
  return static_cast<int>(uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24));
}

// Must pass before the type is used as an index into the decoders or a size is used to allocate.
// The payload is bounded too, since it may not exceed the decoded size. Type 1 with sizes 100 and
// 8192 passes; type 0 with the same sizes does not.
bool isValidHeader(int type, int payloadSize, int decodedSize) {
  if (type < 0 || type > kCompressionRLE4 || type == kCompressionDBC) return false;
  if (payloadSize < 0 || decodedSize < payloadSize || decodedSize > kDBCMaxRecordSize) return false;
  return type != kCompressionNone || decodedSize == payloadSize;
}

// Decodes one payload into exactly decodedSize bytes with a decoder of its type, using
// the whole payload.
bool decodeRecord(CCodec* decoder, int type, const unsigned char* payload, int payloadSize, unsigned char* dest,
                  int decodedSize) {
  // Decoders are reused from record to record, so whatever the last payload left behind must be
  // cleared first.
  decoder->start();
  // The cast holds because the decoder for type 4 is always a CHuffmanDecompress made by
  // createCodec.
  if (type == kCompressionHuffman) static_cast<CHuffmanDecompress*>(decoder)->setSymbolLimit(decodedSize);
  int length = payloadSize;
  int room = decodedSize;
  int result = decoder->convertBufferToBuffer(payload, length, dest, room, 1);
  // Bit-coded payloads end in a partly used byte; run-length packets end exactly.
  int spare = type == kCompressionRLE || type == kCompressionRLE2 || type == kCompressionRLE4 ? 0 : 1;
  // Running out of room is an expected result, as the room is exactly the decoded size; only a
  // failure counts against the record. With one payload byte left over a Huffman record passes and
  // a run-length record fails.
  return result != kCodecFailed && room == 0 && length <= spare;
}

}  // namespace

CDBCDecompress::CDBCDecompress()
    : m_poBlock(nullptr), m_nCapacity(0), m_eState(kBetweenRecords), m_nType(0), m_nPayloadSize(0),
      m_nDecodedSize(0), m_nPayloadRead(0), m_nWritten(0), m_nSkipTarget(0), m_bPartialHeader(false),
      m_apoDecoders(), m_poSpare(nullptr), m_nSpareCapacity(0) {}

CDBCDecompress::~CDBCDecompress() {
  for (CCodec* decoder : m_apoDecoders) releaseCodec(decoder);
  codecFree(m_poBlock);
  codecFree(m_poSpare);
}

CCodec* CDBCDecompress::decoderFor(int type) {
  // The type must have passed isValidHeader. A failed creation leaves the slot null, so the next
  // record of that type tries again.
  if (!m_apoDecoders[type]) m_apoDecoders[type] = createCompressor(static_cast<ECompressionType>(type), false);
  return m_apoDecoders[type];
}

// Buffers and decoders are kept for the new stream. The sizes and counters need no reset, because
// each is set before the state that reads it is entered.
void CDBCDecompress::start() {
  m_eState = kBetweenRecords;
  m_nSkipTarget = 0;
  m_bPartialHeader = false;
}

bool CDBCDecompress::reserve(int size) {
  if (size <= m_nCapacity) return true;
  // Frees before allocating, so the old contents are lost; the caller does this only between
  // records, when the block is no longer needed.
  codecFree(m_poBlock);
  m_poBlock = static_cast<unsigned char*>(codecAlloc(size));
  m_nCapacity = m_poBlock ? size : 0;
  return m_poBlock != nullptr;
}

int CDBCDecompress::readBlockHeader(CInStream& in, int& type, int& payloadSize, int& decodedSize) {
  unsigned char header[kDBCHeaderSize];
  int got = 0;
  while (got < kDBCHeaderSize) {
    // Reads at most to the end of the current 4-byte field: 4 bytes at position 0, but 3 at
    // position 5.
    int result = in.read(header + got, 4 - got % 4);
    if (result < -1) return kCodecFailed;
    if (result <= 0) {
      // Puts an incomplete header back so that the next call reads it again from its first byte.
      // The flag lets end tell this case from input that stopped between two records.
      if (got > 0 && in.seek(-got, 1) != 1) return kCodecFailed;
      m_bPartialHeader = got > 0;
      return kCodecDone;
    }
    got += result;
  }
  type = readLittleEndian(header);
  payloadSize = readLittleEndian(header + 4);
  decodedSize = readLittleEndian(header + 8);
  if (!isValidHeader(type, payloadSize, decodedSize)) {
    in.seek(-kDBCHeaderSize, 1);
    return kCodecFailed;
  }
  m_bPartialHeader = false;
  return 2;
}

bool CDBCDecompress::decodePayload() {
  // A stored payload already is the output, and a record of decoded size 0 has nothing to decode.
  if (m_nType == kCompressionNone || m_nDecodedSize == 0) return true;
  if (m_nSpareCapacity < m_nDecodedSize) {
    codecFree(m_poSpare);
    m_poSpare = static_cast<unsigned char*>(codecAlloc(m_nDecodedSize));
    m_nSpareCapacity = m_poSpare ? m_nDecodedSize : 0;
    if (!m_poSpare) return false;
  }
  CCodec* decoder = decoderFor(m_nType);
  if (!decoder || !decodeRecord(decoder, m_nType, m_poBlock, m_nPayloadSize, m_poSpare, m_nDecodedSize)) return false;
  // The capacities must change places with their buffers, or a later size check would trust the
  // wrong one.
  std::swap(m_poBlock, m_poSpare);
  std::swap(m_nCapacity, m_nSpareCapacity);
  return true;
}

int CDBCDecompress::writeBlock(COutStream& out) {
  int result = writeRest(out, m_poBlock, m_nDecodedSize, m_nWritten);
  if (result != kCodecDone) return result;
  m_eState = kBetweenRecords;
  return kCodecDone;
}

int CDBCDecompress::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    // Comes first because the block buffer is reused for the next payload.
    if (m_eState == kWritingBlock) {
      int result = writeBlock(out);
      if (result != kCodecDone) return result;
    }
    if (m_eState == kReadingPayload) {
      if (m_nPayloadRead < m_nPayloadSize) {
        int got = in.read(m_poBlock + m_nPayloadRead, m_nPayloadSize - m_nPayloadRead);
        // Running out of input inside a payload is no failure here, as more may come; end decides
        // that it is one.
        if (got == -1 || got == 0) return kCodecDone;
        if (got < 0) return kCodecFailed;
        m_nPayloadRead += got;
        continue;
      }
      if (!decodePayload()) return kCodecFailed;
      m_eState = kWritingBlock;
      m_nWritten = 0;
      continue;
    }
    int type, payloadSize, decodedSize;
    int result = readBlockHeader(in, type, payloadSize, decodedSize);
    // The 2 means a header was read and, despite having the same value as kCodecFull, is not
    // returned from here.
    if (result != 2) return result;
    // The seek comes last because it moves the input; if it is refused, the record is decoded
    // normally. With a target of 20000 and records of 8192 bytes, the first two are passed over
    // (16384 is below 20000) and the third is decoded.
    if (m_nSkipTarget > 0 && out.tell() + decodedSize < m_nSkipTarget && in.seek(payloadSize, 1) == 1) {
      if (out.seek(decodedSize, 1) != 1) return kCodecFailed;
      continue;
    }
    if (!reserve(payloadSize)) return kCodecFailed;
    m_nType = type;
    m_nPayloadSize = payloadSize;
    m_nDecodedSize = decodedSize;
    m_nPayloadRead = 0;
    m_eState = kReadingPayload;
  }
}

int CDBCDecompress::end(COutStream& out) {
  if (m_eState == kWritingBlock) {
    int result = writeBlock(out);
    if (result != kCodecDone) return result;
  }
  return m_eState == kReadingPayload || m_bPartialHeader ? kCodecFailed : kCodecDone;
}

int CDBCDecompress::skipData(CInStream& in, int count, bool bEnd) {
  COutStreamCount counter(count);
  // The target applies to this one call and is cleared afterwards, so later conversions write
  // every record. Skipping 10000 bytes over 8192-byte records seeks past the first, counts 1808
  // bytes of the second and leaves its other 6384 for the next conversion.
  m_nSkipTarget = count;
  int result = convertData(in, counter);
  m_nSkipTarget = 0;
  return result == kCodecFailed ? -1 : counter.tell();
}

int CDBCDecompress::convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) {
  const unsigned char* in = static_cast<const unsigned char*>(source);
  unsigned char* out = static_cast<unsigned char*>(dest);
  int result = kCodecDone;
  while (length > 0) {
    if (length < kDBCHeaderSize) {
      result = kCodecFailed;
      break;
    }
    int type = readLittleEndian(in);
    int payloadSize = readLittleEndian(in + 4);
    int decodedSize = readLittleEndian(in + 8);
    // The length is at least a header's size by now, so the subtraction cannot go negative.
    if (!isValidHeader(type, payloadSize, decodedSize) || payloadSize > length - kDBCHeaderSize ||
        decodedSize > room) {
      result = kCodecFailed;
      break;
    }
    const unsigned char* payload = in + kDBCHeaderSize;
    if (type == kCompressionNone) {
      std::memcpy(out, payload, decodedSize);
    } else if (decodedSize > 0) {
      CCodec* decoder = decoderFor(type);
      if (!decoder || !decodeRecord(decoder, type, payload, payloadSize, out, decodedSize)) {
        result = kCodecFailed;
        break;
      }
    }
    in += kDBCHeaderSize + payloadSize;
    // The counts move only after a whole record, so after a failure they still cover just the
    // records decoded before it.
    length -= kDBCHeaderSize + payloadSize;
    out += decodedSize;
    room -= decodedSize;
    if (room < 0) CODEC_GTFO("CDBCDecompress::convertBufferToBuffer decompressed %d too many bytes", -room);
  }
  return result;
}
