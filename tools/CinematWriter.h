// Writes ".cinemat" streaming cinematics: the header (version word with the extra count
// flag in its high half, frame count, frames per second, skipped records, the version-8
// origin vectors, the room mask, the element headers) and then the frames, each holding
// (versions 9 and 10) two origin vectors and per element the camera's focal value, filler
// and room mask (camera elements only), the root record and one record per part.
#pragma once
#include "tools/BinaryWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One root or part record: position and angles as the file stores them (angle units of
// pi / 32767 radians, in pitch, heading, bank order).
struct SCinematRecordDesc {
  float position[3] = {0.0f, 0.0f, 0.0f};
  int16_t angles[3] = {0, 0, 0};
};

struct SCinematPartDesc {
  uint32_t boneHash = 0;
  int32_t boneIndex = 0;
};

struct SCinematElementDesc {
  std::string name;
  std::vector<SCinematPartDesc> parts;
  // The frames carry the camera's focal value and room mask for this element; the loader
  // makes an element the camera when its name is "camera" and no actor or breaker has it.
  bool bCamera = false;
  int partCountOverride = -1;  // written instead of the list's length when 0 or more
};

// One element's share of a frame; parts beyond those given are written as zero records.
struct SCinematElementFrameDesc {
  uint16_t focal = 0;  // focal length = 18 * focal / 2048
  uint8_t roomMask[64] = {};
  SCinematRecordDesc root;
  std::vector<SCinematRecordDesc> parts;
};

struct SCinematFrameDesc {
  float origin[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<SCinematElementFrameDesc> elements;  // missing elements are written as zeros
};

struct SCinematFileDesc {
  uint16_t version = 10;
  uint16_t extra = 0;             // the extra count flag
  int32_t skippedRecordCount = 0;  // written when extra is 1 or more; that many 520-byte records follow
  int skippedRecordsWritten = -1;   // fewer records than the count says, when 0 or more
  int64_t frameCountOverride = -1;  // its low 32 bits written instead of the frame list's length when 0 or more
  float framesPerSecond = 30.0f;
  uint8_t roomMask[64] = {};
  std::vector<SCinematElementDesc> elements;
  int64_t elementCountOverride = -1;  // its low 32 bits written instead of the list's length when 0 or more
  std::vector<SCinematFrameDesc> frames;
};

Bytes writeCinematFile(const SCinematFileDesc& desc);
// The header bytes alone (up to frame 0).
Bytes writeCinematHeader(const SCinematFileDesc& desc);
// A camera element named "camera" without parts and frameCount frames at fps, the camera at
// (k / 2, 2, 0) in frame k, heading k * 100 units, focal value 2048 (focal length 18) and room
// mask byte 0 equal to the low bits of k.
SCinematFileDesc cameraCinematFile(int frameCount, float framesPerSecond);
// Converts radians to the file's angle units.
int16_t cinematAngleUnits(float radians);
// Reads a readable cinematic (one keyword a line, "#" comments):
//   rate <frames per second>                      (30 when not given)
//   frames <n>                                    (1 to 36000, before any key)
//   element <name> [camera]                       (an actor of the level by its name, or the
//                                                  camera; names are unique)
//   part <bone>                                   (to the last element: a bone its records pose,
//                                                  by the bone name's hash)
//   focal <focal length>                          (to the last element, a camera's lens)
//   key <frame> <element> root|<bone> <x y z> <pitch heading bank, degrees>
// Between two keys of one record the record moves evenly; before its first key and after its
// last it holds; a record without keys stays at zero. False, with the line on stderr, for a
// line it does not know or a key outside the frames or naming what no element has.
bool readCinematDescription(const std::filesystem::path& path, SCinematFileDesc& desc);
