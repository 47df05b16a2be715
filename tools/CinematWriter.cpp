/*
 * Writes streaming cinematics and builds them from a text of keyed placements. Reading has two
 * passes: the lines first fill the element headers and collect the keys in SCinematReading, then
 * each frame is computed by moving evenly between the keys around it. Element and part indices tie
 * the headers, bone names, focal lengths and keys together, so those lists must grow in step.
 * Writing walks the header's elements in every frame, which gives all frames of a file the same
 * size.
 */
#include "tools/CinematWriter.h"

#include "core/CString.h"
#include "tools/DescriptionFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <utility>

namespace {

const int kCinematSkippedRecordSize = 520;

void putCinematRecord(CBinaryWriter& out, const SCinematRecordDesc& record) {
  for (float value : record.position) out.putFloat(value);
  for (int16_t angle : record.angles) out.put16(static_cast<uint16_t>(angle));
  // Fills the record to 20 bytes: 12 for the position, 6 for the angles and these 2.
  out.put16(0);
}

void putCinematHeader(CBinaryWriter& out, const SCinematFileDesc& desc) {
  // Version 10 with an extra of 1 gives 0x0001000A.
  out.put32(static_cast<uint32_t>(desc.version) | static_cast<uint32_t>(desc.extra) << 16);
  // The 64-bit override leaves negative values free to mean "not set" while still reaching every
  // 32-bit count: 4294967295 writes 0xFFFFFFFF.
  int64_t frameCount = desc.frameCountOverride >= 0 ? desc.frameCountOverride : static_cast<int64_t>(desc.frames.size());
  out.put32(static_cast<uint32_t>(frameCount));
  out.putFloat(desc.framesPerSecond);
  if (desc.extra >= 1) {
    out.put32(static_cast<uint32_t>(desc.skippedRecordCount));
    // The stated count and the number of records really put out can differ, so a file can end
    // short of what it promises.
    int records = desc.skippedRecordsWritten >= 0 ? desc.skippedRecordsWritten : desc.skippedRecordCount;
    for (int i = 0; i < records * kCinematSkippedRecordSize; ++i) out.put8(0xA5);
  }
  // Version 8 keeps the two origin vectors once, here in the header; from version 9 on,
  // writeCinematFile puts them in each frame instead.
  if (desc.version == 8)
    for (int i = 0; i < 6; ++i) out.putFloat(0.0f);
  out.putBytes(desc.roomMask, sizeof desc.roomMask);
  int64_t elementCount =
      desc.elementCountOverride >= 0 ? desc.elementCountOverride : static_cast<int64_t>(desc.elements.size());
  out.put32(static_cast<uint32_t>(elementCount));
  for (const SCinematElementDesc& element : desc.elements) {
    out.putString(element.name, 4);
    // The override changes just the stated number; the listed parts are all written.
    int parts = element.partCountOverride >= 0 ? element.partCountOverride : static_cast<int>(element.parts.size());
    out.put32(static_cast<uint32_t>(parts));
    for (const SCinematPartDesc& part : element.parts) {
      out.put32(part.boneHash);
      out.put32(static_cast<uint32_t>(part.boneIndex));
    }
  }
}

}  // namespace

Bytes writeCinematHeader(const SCinematFileDesc& desc) {
  CBinaryWriter out;
  // Uses the same code as the whole file, so the length of the result is the offset of frame 0.
  putCinematHeader(out, desc);
  return out.bytes();
}

Bytes writeCinematFile(const SCinematFileDesc& desc) {
  CBinaryWriter out;
  putCinematHeader(out, desc);
  for (const SCinematFrameDesc& frame : desc.frames) {
    if (desc.version >= 9)
      for (float value : frame.origin) out.putFloat(value);
    // The header's element list sets the layout, not the frame's own list: missing elements become
    // zeros and surplus ones are left out. In version 10, a frame with one camera without parts
    // takes 24 + 68 + 20 = 112 bytes.
    for (size_t e = 0; e < desc.elements.size(); ++e) {
      const SCinematElementDesc& element = desc.elements[e];
      SCinematElementFrameDesc empty;
      const SCinematElementFrameDesc& data = e < frame.elements.size() ? frame.elements[e] : empty;
      // The flag itself is not stored in the file, so it must agree with what the loader takes for
      // the camera; otherwise the loader would expect 68 bytes more or fewer here.
      if (element.bCamera) {
        out.put16(data.focal);
        out.put16(0);
        out.putBytes(data.roomMask, sizeof data.roomMask);
      }
      putCinematRecord(out, data.root);
      for (size_t p = 0; p < element.parts.size(); ++p)
        putCinematRecord(out, p < data.parts.size() ? data.parts[p] : SCinematRecordDesc());
    }
  }
  return out.bytes();
}

