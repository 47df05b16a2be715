/*
 * Rebuilds blocks from records made of a length word, the last column, a first row and a primary
 * row. convertData alternates between gather, which collects a record across as many calls as the
 * input needs, and writeBlock, which emits it. m_bReady hands control from one to the other and is
 * set only after prepare has built and checked the walk. Progress lives in members, so either side
 * can stop at any byte and resume.
 */
#include "io/codecs/UnBurrowsWheeler.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/codecs/BurrowsWheeler.h"
#include "io/codecs/CodecHeap.h"

#include <cstring>
#include <cstdint>

namespace {

// One row more than the block has bytes, for the end of the block.
const int kMaxRecordLength = kBurrowsWheelerBlockSize + 1;
const int kEndSymbol = 256;

// A top bit set gives a negative number, which the callers' range checks refuse.
int bigEndianWord(const unsigned char* bytes) {
  return static_cast<int>((uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
                          uint32_t(bytes[3]));
}

}  // namespace

CUnBurrowsWheeler::CUnBurrowsWheeler()
    : m_nRecordLength(0), m_nReceived(0), m_acWord(), m_poLastColumn(nullptr), m_poSuccessors(nullptr),
      m_anCount(), m_anStart(), m_bReady(false), m_nWritten(0), m_nRow(0), m_nFirstRow(-1), m_nPrimaryRow(-1) {
  m_poLastColumn = static_cast<unsigned char*>(codecAlloc(kMaxRecordLength));
  m_poSuccessors = static_cast<int*>(codecAlloc(kMaxRecordLength * static_cast<int>(sizeof(int))));
  if (!m_poLastColumn || !m_poSuccessors) CODEC_GTFO("Out of memory");
}

CUnBurrowsWheeler::~CUnBurrowsWheeler() {
  codecFree(m_poLastColumn);
  codecFree(m_poSuccessors);
}

void CUnBurrowsWheeler::start() {
  m_nRecordLength = 0;
  m_nReceived = 0;
  m_bReady = false;
  m_nWritten = 0;
  m_nFirstRow = -1;
  m_nPrimaryRow = -1;
}

int CUnBurrowsWheeler::gather(CInStream& in) {
  for (;;) {
    // The fields in record order: length word, last column, first row, primary row.
    unsigned char* target;
    int wanted;
    int columnEnd = 4 + m_nRecordLength;
    // While the length word is incomplete m_nRecordLength is 0, so this test must come before the
    // column's.
    if (m_nReceived < 4) {
      target = m_acWord + m_nReceived;
      wanted = 4 - m_nReceived;
    } else if (m_nReceived < columnEnd) {
      target = m_poLastColumn + (m_nReceived - 4);
      wanted = columnEnd - m_nReceived;
    } else {
      int inWord = (m_nReceived - columnEnd) % 4;
      target = m_acWord + inWord;
      wanted = 4 - inWord;
    }
    int got = in.read(target, wanted);
    // Done without m_bReady means that the input ran out inside a record.
    if (got == -1 || got == 0) return kCodecDone;
    if (got < 0) return kCodecFailed;
    m_nReceived += got;
    if (got < wanted) continue;
    if (m_nReceived == 4) {
      m_nRecordLength = bigEndianWord(m_acWord);
      if (m_nRecordLength < 1 || m_nRecordLength > kMaxRecordLength) return kCodecFailed;
    } else if (m_nReceived == columnEnd + 4) {
      m_nFirstRow = bigEndianWord(m_acWord);
    } else if (m_nReceived == columnEnd + 8) {
      m_nPrimaryRow = bigEndianWord(m_acWord);
      if (!prepare()) return kCodecFailed;
      m_bReady = true;
      return kCodecDone;
    }
  }
}

bool CUnBurrowsWheeler::prepare() {
  int rows = m_nRecordLength;
  if (m_nFirstRow < 0 || m_nFirstRow >= rows || m_nPrimaryRow < 0 || m_nPrimaryRow >= rows) return false;
  std::memset(m_anCount, 0, sizeof m_anCount);
  // The byte stored at the primary row is ignored: that row counts as symbol 256, which sorts
  // after all bytes.
  for (int row = 0; row < rows; ++row) ++m_anCount[row == m_nPrimaryRow ? kEndSymbol : m_poLastColumn[row]];
  int sum = 0;
  for (int symbol = 0; symbol <= kEndSymbol; ++symbol) {
    m_anStart[symbol] = sum;
    sum += m_anCount[symbol];
  }
  // Ascending rows keep equal symbols in order. For "ab", primary row 0 and column (unused), a, b
  // give successors 1, 2, 0; from first row 1 the walk writes a, b and ends on row 0.
  for (int row = 0; row < rows; ++row) {
    int symbol = row == m_nPrimaryRow ? kEndSymbol : m_poLastColumn[row];
    m_poSuccessors[m_anStart[symbol]++] = row;
  }
  // A sound record walks through every row but the primary one and ends on it.
  int row = m_nFirstRow;
  for (int step = 0; step < rows - 1; ++step) {
    if (row == m_nPrimaryRow) return false;
    row = m_poSuccessors[row];
  }
  if (row != m_nPrimaryRow) return false;
  m_nRow = m_nFirstRow;
  m_nWritten = 0;
  return true;
}

int CUnBurrowsWheeler::writeBlock(COutStream& out) {
  int length = m_nRecordLength - 1;
  while (m_nWritten < length) {
    int result = out.putChar(m_poLastColumn[m_nRow]);
    if (result == -1) return kCodecFull;
    if (result != 0) return kCodecFailed;
    // Moves on only after the byte is accepted, so a full output retries the same row.
    m_nRow = m_poSuccessors[m_nRow];
    ++m_nWritten;
  }
  m_bReady = false;
  m_nReceived = 0;
  m_nRecordLength = 0;
  return kCodecDone;
}

int CUnBurrowsWheeler::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    // A block left over from a full output goes first, since gather would overwrite its column.
    if (m_bReady) {
      int result = writeBlock(out);
      if (result != kCodecDone) return result;
    }
    int result = gather(in);
    if (result != kCodecDone || !m_bReady) return result;
  }
}

int CUnBurrowsWheeler::end(COutStream& out) {
  if (m_bReady) return writeBlock(out);
  return m_nReceived > 0 ? kCodecFailed : kCodecDone;
}
