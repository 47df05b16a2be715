// Writes host files (development output: logs, reports, converted files) through a
// 512-byte write buffer. At most four output files are open at a time. Mode strings as
// the C library's, with "t" for text (a line feed is written as carriage return and line
// feed) and "a" for appending; "+" is not supported (fatal).
#pragma once

#include "core/Language.h"
#include "io/OutStream.h"

#include <cstdio>

class COutStreamFile : public COutStream {
 public:
  COutStreamFile();
  // Opens the path; failure is fatal ("Can't open '%s' for writing").
  COutStreamFile(const char* path, const char* mode);
  ~COutStreamFile() override;

  int putChar(unsigned char c) override;
  // Returns the bytes written (fewer when the file refused some); -2 when closed.
  int write(const void* data, int count) override;
  int seek(int offset, int origin) override;
  int tell() override;

  virtual bool isOpen();
  virtual bool ok();
  // The flush result: 1 when everything reached the file (or nothing was open).
  virtual int close();
  virtual bool open(const char* path, const char* mode);
  virtual bool open(const char* path, const char* mode, EPlatform platform);
  virtual bool open(const char* directory, const char* name, const char* mode);

  bool flush();

 private:
  FILE* m_poFile;
  bool m_bText;
  int m_nBufferStart;
  int m_nPosition;
  int m_nBuffered;
  int m_nBufferIndex;
  char m_szName[256];
};
