// Reads an uncompressed file sequentially without ever waiting for the disc. The buffer
// is split into two halves; one asynchronous read at a time fills the half no longer
// needed, and reads are served from whatever has arrived. A read whose bytes have not
// arrived returns what there is (peek answers -1); eof tells that apart from the end.
// Main thread only; the reads complete in the background and are collected by poll.
#pragma once
#include "io/FileInfo.h"
#include "io/InStream.h"

class CInStreamFileAsync : public CInStream {
 public:
  CInStreamFileAsync();
  ~CInStreamFileAsync() override;

  // The file (stored as is), the buffer size (at least 64), a buffer (null: one is taken
  // from MEM2, fatal "Out of memory" when none) and the low-water margin. Nothing is read
  // until the first peek or read. False, leaving the stream closed, for a compressed file
  // or a buffer below 64 bytes, which could never make progress.
  bool open(const SFileInfo& file, int bufferSize, void* buffer, int margin);
  int close() override;
  int getChar() override;
  int getCharAt(int position) override;  // fatal: not supported
  int peek() override;
  int read(void* buffer, int count) override;
  int seek(int offset, int origin) override;
  int tell() override { return m_nPosition; }
  int ok() override { return m_oFile.physicalName[0] != 0; }
  int eof() override;
  int getLength() override;

  // Collects a finished read and starts the next one when more should be buffered.
  void poll();
  void computeLookaheadSize();
  // Bytes buffered from the position on, as of the last poll, seek or read.
  int getLookahead() const { return m_nLookahead; }

 private:
  struct SHalf {
    unsigned char* data;
    int count;
    int start;  // stream position of the first byte
  };
  int halfHolding(int position) const;
  bool shouldPoll(int wanted, int margin) const;

  SFileInfo m_oFile;
  int m_nPosition;
  int m_nHalfSize;
  int m_nMargin;
  void* m_poOwnedBuffer;
  SHalf m_oHalves[2];
  int m_hRead;
  int m_nTarget;
  int m_nReadStart;
  int m_nReadCount;
  int m_nLookahead;
};
