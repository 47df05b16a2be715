// Writes skeletal animation files ("animations" folder, "_ani" package chunks), versions 3
// to 7: the version, the header words of the version (an ignored word from 5 on, two more
// from 4 on), the frame, track and tag counts, the key data block (every list's keys in
// list order, each list padded to 4 bytes), then the bone tracks (name, kind, count), the
// two root-motion counts and the tags (name, bone, three counts).
//
// Keys are given in natural units and quantised as the format stores them: angles in
// radians, quaternions w x y z; a key may instead give its stored words as they stand.
#pragma once
#include "tools/BinaryWriter.h"
#include "tools/PackageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct SAnimKeyDesc {
  int frame = 0;
  // By kind: position or scale x y z; one angle; two angles a b; heading pitch bank;
  // quaternion w x y z.
  float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // For the 16-bit kinds: the stored words after the frame written as they stand (the
  // smallest-three kind: three components, with omitted naming the left-out one).
  bool raw = false;
  int16_t stored[4] = {0, 0, 0, 0};
  int omitted = 0;
};

struct SAnimKeyListDesc {
  int kind = 0;
  std::vector<SAnimKeyDesc> keys;
  int64_t countOverride = -1;  // written instead of the key count when 0 or more
};

struct SAnimTrackDesc {
  std::string bone;
  SAnimKeyListDesc keys;
  int64_t kindOverride = -1;  // written instead of the kind when 0 or more
};

struct SAnimTagDesc {
  std::string name;
  std::string bone;  // empty: the tag is in body space
  SAnimKeyListDesc position = {0, {}, -1};
  SAnimKeyListDesc rotation = {8, {}, -1};
  SAnimKeyListDesc scale = {1, {}, -1};
};

struct SAnimationFileDesc {
  int version = 7;
  int frameCount = 1;
  std::vector<SAnimTrackDesc> tracks;
  SAnimKeyListDesc rootTranslation = {0, {}, -1};
  SAnimKeyListDesc rootRotation = {8, {}, -1};
  std::vector<SAnimTagDesc> tags;
  int64_t keyDataSizeOverride = -1;  // written instead of the block's size when 0 or more
  int64_t trackCountOverride = -1;
  int64_t tagCountOverride = -1;
};

Bytes writeAnimationFile(const SAnimationFileDesc& desc);
// The file as an "_ani" package chunk of that name.
SPackageWriterChunk animationChunk(const std::string& name, const SAnimationFileDesc& desc);

// A file with a track of every key kind on three bones "b0" to "b2" (keys at frames 0, 5
// and 10 of an 11-frame clip), root motion, a tag on "b1" and one in body space: seeds and
// fixtures.
SAnimationFileDesc everyKeyKindAnimationFile(int version);

// The stored forms of the quantised kinds.
int16_t storedKeyAngle(float radians);
int16_t storedKeyQuatComponent(float component);
// The smallest-three key of a unit quaternion: the largest component is left out (made
// positive), the others stored in w x y z order.
void storedKeyQuat3(const float wxyz[4], int16_t stored[3], int& omitted);
