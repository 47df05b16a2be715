/*
 * Serves the console's flash file calls from a folder on the host. A call on the files takes
 * s_nandLock, passes beginLocked, which counts it and applies injected faults, turns its path into
 * an absolute one and works on the host file of that path below s_nandRoot. Open files are slots
 * with a path and a position, and the host file is opened anew for each read or write.
 * Asynchronous reads queue for one worker thread, which reads under the lock and calls back
 * without it. The NANDHost calls set the root, the capacity and the faults under the same lock.
 */
#include "sdk/nand/NAND.h"
#include "sdk/nand/NANDHost.h"

#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "sdk/os/OSHostThread.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Has no slash at its end: hostPathOf appends it to the root as it is, and isBelowHome adds the
// slash itself.
const char* const kHomeDir = "/title/00010000/47414d45/data";
// The defaults: 2048 of the data screen's 131072-byte blocks, and as many files as the
// console's file table holds; the home directory may use all of it.
const uint32_t kDefaultSystemBlocks = 16384;
const uint32_t kDefaultSystemFiles = 6000;

// A slot's index in s_files is the file descriptor the game gets. No host descriptor is kept, so
// the position has to be tracked here.
struct SOpenFile {
  bool bUsed;
  std::string hostPath;
  uint8_t access;
  uint32_t position;
};

// Folders count among the files, but only regular files take blocks.
struct SUsage {
  uint32_t blocks;
  uint32_t files;
};

// Everything below is guarded by s_nandLock; callbacks run without it.
std::mutex s_nandLock;
alignas(std::condition_variable) unsigned char s_nandChangedStorage[sizeof(std::condition_variable)];
// Never destroyed: the worker waits on it for the life of the process.
std::condition_variable& s_nandChanged = *new (s_nandChangedStorage) std::condition_variable;
// Empty until chosen: the first use fills it from defaultNandRoot.
std::string s_nandRoot;
std::string s_currentDir = kHomeDir;
// Whether the home folder has been prepared below the present root; a new root clears it.
bool s_bReady = false;
SOpenFile s_files[kNANDMaxOpenFiles];
uint32_t s_systemBlocks = kDefaultSystemBlocks;
uint32_t s_systemFiles = kDefaultSystemFiles;
uint32_t s_homeBlocks = kDefaultSystemBlocks;
uint32_t s_homeFiles = kDefaultSystemFiles;
// Never set back, so the operation numbers in s_failAt and s_cutAt are counted from the start of
// the process.
int s_operations = 0;
int s_failAt = 0;  // operation number, 0 for none
int32_t s_failResult = 0;
// An operation number as well, but reaching it does not clear it.
int s_cutAt = 0;
bool s_bCutAfterBytes = false;
// What is left over all writes to come, not for each one.
uint32_t s_bytesBeforeCut = 0;
// Once set, operations fail until NANDHostRestorePower.
bool s_bPowerCut = false;
bool s_bDamagePending = false;
// Counted down by writes that end before the damaged byte; 0 means the first byte of the next
// write.
uint32_t s_bytesBeforeDamage = 0;
int s_hostError = 0;  // the host refusing every change with this error; 0 for none
std::deque<NANDCommandBlock*> s_reads;
bool s_bHoldReads = false;
// True from taking a block off the queue until its callback has returned, so that NANDHostWaitIdle
// waits for the callback too.
bool s_bReading = false;
bool s_bWorkerStarted = false;

// The option comes first, then XDG_DATA_HOME, then HOME, then the working directory; an empty
// value counts as unset. With HOME at /h and nothing else set, the root is
// /h/.local/share/game/nand.
std::string defaultNandRoot() {
  const char* option = OSHostGetOption("nand", nullptr, nullptr);
  if (option && *option) return option;
  const char* data = getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/game/nand";
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/game/nand";
}

// The NAND path begins with a slash, so none is added: root /r and path /a/b give /r/a/b.
std::string hostPathOf(const std::string& nandPath) { return s_nandRoot + nandPath; }

