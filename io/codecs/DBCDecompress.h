// The DBC block decoder (the decoder of codec number 9). Each record's payload is decoded
// whole by a decoder of its type, and a record whose decoder fails, gives fewer bytes
// than the record says or leaves payload bytes unused fails the stream. Records are refused (without being consumed)
// when their header is malformed: a type above 7, a nested DBC record (type 3, which the
// encoder never writes and which would let data nest decoders without bound), a decoded
// size below the payload size, a stored record (type 0) whose sizes differ, or a size
// above 64 KB (blocks are 8 KB). Skipping forward passes over whole records unread.
#pragma once

#include "io/codecs/Codec.h"

const int kDBCMaxRecordSize = 0x10000;

// Payload types 0 to 7 (compression types up to the 4-byte run length).
const int kDBCDecoderTypes = 8;

class CDBCDecompress : public CCodec {
 public:
  CDBCDecompress();
  ~CDBCDecompress() override;
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  // Writes the rest of the current block; fails when a record was cut off.
  int end(COutStream& out) override;
  // Never runs the end step; whole records before the target are skipped by seeking.
  int skipData(CInStream& in, int count, bool bEnd) override;
  // Decodes whole records: 1 when the source is used up exactly, 0 for a malformed or
  // cut-off record or one that does not fit the room.
  int convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) override;

  // 2 with a valid header read; 1 when the input ended first; 0 on a read failure or a
  // malformed header. Unless 2, whatever was read is given back to the input.
  int readBlockHeader(CInStream& in, int& type, int& payloadSize, int& decodedSize);

 private:
  enum EState { kBetweenRecords, kReadingPayload, kWritingBlock };

  int writeBlock(COutStream& out);
  // Replaces the payload by its decoded bytes; false when that fails.
  bool decodePayload();
  bool reserve(int size);
  // The decoder of a payload type, made at its first use and kept for every later record
  // of that type; null when the codec heap has no room.
  CCodec* decoderFor(int type);

  unsigned char* m_poBlock;
  int m_nCapacity;
  EState m_eState;
  int m_nType;
  int m_nPayloadSize;
  int m_nDecodedSize;
  int m_nPayloadRead;
  int m_nWritten;
  int m_nSkipTarget;     // 0 when not skipping
  bool m_bPartialHeader; // the input ended inside a header, whose bytes wait unread
  CCodec* m_apoDecoders[kDBCDecoderTypes];
  unsigned char* m_poSpare;  // the other block buffer: payloads decode into it, then swap
  int m_nSpareCapacity;
};
