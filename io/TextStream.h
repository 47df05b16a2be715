// Reads another input stream line by line through a line buffer, optionally trimming
// white space, cutting "//" comments and skipping empty lines. Every line delivered ends
// with a line feed (the last one included), and line numbers stay those of the source.
// The end of the source shows as -2 from peek, getChar and read: test eof first.
// getCharAt, seek, tell and ungetChar at the start of a line are fatal.
#pragma once

#include "io/InStream.h"

enum {
  kTextTrimLeadingSpace = 1,
  kTextTrimTrailingSpace = 2,
  kTextRemoveComments = 4,
  kTextSkipEmptyLines = 0x10
};

class CInStreamText : public CInStream {
 public:
  CInStreamText(CInStream& source, int flags, int bufferSize);
  ~CInStreamText() override;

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

  // The source is not owned. bufferSize holds a line, its line feed and a terminator.
  virtual int open(CInStream& source, int flags, int bufferSize);

  // The source line of the next character (loads the next line when this one is used up).
  int getLineNumber();
  // 1 when a line was loaded, 0 at the end of the source, -1 on failure.
  int readNextLine();

 private:
  CInStream* m_poSource;
  int m_nFlags;
  char* m_szLine;
  int m_nBufferSize;
  int m_nLineNumber;
  int m_nLinePosition;
};