// Caller holds s_nandLock.
void readyLocked() {
  if (s_bReady) return;
  // Checked by making the folder, so only the value in use is: one behind it is not made.
  const char* option = OSHostGetOption("nand", nullptr, nullptr);
  // Has to be worked out before the next line fills s_nandRoot: an empty root is the sign that the
  // option, and not NANDHostSetRoot, decides it.
  const bool bFromOption = s_nandRoot.empty() && option && *option;
  if (s_nandRoot.empty()) s_nandRoot = defaultNandRoot();
  // Taken as a code so that a failure does not throw; it is acted on only where the option named
  // the folder.
  std::error_code error;
  fs::create_directories(hostPathOf(kHomeDir), error);
  // The memory the run was given must take the saves: one that cannot would lose them
  // without a word.
  if (bFromOption && (error || access(hostPathOf(kHomeDir).c_str(), W_OK | X_OK) != 0))
    OSHostRefuseOption("nand", option, "needs a folder that exists or can be made, and can be written");
  s_bReady = true;
}

// Counts the operation and applies the injected faults; kNANDResultOk to go on.
int32_t beginLocked() {
  // The caller holds s_nandLock. Every operation passes here exactly once, before it looks at its
  // arguments, so a call with bad arguments is counted too.
  readyLocked();
  ++s_operations;
  // At or past the number, so the cut also takes hold if the count is already beyond it.
  if (s_cutAt != 0 && s_operations >= s_cutAt) s_bPowerCut = true;
  // Comes before the single failure below, which stays armed while the power is cut.
  if (s_bPowerCut) return kNANDResultFatalError;
  if (s_failAt != 0 && s_operations == s_failAt) {
    // Disarmed as it strikes, so a retry of the same call goes through.
    s_failAt = 0;
    return s_failResult;
  }
  return kNANDResultOk;
}

// The absolute form of a path, or a failure for one the console refuses.
int32_t resolve(const char* path, std::string& absolute) {
  // Leaves absolute untouched on this and the next failure; callers use it only when the result is
  // kNANDResultOk.
  if (path == nullptr || *path == 0) return kNANDResultInvalid;
  // The limit includes the terminating zero, as a path of exactly kNANDMaxPath characters is
  // refused.
  if (strlen(path) >= static_cast<size_t>(kNANDMaxPath)) return kNANDResultInvalid;
  // With /x as the current folder, a//./b becomes /x/a/b. A current folder of / gives a double
  // slash here, which the loop drops as an empty part.
  std::string full = path[0] == '/' ? std::string(path) : s_currentDir + "/" + path;
  absolute.clear();
  size_t start = 0;
  // Runs once more when start equals the size, after a slash at the end; that part is empty and
  // skipped.
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // Refusing a parent step keeps the result from climbing above the root folder.
    if (part == ".." || part.size() >= static_cast<size_t>(kNANDMaxName)) return kNANDResultInvalid;
    absolute += "/" + part;
  }
  // Only slashes and single dots were given, which name the root.
  if (absolute.empty()) absolute = "/";
  return kNANDResultOk;
}

// 0 when nothing is there or the host cannot tell; whatever is not a folder counts as a file.
int typeOf(const std::string& hostPath) {
  struct stat info;
  if (stat(hostPath.c_str(), &info) != 0) return 0;
  return S_ISDIR(info.st_mode) ? kNANDTypeDirectory : kNANDTypeFile;
}

