// The run-length decoder (the decoder of codec number 2 and of compression types 6 and
// 7). It resumes inside an element when the output takes only part of one, so any
// output room works. A packet cut off by the end of the input makes end fail: a run
// whose element never came is never written from old buffer contents.
#pragma once

#include "io/codecs/Codec.h"

class CInStreamMemory;
class COutStreamMemory;

class CRLEDecompress : public CCodec {
 public:
  // The one-element buffer comes from the codec heap (fatal when there is no room).
  explicit CRLEDecompress(int elementSize);
  ~CRLEDecompress() override;
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  int end(COutStream& out) override;
  // Decodes whole packets: 1 when the source is used up (a cut-off last packet is
  // skipped), 2 when the next packet does not fit the room (it is left untouched).
  int convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) override;
  // True while the packet under way still needs input bytes; false between packets.
  bool needsInput() const;

 private:
  // Writes the rest of the present element; a codec result.
  int writeElement(COutStream& out);
  // The element-by-element decoding, over any input.
  int convertStream(CInStream& in, COutStream& out);
  // The rest of the present run, from the element's whole start; a codec result.
  int writeRun(COutStream& out);
  // Between packets: whole packets that fit the output's room, decoded and written together.
  int writeWholePackets(CInStreamMemory& in, COutStreamMemory& out);
  // Literal elements straight from the input, at least one whole there; a codec result.
  int writeLiterals(CInStreamMemory& in, const unsigned char* data, int available, COutStream& out);

  int m_nElementSize;
  unsigned char* m_poElement;
  int m_nOwed;      // output bytes still owed by the current packet
  bool m_bRun;      // the current packet is a run
  bool m_bPresent;  // m_poElement holds the element to write next
  int m_nGot;       // bytes of the next element read so far
  int m_nWritten;   // bytes of the present element written so far
};
