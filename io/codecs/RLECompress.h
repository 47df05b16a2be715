// The run-length encoder (codec number 2 with 1-byte elements; compression types 6 and 7
// with 2- and 4-byte elements). The coded data is a plain sequence of packets: a header
// byte (bit 7 set for a run, clear for literals; bits 0 to 6 the element count - 1), then
// one element for a run or count elements for literals. Runs start at two equal
// elements; no packet holds more than 128 elements.
#pragma once

#include "io/codecs/Codec.h"

const int kRLEMaxElements = 128;

class CRLECompress : public CCodec {
 public:
  // The buffer of 128 elements comes from the codec heap (fatal when there is no room).
  explicit CRLECompress(int elementSize);
  ~CRLECompress() override;
  void start() override;
  // The input must be a whole number of elements: a part of one is given back to the
  // input to wait for the rest, and end fails when it never came.
  int convertData(CInStream& in, COutStream& out) override;
  // Writes the buffered elements as one packet.
  int end(COutStream& out) override;

 private:
  // Writes the first count buffered elements as one packet. After a full output the
  // same call continues the packet where it stopped (the buffer is unchanged until then).
  int writePacket(int count, bool bRun, COutStream& out);
  unsigned char* element(int index) { return m_poBuffer + index * m_nElementSize; }

  int m_nElementSize;
  unsigned char* m_poBuffer;
  int m_nBytes;  // in the buffer
  bool m_bRun;   // the buffered elements form a run
  int m_nPacketSent;  // bytes of the packet being written that went out already
  bool m_bPartPending; // the input ended inside an element, whose bytes wait unread
};
