/*
 * Loads byte ranges of plain or compressed files in the background and reports each finished one
 * through its callback. Requests wait in a binary heap with the highest priority at index 0 until
 * process, which has to be called repeatedly, moves them into a fixed set of slots. Each process
 * call serves one slot in turn: it polls the read, copies or decodes what has arrived, or starts
 * the next request. Plain data is read in at most two parts, while compressed data is decoded in
 * place, with the input kept at the tail of the destination. One mutex guards the queue and the
 * slots.
 */
#include "io/AsyncLoadManager.h"

#include "core/Fatal.h"
#include "io/FileInfo.h"
#include "io/MemoryStream.h"
#include "io/codecs/Codec.h"
#include "io/codecs/CodecFactory.h"
#include "platform/AsyncIO.h"

#include <cstring>
#include <utility>

CAsyncLoadManager theAsyncLoadManager;
CAsyncLoadManager* gAsyncLoadManager = &theAsyncLoadManager;

namespace {

// One 128-byte bounce area per slot for the unaligned ends of a range.
alignas(32) unsigned char bigTmpBuf[kActiveLoadSlots * kAsyncLoadTempSize];
// Each slot has its own area, so reads in progress in different slots do not overwrite each other.
unsigned char* tmpBuf(int slot) { return bigTmpBuf + slot * kAsyncLoadTempSize; }

// A request whose reads keep failing stops the program instead of retrying for ever.
const int kMaxLoadRetries = 16;

// For example 33 becomes 64, while 64 stays 64.
int roundUp32(int value) { return (value + 31) & ~31; }

// Holds the mutex for the life of a scope, so the early returns below also unlock it. Copying is
// deleted because a copy would unlock a second time.
class CLoadLock {
 public:
  explicit CLoadLock(OSMutex* mutex) : m_poMutex(mutex) { OSLockMutex(m_poMutex); }
  ~CLoadLock() { OSUnlockMutex(m_poMutex); }
  CLoadLock(const CLoadLock&) = delete;
  CLoadLock& operator=(const CLoadLock&) = delete;

 private:
  OSMutex* m_poMutex;
};

void resolve(const char* name, SFileInfo* info) {
  info->setName(nullptr, name);
  if (!getFileInfo(info)) GTFO("Couldn't get file info for %s", name);
}

// The caller's fields of a request; the id too.
void copyRequest(SAsyncLoadRequest& to, const SAsyncLoadRequest& from) {
  // Only the request part is copied; a slot's progress fields must be set separately.
  to.priority = from.priority;
  to.destination = from.destination;
  to.name = from.name;
  to.offset = from.offset;
  to.size = from.size;
  to.callback = from.callback;
  to.userData = from.userData;
  to.id = from.id;
}

// Tells input in the slot's bounce area from input at the tail of the destination. decodeStep
// needs this to know how far its output may grow.
bool inTemp(const SActiveLoadRequest& active, int slot) {
  return active.input >= tmpBuf(slot) && active.input < tmpBuf(slot) + kAsyncLoadTempSize;
}

}  // namespace

// Ids start at 1 because 0 is what request returns on refusal and what m_nFailingId holds when no
// request is failing.
CAsyncLoadManager::CAsyncLoadManager()
    : m_nPending(0), m_nNextId(1), m_bBusy(false), m_nCurrentSlot(0), m_nFailingId(0), m_nFailures(0) {
  for (auto& active : m_oSlots) {
    active.handle = 0;
    active.codec = nullptr;
    active.input = nullptr;
    active.bActive = false;
  }
  OSInitMutex(&m_oLock);
}

CAsyncLoadManager::~CAsyncLoadManager() { kill(); }

// Queue ------------------------------------------------------------------------------------

void CAsyncLoadManager::swapRecords(int a, int b) {
  SAsyncLoadRequest& first = m_oQueue[a];
  SAsyncLoadRequest& second = m_oQueue[b];
  std::swap(first.priority, second.priority);
  std::swap(first.destination, second.destination);
  FastString name(first.name);
  first.name = second.name;
  second.name = name;
  std::swap(first.offset, second.offset);
  std::swap(first.size, second.size);
  std::swap(first.callback, second.callback);
  std::swap(first.userData, second.userData);
  std::swap(first.id, second.id);
}

