// Loads byte ranges of files into memory in the background. Callers queue requests (at
// most 196, larger priority first); every call of process advances one of four slots,
// each with at most one asynchronous disc read in flight. A file stored compressed is
// decoded on arrival, in place: its input is read into the end of the destination and
// decoded towards the start, 16 KB of output per turn at most. When a request's bytes are
// in its destination its callback is called (from process).
//
// The queue and the slots are touched by the main thread (request, cancel, priority) and
// by whichever thread presents frames (process), so one lock guards them. A callback may
// queue requests; a process call made from a callback does nothing.
#pragma once
#include "core/String.h"
#include "sdk/os/OS.h"

class CCodec;
struct SActiveLoadRequest;

typedef void (*AsyncLoadCallback)(SActiveLoadRequest* request);

const int kAsyncLoadPriorityMax = 0x7FFFFFFE;
const int kMaxPendingLoads = 196;
const int kActiveLoadSlots = 4;
const int kAsyncLoadTempSize = 128;
const int kAsyncDecodeBudget = 16384;

struct SAsyncLoadRequest {
  int priority;           // larger starts first; capped at kAsyncLoadPriorityMax
  void* destination;      // 32-byte aligned, at least size bytes
  FastString name;        // as for getFileInfo
  int offset;             // in the file's uncompressed contents
  int size;
  AsyncLoadCallback callback;  // null: the request is abandoned once no read is in flight
  void* userData;
  int id;                 // given by request
};

struct SActiveLoadRequest : SAsyncLoadRequest {
  int handle;             // the disc read in flight, 0 for none
  int chunk;              // bytes of the current read, later the input still to decode
  CCodec* codec;          // the decoder of a compressed file
  int filePos;            // next stored byte to use
  int produced;           // compressed: bytes decoded from the start of the file
  int storedSize;
  unsigned char* input;   // where the unused input of the last read lies
  bool bActive;
};

class CAsyncLoadManager {
 public:
  CAsyncLoadManager();
  ~CAsyncLoadManager();

  // Queues a copy; its id (at least 1), or 0 when the queue is full, the name empty, the
  // destination null or the size not positive.
  int request(const SAsyncLoadRequest& request);
  // Removes a pending request; false when there is none with that id (started ones too).
  bool cancelPending(int id);
  // Sets (bSet) or raises the priority of a pending request; other ids are ignored.
  void increasePriority(int id, int priority, bool bSet);
  // Advances the next slot.
  void process();
  // Shut-down: closes every read, releases decoders, forgets every request.
  void kill();

  int getPendingCount() const { return m_nPending; }

 private:
  void siftUp(int index, bool bTiesMove);
  void siftDown(int index);
  void swapRecords(int a, int b);
  void pop();
  int findPending(int id) const;
  void requeueAtFront(const SActiveLoadRequest& slot);

  void startRequest(int slot);
  void advanceSlot(int slot);
  void finishUncompressedRead(int slot);
  void decodeStep(int slot);
  void startNextCompressedRead(int slot);
  void beginRead(SActiveLoadRequest& active, int start, int length, unsigned char* target);
  void complete(SActiveLoadRequest& active);
  void noteFailure(const SActiveLoadRequest& active);
  void freeSlot(SActiveLoadRequest& active);

  int m_nPending;
  SAsyncLoadRequest m_oQueue[kMaxPendingLoads];
  SActiveLoadRequest m_oSlots[kActiveLoadSlots];
  int m_nNextId;
  bool m_bBusy;
  int m_nCurrentSlot;
  int m_nFailingId;  // the request whose reads failed last, and how often in a row
  int m_nFailures;
  OSMutex m_oLock;
};

extern CAsyncLoadManager theAsyncLoadManager;
extern CAsyncLoadManager* gAsyncLoadManager;
