#include "sdk/dvd/DVD.h"
#include "sdk/dvd/DVDHost.h"

#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "sdk/os/OSHostThread.h"
#include "sdk/os/OSInterrupt.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int32_t> s_driveStatus{kDVDStateIdle};

struct SRequest {
  DVDFileInfo* file;
  void* address;
  int32_t length;
  int32_t offset;
  DVDCallback callback;
  int32_t priority;
  uint64_t order;
  EDVDHostFault fault;
  int32_t faultState;
  OSTime queued;  // the clock when it reached the drive
};

// Everything below is guarded by s_lock; the worker reads files without holding it.
std::mutex s_lock;
// Never destroyed: the worker waits on it for the life of the process, and destroying a
// condition variable with a waiter blocks the exit.
alignas(std::condition_variable) unsigned char s_changedStorage[sizeof(std::condition_variable)];
std::condition_variable& s_changed = *new (s_changedStorage) std::condition_variable;
std::string s_root;  // real path of the disc directory, once chosen
int s_rootFd = -1;   // the disc directory, open from when it is chosen
// Each entry's path below the root, in the names the host has: files are opened through
// the root's descriptor, one component at a time, following no link.
std::vector<std::string> s_entryPaths;
std::unordered_map<std::string, int32_t> s_entryByName;  // folded name -> entry number
std::deque<SRequest> s_queue;
std::vector<SRequest> s_held;
DVDFileInfo* s_current = nullptr;  // the record whose read the worker is doing
bool s_workerStarted = false;
bool s_workerServing = false;  // the worker reads and calls back without the lock
uint64_t s_order = 0;
EDVDHostFault s_fault = kDVDHostFaultNone;
int32_t s_faultState = 0;
int s_faultCount = 0;
int s_readCount = 0;
int32_t s_lastLength = 0;
int32_t s_lastOffset = 0;
std::string s_lastRefusal;
int s_readRate = -1;  // bytes per second; 0 delivers at once; -1 until the option is read
// Under the manual clock the drive has no thread: it serves one request at a time on the
// game's clock, and each completes in the disc's interrupt once the clock reaches its end.
uint64_t s_serving = 0;     // the order of the request the drive serves; 0 when none yet
OSTime s_servingDue = 0;    // when that one ends
OSTime s_driveFreeAt = 0;   // when the drive ended the last one

void setState(DVDCommandBlock* block, int32_t state) { __atomic_store_n(&block->state, state, __ATOMIC_RELEASE); }

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string realPathOf(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return path;
  return buffer;
}

std::string executableFolder() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return ".";
  buffer[n] = 0;
  char* slash = strrchr(buffer, '/');
  if (slash) *slash = 0;
  return buffer;
}

std::string defaultRoot() {
  // A disc that is not there ends the run: every read would fail later, far from why.
  const char* option = OSHostGetOption("disc", nullptr, [](const char* value, std::string& need) {
    if (!*value || isDirectory(value)) return true;
    need = "needs a directory that exists";
    return false;
  });
  if (option && *option) return option;
  std::string folder = executableFolder();
  for (const std::string& candidate : {folder + "/disc", folder + "/../disc"})
    if (isDirectory(candidate)) return candidate;
  return "sample/disc";
}