// bTiesMove: a record also passes parents of equal priority (a request put back at the
// front must come before every other).
void CAsyncLoadManager::siftUp(int index, bool bTiesMove) {
  // The parent of index 4 is (4 - 1) / 2 = 1. Without bTiesMove a new record stops below a parent
  // of equal priority, so it does not overtake that one.
  while (index > 0) {
    int parent = (index - 1) / 2;
    int parentPriority = m_oQueue[parent].priority;
    int priority = m_oQueue[index].priority;
    if (parentPriority > priority || (parentPriority == priority && !bTiesMove)) break;
    swapRecords(parent, index);
    index = parent;
  }
}

void CAsyncLoadManager::siftDown(int index) {
  for (;;) {
    int left = 2 * index + 1;
    int right = left + 1;
    if (left >= m_nPending) return;
    // The larger child has to move up; lifting the smaller one would leave it above a sibling of
    // higher priority.
    int child = right < m_nPending && m_oQueue[right].priority > m_oQueue[left].priority ? right : left;
    if (m_oQueue[child].priority <= m_oQueue[index].priority) return;
    swapRecords(child, index);
    index = child;
  }
}

// Needs at least one record. The last record takes the root's place and sinks to where it belongs,
// and the old root ends just past the live range, where its name is cleared.
void CAsyncLoadManager::pop() {
  --m_nPending;
  if (m_nPending > 0) swapRecords(0, m_nPending);
  m_oQueue[m_nPending].name.empty();
  siftDown(0);
}

int CAsyncLoadManager::findPending(int id) const {
  for (int i = 0; i < m_nPending; ++i) {
    if (m_oQueue[i].id == id) return i;
  }
  return -1;
}

int CAsyncLoadManager::request(const SAsyncLoadRequest& request) {
  CLoadLock lock(&m_oLock);
  // A full queue, an empty name, a null destination or a size of 0 or less is refused with id 0,
  // and no callback follows.
  if (m_nPending >= kMaxPendingLoads || request.name.isEmpty() || request.destination == nullptr ||
      request.size <= 0) {
    return 0;
  }
  int index = m_nPending++;
  SAsyncLoadRequest& record = m_oQueue[index];
  copyRequest(record, request);
  int id = m_nNextId;
  record.id = id;
  // After 0x7FFFFFFF the count returns to 1, skipping 0.
  m_nNextId = m_nNextId == 0x7FFFFFFF ? 1 : m_nNextId + 1;
  siftUp(index, false);
  // Clamping after the sift lets a priority above the maximum first pass requests already at the
  // maximum. Lowering all values to the same ceiling cannot put a child above its parent, so the
  // heap stays valid.
  for (int i = 0; i < m_nPending; ++i) {
    if (m_oQueue[i].priority > kAsyncLoadPriorityMax) m_oQueue[i].priority = kAsyncLoadPriorityMax;
  }
  return id;
}

// Removes a request that is still queued; one already in a slot is not found and gives false. The
// heap can remove only its root, so the record is first raised above the rest, ties included, and
// then popped.
bool CAsyncLoadManager::cancelPending(int id) {
  CLoadLock lock(&m_oLock);
  int index = findPending(id);
  if (index < 0) return false;
  m_oQueue[index].priority = 0x7FFFFFFF;
  siftUp(index, true);
  if (m_oQueue[0].id != id) GTFO("Apparently 0x7fffffff isn't the largest signed integer around.");
  pop();
  return true;
}

