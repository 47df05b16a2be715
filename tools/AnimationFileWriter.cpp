/*
 * Turns an animation description into the bytes of an animation file, and builds a sample with
 * eleven kinds of key. writeAnimationFile first packs the keys of all lists into a separate block,
 * because the block's size stands before it in the file. The tracks, root motion and tags that
 * follow carry counts but no offsets into the block, so both passes must go through the lists in
 * the same order. The storedKey functions turn radians and quaternion components into 16-bit
 * words.
 */
#include "tools/AnimationFileWriter.h"

#include "anim/KeyFrameList.h"

#include <cmath>

namespace {

// Holds a value at the 16-bit limits, where a bare cast would wrap: 40000 gives 32767, not -25536.
int16_t clampStoredWord(long value) {
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<int16_t>(value);
}

void putAnimKey(CBinaryWriter& out, int kind, const SAnimKeyDesc& key) {
  if (kind == KF_POSITION || kind == KF_SCALE) {
    out.put32(static_cast<uint32_t>(key.frame));
    for (int i = 0; i < 3; ++i) out.putFloat(key.value[i]);
    return;
  }
  const int words = (keyFrameSize(kind) - 2) / 2;
  int16_t stored[4] = {0, 0, 0, 0};
  int omitted = key.omitted;
  if (key.raw) {
    for (int i = 0; i < 4; ++i) stored[i] = key.stored[i];
  } else if (kind == KF_QUAT) {
    for (int i = 0; i < 4; ++i) stored[i] = storedKeyQuatComponent(key.value[i]);
  } else if (kind == KF_QUAT3) {
    storedKeyQuat3(key.value, stored, omitted);
  } else {
    for (int i = 0; i < words; ++i) stored[i] = storedKeyAngle(key.value[i]);
  }
  if (kind == KF_QUAT3) {
    // The frame keeps 14 bits, so up to 16383, and the left-out component's index takes the top
    // two: frame 5 with component 2 left out gives 0x8005.
    out.put16(static_cast<uint16_t>((key.frame & 0x3FFF) | ((omitted & 3) << 14)));
  } else {
    out.put16(static_cast<uint16_t>(key.frame));
  }
  for (int i = 0; i < words; ++i) out.put16(static_cast<uint16_t>(stored[i]));
}

void putAnimKeys(CBinaryWriter& block, const SAnimKeyListDesc& list) {
  // Padding counts from the list's own start; 18 bytes of keys get two zeros.
  const size_t start = block.size();
  for (const SAnimKeyDesc& key : list.keys) putAnimKey(block, list.kind, key);
  while ((block.size() - start) % 4 != 0) block.put8(0);
}

void putAnimCount(CBinaryWriter& out, const SAnimKeyListDesc& list) {
  out.put32(static_cast<uint32_t>(list.countOverride >= 0 ? list.countOverride : static_cast<int64_t>(list.keys.size())));
}

uint32_t countOrOverride(size_t count, int64_t override) {
  return static_cast<uint32_t>(override >= 0 ? override : static_cast<int64_t>(count));
}

}  // namespace

int16_t storedKeyAngle(float radians) {
  long steps = std::lround(static_cast<double>(radians) / static_cast<double>(kKeyAngleStep));
  // A remainder keeps the sign of a negative number, so 65536 is added before the second one. The
  // result then wraps into the signed range: 40000 steps give -25536, and -40000 give 25536.
  steps = ((steps % 65536) + 65536) % 65536;
  return static_cast<int16_t>(steps >= 32768 ? steps - 65536 : steps);
}

int16_t storedKeyQuatComponent(float component) { return clampStoredWord(std::lround(component * 10000.0)); }

void storedKeyQuat3(const float wxyz[4], int16_t stored[3], int& omitted) {
  omitted = 0;
  for (int i = 1; i < 4; ++i)
    if (std::fabs(wxyz[i]) > std::fabs(wxyz[omitted])) omitted = i;
  // A quaternion and its negative are the same rotation, so all signs flip when the largest
  // component is negative, and a reader can take it as positive. For 0.1, -0.9, 0.3, 0.3 component
  // 1 is left out, and -0.1, -0.3, -0.3 are divided by the step.
  const float sign = wxyz[omitted] < 0.0f ? -1.0f : 1.0f;
  for (int i = 0, j = 0; i < 4; ++i)
    if (i != omitted) stored[j++] = clampStoredWord(std::lround(sign * wxyz[i] / kKeyQuat3Step));
}

