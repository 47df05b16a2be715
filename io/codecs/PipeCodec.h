// A chain of codecs that behaves as one (codec number 6): the output of each stage feeds
// the next through a 2048-byte buffer. The composite compression types are such chains.
// With no stage it copies; with one it is that stage.
#pragma once

#include "io/codecs/Codec.h"

const int kPipeBufferSize = 2048;

class CPipeCodec : public CCodec {
 public:
  CPipeCodec();
  ~CPipeCodec() override;
  // count, then count pairs of ints (codec number, encoder flag): the stages in order.
  // Dismantles any previous chain first. The stages are not started. Fatal when the
  // codec heap has no room.
  void setCodecs(int count, ...);
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  // Ends the stages in order, each after its input has drained.
  int end(COutStream& out) override;
  // Moves data through the stages; with bFinal the stages are ended in order. 1 when no
  // further progress is possible now (or every stage ended), 2 when the caller's output
  // is full, 0 when a stage failed.
  int pipeData(COutStream& out, bool bFinal);

 private:
  void dismantle();
  // Runs stage (1 or later) over the buffer before it into out, ending it when every
  // stage before it has ended and its input is used up. Sets bProgress when a byte moved
  // or the stage ended.
  int runStage(int stage, COutStream& out, bool& bProgress);
  // The bytes at the end of the stage's input that may be the filler of the Huffman stage
  // before it rather than data (see CHuffmanDecompress::getTentativeBytes); 0 unless the
  // stage is a run-length decoder after a Huffman decoder.
  int fillerHeld(int stage) const;
  // Once the stage before has ended: gives the stage the held bytes that finish the
  // packet under way, and drops the rest as filler. A codec result.
  int settleFiller(int stage, COutStream& out, bool& bProgress);

  int m_nStages;
  CCodec** m_apoStages;
  unsigned char** m_apoBuffers;  // buffer i: written by stage i, read by stage i + 1
  int* m_anFill;
  int m_nEnded;  // leading stages whose end step finished
  int m_nFillerStage;  // the run-length decoder right after a Huffman decoder, or -1
};