void CAsyncLoadManager::increasePriority(int id, int priority, bool bSet) {
  CLoadLock lock(&m_oLock);
  int index = findPending(id);
  if (index < 0) return;
  SAsyncLoadRequest& record = m_oQueue[index];
  // The sum is formed in 64 bits, so a large step cannot wrap round before it is clamped to the
  // allowed range.
  int64_t wanted = bSet ? priority : static_cast<int64_t>(record.priority) + priority;
  if (wanted > kAsyncLoadPriorityMax) wanted = kAsyncLoadPriorityMax;
  if (wanted < -0x7FFFFFFFLL - 1) wanted = -0x7FFFFFFFLL - 1;
  int old = record.priority;
  record.priority = static_cast<int>(wanted);
  if (record.priority > old) {
    siftUp(index, false);
  } else {
    siftDown(index);
  }
  // The sift may have moved the record, so its index is looked up again before its order against
  // parent and children is checked.
  index = findPending(id);
  int parent = (index - 1) / 2;
  bool bAboveParent = index > 0 && m_oQueue[parent].priority < m_oQueue[index].priority;
  int left = 2 * index + 1;
  bool bBelowChild = (left < m_nPending && m_oQueue[left].priority > m_oQueue[index].priority) ||
                     (left + 1 < m_nPending && m_oQueue[left + 1].priority > m_oQueue[index].priority);
  if (bAboveParent || bBelowChild) GTFO("Hell froze.");
}

void CAsyncLoadManager::requeueAtFront(const SActiveLoadRequest& active) {
  if (m_nPending >= kMaxPendingLoads) return;
  int index = m_nPending++;
  SAsyncLoadRequest& record = m_oQueue[index];
  // The id is kept, so the request can still be found by it and noteFailure can recognise it when
  // it fails again.
  copyRequest(record, active);
  record.priority = kAsyncLoadPriorityMax;
  siftUp(index, true);
}

// Slots ------------------------------------------------------------------------------------

void CAsyncLoadManager::freeSlot(SActiveLoadRequest& active) {
  // Copes with a slot in any stage, including one never used: the handle is closed only when there
  // is one, and the fields are reset so that a second call finds nothing to close.
  if (active.handle != 0) asyncLoadClose(active.handle);
  active.handle = 0;
  releaseCodec(active.codec);
  active.codec = nullptr;
  active.name.empty();
  active.input = nullptr;
  active.bActive = false;
}

// Starts reading length bytes at the stored position start into target. The disc reader
// refuses ranges past the stored file, so the read stops at its end.
void CAsyncLoadManager::beginRead(SActiveLoadRequest& active, int start, int length, unsigned char* target) {
  SFileInfo info;
  resolve(active.name, &info);
  // With 100 bytes stored, a read of 32 at position 96 is cut to 4. If nothing is left the handle
  // is 0, which callers treat as a read that did not start.
  int count = length < info.size - start ? length : info.size - start;
  active.handle = count > 0 ? asyncLoadBegin(info, start, count, target) : 0;
  active.chunk = count;
  active.input = target;
}

void CAsyncLoadManager::startRequest(int slot) {
  if (m_nPending == 0) return;
  SActiveLoadRequest& active = m_oSlots[slot];
  // The request is copied but stays at the root until its read has started, so a failed start
  // loses nothing.
  copyRequest(active, m_oQueue[0]);
  active.handle = 0;
  active.codec = nullptr;
  active.produced = 0;
  SFileInfo info;
  resolve(active.name, &info);
  active.storedSize = info.size;
  // A range beyond the file would wait for bytes that never come.
  if (active.offset < 0 || static_cast<int64_t>(active.offset) + active.size > info.uncompressedSize) {
    GTFO("Asynchronous load of %s asks for bytes %d to %d of %d", static_cast<const char*>(active.name),
         active.offset, active.offset + active.size, info.uncompressedSize);
  }
  unsigned char* destination = static_cast<unsigned char*>(active.destination);
  if (info.compression == 0) {
    // Reads start at multiples of 32. For offset 40 and size 300, filePos is 32, direct is 288 and
    // span is 320: 288 bytes go straight into the destination and a second read fetches the rest.
    // For offset 40 and size 50, the span of 64 fits the bounce area and one read is enough.
    active.filePos = active.offset & ~31;
    int direct = active.size & ~31;
    int span = roundUp32(active.offset + active.size) - active.filePos;
    if (direct > kAsyncLoadTempSize) {
      beginRead(active, active.filePos, direct, destination);
    } else {
      beginRead(active, active.filePos, span <= kAsyncLoadTempSize ? span : direct, tmpBuf(slot));
    }
  } else {
    if (info.size <= 0) GTFO("Out of physical file input without reaching desired output length.");
    active.codec = getCompressor(static_cast<ECompressionType>(info.compression), false);
    active.codec->start();
    active.filePos = 0;
    // Short input goes to the bounce area. Longer input is placed at the end of the destination,
    // so that output can grow from the front towards it: with size 1000 and 600 bytes stored,
    // length is 608 and the input starts at byte 392.
    int first = active.size < info.size ? active.size : info.size;
    if (first <= kAsyncLoadTempSize) {
      beginRead(active, 0, roundUp32(info.size < kAsyncLoadTempSize ? info.size : kAsyncLoadTempSize), tmpBuf(slot));
    } else {
      int length = roundUp32(first);
      while (length > active.size) length -= 32;
      beginRead(active, 0, length, destination + active.size - length);
    }
  }
  if (active.handle == 0) {
    // No read could start (every disc slot busy): the request stays first in the queue.
    releaseCodec(active.codec);
    active.codec = nullptr;
    active.name.empty();
    return;
  }
  active.bActive = true;
  // The lock has been held since the copy, so the root is still this request.
  pop();
}

