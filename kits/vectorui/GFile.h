// Files as the kit reads them, and the file opener through which a program gives the kit
// its files (the loader's file-opener state).
#pragma once

#include "kits/vectorui/GFxState.h"

class GFxLog;

// One open file. Results of -1 report a failure.
class GFile : public GRefCountBase {
 public:
  enum OpenFlags { Open_Read = 1, Open_Write = 2, Open_ReadWrite = 3, Open_Truncate = 4, Open_Create = 8,
                   Open_Buffered = 32 };
  enum Modes { Mode_Read = 0444, Mode_Write = 0222, Mode_ReadWrite = 0666 };
  enum SeekOrigin { Seek_Set = 0, Seek_Cur = 1, Seek_End = 2 };

  virtual const char* GetFilePath() = 0;
  virtual bool IsValid() = 0;
  virtual bool IsWritable() = 0;
  virtual int Tell() = 0;
  virtual SInt64 LTell() = 0;
  virtual int GetLength() = 0;
  virtual SInt64 LGetLength() = 0;
  virtual int GetErrorCode() = 0;
  virtual int Write(const UByte* buffer, int count) = 0;
  // Bytes read, 0 at the end of the file, -1 on failure.
  virtual int Read(UByte* buffer, int count) = 0;
  virtual int SkipBytes(int count) = 0;
  virtual int BytesAvailable() = 0;
  virtual bool Flush() = 0;
  virtual int Seek(int offset, int origin = Seek_Set) = 0;
  virtual SInt64 LSeek(SInt64 offset, int origin = Seek_Set) = 0;
  virtual bool ChangeSize(int newSize) = 0;
  virtual int CopyFromStream(GFile* stream, int byteSize) = 0;
  virtual bool Close() = 0;
};

class GFxFileOpenerBase : public GFxState {
 public:
  GFxFileOpenerBase() : GFxState(State_FileOpener) {}
  // A file opened for the flags, or null; the caller releases it.
  virtual GFile* OpenFile(const char* path, int flags = GFile::Open_Read | GFile::Open_Buffered,
                          int mode = GFile::Mode_ReadWrite) = 0;
  virtual SInt64 GetFileModifyTime(const char* path) = 0;
  // What the kit calls: OpenFile with a log for the opener's own messages.
  virtual GFile* OpenFileEx(const char* path, GFxLog* log, int flags = GFile::Open_Read | GFile::Open_Buffered,
                            int mode = GFile::Mode_ReadWrite) {
    return OpenFile(path, flags, mode);
  }
};
