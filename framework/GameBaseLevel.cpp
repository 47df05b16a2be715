// The level file, level loading and unloading, the level's packages and scripts.
#include "framework/GameBase.h"

#include "anim/CharacterInfoManager.h"
#include "anim/DeformableModelCache.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletalSimFileCache.h"
#include "anim/SkeletonCache.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityHandle.h"
#include "entity/EntityHandleBase.h"
#include "entity/EntityProperty.h"
#include "framework/cinematics/Cinemat.h"
#include "framework/cinematics/CinematEventBase.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "framework/subtitles/SubtitleCache.h"
#include "game/actors/Actor.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "io/InStreamFile.h"
#include "io/Package.h"
#include "io/Path.h"
#include "io/text/Reader.h"
#include "physics/Physics.h"
#include "physics/PhysicsObjectDef.h"
#include "physics/Sweep.h"
#include "platform/sound/SoundEngine.h"
#include "render/ChunkList.h"
#include "render/ColorCurves.h"
#include "render/ColorCurvesHDR.h"
#include "render/Material.h"
#include "render/ModelInstance.h"
#include "render/ParticleFx.h"
#include "render/TextureFile.h"
#include "script/EventCommand.h"
#include "script/OstrelProgram.h"
#include "script/OstrelVirtualMachine.h"
#include "world/Breaker.h"
#include "world/PortalLight.h"
#include "world/PortalSet.h"
#include "world/Room.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

// State of one readLevelFile call: which list or block of the file is open at the moment.
// readLevelBlockStart sets a flag, readLevelBlockEnd clears it, and readLevelProperty uses the
// flags to decide what a property means. Each file read gets its own instance, so a section file
// starts with no block open even though it is read from inside its parent's section-list.
struct CGameBase::SLevelBlocks {
  bool bActorVersionList = false;
  bool bActorList = false;
  bool bActors = false;
  bool bActorGroups = false;
  bool bSelectionSets = false;
  bool bSectionList = false;
  bool bCinematList = false;
  bool bCinemats = false;
  // The cinematics this file lists start here; each must have its block in the same file.
  int nFirstCinemat = 0;
  // Indexed like m_apCinemats. An entry is set as soon as the block's name matches a cinematic,
  // before its text is read; checkLevelFileEnd looks for entries still false.
  bool abCinematRead[kMaxCinemats] = {};
  int nFile = 0;  // the file's name in the list of the level's files (m_levelFileNames)
};

// Tested together with gtfoCalled after each package, so that a quit during loading ends
// loadLevelPackages and getReady early.
extern int gQuitFlag;

