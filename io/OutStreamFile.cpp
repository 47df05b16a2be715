/*
 * Writes files through the C library, gathering small writes in one of four static 512-byte
 * buffers. An open stream holds a file and a buffer index until close. The buffered bytes belong
 * at file offset m_nBufferStart, and m_nPosition is where the next byte goes; putChar and write
 * append while the two meet and there is room, and otherwise flush first. Text mode expands line
 * feeds on the way in.
 */
#include "io/OutStreamFile.h"

#include "core/Fatal.h"
#include "io/Path.h"
#include "sdk/os/OS.h"

#include <cstring>

namespace {

const int kWriteBuffers = 4;
const int kWriteBufferSize = 512;

char outStreamFileBufferList[kWriteBuffers][kWriteBufferSize];
bool outStreamFileBufferUsed[kWriteBuffers];
OSMutex s_bufferLock;
bool s_bufferLockReady = false;

void lockBuffers() {
  if (!s_bufferLockReady) {
    OSInitMutex(&s_bufferLock);
    s_bufferLockReady = true;
  }
  OSLockMutex(&s_bufferLock);
}

// Returns the index of a free buffer, or -1 when all four are taken; open then fails, so at most
// four files can be open at once.
int takeBuffer() {
  lockBuffers();
  int index = -1;
  for (int i = 0; i < kWriteBuffers && index < 0; ++i)
    if (!outStreamFileBufferUsed[i]) {
      outStreamFileBufferUsed[i] = true;
      index = i;
    }
  OSUnlockMutex(&s_bufferLock);
  return index;
}

void returnBuffer(int index) {
  lockBuffers();
  outStreamFileBufferUsed[index] = false;
  OSUnlockMutex(&s_bufferLock);
}

// The host's file system separates with slashes only; the game's paths use either.
void hostFileName(char* out, const char* path) {
  strncpy(out, path, 255);
  out[255] = 0;
  for (char* p = out; *p; ++p)
    if (*p == '\\') *p = '/';
}

}  // namespace

COutStreamFile::COutStreamFile()
    : m_poFile(nullptr), m_bText(false), m_nBufferStart(0), m_nPosition(0), m_nBuffered(0), m_nBufferIndex(-1) {
  m_szName[0] = 0;
}

// Unlike open, which returns false, this constructor makes a failure fatal.
COutStreamFile::COutStreamFile(const char* path, const char* mode) : COutStreamFile() {
  if (!open(path, mode)) GTFO("Can't open '%s' for writing", path);
}

COutStreamFile::~COutStreamFile() { close(); }

bool COutStreamFile::isOpen() { return m_poFile != nullptr; }
bool COutStreamFile::ok() { return m_poFile != nullptr; }

bool COutStreamFile::open(const char* path, const char* mode) { return open(path, mode, static_cast<EPlatform>(0)); }

bool COutStreamFile::open(const char* path, const char* mode, EPlatform) {
  close();
  if (strchr(mode, '+')) GTFO("COutStreamFile::open: Sorry, '+' mode specifier not supported");
  // Set after close, which clears it. The file itself is opened in binary either way, because
  // putChar adds the carriage returns.
  m_bText = strchr(mode, 't') != nullptr;
  char hostName[256];
  hostFileName(hostName, path);
  // Without an 'a' in the mode an existing file is emptied. With it, the C library puts each write
  // at the end of the file whatever fseek asked for, while m_nPosition still starts at 0, so tell
  // does not include the bytes already there.
  m_poFile = fopen(hostName, strchr(mode, 'a') ? "ab" : "wb");
  strncpy(m_szName, path, sizeof(m_szName) - 1);
  m_szName[sizeof(m_szName) - 1] = 0;
  if (!m_poFile) {
    close();
    return false;
  }
  m_nBufferIndex = takeBuffer();
  if (m_nBufferIndex < 0) {
    close();
    return false;
  }
  return true;
}

bool COutStreamFile::open(const char* directory, const char* name, const char* mode) {
  if (!directory || !*directory) return open(name, mode);
  char path[kMaxPath];
  mergeFilename(path, nullptr, directory, name, nullptr);
  return open(path, mode);
}

