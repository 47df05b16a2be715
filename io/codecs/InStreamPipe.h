// An input stream that reads another input stream through a decoding codec: loaders read
// decoded bytes from it as from any stream, seeking included. A forward seek decodes and
// discards; a backward seek beyond the buffer starts the decoding again from the
// source's offset 0, so the source must be able to seek there.
//
// A codec failure while refilling is fatal: a loader never sees corrupt data as a short
// read. A seek whose decoding fails leaves the stream failed (reads give -2, ok is false)
// until a later seek, which starts the decoding again from the beginning.
#pragma once

#include "io/InStream.h"

class CCodec;

class CInStreamPipe : public CInStream {
 public:
  CInStreamPipe();
  ~CInStreamPipe() override;

  int close() override;
  int getChar() override;
  int getCharAt(int position) override;
  // Steps back one byte within the buffer (the argument is not used); 0 at its start.
  int ungetChar(int c) override;
  int peek() override;
  // A null buffer skips the bytes instead of copying them.
  int read(void* buffer, int count) override;
  int seek(int offset, int origin) override;
  int tell() override { return m_nLogicalPosition; }
  int ok() override;
  int eof() override;
  int getLength() override { return m_nLogicalLength; }

  // Decodes source through codec (which it starts) with a buffer of bufferSize bytes from
  // the codec heap (fatal when there is no room). With bOwns, close releases both.
  virtual void open(CCodec* codec, CInStream* source, int bOwns, int bufferSize);
  // The decoded size, when the opener knows it (origin 2 of seek needs it).
  void setLogicalLength(int length) { m_nLogicalLength = length; }

 private:
  // Decodes the next bufferful: 0 with bytes present, -1 at the end of the decoded data.
  int refill();
  void resetReading();
  bool isOpen() const { return m_poBuffer && m_poCodec && m_poSource; }
  // Restarts the decoding from the source's start.
  bool rewind();

  CCodec* m_poCodec;
  CInStream* m_poSource;
  int m_bOwns;
  unsigned char* m_poBuffer;
  int m_nBufferSize;
  int m_nFill;
  int m_nPosition;
  int m_nLogicalPosition;
  bool m_bFinished;  // the codec's end step completed
  bool m_bFailed;    // a seek lost the decoding position
  int m_nLogicalLength;
};