// /a/b gives /a. For /a the cut would leave an empty string, so the root is answered instead.
std::string parentOf(const std::string& absolute) {
  size_t slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

// /a/b gives b, and the root gives an empty name.
std::string nameOf(const std::string& absolute) { return absolute.substr(absolute.rfind('/') + 1); }

// The console's result for a change the host refused with error: a full disk leaves no
// room for data, a read-only or forbidden folder refuses access, anything else is the
// memory failing. The console has no words for the host's reason, so it is reported here.
int32_t hostFailure(int error, const std::string& hostPath) {
  OSReport("NAND: the host refused a change to %s: %s\n", hostPath.c_str(), strerror(error));
  if (error == ENOSPC || error == EDQUOT) return kNANDResultMaxBlocks;
  if (error == EROFS || error == EACCES || error == EPERM) return kNANDResultAccess;
  return kNANDResultCorrupt;
}

// Caller holds s_nandLock. Whether the host lets a change through; when not, errno says why.
bool hostAllowsChange() {
  // Setting errno lets callers chain this before the real host call and pass errno to hostFailure
  // whichever of the two refused.
  if (s_hostError == 0) return true;
  errno = s_hostError;
  return false;
}

// Rounds up: 0 bytes take no block, 1 byte takes one, and one byte more than a block takes two.
uint32_t blocksOf(uint64_t bytes) { return static_cast<uint32_t>((bytes + kNANDBlockSize - 1) / kNANDBlockSize); }

// Walks the whole tree below the folder, without counting the folder itself. A host error ends the
// walk with what was counted so far.
SUsage usageBelow(const std::string& hostPath) {
  SUsage usage = {0, 0};
  std::error_code error;
  for (fs::recursive_directory_iterator it(hostPath, error), end; !error && it != end; it.increment(error)) {
    ++usage.files;
    if (it->is_regular_file(error)) usage.blocks += blocksOf(it->file_size(error));
  }
  return usage;
}

// Comparing with the slash included leaves out the home folder itself and a neighbour whose name
// merely begins the same.
bool isBelowHome(const std::string& absolute) {
  std::string home = kHomeDir;
  return absolute.compare(0, home.size() + 1, home + "/") == 0;
}

// The kNANDCheck bits of what would not fit if blocks and files more were added, below
// the home directory when bHome.
uint32_t shortfallLocked(bool bHome, uint32_t blocks, uint32_t files) {
  uint32_t answer = 0;
  // Measured on the host each time rather than kept as a running count, so files changed from
  // outside are included.
  SUsage system = usageBelow(s_nandRoot);
  // Added in 64 bits, since a large request could wrap in 32 and seem to fit.
  if (uint64_t(system.blocks) + blocks > s_systemBlocks) answer |= kNANDCheckSystemBlocks;
  if (uint64_t(system.files) + files > s_systemFiles) answer |= kNANDCheckSystemFiles;
  if (bHome) {
    // What lies below the home folder counts against the system's limits as well as its own.
    SUsage home = usageBelow(hostPathOf(kHomeDir));
    if (uint64_t(home.blocks) + blocks > s_homeBlocks) answer |= kNANDCheckHomeBlocks;
    if (uint64_t(home.files) + files > s_homeFiles) answer |= kNANDCheckHomeFiles;
  }
  return answer;
}

// Null for a missing info, a descriptor out of range and a slot not in use, so callers need one
// test for all of them. The pointer is good only while the lock is held.
SOpenFile* openFileLocked(const NANDFileInfo* info) {
  if (info == nullptr || info->fileDescriptor < 0 || info->fileDescriptor >= kNANDMaxOpenFiles) return nullptr;
  SOpenFile& file = s_files[info->fileDescriptor];
  return file.bUsed ? &file : nullptr;
}

// The low five bits must be 0 for a multiple of 32: 0x40 passes, 0x50 does not.
bool aligned(const void* buffer) { return (reinterpret_cast<uintptr_t>(buffer) & 31) == 0; }

// A file that is gone has length 0.
uint64_t hostLength(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// Shared by files and folders; the caller holds s_nandLock and has passed beginLocked.
int32_t createLocked(const char* path, bool bDirectory) {
  std::string absolute;
  int32_t result = resolve(path, absolute);
  if (result != kNANDResultOk) return result;
  // The parent has to be there already: missing folders on the way are not made.
  if (typeOf(hostPathOf(parentOf(absolute))) != kNANDTypeDirectory) return kNANDResultNoExists;
  if (typeOf(hostPathOf(absolute)) != 0) return kNANDResultExists;
  // A new entry costs one file and no blocks, since it starts empty.
  uint32_t shortfall = shortfallLocked(isBelowHome(absolute), 0, 1);
  // Only the file bits matter here: block bits can be set when the memory is already over its
  // limit, and an empty entry adds nothing to that.
  if ((shortfall & (kNANDCheckSystemFiles | kNANDCheckHomeFiles)) != 0) return kNANDResultMaxFiles;
  std::string host = hostPathOf(absolute);
  if (bDirectory) {
    return hostAllowsChange() && mkdir(host.c_str(), 0755) == 0 ? kNANDResultOk : hostFailure(errno, host);
  }
  // O_EXCL makes the host refuse a name that appeared since the check above, rather than open that
  // file.
  int fd = hostAllowsChange() ? open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644) : -1;
  if (fd < 0) return hostFailure(errno, host);
  close(fd);
  return kNANDResultOk;
}

// Reads from the slot's position and moves it by what was got. With a file of 100 bytes at
// position 90, a read of 32 answers 10 and leaves the position at 100.
int32_t readLocked(SOpenFile& file, void* buffer, uint32_t length) {
  int fd = open(file.hostPath.c_str(), O_RDONLY);
  if (fd < 0) return kNANDResultCorrupt;
  uint32_t total = 0;
  // The host may give fewer bytes than asked, so it goes on until the length is reached or nothing
  // more comes.
  while (total < length) {
    ssize_t n = pread(fd, static_cast<char*>(buffer) + total, length - total, file.position + total);
    if (n <= 0) break;
    total += static_cast<uint32_t>(n);
  }
  close(fd);
  file.position += total;
  return static_cast<int32_t>(total);
}

int32_t checkReadLocked(NANDFileInfo* info, void* buffer, uint32_t length, SOpenFile** file) {
  *file = openFileLocked(info);
  // A greater length could not be returned as a positive int32_t count.
  if (*file == nullptr || buffer == nullptr || !aligned(buffer) || length > 0x7FFFFFFF) return kNANDResultInvalid;
  if (((*file)->access & kNANDAccessRead) == 0) return kNANDResultAccess;
  return kNANDResultOk;
}

// The caller holds s_nandLock. Infos the game still has then find no open file, and reads still
// queued are dropped without their callbacks.
void closeEverythingLocked() {
  for (SOpenFile& file : s_files) file = SOpenFile{false, std::string(), 0, 0};
  s_currentDir = kHomeDir;
  s_reads.clear();
}

void nandWorkerMain() {
  // Held for the whole loop except while waiting and during callbacks.
  std::unique_lock<std::mutex> lock(s_nandLock);
  for (;;) {
    s_nandChanged.wait(lock, [] { return !s_reads.empty() && !s_bHoldReads; });
    NANDCommandBlock* block = s_reads.front();
    s_reads.pop_front();
    s_bReading = true;
    // Looked up again, because the file may have been closed since the read was queued; the
    // callback then gets kNANDResultInvalid.
    SOpenFile* file = openFileLocked(block->file);
    int32_t result = kNANDResultFatalError;
    // Tests the power directly instead of calling beginLocked: the operation was counted when it
    // was queued.
    if (!s_bPowerCut) result = file ? readLocked(*file, block->buffer, block->length) : kNANDResultInvalid;
    // Released so that the callback can make NAND calls itself, which take the same lock. The
    // block is not touched after the callback, so the callback may queue it again.
    lock.unlock();
    if (block->callback) block->callback(result, block);
    lock.lock();
    s_bReading = false;
    // Wakes NANDHostWaitIdle, which waits on the same condition as this thread.
    s_nandChanged.notify_all();
  }
}

void* nandWorkerEntry(void*) {
  nandWorkerMain();
  return nullptr;
}

// Points at the worker's lock, condition and flags, so that the guard has the live state and not a
// copy.
const SOSHostWorker s_flashWorker = {&s_nandLock, &s_nandChanged, &s_bReading, &s_bWorkerStarted};
// A namespace constant so that its initialiser registers the worker at program start, before a
// first read can start the thread.
const bool s_bFlashGuarded = OSHostGuardWorkerAcrossForks(&s_flashWorker);

}  // namespace