void CAsyncLoadManager::noteFailure(const SActiveLoadRequest& active) {
  // Counts failures of one id in a row; a failure of another id starts again at 1. The 17th in a
  // row stops the program.
  m_nFailures = active.id == m_nFailingId ? m_nFailures + 1 : 1;
  m_nFailingId = active.id;
  if (m_nFailures > kMaxLoadRetries) GTFO("Asynchronous load of %s keeps failing", static_cast<const char*>(active.name));
}

void CAsyncLoadManager::complete(SActiveLoadRequest& active) {
  if (active.id == m_nFailingId) m_nFailingId = 0;
  releaseCodec(active.codec);
  active.codec = nullptr;
  // Runs while the slot still holds the name, destination and user data, which freeSlot would
  // clear. The caller's lock is still held, so a slow callback delays other threads that use the
  // manager.
  if (active.callback != nullptr) active.callback(&active);
  freeSlot(active);
}

void CAsyncLoadManager::finishUncompressedRead(int slot) {
  SActiveLoadRequest& active = m_oSlots[slot];
  unsigned char* read = active.input;
  // Happens on a first read whose offset is not a multiple of 32: with offset 40 read from 32, the
  // first 8 bytes are dropped.
  if (active.filePos < active.offset) {
    int skip = active.offset - active.filePos;
    if (skip >= active.chunk) GTFO("Tried to skip our entire buffer for alignment issues? Should be impossible.");
    read += skip;
    active.chunk -= skip;
    active.filePos += skip;
  }
  int delivered = active.filePos - active.offset;
  int wanted = active.size - delivered;
  // A direct read already lies in the destination, merely a few bytes too far along, so source and
  // target can overlap and memcpy would not do. The smaller count keeps padding from running past
  // the end.
  memmove(static_cast<unsigned char*>(active.destination) + delivered, read,
          active.chunk < wanted ? active.chunk : wanted);
  active.filePos += active.chunk;
  wanted -= active.chunk;
  if (wanted <= 0) {
    complete(active);
    return;
  }
  // At most 31 bytes skipped in front and 31 cut from the size can be left, 62 in all, so the rest
  // rounds up to 64 at most.
  int rest = roundUp32(wanted);
  if (rest > kAsyncLoadTempSize) GTFO("That's unpossible!");
  beginRead(active, active.filePos, rest, tmpBuf(slot));
  if (active.handle == 0) GTFO("Failed to start asynchronous load!");
}