// Caller holds s_lock.
void setRootLocked(const std::string& directory) {
  s_root = realPathOf(directory);
  if (s_rootFd >= 0) close(s_rootFd);
  s_rootFd = open(s_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  s_entryPaths.clear();
  s_entryByName.clear();
}

// Caller holds s_lock.
const std::string& rootLocked() {
  if (s_root.empty()) setRootLocked(defaultRoot());
  return s_root;
}

// Opens the entry name of the directory dir without following a link: a directory, or
// a file for reading. With anyCase, the first entry that matches in any letter case
// when there is no exact match; found gets the name that was opened. -1 when there is
// none or it is not of that kind; *link is set when it is a link.
int openEntryAt(int dir, const std::string& name, bool directory, bool anyCase, std::string* found, bool* link) {
  std::string match = name;
  if (anyCase && faccessat(dir, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
    int listFd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* list = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!list) {
      if (listFd >= 0) close(listFd);
      return -1;
    }
    bool bFound = false;
    while (dirent* entry = readdir(list)) {
      if (strcasecmp(entry->d_name, name.c_str()) == 0) {
        match = entry->d_name;
        bFound = true;
        break;
      }
    }
    closedir(list);
    if (!bFound) return -1;
  }
  // Non-blocking, so that a pipe put on the disc cannot hold the open.
  int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (directory ? O_DIRECTORY : O_NONBLOCK);
  int fd = openat(dir, match.c_str(), flags);
  if (fd < 0) {
    struct stat info;
    if (link && fstatat(dir, match.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) *link = true;
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || (directory ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))) {
    close(fd);
    return -1;
  }
  if (found) *found = match;
  return fd;
}

// Opens a file below the root by its components, no link followed anywhere, so what is
// read is what was checked even if a component was swapped for a link since. The names
// are the host's (anyCase false) or the disc's (true; actual gets the host's path).
// -1 when it cannot be opened; *link is set when a link was in the way.
int openOnDisc(int rootFd, const std::vector<std::string>& parts, bool anyCase, std::string* actual, bool* link) {
  if (rootFd < 0) return -1;
  int dir = rootFd;
  int fd = -1;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    std::string found;
    fd = openEntryAt(dir, parts[i], !last, anyCase, &found, link);
    if (dir != rootFd) close(dir);
    if (fd < 0) return -1;
    if (actual) *actual += (i == 0 ? "" : "/") + found;
    dir = fd;
  }
  return fd;
}

// Caller holds s_lock. The open file of an entry, or -1.
int openEntryLocked(int32_t entry) {
  if (entry < 0 || entry >= static_cast<int32_t>(s_entryPaths.size())) return -1;
  std::vector<std::string> parts;
  const std::string& path = s_entryPaths[entry];
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return openOnDisc(s_rootFd, parts, false, nullptr, nullptr);
}

// Splits a disc path into its components; false (with the reason) when it would leave
// the root.
bool splitDiscPath(const char* path, std::vector<std::string>& parts, std::string& why) {
  if (!path || !*path) { why = "empty path"; return false; }
  if (path[0] == '/' || path[0] == '\\') { why = "absolute path"; return false; }
  if (path[1] == ':') { why = "drive letter"; return false; }
  std::string part;
  for (const char* p = path;; ++p) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (part == "..") { why = "\"..\" component"; return false; }
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else if (*p == ':') {
      why = "drive letter";
      return false;
    } else {
      part += *p;
    }
  }
  if (parts.empty()) { why = "empty path"; return false; }
  return true;
}

std::string foldedName(const std::vector<std::string>& parts) {
  std::string name;
  for (const std::string& part : parts) {
    if (!name.empty()) name += '/';
    for (char c : part) name += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// Caller holds s_lock.
int32_t entryOfLocked(const char* path) {
  std::vector<std::string> parts;
  std::string why;
  if (!splitDiscPath(path, parts, why)) {
    s_lastRefusal = why;
    OSReport("DVD: refused the path \"%s\" (%s)\n", path ? path : "(null)", why.c_str());
    return -1;
  }
  std::string key = foldedName(parts);
  auto known = s_entryByName.find(key);
  if (known != s_entryByName.end()) return known->second;
  rootLocked();
  // Links are not followed: one could lead out of the disc, or be swapped in later.
  std::string actual;
  bool link = false;
  int fd = openOnDisc(s_rootFd, parts, true, &actual, &link);
  if (fd < 0) {
    if (link) {
      s_lastRefusal = "a link";
      OSReport("DVD: refused the path \"%s\" (a link)\n", path);
    }
    return -1;
  }
  close(fd);
  int32_t entry = static_cast<int32_t>(s_entryPaths.size());
  s_entryPaths.push_back(actual);
  s_entryByName[key] = entry;
  return entry;
}

// Reads from the open file and closes it.
int32_t readFile(int fd, void* address, int32_t length, int32_t offset) {
  if (fd < 0) return kDVDResultFatalError;
  char* out = static_cast<char*>(address);
  int32_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, out + done, static_cast<size_t>(length - done), offset + done);
    if (n < 0) { close(fd); return kDVDResultFatalError; }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  close(fd);
  // Past the end of the file the drive delivers zeros.
  memset(out + done, 0, static_cast<size_t>(length - done));
  return length;
}

// Caller holds s_lock.
int readRateLocked() {
  if (s_readRate < 0) s_readRate = OSHostGetOptionInt("disc-rate", 0);
  return s_readRate;
}

// A drive delivering rate bytes a second takes this long over a read. Host time, not the
// game's clock: the drive is not one of the game's threads.
void waitForDrive(int32_t length, int rate) {
  if (rate <= 0 || length <= 0) return;
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(length) * 1000000 / rate));
}