// Not counted as an operation, so no injected fault strikes it.
int32_t NANDInit() {
  std::lock_guard<std::mutex> lock(s_nandLock);
  readyLocked();
  return kNANDResultOk;
}

int32_t NANDGetHomeDir(char* path) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  if (result != kNANDResultOk) return result;
  if (path == nullptr) return kNANDResultInvalid;
  // The caller's buffer must hold kNANDMaxPath bytes.
  snprintf(path, kNANDMaxPath, "%s", kHomeDir);
  return kNANDResultOk;
}

int32_t NANDGetCurrentDir(char* path) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  if (result != kNANDResultOk) return result;
  if (path == nullptr) return kNANDResultInvalid;
  snprintf(path, kNANDMaxPath, "%s", s_currentDir.c_str());
  return kNANDResultOk;
}

int32_t NANDChangeDir(const char* path) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  std::string absolute;
  // Each step runs only if the ones before it succeeded, so the first failure is the one returned.
  if (result == kNANDResultOk) result = resolve(path, absolute);
  if (result != kNANDResultOk) return result;
  if (typeOf(hostPathOf(absolute)) != kNANDTypeDirectory) return kNANDResultNoExists;
  // Stored in its resolved form, so relative paths are always joined to an absolute one.
  s_currentDir = absolute;
  return kNANDResultOk;
}

// Not fitting is no failure of the call: the result is still kNANDResultOk and the bits in answer
// tell what is short, 0 when all fits. The home limits are always tested too.
int32_t NANDCheck(uint32_t fsBlocks, uint32_t inodes, uint32_t* answer) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  if (result != kNANDResultOk) return result;
  if (answer == nullptr) return kNANDResultInvalid;
  *answer = shortfallLocked(true, fsBlocks, inodes);
  return kNANDResultOk;
}