void CAsyncLoadManager::startNextCompressedRead(int slot) {
  SActiveLoadRequest& active = m_oSlots[slot];
  // Counts output still owed, including bytes before the offset that will be thrown away. Capping
  // it at size and rounding down keeps input at the tail from covering output already written.
  int64_t missing = static_cast<int64_t>(active.offset) + active.size - active.produced;
  int wanted = static_cast<int>(missing < active.size ? missing : active.size) & ~31;
  bool bTemp = wanted <= kAsyncLoadTempSize;
  int length = bTemp ? kAsyncLoadTempSize : wanted;
  int stored = roundUp32(active.storedSize - active.filePos);
  if (length > stored) length = stored;
  int limit = bTemp ? kAsyncLoadTempSize : active.size;
  while (length > limit) length -= 32;
  unsigned char* target = bTemp ? tmpBuf(slot) : static_cast<unsigned char*>(active.destination) + active.size - length;
  // filePos is the next stored byte the codec has not taken and may lie between multiples of 32;
  // advanceSlot trims the extra bytes once the read arrives.
  int start = active.filePos & ~31;
  beginRead(active, start, length, target);
  if (active.handle == 0) GTFO("Failed to start asynchronous load!");
}

void CAsyncLoadManager::decodeStep(int slot) {
  SActiveLoadRequest& active = m_oSlots[slot];
  unsigned char* destination = static_cast<unsigned char*>(active.destination);
  unsigned char* end = destination + active.size;
  int64_t goal = static_cast<int64_t>(active.offset) + active.size;
  // Limits the output of the loop below per call, so a large file is spread over several process
  // calls.
  int budget = kAsyncDecodeBudget;
  if (active.produced < active.offset && active.chunk > 0) {
    CInStreamMemory in(active.input, active.chunk);
    // Bytes before the offset are decoded and discarded, as the codec cannot start in the middle
    // of its stream.
    int skipped = active.codec->skipData(in, active.offset - active.produced, false);
    if (skipped < 0) GTFO("Decompression error in asynchronous load manager");
    active.produced += skipped;
    int used = in.tell();
    active.input += used;
    active.chunk -= used;
    active.filePos += used;
  }
  while (active.chunk > 0 && active.filePos < active.storedSize && active.produced < goal &&
         active.produced >= active.offset) {
    unsigned char* out = destination + (active.produced - active.offset);
    bool bInDestination = !inTemp(active, slot);
    // Moving the last 128 bytes or fewer out of the destination frees its tail, so output can then
    // run to the very end.
    if (bInDestination && active.chunk <= kAsyncLoadTempSize) {
      memmove(tmpBuf(slot), active.input, active.chunk);
      active.input = tmpBuf(slot);
      bInDestination = false;
    }
    if (budget <= 0) break;
    // Output may reach the first unread input byte but not pass it, or it would overwrite data
    // still to be decoded.
    int64_t room = (bInDestination ? active.input : end) - out;
    if (room > budget) room = budget;
    int written = 0;
    int used = 0;
    if (room > 0) {
      CInStreamMemory in(active.input, active.chunk);
      COutStreamMemory sink(out, static_cast<int>(room));
      if (active.codec->convertData(in, sink) == kCodecFailed) GTFO("Decompression error in asynchronous load manager");
      written = sink.tell();
      used = in.tell();
      active.produced += written;
      active.input += used;
      active.chunk -= used;
      active.filePos += used;
      budget -= written;
    }
    if (written > 0 || used > 0) continue;
    // No room left before the input (or a decoder that would not move): give the output
    // more room by keeping less input; what is dropped is read again later.
    if (!bInDestination) GTFO("No output space, even when using the temp buffer!");
    // Of 400 bytes 300 are kept and moved to the end, which opens 100 bytes for output. filePos
    // still marks the first kept byte, so a later read picks up the dropped ones.
    int keep = active.chunk * 3 / 4;
    if (keep <= kAsyncLoadTempSize) {
      keep = active.chunk < kAsyncLoadTempSize ? active.chunk : kAsyncLoadTempSize;
      memmove(tmpBuf(slot), active.input, keep);
      active.input = tmpBuf(slot);
    } else {
      memmove(end - keep, active.input, keep);
      active.input = end - keep;
    }
    active.chunk = keep;
  }
  if (inTemp(active, slot) && active.input != tmpBuf(slot)) {
    memmove(tmpBuf(slot), active.input, active.chunk);
    active.input = tmpBuf(slot);
  }
  if (active.filePos >= active.storedSize && active.produced < goal) {
    // Decoders that hold a block until the end may still owe the bytes before the offset.
    if (active.produced < active.offset) {
      CInStreamMemory none(tmpBuf(slot), 0);
      int skipped = active.codec->skipData(none, active.offset - active.produced, true);
      if (skipped < 0) GTFO("Decompression error in asynchronous load manager");
      active.produced += skipped;
      if (active.produced < active.offset) GTFO("Out of physical file input without reaching desired output length.");
    }
    unsigned char* out = destination + (active.produced - active.offset);
    if (out >= end) GTFO("Don't have enough output space, even with all input gone!");
    COutStreamMemory sink(out, static_cast<int>(end - out));
    // All stored input is used, so the codec must now hand over what it still holds; anything
    // short of the goal stops the program.
    int result = active.codec->end(sink);
    active.produced += sink.tell();
    if (result != kCodecDone || active.produced < goal) {
      GTFO("Out of physical file input without reaching desired output length.");
    }
  }
  if (active.produced >= goal) {
    complete(active);
    return;
  }
  // Reads again only when the input is used up; if the budget ran out first, the next turn goes on
  // with what is left.
  if (active.chunk == 0) startNextCompressedRead(slot);
}