namespace {

const char* const kWorldFolder = "world";
const char* const kLevelWarningChannel = "LEVEL";
// Characters kept from one line of an actor group's value. The buffer that holds them is one
// larger, for the terminator.
const int kGroupLineLength = 31;

// Tags are matched without regard to case, as actor and cinematic names are in this file.
bool isTag(const String& tag, const char* name) { return __qev_stricmp(tag, name) == 0; }

// Reads one property's value with the conversion; the property is consumed either way.
template <class F>
bool readPropertyValue(CReader& reader, String& error, F convert) {
  // When the property can't be opened, beginProperty has put the reason in error and the
  // conversion never runs.
  CInStream* value = reader.beginProperty(error);
  if (!value) return false;
  bool bOk = convert(*value);
  DynamicString endError;
  // The property is closed even after a failed conversion. The end error goes to a string of its
  // own and is passed on only if the conversion succeeded, so the first reason is the one
  // reported.
  bool bEnded = reader.endProperty(endError);
  if (bOk && !bEnded) error = endError;
  return bOk && bEnded;
}

// A level name as "world" relative base: the name without folder and extension. False when
// the base does not fit: a cut name would find another level's packages.
bool levelBaseName(const char* name, char* out, int size) {
  // snprintf returns the length it wanted to write, so a result equal to size already means a cut
  // name: with size 32, a base of 31 characters passes and one of 32 is refused.
  char drive[8], directory[256], base[256], extension[256];
  splitRelFilename(name, kWorldFolder, drive, directory, base, extension);
  return snprintf(out, size, "%s", base) < size;
}

// A block holding one object's text: the block opens, the object of the tag is found and
// reads its text (read(object, error)), the block closes. what names the kind in the messages.
template <class Find, class Read>
bool readNamedBlock(CReader& reader, const String& tag, const char* what, String& error, Find find, Read read) {
  // The reader's and the object's reasons are collected apart from error, because error is
  // formatted from them.
  DynamicString readerError;
  if (!reader.beginBlock(tag, readerError)) {
    error.printf("Failed to start block (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
    return false;
  }
  // The search runs after the block is opened. On this and the later failures the block stays
  // open, which is acceptable because readLevelFile stops at the first failure and reads nothing
  // more from this reader.
  auto* object = find();
  if (!object) {
    error.printf("Failed to find %s by name (%s)", what, static_cast<const char*>(tag));
    return false;
  }
  if (!read(object, readerError)) {
    error.printf("Failed to read %s (%s). %s", what, static_cast<const char*>(tag), static_cast<const char*>(readerError));
    return false;
  }
  if (!reader.endBlock(readerError)) {
    error.printf("Failed at end block (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
    return false;
  }
  return true;
}

// Adapts the package handler signature to loadBank, which takes the name and the stream; the tag
// is not needed.
void soundBankHandler(int tag, const char* name, CInStream& stream) { gSound->loadBank(name, stream); }

// The one refusal of both limits on the actors a level lists: what the actor finds no free
// one of.
void refuseTooManyActors(const char* actor, const char* room, String& error) {
  error.printf("Too many actors: actor %s finds no free %s", actor, room);
}

// Where in the file reading stopped, after the reason: the item the reader stood at. The
// reason is cut to 3000 characters, so that the refusal still fits the formatting buffer of
// whatever reports it.
void nameLevelFilePlace(CReader& reader, const char* fileName, String& error) {
  error.printf("%.3000s", static_cast<const char*>(error));
  appendFilePlace(error, fileName ? fileName : "the level text", reader.getItemLine());
}

}  // namespace

// ---- Loading -----------------------------------------------------------------------------------

bool CGameBase::loadLevel(const char* name, String& error) {
  // A restart in place keeps the loaded level, its set name included. In that case the function
  // goes only as far as checking that the level file can still be opened; nothing is read again.
  if (!m_bRestartInPlace) {
    unloadLevel();
    // A level file without "set-filename" has no geometry: it must not keep the set of the
    // level before it.
    m_szSetFilename[0] = '\0';
  }
  if (!levelBaseName(name, m_szLevelName, sizeof(m_szLevelName))) {
    error.printf("Level name too long: %s", name);
    // The buffer holds a cut name at this point. It is cleared before unloading because
    // unloadLevelScript unloads the program that has the name in this buffer.
    m_szLevelName[0] = '\0';
    unloadLevel();
    return false;
  }
  m_nSectionCount = 0;
  CInStreamFile file;
  if (!file.open(kWorldFolder, name, eFileModeText)) {
    error.printf("Can't open world\\%s", name);
    unloadLevel();
    return false;
  }
  if (m_bRestartInPlace) {
    file.close();
    return true;
  }
  DynamicString fileName;
  fileName.printf("%s\\%s", kWorldFolder, name);
  bool bOk = readLevelFile(file, fileName, error);
  file.close();
  // An empty or emptied file is a level without actors: it loads, but not in silence.
  if (bOk && getActorCount() == 0)
    REDTEXT(kLevelWarningChannel, "Level world\\%s holds no actors: it loads as an empty level", name);
  return bOk;
}

// Reads level text that has no file behind it. Unlike loadLevel, it neither unloads the previous
// level first nor sets m_szLevelName, so the content is added to what is there; a failure still
// unloads everything.
bool CGameBase::loadLevelFromStream(CInStream& stream, String& error) { return readLevelFile(stream, nullptr, error); }

// Reads one level or section file item by item until its end or the first error. It is re-entered
// through readSectionLine for each section, so the members it touches gather the content of all
// the files, while the reader and the block flags belong to one file. On success the event places
// are sorted by owner, which describeLevelEventPlace depends on for its binary search.
bool CGameBase::readLevelFile(CInStream& stream, const char* fileName, String& error) {
  m_bActorListChanged = true;
  markNameIndexStale();
  CReader reader(stream);
  SLevelBlocks inside;
  // Cinematics already in the table when this file starts are not this file's to check, so the
  // check at the end begins at this index.
  inside.nFirstCinemat = m_nCinematCount;
  inside.nFile = m_levelFileNames.add(fileName ? fileName : "the level text");
  // Starts from the actors already in the level, and readActorListLine counts on from there, so
  // the actor limit applies to the level and not to each file.
  m_nListedActorCount = getActorCount();
  bool bOk = true;
  DynamicString tag;
  while (bOk) {
    DynamicString readerError;
    // peek only looks at the next item and gives its tag. The function chosen below must consume
    // the item, or the loop would meet the same one again.
    int kind = reader.peek(tag, readerError);
    if (kind == CReader::kItemEnd) {
      // Clears any earlier text, so that error holds only what the end check finds. The break also
      // passes over nameLevelFilePlace, as checkLevelFileEnd names the file in its own messages.
      error.empty();
      bOk = checkLevelFileEnd(reader, inside, fileName, error);
      break;
    }
    if (kind == CReader::kItemProperty) bOk = readLevelProperty(reader, tag, inside, error);
    else if (kind == CReader::kItemBlockStart) bOk = readLevelBlockStart(reader, tag, inside, error);
    else if (kind == CReader::kItemBlockEnd) bOk = readLevelBlockEnd(reader, tag, inside, error);
    else {
      error = readerError;
      bOk = false;
    }
    // A failure inside a section passes through here twice: first with the section file and its
    // line, then, as readSectionLine returns false, with the parent file and the line of its
    // section-list entry. The message therefore shows the whole path to the fault.
    if (!bOk) nameLevelFilePlace(reader, fileName, error);
  }
  // A half-read level is not kept. After a failed section the parent file unloads again, so
  // unloadLevel has to cope with an already empty level.
  if (!bOk) unloadLevel();
  // Each owner's event places together, for the warnings when the level gets ready.
  if (bOk && m_levelEventPlaces.n() > 1)
    std::stable_sort(&m_levelEventPlaces[0], &m_levelEventPlaces[0] + m_levelEventPlaces.n(),
                     [](const SLevelEventPlace& a, const SLevelEventPlace& b) {
                       return std::less<const void*>()(a.poOwner, b.poOwner);
                     });
  return bOk;
}

// A file cut short can end between blocks and still parse: what it left open or only
// listed would load as nothing and stall the level later.
bool CGameBase::checkLevelFileEnd(const CReader& reader, const SLevelBlocks& inside, const char* fileName,
                                  String& error) const {
  const char* file = fileName ? fileName : "The level text";
  // A depth above zero at the end of the text means a block was opened and never closed.
  if (reader.getDepth() > 0) {
    error.printf("%s ends inside the block <%s>: the file is cut short", file, reader.getBlockName());
    return false;
  }
  for (int i = inside.nFirstCinemat; i < m_nCinematCount; ++i)
    if (!inside.abCinematRead[i]) {
      error.printf("%s lists cinematic %s but holds no block for it", file, m_apCinemats[i]->getName());
      return false;
    }
  return true;
}

// Handles a property according to its tag and the open block. The fixed tags come first and count
// wherever they stand, even inside a list. Next come the lists whose tags are free names (classes,
// actors, sections), then the hero tags, then the remaining blocks. Changing this order changes
// which names can be used in a list.
bool CGameBase::readLevelProperty(CReader& reader, const String& tag, SLevelBlocks& inside, String& error) {
  DynamicString readerError;
  if (isTag(tag, "version")) {
    int version = 0;
    if (!reader.read_int(tag, &version, readerError)) {
      error.printf("Failed to read level version number. %s", static_cast<const char*>(readerError));
      return false;
    }
    // Versions from kOldestLevelVersion up to and including kLevelVersion are accepted; anything
    // newer or older is refused before more of the file is read.
    if (version > kLevelVersion) {
      error.printf("Invalid level version number: %d, current version is %d.(You probably have an old .exe)",
                   version, kLevelVersion);
      return false;
    }
    if (version < kOldestLevelVersion) {
      error.printf("This level uses level version %d, which we don't support anymore!.", version);
      return false;
    }
    // The level's name serves as its description from here on; m_szLevelName must already be set,
    // which loadLevel does before reading.
    snprintf(m_szLevelDescription, sizeof(m_szLevelDescription), "%s", m_szLevelName);
    return true;
  }
  if (isTag(tag, "set-filename")) {
    // The length passed leaves one byte of the buffer for the terminator; the other read_cstring
    // calls here follow the same pattern.
    if (reader.read_cstring(tag, m_szSetFilename, sizeof(m_szSetFilename) - 1, readerError)) return true;
    error.printf("Failed to read set-filename. %s", static_cast<const char*>(readerError));
    return false;
  }
  if (isTag(tag, "Dependencies") || isTag(tag, "Ostrel-Includes")) {
    // These properties carry nothing the game needs while loading, but they still have to be
    // consumed so that the reader moves on.
    if (reader.skip(readerError)) return true;
    error.printf(isTag(tag, "Dependencies") ? "Failed to skip dependencies block. %s"
                                             : "Failed to skip ostrel-includes block. %s",
                 static_cast<const char*>(readerError));
    return false;
  }
  if (inside.bActorVersionList) {
    int version = 0;
    if (!reader.read_int(tag, &version, readerError)) {
      error.printf("Failed to read actor version for actor (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
      return false;
    }
    CEntityClassType* type = gActorClassRegistry->findByClassName(tag);
    // A class this program does not know is passed over here. It becomes an error only if the
    // actor list asks for an actor of that class.
    if (!type) return true;
    if (version > type->getLatestVersion()) {
      error.printf("Actor type %s is saved in level in format version %d, but the latest version this .EXE supports is %d!",
                   static_cast<const char*>(tag), version, type->getLatestVersion());
      return false;
    }
    // The version is kept on the class type, not on an actor, so it has to be read before the
    // actors' blocks whose text was saved in that version.
    type->setFileVersion(version);
    return true;
  }
  // Tested before the hero tags, so an actor called "hero_1" in the actor list is taken as an
  // actor and not as a hero entry.
  if (inside.bActorList) return readActorListLine(reader, tag, inside.nFile, error);
  if (inside.bSectionList) return readSectionLine(reader, tag, error);
  int heroNumber = 0;
  // The number is parsed from behind the five characters of "hero_": "hero_0" gives 0 and sets the
  // hero, and "hero_1" gives 1, which is read and checked but sets nothing. A tag without a valid
  // number, such as "hero_x", falls through to the tests below.
  if (std::strncmp(tag, "hero_", 5) == 0 && CRWBase::parseTagNumber(static_cast<const char*>(tag) + 5, &heroNumber)) {
    CEntityHandle<CActor> hero;
    // The value names an actor, so the hero list has to follow the actor list that creates that
    // actor.
    bool bRead = readPropertyValue(reader, readerError, [&](CInStream& value) {
      return CRWBase::readText_HActor(value, &hero, readerError);
    });
    if (!bRead) {
      error.printf("Failed to read hero's tag (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
      return false;
    }
    if (heroNumber == 0) setHero(hero.ptr(), 0);
    return true;
  }
  if (inside.bActorGroups) return readActorGroupLine(reader, tag, error);
  if (inside.bSelectionSets) {
    if (reader.skip(readerError)) return true;
    error.printf("Failed to skip selection sets block. %s", static_cast<const char*>(readerError));
    return false;
  }
  if (inside.bCinematList) return readCinematListLine(reader, error);
  if (inside.bCinemats) {
    if (reader.skip(readerError)) return true;
    error.printf("Failed to skip cinemats block. %s", static_cast<const char*>(readerError));
    return false;
  }
  // The outcome is an error either way; the value is skipped so that the property does not stay
  // half read.
  reader.skip(readerError);
  error.printf("Unrecognized property-tag (%s)", static_cast<const char*>(tag));
  return false;
}

// One line of the actor list: the tag is the actor's name and the value its class. The actor is
// created here with its name and section only; its properties follow later, when its block inside
// "actors" is read and findActorByName finds it.
bool CGameBase::readActorListLine(CReader& reader, const String& tag, int file, String& error) {
  DynamicString readerError;
  int length = static_cast<int>(strlen(tag));
  if (length > kMaxActorNameLength) {
    reader.skip(readerError);
    error.printf("Actor name-length (%s) too long expected %d found %d characters. %s", static_cast<const char*>(tag),
                 kMaxActorNameLength, length, static_cast<const char*>(readerError));
    return false;
  }
  // Sized for the longest class name the registry allows, plus the terminator.
  char className[CEntityClassTypeRegistry::kMaxClassNameLength + 1];
  className[0] = '\0';
  if (!reader.read_cstring(tag, className, sizeof(className) - 1, readerError)) {
    error.printf("Failed to read actor-list type for actor %s. %s", static_cast<const char*>(tag), className);
    return false;
  }
  // Every actor takes a place in the level's lists and a handle slot, and running out of
  // either ends the game: a level that lists more actors than they hold is refused here,
  // where its file can be named.
  const CEntityHandleFactory* handles = CEntityHandleBase::getFactory();
  // Stays empty while there is space; any text in it means a limit was reached and says which one.
  // Both limits are tested before the actor is created, because afterwards it would be too late to
  // refuse.
  DynamicString room;
  if (m_nListedActorCount >= kMaxSetActors)
    room.printf("place in the level (a level holds at most %d actors)", kMaxSetActors);
  else if (handles->getFirstFree() >= handles->getCapacity())
    room.printf("handle slot (the game holds at most %d entities)", handles->getCapacity() - 1);
  if (!room.isEmpty()) {
    refuseTooManyActors(tag, room, error);
    return false;
  }
  char creationError[256];
  CActor* actor = createActorOfType(className, creationError, sizeof(creationError));
  if (!actor) {
    error.printf("Can't create actor of (%s) class type. %s", className, creationError);
    return false;
  }
  actor->setName(tag);
  // The section is the count as it stands now. Actors listed before any section get 0; those in
  // the first section's file get 1, since readSectionLine raises the count before it reads the
  // file.
  actor->setLevelSection(m_nSectionCount);
  actor->setLocalRole(0);
  addActorToList(actor);
  // Kept in step with the list by hand, so the limit can be tested for each line without counting
  // the actors again.
  ++m_nListedActorCount;
  const int index = m_levelActorPlaces.n();
  m_levelActorPlaces.n(index + 1);
  // Remembers the file and line that listed the actor. exportGlobalsForScript adds them to its
  // error when the scripts refuse the actor's name.
  m_levelActorPlaces[index] = {actor, file, reader.getItemLine()};
  m_bActorListChanged = true;
  // Lookups by name use an index, which must not be used as it stands once an actor has been
  // added.
  markNameIndexStale();
  return true;
}

// One line of the section list: enters the section in the table and reads its file at once, before
// the next line of the parent file. Section files go through the same readLevelFile, so they may
// hold any block a level file may hold.
bool CGameBase::readSectionLine(CReader& reader, const String& tag, String& error) {
  DynamicString readerError;
  char sectionName[kLevelSectionNameSize];
  if (!reader.read_cstring(tag, sectionName, sizeof(sectionName) - 1, readerError)) {
    error.printf("Failed to read section-list for section %s.", static_cast<const char*>(tag));
    return false;
  }
  // The section table has 16 entries: a 17th section is refused rather than written past it.
  if (m_nSectionCount >= kMaxLevelSections) {
    error.printf("Too many level sections (max is %d)", kMaxLevelSections);
    return false;
  }
  snprintf(levelSections[m_nSectionCount], kLevelSectionNameSize, "%s", sectionName);
  // Raised before the file is read, so that its actors and groups carry the section's number. The
  // first section is stored at index 0 and its content is numbered 1, which leaves 0 for what
  // belongs to no section.
  ++m_nSectionCount;
  // The eight extra bytes cover ".sec" and the terminator for the longest section name.
  char fileName[kLevelSectionNameSize + 8];
  snprintf(fileName, sizeof(fileName), "%s.sec", sectionName);
  CInStreamFile file;
  if (!file.open(kWorldFolder, fileName, eFileModeText)) {
    error.printf("Can't open section\\%s", fileName);
    return false;
  }
  DynamicString filePath;
  filePath.printf("%s\\%s", kWorldFolder, fileName);
  bool bOk = readLevelFile(file, filePath, error);
  file.close();
  return bOk;
}

// Creates a group named by the tag and fills it from the value, one actor name to a line. The
// members must exist already, as names are resolved on the spot.
bool CGameBase::readActorGroupLine(CReader& reader, const String& tag, String& error) {
  DynamicString readerError;
  if (static_cast<int>(strlen(tag)) > kMaxActorNameLength) {
    reader.skip(readerError);
    error.printf("Actor group name length is too long. %d characters allowed.", kMaxActorNameLength);
    return false;
  }
  int index = m_actorGroups.n();
  m_actorGroups.n(index + 1);
  // A reference into the growing array: it holds only as long as no other group is added, which is
  // the case until this function returns.
  CActorGroup& group = m_actorGroups[index];
  group.setName(tag);
  group.m_section = m_nSectionCount;
  // Returning true from the conversion ends the list without an error, even with text left in the
  // value; endProperty then closes the property.
  bool bRead = readPropertyValue(reader, readerError, [&](CInStream& value) {
    char line[kGroupLineLength + 1];
    for (;;) {
      int length = 0;
      int c = value.getChar();
      // The end of the value before a new line starts. A last line without a line break is still
      // handled, because the inner loop stops at the end and its text is looked up first.
      if (c < 0) return true;
      while (c >= 0 && c != '\n') {
        // Carriage returns are dropped, so files with either kind of line end read alike.
        // Characters past the limit are consumed but not stored: a line of 35 characters is looked
        // up by its first 31.
        if (c != '\r' && length < kGroupLineLength) line[length++] = static_cast<char>(c);
        c = value.getChar();
      }
      line[length] = '\0';
      // Blank lines are allowed between names and do not end the list.
      if (length == 0) continue;
      CActor* member = findActorByName(line);
      // An unknown name ends the group's list; the rest of the value is passed over.
      if (!member) return true;
      // A level naming more members than a group holds is refused, not fatal.
      if (group.isFull() && group.find(member) < 0) {
        readerError.printf("CActorGroup::add - actor group '%s' is full (%d actors) - can't add actor %s",
                           group.getName(), group.n(), member->getName());
        return false;
      }
      group.add(member);
    }
  });
  if (bRead) return true;
  error.printf("Failed to read actor group (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
  return false;
}

bool CGameBase::readCinematListLine(CReader& reader, String& error) {
  DynamicString readerError;
  char name[CCinemat::kNameSize];
  // Here the tag is the fixed word "cinemat" and the name is the value, unlike the actor and
  // section lists, where the tag itself is a name.
  if (!reader.read_cstring("cinemat", name, sizeof(name) - 1, readerError)) {
    error.printf("Failed reading cinemats list. %s", static_cast<const char*>(readerError));
    return false;
  }
  if (m_nCinematCount >= kMaxCinemats) {
    error = "Too many cinemats";
    return false;
  }
  CCinemat* cinemat = new CCinemat;
  if (!cinemat) {
    error = "Out of Memory creating cinemats";
    return false;
  }
  cinemat->setName(name);
  // The table owns the cinematic from here on, and deleteCinemats frees it. Its events come later
  // from its block inside "cinemats", which is matched by this name.
  m_apCinemats[m_nCinematCount++] = cinemat;
  return true;
}

// Opens a block according to its tag. A list that is already open is not matched a second time, so
// a nested repeat ends in the unrecognized tag error or, inside "actors" or "cinemats", is looked
// up as an object's name.
bool CGameBase::readLevelBlockStart(CReader& reader, const String& tag, SLevelBlocks& inside, String& error) {
  DynamicString readerError;
  // Opens the block and sets its flag only on success. The flag passed may be a local one when
  // nothing needs to know that the block is open.
  auto start = [&](bool& flag) {
    if (reader.beginBlock(tag, readerError)) {
      flag = true;
      return true;
    }
    error.printf("Failed to start block (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
    return false;
  };
  if (!inside.bActorVersionList && isTag(tag, "actor-version-list")) {
    bool bOk = start(inside.bActorVersionList);
    // Called as the list opens and before any of its lines is read, so it cannot undo a version
    // that the list sets.
    gActorClassRegistry->goOriginalFileVersions();
    return bOk;
  }
  if (!inside.bActorList && isTag(tag, "actor-list")) return start(inside.bActorList);
  if (!inside.bActors && isTag(tag, "actors")) return start(inside.bActors);
  // While "actors" is open, a tag not matched above is an actor's name. This test has to stand
  // before the remaining block tags, so that an actor may share a name with one of them.
  if (inside.bActors) {
    CActor* actor = nullptr;
    char previousName[CActorBase::kNameSize];
    // The list is shared by all blocks, so it is emptied first; otherwise keepLevelEventPlaces
    // would store the lines of the previous actor again.
    m_blockEventLines.n(0);
    bool bOk = readNamedBlock(
        reader, tag, "actor", error,
        [&] {
          actor = findActorByName(tag);
          // The name is copied now because reading the properties can overwrite it, and the
          // comparison below needs the old one.
          if (actor) snprintf(previousName, sizeof(previousName), "%s", actor->getName());
          return actor;
        },
        [&](CActor* found, String& readError) {
          return found->readTextNotingEvents(reader, readError, m_blockEventLines);
        });
    // Only a block read to its end contributes event places; after a failure the level is unloaded
    // anyway.
    if (bOk) keepLevelEventPlaces(inside.nFile);
    // The actor's properties may have renamed it; the index is rebuilt only then, since a
    // rebuild per actor would make reading a level quadratic.
    if (actor && __qev_stricmp(actor->getName(), previousName) != 0) actorNamesChanged();
    return bOk;
  }
  // The hero list has no lasting flag: its properties are recognized by their "hero_" tags, and
  // readLevelBlockEnd accepts its end without one.
  bool bHeroes = false;
  if (isTag(tag, "list-of-heros")) return start(bHeroes);
  if (!inside.bActorGroups && isTag(tag, "actor-groups")) return start(inside.bActorGroups);
  if (!inside.bSelectionSets && isTag(tag, "selection-sets-for-editor-only")) return start(inside.bSelectionSets);
  if (!inside.bSectionList && isTag(tag, "section-list")) return start(inside.bSectionList);
  if (isTag(tag, "cinemat-version-list")) {
    // The registry takes the reader and deals with this block itself, which is why
    // readLevelBlockEnd has no case for its tag.
    if (gCinematEventRegistry->readClassTypeVersions(reader, readerError)) return true;
    error = "Error Reading cinemat version list";
    return false;
  }
  if (!inside.bCinematList && isTag(tag, "cinemat-list")) return start(inside.bCinematList);
  if (!inside.bCinemats && isTag(tag, "cinemats")) return start(inside.bCinemats);
  if (inside.bCinemats) {
    CCinemat* cinemat = nullptr;
    m_blockEventLines.n(0);
    const bool bOk = readNamedBlock(
        reader, tag, "cinemat", error,
        [&] {
          // A linear search through all cinematics read so far. The match also marks the cinematic
          // as having its block, which checkLevelFileEnd asks for.
          for (int i = 0; i < m_nCinematCount; ++i)
            if (__qev_stricmp(m_apCinemats[i]->getName(), tag) == 0) {
              inside.abCinematRead[i] = true;
              return cinemat = m_apCinemats[i];
            }
          return static_cast<CCinemat*>(nullptr);
        },
        [&](CCinemat* found, String& readError) {
          return found->readTextNotingEvents(reader, readError, m_blockEventLines);
        });
    if (bOk) keepLevelEventPlaces(inside.nFile);
    // A successful block means the search found a cinematic, so the pointer is not null here. The
    // skip subroutine is not an entity property, so its line is stored with a null property, and
    // warnOfMissingCinematFunctions looks it up in the same way.
    if (bOk && cinemat->getSkipSubroutineLine() > 0) {
      const int index = m_levelEventPlaces.n();
      m_levelEventPlaces.n(index + 1);
      m_levelEventPlaces[index] = {cinemat, nullptr, inside.nFile, cinemat->getSkipSubroutineLine()};
    }
    return bOk;
  }
  error.printf("Unrecognized block-start tag (%s)", static_cast<const char*>(tag));
  return false;
}

// Finds the flag that belongs to the tag, closes the block and then clears the flag. An end tag
// whose block is not marked open is refused; the hero list, which has no flag, gets a local one so
// that it passes through the same path.
bool CGameBase::readLevelBlockEnd(CReader& reader, const String& tag, SLevelBlocks& inside, String& error) {
  bool bHeroes = false;
  bool* flag = nullptr;
  if (inside.bActorVersionList && isTag(tag, "actor-version-list")) flag = &inside.bActorVersionList;
  else if (inside.bActorList && isTag(tag, "actor-list")) flag = &inside.bActorList;
  else if (inside.bActors && isTag(tag, "actors")) flag = &inside.bActors;
  else if (isTag(tag, "list-of-heros")) flag = &bHeroes;
  else if (inside.bActorGroups && isTag(tag, "actor-groups")) flag = &inside.bActorGroups;
  else if (inside.bSectionList && isTag(tag, "section-list")) flag = &inside.bSectionList;
  else if (inside.bSelectionSets && isTag(tag, "selection-sets-for-editor-only")) flag = &inside.bSelectionSets;
  else if (inside.bCinemats && isTag(tag, "cinemats")) flag = &inside.bCinemats;
  else if (inside.bCinematList && isTag(tag, "cinemat-list")) flag = &inside.bCinematList;
  if (!flag) {
    error.printf("Unrecognized block-end tag (%s)", static_cast<const char*>(tag));
    return false;
  }
  DynamicString readerError;
  if (!reader.endBlock(readerError)) {
    error.printf("Failed to end block (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
    return false;
  }
  *flag = false;
  return true;
}

// ---- Unloading -------------------------------------------------------------------------------

void CGameBase::destroyActorGroups() {
  // Shrinks the array by one group at a time from the end, so the groups go in the reverse of the
  // order they were read.
  for (int i = m_actorGroups.n() - 1; i >= 0; --i) m_actorGroups.n(i);
  m_actorGroups.n(0);
  m_actorGroups.allocate(0);
}

void CGameBase::deleteCinemats() {
  for (int i = m_nCinematCount - 1; i >= 0; --i) {
    // Each cinematic gives up its memory before it is deleted. Clearing the whole table and both
    // counts afterwards leaves no pointer to a deleted cinematic.
    m_apCinemats[i]->freeMemory();
    delete m_apCinemats[i];
  }
  for (int i = 0; i < kMaxCinemats; ++i) m_apCinemats[i] = nullptr;
  m_nCinematCount = 0;
  m_nActiveCinematCount = 0;
}

// Takes down everything a level brought, in an order set by who holds whom: users go before what
// they use. It runs before each new level and after any failed load, so every step must also work
// on a level that is empty or half read.
void CGameBase::unloadLevel() {
  // The level's effects go with it: the next level caches its own.
  gFx.resetEffectCache();
  if (gSoundBase->isInitialized()) gSoundBase->stopAllInstances(nullptr, true);
  // Before the actors go: the streaming cinematics hold them and hand them back.
  resetStreamingCinematCache();
  // The scripts may give back the sound banks they loaded themselves.
  if (OstrelVirtualMachine::findExport("void unLoadActiveSoundBanks()")) {
    DynamicString scriptError;
    // The script runs to its end right here, while its program and the level's actors still exist.
    // It is optional: a level without the function, or one whose thread can't be created, unloads
    // all the same.
    int slot = OstrelVirtualMachine::createThread("void unLoadActiveSoundBanks()", 0, nullptr, scriptError);
    if (slot >= 0) runScriptThreadToEnd(slot, scriptError);
  }
  unloadAllMissions();
  destroyActorGroups();
  m_levelEventPlaces.n(0);
  // The event places refer to these names by index, so the two lists are emptied together.
  m_levelFileNames.removeAll();
  m_levelActorPlaces.allocate(0);
  while (m_pFirstActor) deleteActor(m_pFirstActor);
  while (m_pFirstRecycled) deleteActor(m_pFirstRecycled);
  gChunks->reset();
  resetAI();
  buildSetActorList();
  // Needs m_szLevelName to find the program, so it must stand before the name is cleared below.
  unloadLevelScript();
  deleteCinemats();
  m_bActorListChanged = true;
  markNameIndexStale();
  m_fKillHeight = -999.9f;
  m_szLevelName[0] = '\0';
  m_szLevelDescription[0] = '\0';
  m_nSectionCount = 0;
  setHero(nullptr, 0);
  gSweepObjects->reset();
  resetPhysicsManager();
  // The level's actors took their bodies with them.
  gPhysics->makeSureWorldIsEmpty();
  // Releases the level's hold on its assets first, since the removeUnused calls that follow drop
  // only what is no longer in use.
  releaseAssets();
  // Models before the skeletons they bind, skeletons before the files their nodes bind.
  CDeformableModelCache::removeUnused(false);
  CSkeletonCache::removeUnused(false);
  CSkeletalAnimationFileCache::removeUnused(false);
  CSkeletalSimFileCache::reset();
  CCharacterInfoManager::reset();
  CSubtitleCache::removeUnused(false);
  if (gSoundBase->isInitialized()) gSoundBase->removeUnused();
  if (gScaleform) gScaleform->unloadAssetCache();
}

// ---- Getting ready -----------------------------------------------------------------------------

bool CGameBase::loadSet(String& error, CStrList& warnings) {
  // A level without a set has a set of zero rooms; the set in memory under the same name
  // is only taken back to its start.
  if (m_szSetFilename[0] == '\0') {
    gPortalSet.unload();
    return true;
  }
  // Loading the same set again would be wasted work, so a set that is already in memory keeps its
  // geometry and has only its state reset.
  if (gPortalSet.isSetLoaded(m_szSetFilename)) {
    gPortalSet.resetState();
    return true;
  }
  return gPortalSet.load(m_szSetFilename, error, warnings);
}

// Makes a loaded level playable: packages, set, scripts, actors, breakers, cinematics, then the
// cache. Each step uses the results of those before it; the level script, for instance, is given
// the set's rooms as globals, so the set has to come first. With bRestart the assets and the set
// are kept and only state, scripts and bindings are done again. Some failures return at once,
// while others are noted in bResult so that more errors can be gathered in one run.
bool CGameBase::getReady(CStrList& errors, CStrList& warnings, bool bRestart) {
  if (!bRestart) setupAI();
  m_nLetterboxMode = 0;
  m_fLetterboxAmount = 0.0f;
  // A restart or a new level must not inherit what scripts switched during play, so these return
  // to their starting values before any script runs.
  m_bAllowHeroDamage = m_bAllowEnemyAttack = m_bAllowHeroControls = true;
  m_bMovieCapture = false;
  bool bResult = true;
  gChunks->reset();
  if (!bRestart) {
    createSpecialTextures();
    loadLevelPackages();
    // loadLevelPackages returns nothing, so an interruption during the packages has to be looked
    // for here.
    if (gtfoCalled || gQuitFlag) return false;
    DynamicString setError;
    if (!loadSet(setError, warnings)) {
      errors.add(setError);
      return false;
    }
    // An empty set name stands for the set of zero rooms that loadSet leaves for a level without
    // geometry; there is no scene to prepare then.
    if (gPortalSet.getSetName()[0] != '\0' && !gPortalSet.initScene(setError)) {
      errors.add(setError);
      return false;
    }
  }
  DynamicString scriptError;
  if (!loadLevelScript(scriptError)) {
    errors.addf("Can't load level script.  %s", static_cast<const char*>(scriptError));
    // Not returned at once: the actors and breakers are still set up, so their errors are reported
    // along with the script's.
    bResult = false;
  }
  // Effects still running from before (a restart keeps the level) do not carry over.
  gFx.resetEffectInstances();
  // setupActors has tried every actor by the time it fails, so the errors are complete for the
  // actors; breakers and cinematics are not reached.
  if (!setupActors(errors, warnings)) return false;
  // The breakers' events name functions of the level script just loaded.
  DynamicString breakerEventErrors;
  CStrList breakerWarnings;
  const bool bBreakersBound = gPortalSet.setupEvents(breakerEventErrors, breakerWarnings);
  // A restart in place warned when the level first got ready.
  for (int w = 0; !m_bRestartInPlace && w < breakerWarnings.getCount(); ++w) warnings.add(breakerWarnings.get(w));
  if (!bBreakersBound) {
    errors.add(breakerEventErrors);
    bResult = false;
  }
  // The result is not taken into bResult: a cinematic that fails is marked and reported, and the
  // level goes on without it.
  setupCinemats(errors, warnings);
  if (!bRestart && !cache(errors, warnings)) bResult = false;
  if (gScaleform) gScaleform->loadAssetCache();
  return bResult;
}

bool CGameBase::setupActors(CStrList& errors, CStrList& warnings) {
  bool bResult = true;
  for (CActor* a = m_pFirstActor; a; a = a->getNextActor()) {
    // Collected per actor, so that each warning can be given the actor's name below.
    CStrList actorWarnings;
    DynamicString error;
    bool bOk = a->setupGracefully(error, actorWarnings);
    // A restart in place warned when the level first got ready.
    if (bOk && !m_bRestartInPlace) warnOfMissingEventFunctions(*a, "", actorWarnings);
    for (int i = 0; i < actorWarnings.getCount(); ++i) warnings.addf("Actor '%s': %s", a->getName(), actorWarnings.get(i));
    if (bOk) {
      a->setupNetworking(kNetCreateLocal);
    } else {
      errors.addf("Actor '%s': %s", a->getName(), static_cast<const char*>(error));
      // A failed actor is taken out of the world and gets no networking, and the loop goes on, so
      // that one run names every actor that fails.
      a->removeFromBsp();
      bResult = false;
    }
  }
  return bResult;
}

// Moves the event lines noted while reading one block into the level's list and adds the file they
// stand in. The lines alone would be ambiguous, since a level can consist of several files.
void CGameBase::keepLevelEventPlaces(int file) {
  for (int i = 0; i < m_blockEventLines.n(); ++i) {
    const SEventPropertyLine& noted = m_blockEventLines[i];
    const int index = m_levelEventPlaces.n();
    m_levelEventPlaces.n(index + 1);
    m_levelEventPlaces[index] = {noted.poEntity, noted.poProperty, file, noted.nLine};
  }
}

void CGameBase::describeLevelActorPlace(const CActor* actor, String& where) const {
  where.empty();
  for (int i = 0; i < m_levelActorPlaces.n(); ++i) {
    const SLevelActorPlace& place = m_levelActorPlaces[i];
    // A plain search is enough, as it runs only when an export has failed. An actor that no file
    // listed leaves the text empty.
    if (place.poActor != actor) continue;
    describeLevelFilePlace(place.nFile, place.nLine, where);
    return;
  }
}

void CGameBase::describeLevelEventPlace(const void* owner, const CEntityProperty* property, String& where) const {
  // The places are sorted by owner, each owner's in the order the text wrote them: the
  // last one counts, as its value does.
  const SLevelEventPlace* place = nullptr;
  // Taking the address of the first element is avoided for an empty list; both ends are then null
  // and the search finds nothing.
  const SLevelEventPlace* const places = m_levelEventPlaces.n() > 0 ? &m_levelEventPlaces[0] : nullptr;
  const SLevelEventPlace* const end = places + m_levelEventPlaces.n();
  // Must use the same ordering as the sort in readLevelFile. std::less gives a total order for
  // pointers into different objects, which a plain comparison does not promise.
  const SLevelEventPlace* at = std::lower_bound(places, end, owner, [](const SLevelEventPlace& a, const void* b) {
    return std::less<const void*>()(a.poOwner, b);
  });
  for (; at != end && at->poOwner == owner; ++at)
    if (at->poProperty == property) place = at;
  where.empty();
  if (place) describeLevelFilePlace(place->nFile, place->nLine, where);
}

void CGameBase::describeLevelFilePlace(int file, int line, String& where) const {
  where.empty();
  appendFilePlace(where, m_levelFileNames.get(file), line);
}

// Goes through the properties of the entity's class and warns about each event binding that names
// a function no script has. It gives a meaningful answer only after the scripts are loaded, which
// getReady sees to.
void CGameBase::warnOfMissingEventFunctions(const CEntity& entity, const char* owner, CStrList& warnings) const {
  CEntityClassType* type = entity.getClassType();
  for (int p = 0; p < type->getNumProperties(); ++p) {
    const CEntityProperty* property = type->getPropertyByIndex(p);
    if (!CEntityProperty::isEventBinding(property->m_type)) continue;
    // The type test above makes this cast valid: the storage of an event binding property is a
    // CEventBase.
    const CEventBase* event = static_cast<const CEventBase*>(property->getAs_void(&entity));
    if (!event->namesMissingFunction()) continue;
    DynamicString where;
    describeLevelEventPlace(&entity, property, where);
    event->warnOfMissingFunction(owner, property->m_tag, where, warnings);
  }
}

void CGameBase::warnOfMissingCinematFunctions(const CCinemat& cinemat, CStrList& warnings) const {
  for (int e = 0; e < cinemat.getEventCount(); ++e) {
    const CCinematEventBase* event = cinemat.getEvent(e);
    if (!event) continue;
    DynamicString owner;
    // Put in front of the warning to tell which of the cinematic's events is meant; setupCinemats
    // adds the cinematic's own name.
    owner.printf("Event '%s': ", event->eventName);
    warnOfMissingEventFunctions(*event, owner, warnings);
  }
  // The skip subroutine is called as onSkip calls it.
  CEventCommand skip(CCinemat::kSkipSubroutinePrototype, 0);
  skip.setData(cinemat.getSkipSubroutine());
  DynamicString where;
  // The null property is the mark under which readLevelBlockStart stored the skip subroutine's
  // line, with the cinematic as owner.
  if (skip.namesMissingFunction()) describeLevelEventPlace(&cinemat, nullptr, where);
  skip.warnOfMissingFunction("", "skipSubroutine", where, warnings);
}

bool CGameBase::setupCinemats(CStrList& errors, CStrList& warnings) {
  bool bResult = true;
  for (int i = 0; i < m_nCinematCount; ++i) {
    CCinemat* cinemat = m_apCinemats[i];
    CStrList cinematWarnings;
    DynamicString error;
    if (!cinemat->setup(error, cinematWarnings)) {
      // Stays on the cinematic after loading, so that later code can tell it apart from one that
      // is ready to play.
      cinemat->m_setupFailed = true;
      errors.add(error);
      // The level plays without it: its report says which and why, once (a restart in place
      // said it when the level first got ready).
      if (!m_bRestartInPlace)
        warnings.addf("Cinemat %s\t%s: it cannot play", cinemat->getName(), static_cast<const char*>(error));
      bResult = false;
    } else if (!m_bRestartInPlace) {
      // A restart in place warned when the level first got ready.
      warnOfMissingCinematFunctions(*cinemat, cinematWarnings);
    }
    for (int w = 0; w < cinematWarnings.getCount(); ++w)
      warnings.addf("Cinemat %s\t%s", cinemat->getName(), cinematWarnings.get(w));
  }
  return bResult;
}

// ---- Packages ----------------------------------------------------------------------------------

void CGameBase::registerPackageLoadHandlers() {
  // Each handler is registered under a four-character tag. This has to happen before
  // loadLevelPackages, so that the packages' entries find their handlers.
  addPackageLoadHandler("1tex", packageHandler_1tex);
  addPackageLoadHandler("_smf", CModelCache::packageHandler__smf);
  addPackageLoadHandler("ssmf", CModelCache::packageHandler__ssmf);
  addPackageLoadHandler("_ani", CSkeletalAnimationFileCache::packageHandler__ani);
  addPackageLoadHandler("_skl", CSkeletonCache::packageHandler__skl);
  addPackageLoadHandler("_dfm", CDeformableModelCache::packageHandler__dfm);
  addPackageLoadHandler("sdfm", CDeformableModelCache::packageHandler__sdfm);
  CSkeletalSimFileCache::addPackageLoadHandlers();
  addPackageLoadHandler("_cib", CCharacterInfoManager::packageHandler__cib);
  addPackageLoadHandler("_bnk", soundBankHandler);
  addPackageLoadHandler("_mat", CMaterialCache::packageHandler__mat);
  addPackageLoadHandler("phy2", packageHandler_phy2);
  addPackageLoadHandler("_ccf", CColorCurvesManager::packageHandler__ccf);
  addPackageLoadHandler("_cch", CColorCurvesHDRManager::packageHandler__cch);
  gFx.addPackageLoadHandlers();
  addPackageLoadHandler("_cin", CStreamingCinemat::packageHandler__cin);
  addPackageLoadHandler("_sub", CSubtitleCache::packageHandler__sub);
}

void CGameBase::loadLevelPackages() {
  const char* base = m_szLevelName;  // already the base name
  // Counts the packages that loaded, from 0 to 4. A package that does not load is not an error
  // here, since not every level needs all four.
  m_nLevelPackagesLoaded = 0;
  // "common", its localised package, the level's localised package, the level's package.
  const char* const bases[4] = {"common", "common", base, base};
  for (int i = 0; i < 4; ++i) {
    char name[160];
    // Indexes 1 and 2 are the localised ones. For a level "town" the order is: common, localised
    // common, localised town, town.
    if (i == 1 || i == 2) getLocalizedPackageName(bases[i], name);
    else getPackageName(bases[i], name);
    if (loadPackage(name)) ++m_nLevelPackagesLoaded;
    if (gtfoCalled || gQuitFlag) return;
  }
}

uint8_t gForceSkipFirstMIP = 0;

// For callers that cannot go on after a corrupt list: the same reading, but a failure ends in
// GTFO.
void skipAssetBuildDependencyList(CInStream& stream) {
  DynamicString error;
  if (!skipAssetBuildDependencyList(stream, error)) GTFO("%s", static_cast<const char*>(error));
}

// Moves the stream past the list without keeping anything. The layout it follows is a 16-byte
// record, then any number of pairs of a zero-terminated string and another 16-byte record, then a
// single zero byte in place of the next string, then padding to a multiple of four.
bool skipAssetBuildDependencyList(CInStream& stream, String& error) {
  const char* message = "Corrupt skipping asset build dependency list";
  uint8_t record[16];
  if (stream.read(record, 16) != 16) {
    error = message;
    return false;
  }
  int c = stream.getChar();
  // The character in hand is the first of a string; a zero here is the end of the list. From
  // position 0, a record, "abc" with its zero, a record and the closing zero take 16 + 4 + 16 + 1
  // = 37 bytes, and the padding below moves on to 40.
  while (c > 0) {
    do {
      c = stream.getChar();
    } while (c > 0);
    // A negative character means that the stream ended inside a string, and a short read that it
    // ended inside a record; both make the list corrupt.
    if (c < 0 || stream.read(record, 16) != 16) {
      error = message;
      return false;
    }
    c = stream.getChar();
  }
  if (c < 0) {
    error = message;
    return false;
  }
  // The padding depends on the position in the stream, not on the length of the list. A stream
  // that ends within the padding is accepted, as the list itself is complete.
  while (stream.tell() % 4 != 0)
    if (stream.getChar() < 0) break;
  return true;
}

// ---- Level scripts -----------------------------------------------------------------------------

bool CGameBase::loadLevelScript(String& error) {
  DynamicString loadError;
  // The global script goes first because createProgram names it as the parent of the level's
  // program.
  if (!loadScript("global", loadError)) {
    error.printf("Can't load global script.  %s", static_cast<const char*>(loadError));
    return false;
  }
  if (!loadScript(m_szLevelName, loadError)) {
    error.printf("Can't load script '%s'.  %s", m_szLevelName, static_cast<const char*>(loadError));
    return false;
  }
  return true;
}

bool CGameBase::loadScript(const char* name, String& error) {
  // A program already in memory is kept as it is, so a second call costs nothing and does not
  // export the globals again.
  if (OstrelVirtualMachine::findProgramByName(name) >= 0) return true;
  char fileName[96];
  snprintf(fileName, sizeof(fileName), "%s.ostrel", name);
  {
    // Opened only to report a missing script by its file name before a program is created. The
    // inner scope ends the probe before the program loads the file.
    CInStreamFile probe;
    if (!probe.open(kWorldFolder, fileName, eFileModeText)) {
      error.printf("Can't open '%s'", fileName);
      return false;
    }
  }
  OstrelProgram* program = createProgram(name, error);
  if (!program) return false;
  // The globals must be exported before the program loads, because its source may name them; &&
  // also keeps a failed export from being followed by a load.
  bool bOk = exportGlobalsForScript(program, error, false) && program->load(error);
  // A program that did not load leaves nothing behind.
  if (!bOk) OstrelVirtualMachine::unloadProgramByName(name);
  return bOk;
}

OstrelProgram* CGameBase::createProgram(const char* name, String& error) {
  // Names are unique among programs, so an earlier one of this name goes first.
  OstrelVirtualMachine::unloadProgramByName(name);
  const char* parent = __qev_stricmp(name, m_szLevelName) == 0 ? "global" : "";
  return OstrelVirtualMachine::createProgram(name, parent, error);
}

// Gives the level's own program its named objects: actors, rooms, lights, breakers and actor
// groups. Each export passes a declaration of the form "class name" with the object's address, so
// the objects must stay where they are while the program is loaded. Any other program, such as the
// global one, receives only its dialog database.
bool CGameBase::exportGlobalsForScript(OstrelProgram* program, String& error, bool bFlag) {
  if (!program->loadDialogDatabase(error)) return false;
  if (__qev_stricmp(program->getName(), m_szLevelName) != 0) return true;
  char declaration[160];
  for (CActor* a = m_pFirstActor; a; a = a->getNextActor()) {
    snprintf(declaration, sizeof(declaration), "%s %s", a->getClassName(), a->getName());
    if (OstrelVirtualMachine::exportGlobalVariable(declaration, a, program, &error)) continue;
    // Every actor is the scripts' to name: whatever the engine refused (a full export table,
    // a name exported twice, ...), its reason stands, at the line that listed the actor.
    DynamicString where;
    describeLevelActorPlace(a, where);
    error += where;
    return false;
  }
  // The set's rooms, lights and breakers must be the level's own: the script was written
  // against that set.
  const bool bLevelSet = m_szSetFilename[0] == '\0' ? gPortalSet.getSetName()[0] == '\0'
                                                    : gPortalSet.isSetLoaded(m_szSetFilename);
  if (!bLevelSet) GTFO("CGame::exportGlobalsForScript - set isn't loaded");
  // Room, light, breaker and group names share the program's globals with the actor names exported
  // before them, and the first refusal ends the export with the engine's reason in error.
  for (int i = 0; i < gPortalSet.getRoomCount(); ++i) {
    CRoom* room = gPortalSet.getRoom(i);
    snprintf(declaration, sizeof(declaration), "CRoom %s", room->m_szName);
    if (!OstrelVirtualMachine::exportGlobalVariable(declaration, room, program, &error)) return false;
  }
  for (int i = 0; i < gPortalSet.getLightCount(); ++i) {
    CPortalLight* light = gPortalSet.getLight(i);
    snprintf(declaration, sizeof(declaration), "CPortalLight %s", light->m_szName);
    if (!OstrelVirtualMachine::exportGlobalVariable(declaration, light, program, &error)) return false;
  }
  for (int i = 0; i < gPortalSet.getBreakerCount(); ++i) {
    CBreaker* breaker = gPortalSet.getBreaker(i);
    snprintf(declaration, sizeof(declaration), "CBreaker %s", breaker->getName());
    if (!OstrelVirtualMachine::exportGlobalVariable(declaration, breaker, program, &error)) return false;
  }
  for (int i = 0; i < m_actorGroups.n(); ++i) {
    // The address points into the group array, so no group may be added or removed while the
    // level's program is in use.
    snprintf(declaration, sizeof(declaration), "CActorGroup %s", m_actorGroups[i].getName());
    if (!OstrelVirtualMachine::exportGlobalVariable(declaration, &m_actorGroups[i], program, &error)) return false;
  }
  return true;
}

// Starts the scripts of a level that is ready. The optional setup function runs to its end before
// this returns, so main begins with everything it prepared; main itself is only created here and
// runs on with the game.
bool CGameBase::scriptInitializeLevel(String& error) {
  // Threads of an earlier run would otherwise continue beside the new ones.
  OstrelVirtualMachine::killAllThreads();
  if (OstrelVirtualMachine::findExport("void setupLevel()")) {
    int slot = OstrelVirtualMachine::createThread("void setupLevel()", 0, nullptr, error);
    if (slot < 0) return false;
    // A negative result is a script error, and its text is already in error.
    if (runScriptThreadToEnd(slot, error) < 0) return false;
  }
  DynamicString startError;
  if (OstrelVirtualMachine::findProgramByName("global") >= 0)
    OstrelVirtualMachine::createThread("void main()", 0, nullptr, startError);
  return true;
}

// Runs one script thread without letting the game go on in between, for as long as it reports that
// it is idle. The result is whatever ended the loop. The thread is killed in every case, so the
// slot must not be used afterwards.
int CGameBase::runScriptThreadToEnd(int slot, String& error) {
  int result = eProcessTickIdle;
  while (result == eProcessTickIdle)
    result = OstrelVirtualMachine::processThreadSynchronously(slot, error);
  OstrelVirtualMachine::killThread(slot);
  return result;
}

void CGameBase::unloadLevelScript() {
  // An empty name means that no level is loaded. The global program is left in memory, where
  // loadScript finds it for the next level.
  if (m_szLevelName[0]) OstrelVirtualMachine::unloadProgramByName(m_szLevelName);
}

void CGameBase::activateWarpRoom() {
  // A level without the function has no warp room: without late binding the setup says so.
  const bool bLateBinding = CEventBase::allowLateBinding;
  // The switch is shared by all event bindings, so its old value is kept above and put back at the
  // end, whether or not the call takes place.
  CEventBase::allowLateBinding = false;
  CEventCommand command;
  command.setData("void activateWarpRoom()");
  DynamicString error;
  // A failed setup is the ordinary case of a level without the function, so its error text is
  // dropped.
  if (command.setup(error)) command.call(nullptr, 0, nullptr);
  CEventBase::allowLateBinding = bLateBinding;
}