int32_t NANDCreate(const char* path, uint8_t permission, uint8_t attribute) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  return result != kNANDResultOk ? result : createLocked(path, false);
}

int32_t NANDCreateDir(const char* path, uint8_t permission, uint8_t attribute) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  return result != kNANDResultOk ? result : createLocked(path, true);
}

int32_t NANDDelete(const char* path) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  std::string absolute;
  if (result == kNANDResultOk) result = resolve(path, absolute);
  if (result != kNANDResultOk) return result;
  std::string host = hostPathOf(absolute);
  int type = typeOf(host);
  if (type == 0) return kNANDResultNoExists;
  // The home folder is made once for each root, so if it were deleted nothing would bring it back
  // during the run.
  if (absolute == "/" || absolute == kHomeDir) return kNANDResultAccess;
  if (type == kNANDTypeDirectory) {
    std::error_code error;
    // Only an empty folder can go; its contents have to be deleted one by one first.
    if (!fs::is_empty(host, error)) return kNANDResultNotEmpty;
    return hostAllowsChange() && rmdir(host.c_str()) == 0 ? kNANDResultOk : hostFailure(errno, host);
  }
  return hostAllowsChange() && unlink(host.c_str()) == 0 ? kNANDResultOk : hostFailure(errno, host);
}

int32_t NANDMove(const char* path, const char* destinationDir) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  std::string from;
  std::string toDir;
  if (result == kNANDResultOk) result = resolve(path, from);
  if (result == kNANDResultOk) result = resolve(destinationDir, toDir);
  if (result != kNANDResultOk) return result;
  if (typeOf(hostPathOf(from)) == 0 || typeOf(hostPathOf(toDir)) != kNANDTypeDirectory) return kNANDResultNoExists;
  // Moving /a/f into /b gives /b/f. The root is replaced by an empty string so that the path does
  // not begin with two slashes.
  std::string to = (toDir == "/" ? "" : toDir) + "/" + nameOf(from);
  if (to.size() >= static_cast<size_t>(kNANDMaxPath)) return kNANDResultInvalid;
  // Tested before the check below, which would find the entry itself and answer that it exists.
  if (to == from) return kNANDResultOk;
  // The host's rename can replace a file that is already there, so this has to be refused
  // beforehand.
  if (typeOf(hostPathOf(to)) != 0) return kNANDResultExists;
  if (hostAllowsChange() && rename(hostPathOf(from).c_str(), hostPathOf(to).c_str()) == 0) return kNANDResultOk;
  return hostFailure(errno, hostPathOf(from));
}

int32_t NANDGetType(const char* path, uint8_t* type) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  std::string absolute;
  if (result == kNANDResultOk) result = resolve(path, absolute);
  if (result != kNANDResultOk) return result;
  if (type == nullptr) return kNANDResultInvalid;
  int found = typeOf(hostPathOf(absolute));
  if (found == 0) return kNANDResultNoExists;
  *type = static_cast<uint8_t>(found);
  return kNANDResultOk;
}

// Works in two ways: with a null nameList it stores the number of names in count; otherwise count
// gives how many names may be stored and comes back as how many were.
int32_t NANDReadDir(const char* path, char* nameList, uint32_t* count) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  std::string absolute;
  if (result == kNANDResultOk) result = resolve(path, absolute);
  if (result != kNANDResultOk) return result;
  if (count == nullptr) return kNANDResultInvalid;
  std::string host = hostPathOf(absolute);
  int type = typeOf(host);
  if (type == 0) return kNANDResultNoExists;
  if (type != kNANDTypeDirectory) return kNANDResultInvalid;
  std::vector<std::string> names;
  std::error_code error;
  // A host file whose name the console could not hold is not part of the memory.
  for (fs::directory_iterator it(host, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.size() < static_cast<size_t>(kNANDMaxName)) names.push_back(name);
  }
  // The host lists a folder in no fixed order; sorting gives the game the same list each time.
  std::sort(names.begin(), names.end());
  if (nameList == nullptr) {
    *count = static_cast<uint32_t>(names.size());
    return kNANDResultOk;
  }
  uint32_t stored = 0;
  char* out = nameList;
  // Names follow one another, each with its zero: a and bc take 5 bytes. The limit is in names and
  // not bytes, so the list needs room for kNANDMaxName bytes for each name asked for.
  for (const std::string& name : names) {
    if (stored >= *count) break;
    memcpy(out, name.c_str(), name.size() + 1);
    out += name.size() + 1;
    ++stored;
  }
  *count = stored;
  return kNANDResultOk;
}