void CAsyncLoadManager::advanceSlot(int slot) {
  SActiveLoadRequest& active = m_oSlots[slot];
  if (!active.bActive) return;
  bool bReadArrived = false;
  if (active.handle != 0) {
    int status = asyncLoadGetStatus(active.handle);
    // Both values mean the read is not over, so neither the slot nor its buffers may be touched
    // yet.
    if (status == 1 || status == 2) return;
    if (status == 0) GTFO("Why is the async load we requested inactive? That makes no sense.");
    if (status == -1) {
      noteFailure(active);
      asyncLoadClose(active.handle);
      active.handle = 0;
      // Must come before freeSlot, which clears the name being copied. The request starts over
      // from its first byte, with a new codec if it is compressed.
      requeueAtFront(active);
      freeSlot(active);
      return;
    }
    if (status != 3) GTFO("Invalid async IO status %d", status);
    asyncLoadClose(active.handle);
    active.handle = 0;
    bReadArrived = true;
  }
  // Without a callback there is nobody to tell, so the data is dropped. The test waits until the
  // read has ended, because the buffer is still in use before that.
  if (active.callback == nullptr) {
    freeSlot(active);
    return;
  }
  if (active.codec == nullptr) {
    if (bReadArrived) finishUncompressedRead(slot);
    return;
  }
  if (bReadArrived) {
    // With filePos at 70 the read began at 64, so the first 6 bytes were already decoded and are
    // skipped. Decoding waits for the slot's next turn.
    int lead = active.filePos & 31;
    active.input += lead;
    active.chunk -= lead;
    return;
  }
  decodeStep(slot);
}

void CAsyncLoadManager::process() {
  CLoadLock lock(&m_oLock);
  uint8_t savedDiskFlag = gShouldNotHitTheDisk;
  if (gUseStagingArea) gShouldNotHitTheDisk = 0;
  // The lock is held throughout, so the flag can be seen set only by a nested call on the same
  // thread, such as from a callback. That call must not touch a slot in mid-step.
  if (!m_bBusy) {
    m_bBusy = true;
    advanceSlot(m_nCurrentSlot);
    // A slot that was idle or has just finished takes the next request in the same call.
    if (!m_oSlots[m_nCurrentSlot].bActive) startRequest(m_nCurrentSlot);
    m_bBusy = false;
    m_nCurrentSlot = (m_nCurrentSlot + 1) % kActiveLoadSlots;
  }
  if (gUseStagingArea) gShouldNotHitTheDisk = savedDiskFlag;
}

void CAsyncLoadManager::kill() {
  CLoadLock lock(&m_oLock);
  // Requests in progress or waiting are dropped without their callbacks being called.
  for (auto& active : m_oSlots) freeSlot(active);
  for (int i = 0; i < m_nPending; ++i) m_oQueue[i].name.empty();
  m_nPending = 0;
}
