/*
 * Serves byte reads from a range of a disc file out of one aligned memory buffer that is refilled
 * on demand. Opening takes a record from a small pool guarded by a mutex, resolves the physical
 * name to an entry number, checks the range against the real file length and only then allocates
 * the buffer. Single-character and block reads both work on stream positions counted from the
 * start of the range, and call fillBuf when the position lies outside the buffered window. Closing
 * gives back record and buffer, and each open starts with it, so a stream object can be reused.
 */
#include "io/InStreamRawFile.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/FileInfo.h"
#include "platform/FatalScreen.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"

#include <cstdint>
#include <cstring>

namespace {

const int kFileRecords = 5;
const int kBufferSize = 131072;
// A fill that keeps failing is given up after this many reads instead of stalling the
// game for ever.
const int kMaxFillAttempts = 8;

DVDFileInfo fileStructList[kFileRecords];
bool fileStructInUse[kFileRecords];
// The records are shared by the main and the loading thread.
OSMutex s_recordLock;
bool s_recordLockReady = false;

void lockRecords() {
  if (!s_recordLockReady) {
    OSInitMutex(&s_recordLock);
    s_recordLockReady = true;
  }
  OSLockMutex(&s_recordLock);
}

// Claims the first free record under the lock, so two threads cannot get the same one. Null when
// all five are in use, which open treats as fatal.
DVDFileInfo* takeRecord() {
  lockRecords();
  DVDFileInfo* record = nullptr;
  for (int i = 0; i < kFileRecords && !record; ++i) {
    if (fileStructInUse[i]) continue;
    fileStructInUse[i] = true;
    record = &fileStructList[i];
  }
  OSUnlockMutex(&s_recordLock);
  return record;
}

// False when the record is not one of the five.
bool returnRecord(DVDFileInfo* record) {
  lockRecords();
  bool bOurs = false;
  for (int i = 0; i < kFileRecords; ++i) {
    if (record != &fileStructList[i]) continue;
    fileStructInUse[i] = false;
    bOurs = true;
  }
  OSUnlockMutex(&s_recordLock);
  return bOurs;
}

// The disc entry number travels in the record's user data, so fillBuf can reopen the file without
// converting the path again.
int32_t entryOf(const DVDFileInfo* record) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(record->cb.userData));
}

}  // namespace

int getOpenRawFileCount() {
  lockRecords();
  int count = 0;
  for (bool bUsed : fileStructInUse) count += bUsed;
  OSUnlockMutex(&s_recordLock);
  return count;
}

CInStreamRawFile::CInStreamRawFile()
    : m_poHandle(nullptr), m_nLength(0), m_nFilePos0(0), m_nPosition(0), m_poAllocation(nullptr),
      m_poBuffer(nullptr), m_nBufferStart(0), m_nBuffered(0) {
  m_szName[0] = 0;
}

CInStreamRawFile::~CInStreamRawFile() { close(); }

// Works on a stream that was never opened too, since every open and the destructor call it. The
// disc file is closed before the record goes back to the pool: once its flag is cleared, another
// thread may take the record.
int CInStreamRawFile::close() {
  if (m_poHandle) {
    DVDClose(m_poHandle);
    if (!returnRecord(m_poHandle)) GTFO("Tried to close a file we didn't open!");
    m_poHandle = nullptr;
  }
  m_szName[0] = 0;
  m_nLength = m_nPosition = m_nFilePos0 = 0;
  ourFree(m_poAllocation);
  m_poAllocation = nullptr;
  m_poBuffer = nullptr;
  m_nBufferStart = m_nBuffered = 0;
  return 1;
}

bool CInStreamRawFile::open(const char* name) { return open(nullptr, name); }

bool CInStreamRawFile::open(const char* directory, const char* name) {
  close();
  SFileInfo info;
  info.setName(directory, name);
  if (getFileInfo(&info)) return open(info);
  close();
  return false;
}

// On success the stream holds a record, a buffer and position 0. Every false return leaves it
// closed, with the record back in the pool.
bool CInStreamRawFile::open(const SFileInfo& info) {
  close();
  if (gShouldNotHitTheDisk) GTFO("Opening file %s synchronously!", info.name);
  // A description from outside data must name a range of the file that can exist.
  if (info.offset < 0 || info.size < 0 || info.offset > INT32_MAX - info.size) return false;
  m_nLength = info.size;
  m_nFilePos0 = info.offset;
  m_nPosition = 0;
  DVDFileInfo* record = takeRecord();
  if (!record) GTFO("Too many files open, can't open %s\n", info.physicalName);
  int32_t entry = DVDConvertPathToEntrynum(info.physicalName);
  if (entry < 0 || !DVDFastOpen(entry, record)) {
    returnRecord(record);
    m_nLength = m_nFilePos0 = 0;
    return false;
  }
  // Must be stored before the first fill, which reads it back through entryOf.
  record->cb.userData = reinterpret_cast<void*>(static_cast<intptr_t>(entry));
  m_poHandle = record;
  // The range must end inside the real file. With offset 100 and size 1000 the file needs at least
  // 1100 bytes.
  if (static_cast<int64_t>(m_nFilePos0) + m_nLength > static_cast<int64_t>(DVDGetLength(record))) {
    close();
    return false;
  }
  strncpy(m_szName, info.physicalName, sizeof(m_szName) - 1);
  m_szName[sizeof(m_szName) - 1] = 0;
  m_poAllocation = ourMalloc2(kBufferSize + 31);
  if (!m_poAllocation) GTFO("Out of memory for file buffer");
  // Disc reads need a destination aligned to 32 bytes, hence the 31 spare bytes: an allocation at
  // 0x1005 gives a buffer at 0x1020. The unrounded pointer is kept because that is the one to
  // free.
  m_poBuffer = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(m_poAllocation) + 31) & ~uintptr_t(31));
  m_nBufferStart = m_nBuffered = 0;
  return true;
}