Bytes writeAnimationFile(const SAnimationFileDesc& desc) {
  CBinaryWriter block;
  for (const SAnimTrackDesc& track : desc.tracks) putAnimKeys(block, track.keys);
  putAnimKeys(block, desc.rootTranslation);
  putAnimKeys(block, desc.rootRotation);
  for (const SAnimTagDesc& tag : desc.tags) {
    putAnimKeys(block, tag.position);
    putAnimKeys(block, tag.rotation);
    putAnimKeys(block, tag.scale);
  }
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(desc.version));
  if (desc.version >= 5) out.put32(0);
  out.put32(static_cast<uint32_t>(desc.frameCount));
  out.put32(countOrOverride(desc.tracks.size(), desc.trackCountOverride));
  out.put32(countOrOverride(desc.tags.size(), desc.tagCountOverride));
  if (desc.version >= 4) {
    out.put32(0);
    out.put32(0);
  }
  out.put32(countOrOverride(block.size(), desc.keyDataSizeOverride));
  out.putBytes(block.bytes());
  for (const SAnimTrackDesc& track : desc.tracks) {
    out.putFixedText(track.bone, 24);
    out.put32(static_cast<uint32_t>(track.kindOverride >= 0 ? track.kindOverride : track.keys.kind));
    putAnimCount(out, track.keys);
  }
  putAnimCount(out, desc.rootTranslation);
  putAnimCount(out, desc.rootRotation);
  for (const SAnimTagDesc& tag : desc.tags) {
    out.putFixedText(tag.name, 24);
    out.putFixedText(tag.bone, 24);
    putAnimCount(out, tag.position);
    putAnimCount(out, tag.rotation);
    putAnimCount(out, tag.scale);
  }
  return out.bytes();
}

SPackageWriterChunk animationChunk(const std::string& name, const SAnimationFileDesc& desc) {
  return {"_ani", name, writeAnimationFile(desc)};
}

SAnimationFileDesc everyKeyKindAnimationFile(int version) {
  SAnimationFileDesc desc;
  desc.version = version;
  desc.frameCount = 11;
  for (int kind = 0; kind < 11; ++kind) {
    SAnimTrackDesc track;
    track.bone = "b" + std::to_string(kind % 3);
    track.keys.kind = kind;
    for (int k = 0; k < 3; ++k) {
      SAnimKeyDesc key;
      key.frame = 5 * k;
      const float turn = 0.4f * static_cast<float>(k + kind);
      // Cosine and sine of one angle give a quaternion of unit length, as the smallest-three form
      // needs.
      if (kind == 9 || kind == 10) {
        key.value[0] = std::cos(turn);
        key.value[2] = std::sin(turn);
      } else {
        for (int i = 0; i < 4; ++i) key.value[i] = kind <= 1 ? 1.0f + turn * static_cast<float>(i) : turn - i;
      }
      track.keys.keys.push_back(key);
    }
    desc.tracks.push_back(track);
  }
  for (int k = 0; k < 2; ++k) {
    SAnimKeyDesc move;
    move.frame = 10 * k;
    move.value[2] = 3.0f * static_cast<float>(k);
    desc.rootTranslation.keys.push_back(move);
    SAnimKeyDesc turn;
    turn.frame = 10 * k;
    turn.value[0] = 0.5f * static_cast<float>(k);
    desc.rootRotation.keys.push_back(turn);
  }
  SAnimTagDesc hand;
  hand.name = "hand";
  hand.bone = "b1";
  hand.position.keys = {desc.rootTranslation.keys[1]};
  hand.rotation.keys = desc.rootRotation.keys;
  // Track 1 is of kind 1, scale, so its key has the three values this list holds.
  hand.scale.keys = {desc.tracks[1].keys.keys[0]};
  SAnimTagDesc mark;
  mark.name = "mark";
  mark.position.keys = desc.rootTranslation.keys;
  desc.tags = {hand, mark};
  return desc;
}