int32_t NANDOpen(const char* path, NANDFileInfo* info, uint8_t access) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  std::string absolute;
  if (result == kNANDResultOk) result = resolve(path, absolute);
  if (result != kNANDResultOk) return result;
  if (info == nullptr || access < kNANDAccessRead || access > kNANDAccessReadWrite) return kNANDResultInvalid;
  std::string host = hostPathOf(absolute);
  int type = typeOf(host);
  if (type == 0) return kNANDResultNoExists;
  if (type != kNANDTypeFile) return kNANDResultInvalid;
  // Takes the lowest free slot. A file opened twice gets two slots, each with its own position.
  for (int i = 0; i < kNANDMaxOpenFiles; ++i) {
    if (s_files[i].bUsed) continue;
    s_files[i] = SOpenFile{true, host, access, 0};
    info->fileDescriptor = i;
    info->access = access;
    return kNANDResultOk;
  }
  return kNANDResultMaxFd;
}

int32_t NANDClose(NANDFileInfo* info) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  // An injected failure leaves the slot and the info as they were, so the close can be tried
  // again.
  if (result != kNANDResultOk) return result;
  SOpenFile* file = openFileLocked(info);
  if (file == nullptr) return kNANDResultInvalid;
  // The console's close commits what was written to the flash; on the host that is a
  // flush to the disc, so a file the save code moves into place after closing it holds its
  // bytes even if the host machine goes down. The flush needs no write access: a file the
  // host will not let change still closes.
  int32_t committed = kNANDResultOk;
  if ((file->access & kNANDAccessWrite) != 0) {
    int fd = open(file->hostPath.c_str(), O_RDONLY);
    // A failed flush is remembered and not returned here, because the slot must be freed all the
    // same.
    if (fd < 0 || fdatasync(fd) != 0) committed = hostFailure(errno, file->hostPath);
    if (fd >= 0) close(fd);
  }
  *file = SOpenFile{false, std::string(), 0, 0};
  // Makes later calls with this info answer kNANDResultInvalid instead of reaching a file that has
  // since taken the slot.
  info->fileDescriptor = -1;
  return committed;
}

int32_t NANDRead(NANDFileInfo* info, void* buffer, uint32_t length) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  SOpenFile* file = nullptr;
  if (result == kNANDResultOk) result = checkReadLocked(info, buffer, length, &file);
  return result != kNANDResultOk ? result : readLocked(*file, buffer, length);
}

// Checks the room for the whole write first, then applies the injected cut and damage, and only
// then writes. Answers the number of bytes written when all of them were.
int32_t NANDWrite(NANDFileInfo* info, const void* buffer, uint32_t length) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  if (result != kNANDResultOk) return result;
  SOpenFile* file = openFileLocked(info);
  if (file == nullptr || buffer == nullptr || !aligned(buffer) || length > 0x7FFFFFFF) return kNANDResultInvalid;
  if ((file->access & kNANDAccessWrite) == 0) return kNANDResultAccess;
  uint64_t oldLength = hostLength(file->hostPath);
  uint64_t newLength = std::max<uint64_t>(oldLength, uint64_t(file->position) + length);
  // Only blocks the file does not have yet need room: writing inside the file needs none, and one
  // byte added behind an exactly full block needs one.
  uint32_t more = blocksOf(newLength) - blocksOf(oldLength);
  // Takes the root off again to get the NAND path that isBelowHome expects.
  std::string absolute = file->hostPath.substr(s_nandRoot.size());
  if (more != 0 && (shortfallLocked(isBelowHome(absolute), more, 0) & (kNANDCheckSystemBlocks | kNANDCheckHomeBlocks)) != 0)
    return kNANDResultMaxBlocks;
  uint32_t allowed = length;
  // With 100 bytes left before the cut, a write of 64 goes through and leaves 36; the next one of
  // 64 stores 36 and then the power goes. A write that uses up the rest exactly still succeeds.
  if (s_bCutAfterBytes && s_bytesBeforeCut < length) allowed = s_bytesBeforeCut;
  int fd = hostAllowsChange() ? open(file->hostPath.c_str(), O_WRONLY) : -1;
  if (fd < 0) return hostFailure(errno, file->hostPath);
  const char* source = static_cast<const char*>(buffer);
  std::vector<char> damaged;
  if (s_bDamagePending && s_bytesBeforeDamage < allowed) {
    // Damages a copy, since the game's buffer must not change.
    damaged.assign(source, source + allowed);
    // Flips the lowest bit of one byte. With 70 bytes before the damage, a first write of 64
    // leaves 6, and the second write has its byte 6 changed.
    damaged[s_bytesBeforeDamage] ^= 1;
    source = damaged.data();
    s_bDamagePending = false;
  } else if (s_bDamagePending) {
    s_bytesBeforeDamage -= allowed;
  }
  uint32_t total = 0;
  int error = 0;
  while (total < allowed) {
    ssize_t n = pwrite(fd, source + total, allowed - total, file->position + total);
    if (n <= 0) {
      // A write that takes nothing without an error is treated as a full disk.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    total += static_cast<uint32_t>(n);
  }
  close(fd);
  // Moves by what reached the file, even when the write then reports a failure.
  file->position += total;
  if (s_bCutAfterBytes) {
    s_bytesBeforeCut -= total;
    if (allowed < length) s_bPowerCut = true;
  }
  // Comes before the host's error, so a write cut short always looks like lost power.
  if (s_bPowerCut) return kNANDResultFatalError;
  if (error != 0) return hostFailure(error, file->hostPath);
  return total == length ? static_cast<int32_t>(total) : kNANDResultCorrupt;
}