// Rounds the disc offset down to 32 and expresses the buffer start as a stream position. With
// m_nFilePos0 100 and position 50, disc offset 150 becomes 128 and m_nBufferStart 28, so the byte
// sits at index 22. The start can be negative: position 0 gives disc offset 96 and start -4.
bool CInStreamRawFile::fillBuf(int position) {
  int discOffset = (position + m_nFilePos0) & ~31;
  m_nBufferStart = discOffset - m_nFilePos0;
  // Emptied before reading, so a failed fill cannot leave the old bytes listed under the new
  // start.
  m_nBuffered = 0;
  int count = m_nLength - m_nBufferStart;
  if (count > kBufferSize) count = kBufferSize;
  // Disc reads go in multiples of 32 bytes. The buffer size is such a multiple, so rounding up
  // cannot overrun it, but the bytes buffered may reach past the end of the range; callers
  // therefore check m_nLength themselves.
  count = (count + 31) & ~31;
  if (count <= 0) return false;
  int32_t entry = entryOf(m_poHandle);
  int result = -1;
  // Each attempt closes and reopens the file, then stores the entry number again for the next
  // fill.
  for (int attempt = 0; attempt < kMaxFillAttempts && result <= 0; ++attempt) {
    DVDClose(m_poHandle);
    if (!DVDFastOpen(entry, m_poHandle)) return false;
    m_poHandle->cb.userData = reinterpret_cast<void*>(static_cast<intptr_t>(entry));
    result = errorCheckDVDRead(m_poHandle, m_poBuffer, count, discOffset);
  }
  if (result <= 0) return false;
  m_nBuffered = result;
  return true;
}

int CInStreamRawFile::getCharAt(int position) {
  if (!m_poHandle) return -2;
  if (position < 0 || position >= m_nLength) return -1;
  if (!isBuffered(position) && !fillBuf(position)) return -1;
  // A short read can stop before the wanted byte, because the fill begins up to 31 bytes ahead of
  // it.
  if (!isBuffered(position)) return -1;
  return m_poBuffer[position - m_nBufferStart];
}

int CInStreamRawFile::getChar() {
  int c = getCharAt(m_nPosition);
  if (c >= 0) ++m_nPosition;
  return c;
}

int CInStreamRawFile::peek() { return getCharAt(m_nPosition); }

// The character is only checked for range, not stored or compared; the next read gives the file's
// own byte again.
int CInStreamRawFile::ungetChar(int c) {
  if (c < 0 || c > 255 || !m_poHandle || m_nPosition == 0) return 0;
  --m_nPosition;
  return 1;
}

int CInStreamRawFile::read(void* buffer, int count) {
  if (!m_poHandle) return -2;
  if (m_nPosition >= m_nLength) return -1;
  if (count < 0) count = 0;
  if (count > m_nLength - m_nPosition) count = m_nLength - m_nPosition;
  char* out = static_cast<char*>(buffer);
  int done = 0;
  // Copies window by window, so a request larger than the buffer takes several fills. Each step is
  // the smaller of what is still wanted and what the window holds from the position on.
  while (done < count) {
    if (!isBuffered(m_nPosition) && (!fillBuf(m_nPosition) || !isBuffered(m_nPosition))) return -2;
    int available = m_nBufferStart + m_nBuffered - m_nPosition;
    int step = count - done < available ? count - done : available;
    memcpy(out + done, m_poBuffer + (m_nPosition - m_nBufferStart), static_cast<size_t>(step));
    done += step;
    m_nPosition += step;
  }
  return count;
}

// Moves the position only; the buffer stays and is refilled by the next read if needed. The end
// itself is a valid target, where eof becomes true.
int CInStreamRawFile::seek(int offset, int origin) {
  if (!m_poHandle) return 0;
  int target;
  if (!computeSeekTarget(offset, origin, m_nPosition, m_nLength, target) || target > m_nLength) return 0;
  m_nPosition = target;
  return 1;
}

int CInStreamRawFile::tell() { return m_poHandle ? m_nPosition : -1; }
int CInStreamRawFile::ok() { return m_poHandle != nullptr; }
int CInStreamRawFile::eof() { return m_poHandle ? m_nPosition >= m_nLength : -1; }
int CInStreamRawFile::getLength() { return m_poHandle ? m_nLength : -1; }

int CInStreamRawFile::getHandle() {
  // The handle word of the stream interface is 32 bits; the record is reached through
  // getRecord.
  return m_poHandle ? 1 : kInvalidFileHandle;
}
