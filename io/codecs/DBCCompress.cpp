/*
 * Reads a block, lets every candidate encoder code it into an output buffer of its own, and sends
 * the smallest result as a record. The chosen record stays in the winner's buffer while it is
 * written, so it must be fully sent before the next block is coded over it. A count of bytes sent
 * lets a record continue in a later call when the output fills up.
 */
#include "io/codecs/DBCCompress.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/MemoryStream.h"
#include "io/OutStream.h"
#include "io/codecs/CodecFactory.h"
#include "io/codecs/CodecHeap.h"

#include <cstdint>

namespace {

// A DBC candidate would build candidates of its own in its constructor, and so on without end.
bool isCandidate(int type) { return type != kCompressionDBC; }

void putLittleEndian(unsigned char* at, int value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
}

}  // namespace

CDBCCompress::CDBCCompress(int blockSize)
    : m_nBlockSize(blockSize), m_poBlock(nullptr), m_apoCandidates(), m_apoOutputs(), m_poPending(nullptr),
      m_nPendingSize(0), m_nPendingSent(0) {
  bool bAll = (m_poBlock = static_cast<unsigned char*>(codecAlloc(blockSize))) != nullptr;
  for (int type = 0; type < kDBCCandidateCount && bAll; ++type) {
    if (!isCandidate(type)) continue;
    m_apoCandidates[type] = createCompressor(static_cast<ECompressionType>(type), true);
    // Room for a header and one block as it stands. A candidate that expands a full block beyond
    // that runs out of room and drops out, while the plain copy still fits.
    m_apoOutputs[type] = static_cast<unsigned char*>(codecAlloc(blockSize + kDBCHeaderSize));
    bAll = m_apoCandidates[type] && m_apoOutputs[type];
  }
  if (!bAll) CODEC_GTFO("CDBCCompress - out of memory");
}

CDBCCompress::~CDBCCompress() {
  // The slot of type 3 stays null, which both release functions ignore.
  for (int type = 0; type < kDBCCandidateCount; ++type) {
    releaseCodec(m_apoCandidates[type]);
    codecFree(m_apoOutputs[type]);
  }
  codecFree(m_poBlock);
}

void CDBCCompress::start() {
  m_poPending = nullptr;
  m_nPendingSize = 0;
  m_nPendingSent = 0;
}

void CDBCCompress::encodeBlock(int n) {
  int best = -1;
  int bestSize = 0;
  for (int type = 0; type < kDBCCandidateCount; ++type) {
    if (!isCandidate(type)) continue;
    CCodec* candidate = m_apoCandidates[type];
    CInStreamMemory reader(m_poBlock, n);
    COutStreamMemory writer(m_apoOutputs[type], m_nBlockSize + kDBCHeaderSize);
    // Leaves a gap for the header, which can only be filled in once the winner and its size are
    // known.
    writer.seek(kDBCHeaderSize, 0);
    candidate->start();
    int result = candidate->convertData(reader, writer);
    if (result == kCodecDone) result = candidate->end(writer);
    if (result != kCodecDone) continue;
    int size = writer.tell();
    if (best < 0 || size < bestSize) {
      best = type;
      bestSize = size;
    }
  }
  if (best < 0) CODEC_GTFO("Hell froze");
  unsigned char* record = m_apoOutputs[best];
  // The size still includes the header here: 8192 bytes that LZW turns into 100 give a best size
  // of 112 and the header fields 1, 100 and 8192.
  putLittleEndian(record, best);
  putLittleEndian(record + 4, bestSize - kDBCHeaderSize);
  putLittleEndian(record + 8, n);
  m_poPending = record;
  m_nPendingSize = bestSize;
  m_nPendingSent = 0;
}

int CDBCCompress::end(COutStream& out) {
  int result = writeRest(out, m_poPending, m_nPendingSize, m_nPendingSent);
  if (result != kCodecDone) return result;
  m_poPending = nullptr;
  m_nPendingSize = 0;
  m_nPendingSent = 0;
  return kCodecDone;
}

int CDBCCompress::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    if (m_nPendingSent < m_nPendingSize) {
      int result = end(out);
      if (result != kCodecDone) return result;
    }
    if (in.eof() == 1) return kCodecDone;
    // A short read is coded as a block of its own rather than topped up, so input arriving in
    // small pieces gives more and smaller records.
    int got = in.read(m_poBlock, m_nBlockSize);
    if (got == -1 || got == 0) return kCodecDone;
    if (got < 0) return kCodecFailed;
    encodeBlock(got);
  }
}
