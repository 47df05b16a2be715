/*
 * Reads an animation description line by line into an SAnimationFileDesc, the form
 * writeAnimationFile takes. A track, root or tag line opens a key list, and the key lines after it
 * append to that list until another is opened, so the order of lines matters. Degrees become
 * radians on the way in. The caller's desc is assigned only once the whole file has been read.
 */
#include "tools/AnimationDescription.h"

#include "core/math/MathUtil.h"
#include "tools/DescriptionFile.h"

#include <sstream>
#include <vector>

namespace {

// A name's position here is its kind number, which the ranges in readKey and channelOf test, so
// the order must not change.
const std::vector<std::string> kKeyKinds = {"position", "scale",    "angley",   "anglex", "anglez", "angleyx",
                                            "anglexz",  "angleyz",  "hpb",      "quat",   "quat3"};

int kindNamed(const std::string& name) {
  for (size_t i = 0; i < kKeyKinds.size(); ++i)
    if (kKeyKinds[i] == name) return static_cast<int>(i);
  return -1;
}

struct SAnimationDescription {
  SAnimationFileDesc file;
  // The list that key lines go to, null until one is opened. It points into file, whose vectors
  // may move when they grow, so readLine sets it anew after adding a track or tag.
  SAnimKeyListDesc* list = nullptr;

  // The bone counts only on the line that first names a tag; later lines find the tag by name and
  // leave its bone as it was.
  SAnimTagDesc& tagNamed(const std::string& name, const std::string& bone) {
    for (SAnimTagDesc& tag : file.tags)
      if (tag.name == name) return tag;
    SAnimTagDesc tag;
    tag.name = name;
    tag.bone = bone == "-" ? "" : bone;
    file.tags.push_back(tag);
    return file.tags.back();
  }

  bool readKey(std::istringstream& words) {
    SAnimKeyDesc key;
    if (!list || !(words >> key.frame)) return false;
    // Position, scale and hpb take three numbers, a single angle one, a pair of angles two and a
    // quaternion four; anglexz, kind 6, reads two.
    const int values = list->kind <= 1 ? 3 : list->kind <= 4 ? 1 : list->kind <= 7 ? 2 : list->kind == 8 ? 3 : 4;
    for (int i = 0; i < values; ++i) {
      if (!(words >> key.value[i])) return false;
      if (list->kind >= 2 && list->kind <= 8) key.value[i] *= kDegreesToRadians;
    }
    list->keys.push_back(key);
    return true;
  }

  // Position, scale or rotation: a bone's pose takes one track of each.
  static int channelOf(int kind) { return kind <= 1 ? kind : 2; }

  // The bone's track of the channel the kind gives, if it has one already.
  const SAnimTrackDesc* trackFor(const std::string& bone, int kind) const {
    for (const SAnimTrackDesc& track : file.tracks)
      if (track.bone == bone && channelOf(track.keys.kind) == channelOf(kind)) return &track;
    return nullptr;
  }

  bool readLine(std::istringstream& words, const std::string& keyword, std::string& reason) {
    if (keyword == "version") return static_cast<bool>(words >> file.version);
    if (keyword == "frames") return static_cast<bool>(words >> file.frameCount);
    if (keyword == "key") return readKey(words);
    std::string first, second, third;
    if (keyword == "track") {
      if (!(words >> first >> second) || kindNamed(second) < 0) return false;
      const int kind = kindNamed(second);
      // The pose would take only the later track: two angles of one bone are one track of a
      // kind that turns about both (angleyx, anglexz, angleyz, hpb).
      if (const SAnimTrackDesc* earlier = trackFor(first, kind)) {
        reason = "bone " + first + " already has a track of kind " +
                 kKeyKinds[static_cast<size_t>(earlier->keys.kind)] + "; give it one track of a kind that holds both";
        return false;
      }
      file.tracks.push_back({first, {kind, {}, -1}, -1});
      list = &file.tracks.back().keys;
      return true;
    }
    if (keyword == "root") {
      if (!(words >> first) || (first != "position" && first != "rotation")) return false;
      list = first == "position" ? &file.rootTranslation : &file.rootRotation;
      return true;
    }
    if (keyword == "tag") {
      if (!(words >> first >> second >> third)) return false;
      SAnimTagDesc& tag = tagNamed(first, second);
      // An unknown word leaves list null, and the line is refused.
      list = third == "position" ? &tag.position : third == "rotation" ? &tag.rotation
           : third == "scale"    ? &tag.scale : nullptr;
      return list != nullptr;
    }
    return false;
  }
};

}  // namespace

bool readAnimationDescription(const std::filesystem::path& path, SAnimationFileDesc& desc, std::string& error) {
  SAnimationDescription animation;
  const auto reader = [&](std::istringstream& words, const std::string& keyword, std::string& reason) {
    return animation.readLine(words, keyword, reason);
  };
  if (!readDescriptionLines(path, reader, error)) return false;
  desc = animation.file;
  return true;
}