// Hands the buffered bytes to the C library at their own offset and restarts the buffer at the
// position. It does not call fflush, so bytes may stay in the library until fclose. After a
// failure they remain buffered and counted.
bool COutStreamFile::flush() {
  if (!m_poFile) return false;
  if (m_nBuffered == 0) {
    m_nBufferStart = m_nPosition;
    return true;
  }
  if (fseek(m_poFile, m_nBufferStart, SEEK_SET) != 0) return false;
  size_t written = fwrite(outStreamFileBufferList[m_nBufferIndex], 1, static_cast<size_t>(m_nBuffered), m_poFile);
  if (written != static_cast<size_t>(m_nBuffered)) return false;
  m_nBuffered = 0;
  m_nBufferStart = m_nPosition;
  return true;
}

// Gives 1 when everything was written or nothing was open, 0 when the flush or fclose failed. The
// destructor drops this result, so a caller who needs it must call close itself.
int COutStreamFile::close() {
  int result = 1;
  if (m_poFile) {
    result = flush() ? 1 : 0;
    if (fclose(m_poFile) != 0) result = 0;
    m_poFile = nullptr;
  }
  m_bText = false;
  m_nBufferStart = m_nPosition = m_nBuffered = 0;
  // Given back only after the flush above has used its contents.
  if (m_nBufferIndex >= 0) returnBuffer(m_nBufferIndex);
  m_nBufferIndex = -1;
  m_szName[0] = 0;
  return result;
}

int COutStreamFile::putChar(unsigned char c) {
  if (!m_poFile) return -2;
  // Writes a carriage return before the line feed, so "a\n" becomes three bytes and moves the
  // position by 3.
  if (m_bText && c == '\n') {
    m_bText = false;
    int result = putChar('\r');
    m_bText = true;
    if (result != 0) return result;
  }
  // The 513th byte in a row finds the buffer full; the flush empties it and the byte goes to index
  // 0.
  if (m_nBufferStart + m_nBuffered != m_nPosition || m_nBuffered == kWriteBufferSize) {
    if (!flush()) return -2;
  }
  outStreamFileBufferList[m_nBufferIndex][m_nBuffered++] = static_cast<char>(c);
  ++m_nPosition;
  return 0;
}

int COutStreamFile::write(const void* data, int count) {
  if (!m_poFile) return -2;
  if (count <= 0) return 0;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  if (m_bText) {
    for (int i = 0; i < count; ++i)
      if (putChar(bytes[i]) != 0) return -2;
    // Counts the caller's bytes, without the carriage returns added.
    return count;
  }
  // Only a block that fits whole is buffered. With 500 bytes waiting, a write of 20 flushes the
  // 500 and sends the 20 straight to the file, leaving the buffer empty at position 520.
  if (m_nBufferStart + m_nBuffered == m_nPosition && m_nBuffered + count <= kWriteBufferSize) {
    memcpy(outStreamFileBufferList[m_nBufferIndex] + m_nBuffered, bytes, static_cast<size_t>(count));
    m_nBuffered += count;
    m_nPosition += count;
    return count;
  }
  // The fseek is needed because a flush with nothing buffered does not move the file pointer, for
  // instance after a seek.
  if (!flush() || fseek(m_poFile, m_nPosition, SEEK_SET) != 0) return 0;
  int written = static_cast<int>(fwrite(bytes, 1, static_cast<size_t>(count), m_poFile));
  m_nPosition += written;
  m_nBufferStart = m_nPosition;
  return written;
}

// Flushes first, since waiting bytes belong at the old offset. Only origins 0 and 1 are accepted,
// and a target before the start is refused: position 100 with offset -150 returns 0. The file
// pointer itself moves at the next flush or direct write.
int COutStreamFile::seek(int offset, int origin) {
  if (!m_poFile || !flush()) return 0;
  if (origin == 0) {
    if (offset < 0) return 0;
    m_nPosition = offset;
  } else if (origin == 1) {
    if (offset < -m_nPosition) return 0;
    m_nPosition += offset;
  } else {
    return 0;
  }
  m_nBufferStart = m_nPosition;
  return 1;
}

int COutStreamFile::tell() { return m_poFile ? m_nPosition : -1; }
