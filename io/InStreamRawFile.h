// Reads a byte range of a physical disc file (a loose file, or an entry inside a pod)
// through a 128 KB buffer, without decoding. Five raw streams can be open at a time: they
// share five disc file records. Opening while gShouldNotHitTheDisk is set is fatal.
#pragma once

#include "io/InStream.h"

struct DVDFileInfo;
struct SFileInfo;

class CInStreamRawFile : public CInStream {
 public:
  CInStreamRawFile();
  ~CInStreamRawFile() override;

  int close() override;
  int getChar() override;
  int getCharAt(int position) override;
  int ungetChar(int c) override;
  int peek() override;
  int read(void* buffer, int count) override;
  int seek(int offset, int origin) override;
  int tell() override;
  int ok() override;
  int eof() override;
  int getHandle() override;
  int getFilePos0() override { return m_nFilePos0; }
  int getLength() override;

  virtual bool open(const char* name);
  virtual bool open(const char* directory, const char* name);
  // The stored bytes of the description (physical name, offset, size).
  virtual bool open(const SFileInfo& info);

  DVDFileInfo* getRecord() const { return m_poHandle; }

 private:
  // Fills the buffer from the 32-byte-aligned disc offset at or before position; false
  // when the disc gave nothing.
  bool fillBuf(int position);
  bool isBuffered(int position) const {
    return position >= m_nBufferStart && position < m_nBufferStart + m_nBuffered;
  }

  DVDFileInfo* m_poHandle;
  char m_szName[256];
  int m_nLength;
  int m_nFilePos0;
  int m_nPosition;
  void* m_poAllocation;
  unsigned char* m_poBuffer;
  int m_nBufferStart;
  int m_nBuffered;
};

// Raw streams open now (of the five records).
int getOpenRawFileCount();