int16_t cinematAngleUnits(float radians) {
  // Half a turn gives 32767 and a quarter turn 16384 after rounding. Larger angles wrap in 16
  // bits: a full turn is 65534, stored as -2.
  return static_cast<int16_t>(std::lround(radians * 32767.0 / 3.14159265358979323846));
}

SCinematFileDesc cameraCinematFile(int frameCount, float framesPerSecond) {
  SCinematFileDesc desc;
  desc.framesPerSecond = framesPerSecond;
  SCinematElementDesc camera;
  camera.name = "camera";
  camera.bCamera = true;
  desc.elements.push_back(camera);
  for (int k = 0; k < frameCount; ++k) {
    SCinematFrameDesc frame;
    SCinematElementFrameDesc data;
    data.focal = 2048;
    // The values differ from frame to frame so that a frame can be told by its content: frame 5
    // has mask byte 5, x 2.5 and heading 500. The mask byte repeats after 256 frames.
    data.roomMask[0] = static_cast<uint8_t>(k & 0xFF);
    data.root.position[0] = 0.5f * static_cast<float>(k);
    data.root.position[1] = 2.0f;
    data.root.angles[1] = static_cast<int16_t>(k * 100);
    frame.elements.push_back(data);
    desc.frames.push_back(frame);
  }
  return desc;
}

