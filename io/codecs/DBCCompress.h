// The DBC block encoder (codec number 9, compression type 3). It cuts its input into
// blocks and codes each with every simple compression type (0, 1, 2, 4, 5, 6, 7),
// keeping the smallest result (the lower type among equal sizes). Each block becomes one
// self-describing record; records follow each other with nothing between them:
//   type          4 bytes, little-endian: the compression type of the payload
//   payload size  4 bytes, little-endian
//   decoded size  4 bytes, little-endian: never below the payload size
//   payload       the complete output of a freshly started encoder of that type (type 0:
//                 the block's bytes as they are)
#pragma once

#include "io/codecs/Codec.h"

const int kDBCHeaderSize = 12;
const int kDBCDefaultBlockSize = 8192;
const int kDBCCandidateCount = 8;  // indexed by compression type; 3 (DBC itself) is none

class CDBCCompress : public CCodec {
 public:
  // Candidates and buffers come from the codec heap ("CDBCCompress - out of memory").
  explicit CDBCCompress(int blockSize);
  ~CDBCCompress() override;
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  // Writes the rest of the pending record. No partial block is ever held.
  int end(COutStream& out) override;

 private:
  // Codes the n bytes of the block with every candidate and makes the winner's record
  // the pending output.
  void encodeBlock(int n);

  int m_nBlockSize;
  unsigned char* m_poBlock;
  CCodec* m_apoCandidates[kDBCCandidateCount];
  unsigned char* m_apoOutputs[kDBCCandidateCount];
  const unsigned char* m_poPending;  // the chosen record
  int m_nPendingSize;
  int m_nPendingSent;
};
