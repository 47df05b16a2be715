// The input stream every loader opens by name: the name is resolved (loose on the disc,
// in a pod, or a .qez file), the stored bytes are read through a raw file stream, and a
// compressed file is decoded on the fly through a codec pipe.
//
// Text mode turns a carriage return, alone or before a line feed, into one line feed.
#pragma once

#include "io/InStream.h"

class CCodec;
class CInStreamPipe;
class String;
struct SFileInfo;

enum EFileMode { eFileModeText = 0, eFileModeBinary = 1 };

class CInStreamFile : public CInStream {
 public:
  CInStreamFile();
  // Opens the path; failure is fatal ("Can't open '%s' for reading").
  CInStreamFile(const char* path, EFileMode mode);
  ~CInStreamFile() override;

  int close() override;
  int getChar() override;
  int getCharAt(int position) override;
  // In text mode, stepping back over a line feed that came from carriage return plus
  // line feed steps back over both.
  int ungetChar(int c) override;
  int peek() override;
  int read(void* buffer, int count) override;
  int seek(int offset, int origin) override;
  int tell() override;
  int ok() override;
  int eof() override;
  int getHandle() override;
  int getFilePos0() override;
  int getLength() override;

  virtual bool open(const char* name, EFileMode mode);
  virtual bool open(const char* directory, const char* name, EFileMode mode);
  virtual bool open(const SFileInfo& info, EFileMode mode);

 private:
  // The stream that answers reads: the pipe when decoding, else the source.
  CInStream* reader() const;

  CInStream* m_poSource;
  CInStreamPipe* m_poPipe;
  CCodec* m_poCodec;
  EFileMode m_eMode;
};

// Names the file a loader refused after the reason it gave: "<reason> (in <directory>\<name>)".
void appendRefusedFileName(String& error, const char* directory, const char* name);
// Appends where in a text file a refusal or warning stands: " (in <file>, line <n>)", or
// " (in <file>)" when the line is not known (0).
void appendFilePlace(String& text, const char* file, int line);

// Start-up and shut-down steps of the stream module (nothing to do).
void initStreams();
void killStreams();