namespace {

// One keyed placement of a root or a part.
struct SCinematKey {
  int frame = 0;
  float position[3] = {0.0f, 0.0f, 0.0f};
  // Pitch, heading and bank stay in degrees until after the blending, because the 16-bit units
  // would wrap past half a turn.
  float degrees[3] = {0.0f, 0.0f, 0.0f};
};

// What the description gives before the frames are filled: the keys of each record, by its
// element and its part (-1 for the root), in the order read.
struct SCinematReading {
  // Stays 0 until the frames line is read, which makes readCinematKey refuse any key before it.
  int frames = 0;
  std::vector<std::vector<std::string>> bones;  // per element, its parts' bone names
  // In the text's focal length, turned into the file's units when the frames are filled.
  std::vector<float> focals;           // per element
  std::map<std::pair<int, int>, std::vector<SCinematKey>> keys;
};

int cinematElementIndex(const SCinematFileDesc& desc, const std::string& name) {
  for (size_t i = 0; i < desc.elements.size(); ++i)
    if (desc.elements[i].name == name) return static_cast<int>(i);
  return -1;
}

bool readCinematKey(std::istringstream& words, const SCinematFileDesc& desc, SCinematReading& reading) {
  SCinematKey key;
  std::string element, record;
  // Frames count from 0, so with 100 frames the last key may stand at 99.
  if (!(words >> key.frame >> element >> record) || key.frame < 0 || key.frame >= reading.frames) return false;
  for (float& value : key.position)
    if (!(words >> value)) return false;
  for (float& value : key.degrees)
    if (!(words >> value)) return false;
  const int index = cinematElementIndex(desc, element);
  if (index < 0) return false;
  int part = -1;
  // "root" is taken as the root record before the bones are searched. The bone names are kept in
  // the reading because the description holds just their hashes.
  if (record != "root") {
    const std::vector<std::string>& bones = reading.bones[static_cast<size_t>(index)];
    for (size_t p = 0; p < bones.size() && part < 0; ++p)
      if (bones[p] == record) part = static_cast<int>(p);
    if (part < 0) return false;
  }
  // Reached after all checks, so a refused line adds no key.
  reading.keys[{index, part}].push_back(key);
  return true;
}

bool readCinematLine(std::istringstream& words, const std::string& keyword, SCinematFileDesc& desc,
                     SCinematReading& reading) {
  if (keyword == "rate") return words >> desc.framesPerSecond && desc.framesPerSecond > 0.0f;
  // Refused once a key exists, because the keys were checked against the earlier frame count.
  if (keyword == "frames") return reading.keys.empty() && words >> reading.frames && reading.frames >= 1 && reading.frames <= 36000;
  if (keyword == "element") {
    SCinematElementDesc element;
    std::string kind;
    // Keys find their element by name, so a second element of the same name could not be reached.
    if (!(words >> element.name) || cinematElementIndex(desc, element.name) >= 0) return false;
    if (words >> kind) {
      if (kind != "camera") return false;
      element.bCamera = true;
    }
    // The three lists grow together, so one index serves all of them. The starting focal length of
    // 18 becomes 2048 in the file.
    desc.elements.push_back(element);
    reading.bones.emplace_back();
    reading.focals.push_back(18.0f);
    return true;
  }
  if (desc.elements.empty()) return false;
  if (keyword == "part") {
    std::string bone;
    if (!(words >> bone)) return false;
    SCinematPartDesc part;
    part.boneHash = static_cast<uint32_t>(computeStringHashIgnoreCase(bone.c_str(), 0));
    // Taken before the part is added, so the first part of each element gets 0.
    part.boneIndex = static_cast<int32_t>(desc.elements.back().parts.size());
    desc.elements.back().parts.push_back(part);
    reading.bones.back().push_back(bone);
    return true;
  }
  // Accepted for any element, but the value reaches the file just for one marked as the camera.
  if (keyword == "focal") return words >> reading.focals.back() && reading.focals.back() > 0.0f;
  if (keyword == "key") return readCinematKey(words, desc, reading);
  return false;
}

// The record of a frame between the keys around it (the keys in the order of their frames).
SCinematRecordDesc cinematRecordAt(std::vector<SCinematKey> keys, int frame) {
  SCinematRecordDesc record;
  if (keys.empty()) return record;
  // The keys may come in any order. Of two keys on the same frame, the first read is the one
  // reached and shown on that frame, and the last read is where the following stretch starts.
  std::stable_sort(keys.begin(), keys.end(), [](const SCinematKey& a, const SCinematKey& b) { return a.frame < b.frame; });
  const SCinematKey* before = &keys.front();
  const SCinematKey* after = &keys.front();
  // With keys at 10 and 20, frame 15 lies between the two, frame 5 finds the first key on both
  // sides and frame 25 the last, so the record holds outside its keys.
  for (const SCinematKey& key : keys) {
    if (key.frame <= frame) before = &key;
    after = &key;
    if (key.frame >= frame) break;
  }
  if (after->frame < frame) before = after;
  const float span = static_cast<float>(after->frame - before->frame);
  // A zero span means a single key on both sides, and t = 0 avoids the division. Frame 15 between
  // keys 10 and 20 gives t = 0.5.
  const float t = span > 0.0f ? static_cast<float>(frame - before->frame) / span : 0.0f;
  for (int i = 0; i < 3; ++i) {
    record.position[i] = before->position[i] + (after->position[i] - before->position[i]) * t;
    // Turns follow the numbers as given: from 350 to 370 the record turns 20 degrees forward, from
    // 350 to 10 it goes 340 degrees back.
    const float degrees = before->degrees[i] + (after->degrees[i] - before->degrees[i]) * t;
    record.angles[i] = cinematAngleUnits(degrees * 3.14159265f / 180.0f);
  }
  return record;
}

}  // namespace

bool readCinematDescription(const std::filesystem::path& path, SCinematFileDesc& desc) {
  SCinematReading reading;
  if (!readDescriptionLines(path, [&](std::istringstream& words, const std::string& keyword) {
        return readCinematLine(words, keyword, desc, reading);
      }))
    return false;
  // These can be judged just after the last line, since no single line shows that something is
  // missing.
  if (reading.frames < 1 || desc.elements.empty()) {
    fprintf(stderr, "%s: a cinematic needs its frames and an element\n", path.string().c_str());
    return false;
  }
  desc.frames.assign(static_cast<size_t>(reading.frames), SCinematFrameDesc());
  for (int f = 0; f < reading.frames; ++f) {
    SCinematFrameDesc& frame = desc.frames[static_cast<size_t>(f)];
    for (size_t e = 0; e < desc.elements.size(); ++e) {
      SCinematElementFrameDesc element;
      const int index = static_cast<int>(e);
      // A focal length of 36 gives 4096; the 16 bits reach to just under 576.
      element.focal = static_cast<uint16_t>(std::lround(reading.focals[e] * 2048.0f / 18.0f));
      // Looking up a record without keys creates an empty list, for which cinematRecordAt returns
      // zeros.
      element.root = cinematRecordAt(reading.keys[{index, -1}], f);
      for (size_t p = 0; p < desc.elements[e].parts.size(); ++p)
        element.parts.push_back(cinematRecordAt(reading.keys[{index, static_cast<int>(p)}], f));
      frame.elements.push_back(element);
    }
  }
  return true;
}
