// Host stand-in for the console's flash-memory file library: the flash memory is a host
// directory (see NANDHost.h).
//
// Paths are at most 63 characters; a name (one path component) at most 12. A path that
// starts with '/' is absolute, any other is taken from the current directory; "." names
// the directory itself and ".." is refused. Directories list in name order. Reads and
// writes move through 32-byte-aligned memory. Space is counted in 16384-byte blocks and
// in files (a directory counts as a file), against the home directory's limits and the
// whole memory's.
//
// Nothing here is made safer than the console makes it: a write lands in the file as it
// goes, and an interrupted one leaves what it had written.
#pragma once

#include <cstdint>

// Results: 0 or more for success (a count where the call returns one), these for failure.
enum : int32_t {
  kNANDResultOk = 0,
  kNANDResultAccess = -1,          // the file was not opened for this
  kNANDResultAllocFailed = -2,
  kNANDResultBusy = -3,
  kNANDResultCorrupt = -4,
  kNANDResultEccCrit = -5,
  kNANDResultExists = -6,
  kNANDResultInvalid = -8,         // bad path, argument, alignment or handle
  kNANDResultMaxBlocks = -9,       // no room for the data
  kNANDResultMaxFd = -10,          // too many open files
  kNANDResultMaxFiles = -11,       // no room for another file
  kNANDResultNoExists = -12,
  kNANDResultNotEmpty = -13,
  kNANDResultOpenFd = -14,
  kNANDResultAuthentication = -15,
  kNANDResultMaxDepth = -64,
  kNANDResultFatalError = -128,    // the memory did not answer (after a power cut)
};

const int kNANDMaxPath = 64;      // a path and its terminator
const int kNANDMaxName = 13;      // a name and its terminator
const int kNANDMaxOpenFiles = 15;
const uint32_t kNANDBlockSize = 16384;

enum : uint8_t { kNANDAccessRead = 1, kNANDAccessWrite = 2, kNANDAccessReadWrite = 3 };
enum : uint8_t { kNANDTypeFile = 1, kNANDTypeDirectory = 2 };
enum : int32_t { kNANDSeekSet = 0, kNANDSeekCurrent = 1, kNANDSeekEnd = 2 };

// Bits of NANDCheck's answer: what would not fit.
enum : uint32_t {
  kNANDCheckHomeBlocks = 0x1,
  kNANDCheckHomeFiles = 0x2,
  kNANDCheckSystemBlocks = 0x4,
  kNANDCheckSystemFiles = 0x8,
};

struct NANDFileInfo {
  int32_t fileDescriptor;  // -1 when closed
  uint8_t access;
};

struct NANDCommandBlock;
// Runs when an asynchronous call ends (on the library's own thread): the call's result.
typedef void (*NANDCallback)(int32_t result, NANDCommandBlock* block);

struct NANDCommandBlock {
  void* userData;
  NANDFileInfo* file;
  void* buffer;
  uint32_t length;
  NANDCallback callback;
};

// Optional: every call brings the library up by itself.
int32_t NANDInit();

// The game's own directory, and the current one (path buffers of kNANDMaxPath).
int32_t NANDGetHomeDir(char* path);
int32_t NANDGetCurrentDir(char* path);
int32_t NANDChangeDir(const char* path);

// Whether fsBlocks more blocks and inodes more files fit: the result is 0 when the
// question could be asked, and *answer holds the kNANDCheck bits of what would not fit.
int32_t NANDCheck(uint32_t fsBlocks, uint32_t inodes, uint32_t* answer);

int32_t NANDCreate(const char* path, uint8_t permission, uint8_t attribute);
int32_t NANDCreateDir(const char* path, uint8_t permission, uint8_t attribute);
// Deletes a file or an empty directory.
int32_t NANDDelete(const char* path);
// Moves a file into another directory under its own name; refused when the name is taken.
int32_t NANDMove(const char* path, const char* destinationDir);
int32_t NANDGetType(const char* path, uint8_t* type);
// With a null list, *count receives the number of entries. Otherwise up to *count names
// are stored one after another, each with its terminator, and *count receives how many.
int32_t NANDReadDir(const char* path, char* nameList, uint32_t* count);

int32_t NANDOpen(const char* path, NANDFileInfo* info, uint8_t access);
int32_t NANDClose(NANDFileInfo* info);
// The number of bytes read or written, or a failure. The buffer must be 32-byte aligned.
int32_t NANDRead(NANDFileInfo* info, void* buffer, uint32_t length);
int32_t NANDWrite(NANDFileInfo* info, const void* buffer, uint32_t length);
// The new position, or a failure; a position outside the file is refused.
int32_t NANDSeek(NANDFileInfo* info, int32_t offset, int32_t whence);
int32_t NANDGetLength(NANDFileInfo* info, uint32_t* length);
// Starts a read; 0 when it is under way, and the callback later gets the bytes read or a
// failure. The block must stay alive until then.
int32_t NANDReadAsync(NANDFileInfo* info, void* buffer, uint32_t length, NANDCallback callback,
                      NANDCommandBlock* block);

// The banner file's layout (every number big-endian): the flags word at 4, the icon speeds (2 bits an icon) at 8, the two comment lines of 32 UTF-16
// units at 32 and 96, the 192x64 banner picture at 160, then up to eight 48x48 icons.
const int kNANDBannerCommentLength = 32;
const int kNANDBannerFlagsOffset = 4;
const int kNANDBannerIconSpeedOffset = 8;
const int kNANDBannerCommentOffset = 32;
const int kNANDBannerTextureOffset = 160;
const int kNANDBannerTextureSize = 0x6000;
const int kNANDBannerIconSize = 0x1200;
const int kNANDBannerMaxIcons = 8;
inline int NANDBannerSize(int icons) {
  return kNANDBannerTextureOffset + kNANDBannerTextureSize + icons * kNANDBannerIconSize;
}
struct NANDBanner {
  uint8_t bytes[kNANDBannerTextureOffset + kNANDBannerTextureSize + kNANDBannerMaxIcons * kNANDBannerIconSize];
};
static_assert(sizeof(NANDBanner) == 61600, "the console's banner buffer");

// Clears the head, sets the flags, and copies the two zero-terminated
// lines (at most 32 units each; a longer one is cut). The pictures are left alone.
void NANDInitBanner(NANDBanner* banner, uint32_t flags, const uint16_t* title, const uint16_t* comment);