void finish(const SRequest& request, int32_t state, int32_t result) {
  setState(&request.file->cb, state);
  if (request.callback) request.callback(result, request.file);
}

// Caller holds s_lock, which it lets go while the drive reads: serves the request taken off
// the queue, then ends it. The drive takes its time in host time at the given rate.
void serveLocked(std::unique_lock<std::mutex>& lock, const SRequest& request, int rate) {
  s_current = request.file;
  // Opened here, under the lock (the root may change between requests); read without.
  int fd = request.fault == kDVDHostFaultFail ? -1 : openEntryLocked(request.file->hostEntry);
  setState(&request.file->cb, kDVDCommandBusy);
  lock.unlock();

  if (request.fault == kDVDHostFaultFail) {
    int32_t result = request.faultState == kDVDCommandCanceled ? kDVDResultCanceled : kDVDResultFatalError;
    finish(request, request.faultState, result);
  } else {
    int32_t result = readFile(fd, request.address, request.length, request.offset);
    waitForDrive(request.length, rate);
    if (result >= 0 && request.fault == kDVDHostFaultShort) result -= 32;
    if (result >= 0 && request.fault == kDVDHostFaultEmpty) result = 0;
    finish(request, result < 0 ? kDVDCommandFatalError : kDVDCommandEnd, result);
  }

  lock.lock();
  s_current = nullptr;
  s_changed.notify_all();
}

void workerMain() {
  std::unique_lock<std::mutex> lock(s_lock);
  for (;;) {
    s_changed.wait(lock, [] { return !s_queue.empty() && !OSHostClockIsManual(); });
    auto next = s_queue.begin();
    for (auto it = s_queue.begin(); it != s_queue.end(); ++it)
      if (it->priority < next->priority) next = it;
    SRequest request = *next;
    s_queue.erase(next);
    s_workerServing = true;
    serveLocked(lock, request, readRateLocked());
    s_workerServing = false;
  }
}

void* workerEntry(void*) {
  workerMain();
  return nullptr;
}

// Caller holds s_lock.
void startWorkerLocked() {
  if (s_workerStarted) return;
  s_workerStarted = true;
  OSHostStartWorker(workerEntry, "DVD: the drive");
}

const SOSHostWorker s_driveWorker = {&s_lock, &s_changed, &s_workerServing, &s_workerStarted};
const bool s_bDriveGuarded = OSHostGuardWorkerAcrossForks(&s_driveWorker);

// The manual clock's drive ------------------------------------------------------------------

// Caller holds s_lock. Ticks the drive takes over a read at the given rate.
OSTime driveTicks(int32_t length, int rate) {
  if (rate <= 0 || length <= 0) return 0;
  return static_cast<OSTime>(static_cast<__int128>(length) * OS_TIMER_CLOCK / rate);
}

// Caller holds s_lock. The request the drive serves, chosen as the drive would when it
// turned to it: among those that had arrived by then, the most urgent, then the oldest.
std::deque<SRequest>::iterator servingLocked() {
  for (auto it = s_queue.begin(); it != s_queue.end(); ++it)
    if (s_serving != 0 && it->order == s_serving) return it;
  s_serving = 0;
  if (s_queue.empty()) return s_queue.end();
  OSTime start = s_queue.front().queued;
  for (const SRequest& request : s_queue)
    if (request.queued < start) start = request.queued;
  if (start < s_driveFreeAt) start = s_driveFreeAt;
  auto next = s_queue.end();
  for (auto it = s_queue.begin(); it != s_queue.end(); ++it) {
    if (it->queued > start) continue;
    if (next == s_queue.end() || it->priority < next->priority) next = it;
  }
  s_serving = next->order;
  s_servingDue = start + driveTicks(next->length, readRateLocked());
  return next;
}

