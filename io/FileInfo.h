// A file resolved by name: which physical disc file holds its bytes, where they start,
// how many there are and how they are compressed.
//
// getFileInfo asks a chain of resolvers in order; the first that knows the name fills
// the description. The game framework builds the chain at start-up: the pod resolver
// (or, on a development disc, the staging-area resolver), then the disc resolver. Pods
// and tests plug in through addGetFileInfoHook with a function of the SFileInfoHook
// shape: given a description whose name is set, fill the rest and return true, or return
// false and leave the lookup to the next resolver.
#pragma once

#include <cstdint>

const int kFileNameSize = 256;

enum EFileSource {
  eFileSourceDisc = 0,      // a loose disc file
  eFileSourcePod = 1,       // an entry of a pod archive
  eFileSourceEmbedded = 2,  // a file compiled into the program
};

struct SPhysicalFileInfo {
  int32_t entryNum;  // the disc entry number of the physical file (fast open)
};

struct SFileInfo {
  char name[kFileNameSize];          // the name asked for
  char physicalName[kFileNameSize];  // disc path of the file holding the bytes (slashes)
  int32_t offset;                    // where the bytes start in the physical file
  int32_t size;                      // stored bytes
  int32_t uncompressedSize;          // bytes after decoding
  int32_t compression;               // ECompressionType; 0 stored as is
  int32_t source;                    // EFileSource
  int32_t time;                      // always 0: the disc has no times
  int32_t containerTime;
  SPhysicalFileInfo physical;

  // name = directory and name joined through the name concatenation hook.
  void setName(const char* directory, const char* name);
};

typedef bool (*SFileInfoHook)(SFileInfo* info);
// Joins directory and name into out (kFileNameSize bytes).
typedef void (*SNameConcatHook)(char* out, const char* directory, const char* name);

// While set, a synchronous disc open is fatal (stalls during play show up at once).
extern uint8_t gShouldNotHitTheDisk;
// Set while the staging-area resolver is in the chain.
extern uint8_t gUseStagingArea;
// When set, the staging resolver looks for a .qez file first.
extern uint8_t gCompressedStagingArea;

// "directory\name", or name alone when directory is null or empty. A result longer than
// the buffer leaves out empty, so a cut name never resolves to another file.
void defaultNameConcatenationFcn(char* out, const char* directory, const char* name);
void setNameConcatHook(SNameConcatHook hook);

void resetGetFileInfoHooks();
// At most five resolvers; a sixth is fatal.
void addGetFileInfoHook(SFileInfoHook hook);
void removeGetFileInfoHook(SFileInfoHook hook);
int getFileInfoHookCount();

// Resolves info->name through the chain (the disc alone when the chain is empty). True
// when found; uncompressedSize then equals size for a file stored as is.
bool getFileInfo(SFileInfo* info);
// The disc resolver: "." and ".." are resolved first; a name that would leave the disc
// is not found.
bool getLocalFileInfo(SFileInfo* info);
// The staging-area resolver of development discs.
bool getStagingAreaFileInfo(SFileInfo* info);
// Resolves name + ".qez" through resolver and reads the 12-byte header; the description
// then covers the compressed data after it. False (name unchanged) when the file is
// missing or its header is not a valid one that fits the file.
bool getQEZFileInfo(SFileInfo* info, SFileInfoHook resolver);
// The pod resolver, defined with the pod archives.
bool getFileInfoPod(SFileInfo* info);

// The .qez header: "qez\0", version 0 (16 bits), compression type (16 bits), uncompressed
// size (32 bits), little-endian; the compressed data follows.
const int kQEZHeaderSize = 12;
const int kQEZVersion = 0;

// The uncompressed length, or -1 when not found.
int dosFileLength(const char* directory, const char* name);
// The time stamp, or 0 when not found.
int getFileTime(const char* directory, const char* name);

// Removes "." and ".." components (each followed by a separator) in place. A ".." with
// no component before it leaves a leading separator, so the result cannot be mistaken
// for a path inside the disc.
void handleRelativePathTokens(char* path);

void killFileInfoCache();