int32_t NANDSeek(NANDFileInfo* info, int32_t offset, int32_t whence) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  if (result != kNANDResultOk) return result;
  SOpenFile* file = openFileLocked(info);
  if (file == nullptr) return kNANDResultInvalid;
  int64_t base = 0;
  if (whence == kNANDSeekCurrent) base = file->position;
  else if (whence == kNANDSeekEnd) base = static_cast<int64_t>(hostLength(file->hostPath));
  else if (whence != kNANDSeekSet) return kNANDResultInvalid;
  // Added in 64 bits so that a large offset cannot overflow before the range is tested.
  int64_t position = base + offset;
  // The end itself is allowed and anything beyond it is not: in a file of 100 bytes, -10 from the
  // end gives 90 and 1 from the end is refused. A refused seek leaves the position as it was.
  if (position < 0 || position > static_cast<int64_t>(hostLength(file->hostPath))) return kNANDResultInvalid;
  file->position = static_cast<uint32_t>(position);
  return static_cast<int32_t>(position);
}

int32_t NANDGetLength(NANDFileInfo* info, uint32_t* length) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  if (result != kNANDResultOk) return result;
  SOpenFile* file = openFileLocked(info);
  if (file == nullptr || length == nullptr) return kNANDResultInvalid;
  *length = static_cast<uint32_t>(hostLength(file->hostPath));
  return kNANDResultOk;
}

int32_t NANDReadAsync(NANDFileInfo* info, void* buffer, uint32_t length, NANDCallback callback,
                      NANDCommandBlock* block) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  int32_t result = beginLocked();
  SOpenFile* file = nullptr;
  // Arguments are checked now, so a bad one is answered here and no callback follows. The position
  // is read only when the worker gets to the block, so queued reads of one file continue one after
  // the other.
  if (result == kNANDResultOk) result = checkReadLocked(info, buffer, length, &file);
  if (result != kNANDResultOk) return result;
  if (block == nullptr) return kNANDResultInvalid;
  // Only pointers are kept: the block, the info and the buffer must stay in place until the
  // callback.
  block->file = info;
  block->buffer = buffer;
  block->length = length;
  block->callback = callback;
  s_reads.push_back(block);
  // The thread is started by the first read and then serves all later ones.
  if (!s_bWorkerStarted) {
    OSHostStartWorker(nandWorkerEntry, "NAND: the reader");
    s_bWorkerStarted = true;
  }
  s_nandChanged.notify_all();
  return kNANDResultOk;
}

