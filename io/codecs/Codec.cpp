/*
 * Provides a plain byte copy that codecs can override, and the wrappers that run a codec over
 * buffers, files or a counting output. The wrappers go through convertData and, where the data is
 * complete, end. The buffer wrappers update length and room to what is left, so that a caller can
 * go on with the next piece.
 */
#include "io/codecs/Codec.h"

#include "io/InStream.h"
#include "io/InStreamFile.h"
#include "io/MemoryStream.h"
#include "io/OutStream.h"
#include "io/OutStreamFile.h"

namespace {

// A memory stream over an empty buffer may answer tell with -1.
int bytesMoved(int position) { return position > 0 ? position : 0; }

}  // namespace

int CCodec::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    int c = in.getChar();
    if (c == -1) return kCodecDone;
    if (c < -1) return kCodecFailed;
    int result = out.putChar(static_cast<unsigned char>(c));
    if (result == 0) continue;
    // A byte that cannot be pushed back is lost, so that counts as failure even when the output
    // was merely full.
    bool bPushedBack = in.ungetChar(c) == 1;
    return bPushedBack && result == -1 ? kCodecFull : kCodecFailed;
  }
}

int CCodec::skipData(CInStream& in, int count, bool bEnd) {
  COutStreamCount counter(count);
  int result = convertData(in, counter);
  if (result == kCodecDone && bEnd) result = end(counter);
  return result == kCodecFailed ? -1 : counter.tell();
}

int CCodec::convertToBuffer(CInStream& in, void* buffer, int& room, int bEnd) {
  COutStreamMemory out(buffer, room);
  int result = convertData(in, out);
  bool bDone = result == kCodecDone;
  if (bDone && bEnd) bDone = end(out) == kCodecDone;
  // Room of 100 with 30 bytes written becomes 70, also when the conversion stopped early.
  room -= bytesMoved(out.tell());
  return bDone ? 1 : 0;
}

// end is not called here, so whatever the codec still holds waits for a later call such as
// endToBuffer.
int CCodec::convertFromBuffer(const void* source, int& length, COutStream& out) {
  CInStreamMemory in(source, length);
  int result = convertData(in, out);
  length -= bytesMoved(in.tell());
  return result == kCodecDone ? 1 : 0;
}

int CCodec::convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) {
  CInStreamMemory in(source, length);
  int result = convertToBuffer(in, dest, room, bEnd);
  length -= bytesMoved(in.tell());
  return result;
}

bool CCodec::convertFileToFile(const char* sourcePath, const char* destPath) {
  // The opening constructors stop on a missing file; a conversion only reports it.
  CInStreamFile in;
  COutStreamFile out;
  bool bDone = false;
  // The destination is opened only after the source, so a missing source leaves it untouched.
  if (in.open(sourcePath, eFileModeBinary) && out.open(destPath, "wb") && in.ok() && out.ok()) {
    start();
    bDone = convertData(in, out) == kCodecDone && end(out) == kCodecDone;
  }
  in.close();
  out.close();
  return bDone;
}

int CCodec::endToBuffer(void* buffer, int& room) {
  COutStreamMemory out(buffer, room);
  int result = end(out);
  room -= bytesMoved(out.tell());
  return result == kCodecDone ? 1 : 0;
}

int writeRest(COutStream& out, const unsigned char* data, int size, int& sent) {
  while (sent < size) {
    int written = out.write(data + sent, size - sent);
    // A write of 0 is treated as full, since retrying it at once could loop for ever.
    if (written == -1 || written == 0) return kCodecFull;
    if (written < 0) return kCodecFailed;
    sent += written;
  }
  return kCodecDone;
}