// The disc's interrupt: completes every request whose time has come, in the drive's order.
void manualDriveInterrupt() {
  std::unique_lock<std::mutex> lock(s_lock);
  if (!OSHostClockIsManual()) {
    // Requests left from a run on the manual clock go to the thread.
    if (!s_queue.empty()) {
      startWorkerLocked();
      s_changed.notify_all();
    }
    return;
  }
  for (;;) {
    auto serving = servingLocked();
    if (serving == s_queue.end() || s_servingDue > OSGetTime()) return;
    SRequest request = *serving;
    s_queue.erase(serving);
    s_serving = 0;
    s_driveFreeAt = s_servingDue;
    // The drive's time has passed on the clock already.
    serveLocked(lock, request, 0);
  }
}

OSTime manualDriveDue() {
  std::lock_guard<std::mutex> guard(s_lock);
  if (!OSHostClockIsManual()) return -1;
  return servingLocked() == s_queue.end() ? -1 : s_servingDue;
}

// Caller holds s_lock. A request has reached the drive.
void queueLocked(SRequest request) {
  request.queued = OSGetTime();
  // An idle drive turns to the request at once (a test may have set the clock back).
  if (s_queue.empty()) s_driveFreeAt = request.queued;
  s_queue.push_back(request);
  OSHostAddInterruptSource(manualDriveInterrupt, manualDriveDue);
  if (OSHostClockIsManual()) return;
  startWorkerLocked();
  s_changed.notify_all();
}

}  // namespace

void DVDInit() {
  std::lock_guard<std::mutex> guard(s_lock);
  rootLocked();
}

int DVDCheckDiskAsync(DVDCommandBlock* block, DVDCBCallback callback) {
  // The host disc is a directory that cannot be taken out: the answer is always "in".
  block->state = 0;
  block->callback = callback;
  if (callback) callback(1, block);
  return 1;
}

int32_t DVDGetDriveStatus() { return s_driveStatus.load(); }

int32_t DVDGetCommandBlockStatus(const DVDCommandBlock* block) {
  return __atomic_load_n(&block->state, __ATOMIC_ACQUIRE);
}

int32_t DVDConvertPathToEntrynum(const char* path) {
  std::lock_guard<std::mutex> guard(s_lock);
  return entryOfLocked(path);
}

int DVDFastOpen(int32_t entryNum, DVDFileInfo* fileInfo) {
  if (!fileInfo) return 0;
  int fd = -1;
  {
    std::lock_guard<std::mutex> guard(s_lock);
    fd = openEntryLocked(entryNum);
  }
  struct stat info;
  bool usable = fd >= 0 && fstat(fd, &info) == 0 && info.st_size <= INT32_MAX;
  if (fd >= 0) close(fd);
  if (!usable) return 0;
  fileInfo->cb.state = kDVDCommandEnd;
  fileInfo->cb.callback = nullptr;
  fileInfo->startAddr = static_cast<uint32_t>(entryNum);
  fileInfo->length = static_cast<uint32_t>(info.st_size);
  fileInfo->callback = nullptr;
  fileInfo->hostEntry = entryNum;
  return 1;
}

int DVDOpen(const char* path, DVDFileInfo* fileInfo) {
  int32_t entry = DVDConvertPathToEntrynum(path);
  return entry >= 0 && DVDFastOpen(entry, fileInfo);
}

int DVDClose(DVDFileInfo* fileInfo) {
  if (!fileInfo) return 0;
  std::unique_lock<std::mutex> lock(s_lock);
  if (fileInfo->hostEntry < 0) return 0;
  for (auto it = s_queue.begin(); it != s_queue.end();)
    it = it->file == fileInfo ? s_queue.erase(it) : it + 1;
  for (auto it = s_held.begin(); it != s_held.end();)
    it = it->file == fileInfo ? s_held.erase(it) : it + 1;
  s_changed.wait(lock, [fileInfo] { return s_current != fileInfo; });
  if (fileInfo->cb.state != kDVDCommandEnd && fileInfo->cb.state != kDVDCommandFatalError)
    setState(&fileInfo->cb, kDVDCommandCanceled);
  fileInfo->hostEntry = -1;
  return 1;
}

int DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset,
                     DVDCallback callback, int32_t priority) {
  if (!fileInfo || fileInfo->hostEntry < 0) return 0;
  if ((reinterpret_cast<uintptr_t>(address) & 31) != 0 || length <= 0 || (length & 31) != 0 ||
      offset < 0 || (offset & 3) != 0) {
    OSReport("DVD: refused a read of %d bytes at %d into %p (alignment)\n", length, offset, address);
    return 0;
  }
  int64_t end = static_cast<int64_t>(offset) + length;
  if (end > ((static_cast<int64_t>(fileInfo->length) + 31) & ~int64_t(31))) {
    OSReport("DVD: refused a read of %d bytes at %d past the end of the file\n", length, offset);
    return 0;
  }
  std::lock_guard<std::mutex> guard(s_lock);
  EDVDHostFault fault = kDVDHostFaultNone;
  if (s_faultCount > 0) {
    fault = s_fault;
    if (--s_faultCount == 0) s_fault = kDVDHostFaultNone;
  }
  if (fault == kDVDHostFaultRefuse) return 0;
  SRequest request{fileInfo, address, length, offset, callback, priority, ++s_order, fault, s_faultState, 0};
  fileInfo->callback = callback;
  ++s_readCount;
  s_lastLength = length;
  s_lastOffset = offset;
  if (fault == kDVDHostFaultHold) {
    setState(&fileInfo->cb, s_faultState);
    request.fault = kDVDHostFaultNone;
    s_held.push_back(request);
    return 1;
  }
  setState(&fileInfo->cb, kDVDCommandWaiting);
  queueLocked(request);
  return 1;
}

void DVDDumpWaitingQueue() {
  std::deque<SRequest> dropped;
  {
    std::lock_guard<std::mutex> guard(s_lock);
    dropped.swap(s_queue);
  }
  for (const SRequest& request : dropped) finish(request, kDVDCommandCanceled, kDVDResultCanceled);
}

void DVDHostSetDriveStatus(int32_t status) { s_driveStatus.store(status); }

void DVDHostSetRoot(const char* directory) {
  std::lock_guard<std::mutex> guard(s_lock);
  setRootLocked(directory ? directory : defaultRoot());
}

const char* DVDHostGetRoot() {
  std::lock_guard<std::mutex> guard(s_lock);
  return rootLocked().c_str();
}

void DVDHostSetReadRate(int bytesPerSecond) {
  std::lock_guard<std::mutex> guard(s_lock);
  s_readRate = bytesPerSecond > 0 ? bytesPerSecond : 0;
}

void DVDHostInjectReadFault(EDVDHostFault fault, int32_t commandState, int count) {
  std::lock_guard<std::mutex> guard(s_lock);
  s_fault = count > 0 ? fault : kDVDHostFaultNone;
  s_faultState = commandState;
  s_faultCount = count > 0 ? count : 0;
}

void DVDHostReleaseHeldReads() {
  std::lock_guard<std::mutex> guard(s_lock);
  for (SRequest& request : s_held) {
    setState(&request.file->cb, kDVDCommandWaiting);
    queueLocked(request);
  }
  s_held.clear();
}

void DVDHostWaitIdle() {
  std::unique_lock<std::mutex> lock(s_lock);
  // On the manual clock the wait is the drive's time: the clock moves on to each end.
  while (OSHostClockIsManual() && !s_queue.empty()) {
    servingLocked();
    const OSTime wait = s_servingDue - OSGetTime();
    lock.unlock();
    if (wait > 0) OSSleepTicks(wait);
    else OSHostRunInterrupts();
    lock.lock();
  }
  s_changed.wait(lock, [] { return s_queue.empty() && s_current == nullptr; });
}

int DVDHostGetReadCount() {
  std::lock_guard<std::mutex> guard(s_lock);
  return s_readCount;
}

int32_t DVDHostGetLastReadLength() {
  std::lock_guard<std::mutex> guard(s_lock);
  return s_lastLength;
}

int32_t DVDHostGetLastReadOffset() {
  std::lock_guard<std::mutex> guard(s_lock);
  return s_lastOffset;
}

const char* DVDHostGetLastRefusal() {
  std::lock_guard<std::mutex> guard(s_lock);
  return s_lastRefusal.c_str();
}