void NANDInitBanner(NANDBanner* banner, uint32_t flags, const uint16_t* title, const uint16_t* comment) {
  if (banner == nullptr) return;
  // Clears only what lies before the texture; picture data already in the banner stays.
  memset(banner->bytes, 0, kNANDBannerTextureOffset);
  // Stores the flags big end first: 0x12345678 becomes 12 34 56 78.
  for (int i = 0; i < 4; ++i)
    banner->bytes[kNANDBannerFlagsOffset + i] = static_cast<uint8_t>(flags >> (24 - 8 * i));
  const uint16_t* lines[2] = {title, comment};
  for (int line = 0; line < 2; ++line) {
    // Each line has a fixed place of kNANDBannerCommentLength characters of two bytes, so the
    // comment's place does not depend on the title's length.
    uint8_t* out = banner->bytes + kNANDBannerCommentOffset + line * kNANDBannerCommentLength * 2;
    // A shorter text is followed by the zeros set above, a longer one is cut, and one that fills
    // the line has no zero after it. A null text leaves its line empty.
    for (int i = 0; lines[line] != nullptr && i < kNANDBannerCommentLength && lines[line][i] != 0; ++i) {
      out[2 * i] = static_cast<uint8_t>(lines[line][i] >> 8);
      out[2 * i + 1] = static_cast<uint8_t>(lines[line][i]);
    }
  }
}

// Host side ----------------------------------------------------------------------------

void NANDHostSetRoot(const char* directory) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  // Null goes back to the default root, chosen again at the next use.
  s_nandRoot = directory ? directory : "";
  // Makes the next operation create the home folder below the new root.
  s_bReady = false;
  closeEverythingLocked();
}

const char* NANDHostGetRoot() {
  std::lock_guard<std::mutex> lock(s_nandLock);
  // Settles the default if no root is chosen yet, but makes no folder. The pointer is good until
  // the root is changed.
  if (s_nandRoot.empty()) s_nandRoot = defaultNandRoot();
  return s_nandRoot.c_str();
}

void NANDHostSetCapacity(uint32_t systemBlocks, uint32_t systemFiles, uint32_t homeBlocks, uint32_t homeFiles) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  s_systemBlocks = systemBlocks;
  s_systemFiles = systemFiles;
  s_homeBlocks = homeBlocks;
  s_homeFiles = homeFiles;
}

void NANDHostResetCapacity() {
  NANDHostSetCapacity(kDefaultSystemBlocks, kDefaultSystemFiles, kDefaultSystemBlocks, kDefaultSystemFiles);
}

void NANDHostFailOperation(int nth, int32_t result) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  // Turned into an absolute operation number: after 10 operations, nth 1 gives 11, which is the
  // very next one. 0 or less disarms it.
  s_failAt = nth > 0 ? s_operations + nth : 0;
  s_failResult = result;
}

void NANDHostCutPowerAtOperation(int nth) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  // Counted as in NANDHostFailOperation, but that operation and the ones after it fail.
  s_cutAt = nth > 0 ? s_operations + nth : 0;
}

void NANDHostDamageByteAfter(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  s_bDamagePending = true;
  s_bytesBeforeDamage = bytes;
}

void NANDHostRefuseChanges(int hostError) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  // A host errno value, which hostFailure later turns into a console result; 0 lets changes
  // through again.
  s_hostError = hostError;
}

void NANDHostCutPowerAfterBytes(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  s_bCutAfterBytes = true;
  s_bytesBeforeCut = bytes;
}

bool NANDHostIsPowerCut() {
  std::lock_guard<std::mutex> lock(s_nandLock);
  return s_bPowerCut;
}

void NANDHostRestorePower() {
  std::lock_guard<std::mutex> lock(s_nandLock);
  // Disarms all faults and closes everything, as a restart would. The root, the capacity, the
  // operation count and a hold on reads stay.
  s_bPowerCut = false;
  s_failAt = 0;
  s_cutAt = 0;
  s_bCutAfterBytes = false;
  s_hostError = 0;
  s_bDamagePending = false;
  closeEverythingLocked();
}

int NANDHostGetOperationCount() {
  std::lock_guard<std::mutex> lock(s_nandLock);
  return s_operations;
}

void NANDHostHoldReads(bool hold) {
  std::lock_guard<std::mutex> lock(s_nandLock);
  s_bHoldReads = hold;
  // Wakes the worker when reads are let go, and also NANDHostWaitIdle, for which a held queue
  // counts as idle. A read already under way is not stopped.
  s_nandChanged.notify_all();
}

void NANDHostWaitIdle() {
  std::unique_lock<std::mutex> lock(s_nandLock);
  // Must not be called from a read's callback: s_bReading stays true until that callback returns,
  // so the wait would not end.
  s_nandChanged.wait(lock, [] { return !s_bReading && (s_reads.empty() || s_bHoldReads); });
}
