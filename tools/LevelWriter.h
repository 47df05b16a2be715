// Writes level files and section files: the block text the level loader reads, from
// plain C++ data. Every part is optional; parts are written in the order a level file
// keeps them.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One key of a path's "Keys" block: its properties (tag and value text as it stands),
// for example "Position", "duration" or, on a camera path, "focalLength".
struct SLevelWriterKey {
  std::vector<std::pair<std::string, std::string>> properties;
};

struct SLevelWriterActor {
  std::string name;
  std::string className;
  // Property lines of the actor's block, tag and value text as it stands; an actor
  // without properties or keys gets no block.
  std::vector<std::pair<std::string, std::string>> properties;
};

// A path actor's keys: after the actor's properties, the block "Keys" with "KeyCount" and
// one block "Key_<index>" per key.
struct SLevelWriterPathKeys {
  std::string actorName;
  std::vector<SLevelWriterKey> keys;
  // The "KeyCount" value as it stands; empty writes the number of keys.
  std::string keyCount;
};

// One key of a line path as the game writes it: "keyName", "Position" and "Orient"
// (heading, pitch and bank in degrees, the order of the text).
struct SLevelWriterLineKey {
  std::string name;
  float position[3];
  float orient[3];
};

// The "Keys" of a line path from its keys.
SLevelWriterPathKeys linePathKeys(const std::string& actorName, const std::vector<SLevelWriterLineKey>& keys);

// One key of a scripted path as the game writes it: the scripted key's properties, then
// the line key's. Empty texts are written as "< empty >", which the game reads as empty.
struct SLevelWriterScriptedKey {
  SLevelWriterLineKey line;
  std::string arrivedEvent;  // the script function's text; empty binds nothing
  std::string exitedEvent;
  std::string loopAnim;
  float loopAnimTimer = 0.0f;
  std::string oneShotAnimOnEnter;
  std::string oneShotAnimOnExit;
  std::string enterMovementAnim;
  bool orientToKey = false;
  float arriveRadius = 5.0f;
  float movementScale = 1.0f;
};

// The "Keys" of a scripted path (or a moving platform's path) from its keys.
SLevelWriterPathKeys scriptedPathKeys(const std::string& actorName, const std::vector<SLevelWriterScriptedKey>& keys);

struct SLevelWriterGroup {
  std::string name;
  std::vector<std::string> members;
};

// One event of a timeline: its class name and its property lines as they stand.
struct SLevelWriterEvent {
  std::string className;
  std::vector<std::pair<std::string, std::string>> properties;
};

// A cinematic: listed by name, with its block holding a "properties" block (only when
// there are properties), the events in order, then any text as it stands.
struct SLevelWriterCinemat {
  SLevelWriterCinemat(const std::string& cinematName) : name(cinematName) {}
  SLevelWriterCinemat(const char* cinematName) : name(cinematName) {}
  std::string name;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<SLevelWriterEvent> events;
  std::string rawText;
};

struct SLevelWriterText {
  int version = 19;  // 0 writes no version line
  std::string setFilename;
  std::vector<std::pair<std::string, int>> classVersions;
  std::vector<SLevelWriterActor> actors;
  std::vector<SLevelWriterPathKeys> pathKeys;
  // The hero's handle text under "hero_<n>"; empty writes no hero block.
  std::string hero;
  int heroNumber = 0;
  std::vector<SLevelWriterGroup> groups;
  std::vector<std::string> sections;
  // The "cinemat-version-list" block, written only when not empty.
  std::vector<std::pair<std::string, int>> cinematClassVersions;
  std::vector<SLevelWriterCinemat> cinemats;
};

std::string writeLevelText(const SLevelWriterText& level);
// A value quoted, with backslashes, quotes, "<", ">", "=" and tabs escaped; a value with
// line feeds becomes a block of quoted lines between "<" and ">".
std::string quoteLevelValue(const std::string& value);
