/*
 * Turns plain level data into the block text the level loader reads. writeLevelText drives the
 * rest: it goes through the parts in a fixed order and appends each to one string, leaving out
 * those that are empty. Path keys reach it ready made from linePathKeys or scriptedPathKeys, and
 * are joined to their actor by name when that actor's block is written. Property values are copied
 * as they stand, so whoever fills them must already have quoted any text with quoteLevelValue.
 */
#include "tools/LevelWriter.h"

#include <cstdio>

namespace {

// One line of a value in double quotes, escaped as the block text reader takes it.
std::string quoteLevelLine(const std::string& line) {
  // The characters with a meaning in block text get a backslash in front, and a tab becomes a
  // backslash and a t. The text a=b thus comes out as "a\=b", quotes included.
  std::string out = "\"";
  for (char c : line) {
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    if (c == '\\' || c == '"' || c == '<' || c == '>' || c == '=') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string quoteLevelValue(const std::string& value) {
  // Without a line feed the value stays on the line of its tag.
  if (value.find('\n') == std::string::npos) return quoteLevelLine(value);
  // The reader has no escape for a line feed: a value of several lines is written as a
  // block of lines between "<" and ">", each line quoted so that its edges stay.
  std::string out = "<\n";
  // The last piece has no line feed after it and is still written, so a value that ends in a line
  // feed gives an empty quoted line at the end. For example, "a\n" makes two lines, "a" and "",
  // which keeps the final line feed countable.
  for (size_t start = 0;;) {
    const size_t end = value.find('\n', start);
    out += "\t" + quoteLevelLine(value.substr(start, end == std::string::npos ? std::string::npos : end - start)) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out + ">";
}

namespace {

// Three numbers joined by commas, unquoted: 1, 0.5 and -2 give "1, 0.5, -2". The %g format keeps
// six significant digits, so finer parts of a large coordinate are lost. The buffer holds the
// separator and the longest such number.
std::string levelWriterNumbers(const float (&values)[3]) {
  std::string out;
  for (int i = 0; i < 3; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%g", i ? ", " : "", static_cast<double>(values[i]));
    out += text;
  }
  return out;
}

// Shared by both kinds of path, so that a line key and the line part of a scripted key are written
// alike. Only the name is quoted; the vectors are bare numbers.
std::vector<std::pair<std::string, std::string>> lineKeyProperties(const SLevelWriterLineKey& key) {
  return {{"keyName", quoteLevelValue(key.name)},
          {"Position", levelWriterNumbers(key.position)},
          {"Orient", levelWriterNumbers(key.orient)}};
}

// Six significant digits here too: 0.25 stays "0.25", while 1234567 becomes "1.23457e+06".
std::string levelWriterNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// The mark passes through the same quoting as other text, so its angle brackets are escaped inside
// the quotes and cannot be taken for a block.
std::string keyTextOrEmptyMark(const std::string& text) { return quoteLevelValue(text.empty() ? "< empty >" : text); }

}  // namespace

// The keys keep the order of the list, which later gives each its index. keyCount stays empty, so
// the block states the true number of keys.
SLevelWriterPathKeys linePathKeys(const std::string& actorName, const std::vector<SLevelWriterLineKey>& keys) {
  SLevelWriterPathKeys out;
  out.actorName = actorName;
  for (const SLevelWriterLineKey& key : keys) out.keys.push_back({lineKeyProperties(key)});
  return out;
}

SLevelWriterPathKeys scriptedPathKeys(const std::string& actorName, const std::vector<SLevelWriterScriptedKey>& keys) {
  SLevelWriterPathKeys out;
  out.actorName = actorName;
  for (const SLevelWriterScriptedKey& key : keys) {
    SLevelWriterKey written;
    // The two events are quoted directly, so an empty one is written as a bare pair of quotes; the
    // animation names go through the empty mark instead.
    written.properties = {{"OnArrivedAtKeyEvent", quoteLevelValue(key.arrivedEvent)},
                          {"OnExitedKeyEvent", quoteLevelValue(key.exitedEvent)},
                          {"LoopAnim", keyTextOrEmptyMark(key.loopAnim)},
                          {"LoopAnimTimer", levelWriterNumber(key.loopAnimTimer)},
                          {"OneShotanimOnEnter", keyTextOrEmptyMark(key.oneShotAnimOnEnter)},
                          {"OneShotanimOnExit", keyTextOrEmptyMark(key.oneShotAnimOnExit)},
                          {"EnterMovementAnim", keyTextOrEmptyMark(key.enterMovementAnim)},
                          {"OrientToKey", key.orientToKey ? "1" : "0"},
                          {"ArriveRadius", levelWriterNumber(key.arriveRadius)},
                          {"ScaleMovementSpeed", levelWriterNumber(key.movementScale)}};
    // The line key's properties come after the scripted ones, in the same block.
    for (const auto& property : lineKeyProperties(key.line)) written.properties.push_back(property);
    out.keys.push_back(written);
  }
  return out;
}

namespace {

// Neither the tag nor the values are escaped here, so values must arrive in their final form.
std::string writeLevelBlock(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& lines) {
  std::string out = "<" + tag + ">\n";
  for (const auto& line : lines) out += line.first + " = " + line.second + "\n";
  return out + "</" + tag + ">\n";
}

// The first entry with the actor's name wins; a second one for the same actor is never reached.
// The result points into the level's own list, so it holds only while that list is unchanged. Null
// means that the actor has no keys.
const SLevelWriterPathKeys* findPathKeys(const SLevelWriterText& level, const std::string& actorName) {
  for (const SLevelWriterPathKeys& keys : level.pathKeys)
    if (keys.actorName == actorName) return &keys;
  return nullptr;
}

std::string writeActorBlock(const SLevelWriterActor& actor, const SLevelWriterPathKeys* keys) {
  std::string out = "<" + actor.name + ">\n";
  for (const auto& line : actor.properties) out += line.first + " = " + line.second + "\n";
  if (keys) {
    // A given keyCount replaces only the number in the text. With three keys and no keyCount the
    // block says 3 and holds Key_0 to Key_2; with a keyCount of "5" it says 5 and still holds
    // those three.
    out += "<Keys>\nKeyCount = " + (keys->keyCount.empty() ? std::to_string(keys->keys.size()) : keys->keyCount) + "\n";
    for (size_t i = 0; i < keys->keys.size(); ++i)
      out += writeLevelBlock("Key_" + std::to_string(i), keys->keys[i].properties);
    out += "</Keys>\n";
  }
  return out + "</" + actor.name + ">\n";
}

std::string writeCinematBlock(const SLevelWriterCinemat& cinemat) {
  std::string out = "<" + cinemat.name + ">\n";
  if (!cinemat.properties.empty()) out += writeLevelBlock("properties", cinemat.properties);
  for (const SLevelWriterEvent& event : cinemat.events) out += writeLevelBlock(event.className, event.properties);
  // rawText is followed directly by the closing tag, so it must bring its own final line feed.
  return out + cinemat.rawText + "</" + cinemat.name + ">\n";
}

}  // namespace

// An empty description with version 0 gives an empty text.
std::string writeLevelText(const SLevelWriterText& level) {
  std::string out;
  if (level.version != 0) out += "version = " + std::to_string(level.version) + "\n";
  if (!level.setFilename.empty()) out += "set-filename = " + quoteLevelValue(level.setFilename) + "\n";
  if (!level.classVersions.empty()) {
    out += "<actor-version-list>\n";
    for (const auto& entry : level.classVersions) out += entry.first + " = " + std::to_string(entry.second) + "\n";
    out += "</actor-version-list>\n";
  }
  // The list of names and classes comes first, then the blocks with the properties. Path keys are
  // looked up only from here, so keys whose actorName matches no actor are not written.
  if (!level.actors.empty()) {
    out += "<actor-list>\n";
    for (const SLevelWriterActor& actor : level.actors)
      out += actor.name + " = " + quoteLevelValue(actor.className) + "\n";
    out += "</actor-list>\n<actors>\n";
    for (const SLevelWriterActor& actor : level.actors) {
      const SLevelWriterPathKeys* keys = findPathKeys(level, actor.name);
      // The actor is still declared in the list above; it just gets no block of its own.
      if (actor.properties.empty() && !keys) continue;
      out += writeActorBlock(actor, keys);
    }
    out += "</actors>\n";
  }
  // The handle is written unquoted, as the caller gives it.
  if (!level.hero.empty())
    out += "<list-of-heros>\nhero_" + std::to_string(level.heroNumber) + " = " + level.hero + "\n</list-of-heros>\n";
  if (!level.groups.empty()) {
    out += "<actor-groups>\n";
    for (const SLevelWriterGroup& group : level.groups) {
      // One member a line, in the multi-line form that ends with a line of its own.
      out += group.name + " = <";
      for (const std::string& member : group.members) out += quoteLevelValue(member) + "\n";
      out += ">\n";
    }
    out += "</actor-groups>\n";
  }
  if (!level.sections.empty()) {
    out += "<section-list>\n";
    // The same tag repeats for each section, so the order of the lines is the order of the list.
    for (const std::string& section : level.sections) out += "section = " + quoteLevelValue(section) + "\n";
    out += "</section-list>\n";
  }
  if (!level.cinematClassVersions.empty()) {
    out += "<cinemat-version-list>\n";
    for (const auto& entry : level.cinematClassVersions) out += entry.first + " = " + std::to_string(entry.second) + "\n";
    out += "</cinemat-version-list>\n";
  }
  if (!level.cinemats.empty()) {
    out += "<cinemat-list>\n";
    for (const SLevelWriterCinemat& cinemat : level.cinemats) out += "cinemat = " + quoteLevelValue(cinemat.name) + "\n";
    out += "</cinemat-list>\n<cinemats>\n";
    // The blocks follow the order of the names listed above.
    for (const SLevelWriterCinemat& cinemat : level.cinemats) out += writeCinematBlock(cinemat);
    out += "</cinemats>\n";
  }
  return out;
}
