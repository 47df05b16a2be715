// Getting a level ready: its scripts load, export the level's actors and run the set-up;
// a stage that fails leaves nothing of itself behind.
#include "core/StrList.h"
#include "effects/Lumivex.h"
#include "render/ParticleFx.h"
#include "entity/EntityProperty.h"
#include "framework/cinematics/CinematEventBase.h"
#include "script/EventCondition.h"
#include "script/OstrelOpcodes.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/framework/LevelFixture.h"
#include "tools/LevelWriter.h"
#include "tools/EffectWriter.h"
#include "tools/OstrelWriter.h"
#include "tools/SetWriter.h"
#include "world/PortalSet.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Caches the effect named after itself when it is set up.
class CEffectCachingActor : public CActor {
 public:
  static CEntity* create() { return new CEffectCachingActor; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CEffectCachingActor", create, nullptr, 1, &CActor::registryEntry(),
                                 sizeof(CEffectCachingActor), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool setup(String& error, CStrList& warnings) override {
    return CActor::setup(error, warnings) && gFx.cacheEffect(getName(), error, warnings);
  }
};

// Waits on an event condition, besides the actor base's event command.
class CWaitingActor : public CRecordingActor {
 public:
  static CEntity* create() { return new CWaitingActor; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CWaitingActor", create, nullptr, 1, &CRecordingActor::registryEntry(),
                                 sizeof(CWaitingActor), nullptr);
    return type;
  }
  static void registerOnce() {
    if (registryEntry().registerClass(gActorClassRegistry))
      registryEntry().add(CEntityProperty::kTypeEventCondition, "Ready", "readyCondition",
                          ENTITY_MEMBER_OFFSET(CWaitingActor, m_oReady), true, sizeof(CEventCondition));
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  CEventCondition m_oReady{"bool <actor>_isReady()", 0};
};

class CLevelReadyTest : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    OstrelVirtualMachine::init();
    writeScript("global", "void main()", false);
  }
  void TearDown() override {
    game().unloadLevel();
    OstrelVirtualMachine::kill();
    CLevelFixture::TearDown();
  }
  // A program exporting one function that returns, or divides by zero.
  void writeScript(const char* name, const char* function, bool bFails) {
    COstrelWriter writer;
    int address = bFails ? writer.emit(eOpDIVI, ostrelFrame16(8), ostrelOne(), ostrelZero()) : writer.emit(eOpRET);
    writer.addExport('C', static_cast<uint32_t>(address), function);
    writer.addInitFunction(name);
    m_disc.write(std::string("world/") + name + ".ostrel", writer.text());
  }
  // Loads "test.lvl" and gets it ready: the warnings that say a binding names a function no
  // script has (a disc this small lacks the default light textures caching warns of).
  std::vector<std::string> missingFunctionWarnings() {
    DynamicString error;
    EXPECT_TRUE(game().loadLevel("test.lvl", error)) << error;
    CStrList errors, warnings;
    EXPECT_TRUE(game().getReady(errors, warnings, false)) << (errors.getCount() ? errors.get(0) : "");
    return missingFunctionWarningsOf(warnings);
  }
  // The same of a restart in place, which reads no file.
  std::vector<std::string> missingFunctionWarningsOnRestart() {
    game().m_bRestartInPlace = true;
    CStrList errors, warnings;
    EXPECT_TRUE(game().getReady(errors, warnings, true));
    game().m_bRestartInPlace = false;
    return missingFunctionWarningsOf(warnings);
  }
  static std::vector<std::string> missingFunctionWarningsOf(const CStrList& warnings) {
    std::vector<std::string> found;
    for (int i = 0; i < warnings.getCount(); ++i)
      if (std::string(warnings.get(i)).find(" names a function no script has") != std::string::npos)
        found.push_back(warnings.get(i));
    return found;
  }
  // The level "test" with actors A and B, loaded.
  void loadLevel() {
    SLevelWriterText level;
    level.actors = {{"A", "CRecordingActor", {}}, {"B", "CRecordingActor", {}}};
    level.groups.push_back({"Both", {"A", "B"}});
    m_disc.write("world/test.lvl", writeLevelText(level));
    DynamicString error;
    ASSERT_TRUE(game().loadLevel("test.lvl", error)) << error;
  }
};

TEST_F(CLevelReadyTest, TheScriptsLoadWithTheLevelsGlobalsAndTheSetUpRuns) {
  writeScript("test", "void setupLevel()", false);
  loadLevel();
  CStrList errors, warnings;
  EXPECT_TRUE(game().getReady(errors, warnings, false)) << (errors.getCount() ? errors.get(0) : "");
  EXPECT_GE(OstrelVirtualMachine::findProgramByName("global"), 0);
  EXPECT_GE(OstrelVirtualMachine::findProgramByName("test"), 0);
  EXPECT_NE(OstrelVirtualMachine::findExport("CRecordingActor A"), nullptr);
  EXPECT_NE(OstrelVirtualMachine::findExport("CActorGroup Both"), nullptr);
  DynamicString error;
  EXPECT_TRUE(game().scriptInitializeLevel(error)) << error;

  game().unloadLevel();
  EXPECT_LT(OstrelVirtualMachine::findProgramByName("test"), 0) << "the level's program goes with the level";
  EXPECT_GE(OstrelVirtualMachine::findProgramByName("global"), 0);
}

// An event binding naming a function no script has would never fire: the level gets ready
// with a warning naming the actor, the binding with its function and the file and line
// that wrote it (a section's too). A function a script has, a constant or nothing says
// nothing, and a restart in place, which reads no file, does not say it again.
TEST_F(CLevelReadyTest, AnEventNamingAFunctionNoScriptHasWarnsWhereTheLevelWroteIt) {
  CWaitingActor::registerOnce();
  writeScript("test", "void A_preGetHurt(@CActor,@SDamageInfo)", false);
  const struct {
    bool bInSection;  // A stands in the section "Cellar", not in the level file
    const char* szTag;
    const char* szValue;
    bool bWarns;
  } cases[] = {
      {false, "damageFilterEvent", "void A_preGetHurt(@CActor,@SDamageInfo)", false},
      {false, "damageFilterEvent", "void A_preGetHurtZ(@CActor,@SDamageInfo)", true},
      {false, "damageFilterEvent", "", false},
      {false, "readyCondition", "true", false},
      {false, "readyCondition", "FALSE", false},
      {false, "readyCondition", "bool A_isReady()", true},
      {true, "damageFilterEvent", "void A_onBroken()", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szTag) + " = " + c.szValue);
    const SLevelWriterActor waiting = {"A", "CWaitingActor", {{"pos", "1, 2, 3"}, {c.szTag, quoteLevelValue(c.szValue)}}};
    SLevelWriterText level;
    level.actors = {{"Door", "CRecordingActor", {{"pos", "0, 0, 0"}}}};
    SLevelWriterText cellar;
    cellar.version = 0;
    (c.bInSection ? cellar : level).actors.push_back(waiting);
    if (c.bInSection) level.sections.push_back("Cellar");
    const std::string levelText = writeLevelText(level), cellarText = writeLevelText(cellar);
    m_disc.write("world/test.lvl", levelText);
    m_disc.write("world/Cellar.sec", cellarText);
    const std::vector<std::string> found = missingFunctionWarnings();
    if (!c.bWarns) {
      EXPECT_TRUE(found.empty()) << found[0];
    } else {
      const std::string file = c.bInSection ? "world\\Cellar.sec" : "world\\test.lvl";
      const int line = lineOfText(c.bInSection ? cellarText : levelText, std::string(c.szTag) + " = ");
      ASSERT_GT(line, 0);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0], "Actor 'A': " + std::string(c.szTag) + " = \"" + c.szValue +
                                                  "\" names a function no script has: the event never fires (in " +
                                                  file + ", line " + std::to_string(line) + ")");
      EXPECT_TRUE(missingFunctionWarningsOnRestart().empty());
    }
    game().unloadLevel();
  }
}

// The warning names the binding's own line in a file whose lines end in CR LF too, far down
// the file, where every line end before it counts.
TEST_F(CLevelReadyTest, AnEventWarningNamesTheSameLineWhateverTheLineEnds) {
  CWaitingActor::registerOnce();
  writeScript("test", "void A_preGetHurt(@CActor,@SDamageInfo)", false);
  SLevelWriterText level;
  for (int i = 0; i < 40; ++i) level.actors.push_back({"Door" + std::to_string(i), "CRecordingActor", {{"pos", "0, 0, 0"}}});
  level.actors.push_back({"A", "CWaitingActor", {{"pos", "1, 2, 3"}, {"damageFilterEvent", "\"void A_missing()\""}}});
  const std::string text = writeLevelText(level);
  const std::string expected = "Actor 'A': damageFilterEvent = \"void A_missing()\" names a function no script has: the "
                               "event never fires (in world\\test.lvl, line " +
                               std::to_string(lineOfText(text, "damageFilterEvent = ")) + ")";
  for (const char* ends : {"\n", "\r\n"}) {
    SCOPED_TRACE(ends[0] == '\r' ? "CR LF" : "LF");
    m_disc.write("world/test.lvl", withLineEnds(text, ends));
    const std::vector<std::string> found = missingFunctionWarnings();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], expected);
    game().unloadLevel();
  }
}

// Every table a level's actors fill has one refusal, at the line that lists the actor that
// finds no room: the level's lists (7000 actors), the handle table (here with slots held by
// entities outside the level) and the scripts' export table, which fills only as the level
// gets ready and is refused in the engine's own words. What was made is released, and the
// next level gets ready.
TEST_F(CLevelReadyTest, EveryLimitOfALevelsActorsRefusesItAtTheLineOfTheActorWithoutRoom) {
  writeScript("test", "void setupLevel()", false);
  const struct {
    const char* szLimit;
    int nActors;
    int nSlotsHeld;
    const char* szRoom;  // what the actor finds no free one of; null: the export table's refusal
    bool bAtLoad;        // else as the level gets ready
  } cases[] = {
      {"the level's lists", CGameBase::kMaxSetActors + 1, 0, "place in the level (a level holds at most 7000 actors)",
       true},
      {"the handle table", CGameBase::kMaxSetActors, 1500, "handle slot (the game holds at most 7999 entities)", true},
      {"the scripts' export table", kOstrelMaxExports + 1, 0, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLimit);
    std::vector<std::unique_ptr<CRecordingActor>> held;
    for (int i = 0; i < c.nSlotsHeld; ++i) held.emplace_back(new CRecordingActor);
    SLevelWriterText level;
    for (int i = 0; i < c.nActors; ++i) level.actors.push_back({"W" + std::to_string(i), "CRecordingActor", {}});
    const std::string text = writeLevelText(level);
    m_disc.write("world/test.lvl", text);
    DynamicString error;
    const bool bLoaded = game().loadLevel("test.lvl", error);
    EXPECT_NE(bLoaded, c.bAtLoad) << static_cast<const char*>(error);
    std::string message = static_cast<const char*>(error);
    std::string name;  // the actor without room
    if (bLoaded) {
      // The global program loads first; the level's actors, in their order, take the
      // entries it leaves.
      DynamicString scriptError;
      ASSERT_TRUE(game().loadScript("global", scriptError)) << static_cast<const char*>(scriptError);
      name = "W" + std::to_string(kOstrelMaxExports - OstrelVirtualMachine::exportCount);
      CStrList errors, warnings;
      EXPECT_FALSE(game().getReady(errors, warnings, false));
      message = errors.getCount() > 0 ? errors.get(0) : "";
    } else {
      const std::string kStart = "Too many actors: actor ";
      const size_t start = message.find(kStart);
      ASSERT_NE(start, std::string::npos) << message;
      const size_t nameAt = start + kStart.size();
      name = message.substr(nameAt, message.find(' ', nameAt) - nameAt);
    }
    const std::string reason = c.szRoom ? "Too many actors: actor " + name + " finds no free " + c.szRoom
                                        : "Export table full.  Need to increase OSTREL_MAX_EXPORTS.";
    const std::string expected =
        reason + " (in world\\test.lvl, line " + std::to_string(lineOfText(text, name + " =")) + ")";
    ASSERT_GE(message.size(), expected.size()) << message;
    EXPECT_EQ(message.substr(message.size() - expected.size()), expected);
    game().unloadLevel();
    held.clear();
    EXPECT_EQ(game().getActorCount(), 0);
    loadLevel();
    CStrList errors, warnings;
    EXPECT_TRUE(game().getReady(errors, warnings, false)) << (errors.getCount() ? errors.get(0) : "");
    game().unloadLevel();
  }
}

// Whatever else the engine refuses of an actor's export, the level is refused in its words,
// at the line that listed the actor: here a second actor of the same class and name.
TEST_F(CLevelReadyTest, AnActorTheScriptsCannotBeGivenIsRefusedAtItsLine) {
  writeScript("test", "void setupLevel()", false);
  SLevelWriterText level;
  level.actors = {{"A", "CRecordingActor", {}}, {"B", "CRecordingActor", {}}, {"A", "CRecordingActor", {}}};
  const std::string text = writeLevelText(level);
  m_disc.write("world/test.lvl", text);
  DynamicString error;
  ASSERT_TRUE(game().loadLevel("test.lvl", error)) << static_cast<const char*>(error);
  CStrList errors, warnings;
  EXPECT_FALSE(game().getReady(errors, warnings, false));
  ASSERT_GE(errors.getCount(), 1);
  const int line = lineOfText(text.substr(text.find("B =")), "A =") + lineOfText(text, "B =") - 1;
  const std::string expected =
      "Symbol CRecordingActor A already exported (in world\\test.lvl, line " + std::to_string(line) + ")";
  const std::string message = errors.get(0);
  ASSERT_GE(message.size(), expected.size()) << message;
  EXPECT_EQ(message.substr(message.size() - expected.size()), expected);
}

// The level's set "yard": one room, one light and one breaker, each with its name; the
// breaker's on-broken event binds the function text given.
void writeYardSet(CTempDisc& disc, const std::string& onBroken = "") {
  SSetFileDesc set;
  SSetRoomDesc room;
  room.name = "Courtyard";
  room.box = {{0, 0, 0, 10, 8, 10}};
  room.lights = {0};
  set.rooms = {room};
  SSetLightDesc light;
  light.name = "Lamp";
  light.rooms = {0};
  set.lights = {light};
  SSetBreakerDesc breaker;
  breaker.name = "Crate";
  breaker.pieces = {SSetBreakerPieceDesc()};
  breaker.onBroken = onBroken;
  set.breakers = {breaker};
  disc.write("sets/yard.bst", writeSetFile(set));
}

// A cinematic's script event, its skip subroutine and a breaker's event naming a function no
// script has are warned of as an actor's binding is, in the same words: where the level
// file wrote it (file and line), or the set's file for a breaker. A restart in place does
// not say it again.
TEST_F(CLevelReadyTest, ACinematicOrBreakerEventNamingAFunctionNoScriptHasWarnsWhereItWasWritten) {
  initCinematBaseClasses();
  writeScript("test", "void pullLever()", false);
  const struct {
    const char* szWhat;
    const char* szCommand;
    const char* szSkip;
    const char* szOnBroken;
    const char* szWarning;  // up to the place; null: none
    const char* szLineOf;   // the text whose line the place names; null: the set's file
  } cases[] = {
      {"functions the script has", "void pullLever()", "void pullLever()", "void pullLever()", nullptr, nullptr},
      {"no functions", "", "", "", nullptr, nullptr},
      {"an event's command", "void pullLeverZ()", "", "",
       "Cinemat Opening\tEvent 'PullLever': command = \"void pullLeverZ()\"", "command = "},
      {"the skip subroutine", "void pullLever()", "void skipOpening()", "",
       "Cinemat Opening\tskipSubroutine = \"void skipOpening()\"", "skipSubroutine = "},
      {"a breaker's event", "", "", "void Crate_onBroken()", "Breaker 'Crate': onBroken = \"void Crate_onBroken()\"",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szWhat);
    writeYardSet(m_disc, c.szOnBroken);
    SLevelWriterText level;
    level.setFilename = "yard";
    SLevelWriterCinemat opening("Opening");
    opening.properties = {{"duration", "3"}, {"numEvents", "1"}};
    if (c.szSkip[0] != '\0') opening.properties.push_back({"skipSubroutine", quoteLevelValue(c.szSkip)});
    opening.events = {{"CCinematEventScript",
                       {{"eventName", "\"PullLever\""}, {"startTime", "0.3"}, {"command", quoteLevelValue(c.szCommand)}}}};
    level.cinemats = {opening};
    const std::string levelText = writeLevelText(level);
    m_disc.write("world/test.lvl", levelText);
    const std::vector<std::string> found = missingFunctionWarnings();
    if (!c.szWarning) {
      EXPECT_TRUE(found.empty()) << found[0];
    } else {
      std::string place = " (in sets\\yard.bst)";
      if (c.szLineOf) {
        const int line = lineOfText(levelText, c.szLineOf);
        ASSERT_GT(line, 0);
        place = " (in world\\test.lvl, line " + std::to_string(line) + ")";
      }
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0], std::string(c.szWarning) + " names a function no script has: the event never fires" + place);
      EXPECT_TRUE(missingFunctionWarningsOnRestart().empty());
    }
    game().unloadLevel();
    gPortalSet.unload();  // the next case's set is read again, not only reset
  }
}

// A level program that refers to the named globals, each by a data fixup.
std::string scriptNaming(const std::vector<std::string>& globals) {
  COstrelWriter writer;
  for (const std::string& global : globals) {
    const int at = writer.emit(eOpCALL, ostrelImm32(0));
    writer.addFixup('D', global, {{at + 1, 32}});
  }
  writer.emit(eOpRET);
  writer.addInitFunction("test");
  return writer.text();
}

// The level's program sees the rooms, portal lights and breakers of its set by name; one
// that names what the set does not have is refused with the loader's error.
TEST_F(CLevelReadyTest, TheLevelScriptSeesTheSetsRoomsLightsAndBreakersByName) {
  writeYardSet(m_disc);
  SLevelWriterText level;
  level.setFilename = "yard";
  m_disc.write("world/test.lvl", writeLevelText(level));
  const struct {
    std::vector<std::string> names;
    const char* szMissing;
  } cases[] = {
      {{"CRoom Courtyard", "CPortalLight Lamp", "CBreaker Crate"}, nullptr},
      {{"CRoom Courtyard", "CRoom Nowhere"}, "CRoom Nowhere"},
      {{"CBreaker Barrel"}, "CBreaker Barrel"},
  };
  for (const auto& c : cases) {
    m_disc.write("world/test.ostrel", scriptNaming(c.names));
    DynamicString error;
    ASSERT_TRUE(game().loadLevel("test.lvl", error)) << error;
    CStrList errors, warnings;
    const bool bReady = game().getReady(errors, warnings, false);
    if (!c.szMissing) {
      EXPECT_TRUE(bReady) << (errors.getCount() ? errors.get(0) : "");
      const OstrelExport* room = OstrelVirtualMachine::findExport("CRoom Courtyard");
      ASSERT_NE(room, nullptr);
      EXPECT_EQ(room->value, static_cast<int>(OstrelVirtualMachine::getScriptAddress(gPortalSet.getRoom(0))));
      EXPECT_NE(OstrelVirtualMachine::findExport("CPortalLight Lamp"), nullptr);
      EXPECT_NE(OstrelVirtualMachine::findExport("CBreaker Crate"), nullptr);
    } else {
      EXPECT_FALSE(bReady);
      ASSERT_GE(errors.getCount(), 1);
      EXPECT_NE(std::string(errors.get(0)).find(std::string("'") + c.szMissing + "' referenced but not defined"),
                std::string::npos)
          << errors.get(0);
    }
    game().unloadLevel();
  }
  gPortalSet.unload();
}

// A level without geometry gets ready on a set of no rooms, whatever set the level before
// it left in memory, and its scripts see no room.
TEST_F(CLevelReadyTest, ALevelWithoutGeometryGetsReadyOnNoRooms) {
  writeYardSet(m_disc);
  SLevelWriterText yard;
  yard.setFilename = "yard";
  m_disc.write("world/yard.lvl", writeLevelText(yard));
  writeScript("yard", "void setupLevel()", false);
  writeScript("test", "void setupLevel()", false);
  DynamicString error;
  CStrList errors, warnings;
  ASSERT_TRUE(game().loadLevel("yard.lvl", error)) << error;
  ASSERT_TRUE(game().getReady(errors, warnings, false)) << (errors.getCount() ? errors.get(0) : "");
  ASSERT_EQ(gPortalSet.getRoomCount(), 1);
  game().unloadLevel();
  loadLevel();
  EXPECT_TRUE(game().getReady(errors, warnings, false)) << (errors.getCount() ? errors.get(0) : "");
  EXPECT_EQ(errors.getCount(), 0);
  EXPECT_EQ(gPortalSet.getRoomCount(), 0);
  EXPECT_STREQ(gPortalSet.getSetName(), "");
  EXPECT_EQ(OstrelVirtualMachine::findExport("CRoom Courtyard"), nullptr);
  EXPECT_TRUE(game().scriptInitializeLevel(error)) << error;
}

// The effect cache keeps at most 256 definitions: each level's go when it is unloaded, so
// a long session of levels that cache effects of their own never runs out of room.
TEST_F(CLevelReadyTest, ALongSessionOfLevelsNeverRefusesAnEffect) {
  CEffectCachingActor::registryEntry().registerClass(gActorClassRegistry);
  m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
  gLumivex.init();
  writeScript("test", "void setupLevel()", false);
  for (int load = 0; load < 300; ++load) {
    SLevelWriterText level;
    const std::string effect = "effect_" + std::to_string(load);
    level.actors = {{effect, "CEffectCachingActor", {}}};
    m_disc.write("world/test.lvl", writeLevelText(level));
    DynamicString error;
    CStrList errors, warnings;
    ASSERT_TRUE(game().loadLevel("test.lvl", error)) << error;
    ASSERT_TRUE(game().getReady(errors, warnings, false)) << load << ": " << (errors.getCount() ? errors.get(0) : "");
    ASSERT_EQ(gLumivex.getCachedEffectCount(), 1) << load;
    game().unloadLevel();
    ASSERT_EQ(gLumivex.getCachedEffectCount(), 0) << load;
  }
  gLumivex.kill();
}

// The level's globals come from its own set only: another set in memory stops the game.
TEST_F(CLevelReadyTest, ExportingTheLevelsGlobalsWithAnotherSetLoadedIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  writeScript("test", "void setupLevel()", false);
  loadLevel();
  std::snprintf(game().m_szSetFilename, sizeof game().m_szSetFilename, "%s", "elsewhere");
  EXPECT_DEATH(
      {
        DynamicString error;
        game().loadScript("global", error);
        OstrelProgram* program = game().createProgram("test", error);
        game().exportGlobalsForScript(program, error, false);
      },
      "CGame::exportGlobalsForScript - set isn't loaded");
  game().m_szSetFilename[0] = '\0';
}

// The warp room: the level script's function runs when it has one; nothing happens otherwise.
int s_nWarps = 0;

TEST_F(CLevelReadyTest, ActivatingTheWarpRoomCallsTheScriptsFunctionWhenThereIsOne) {
  s_nWarps = 0;
  game().activateWarpRoom();
  EXPECT_EQ(s_nWarps, 0);
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void activateWarpRoom()", [](void*) { ++s_nWarps; });
  game().activateWarpRoom();
  EXPECT_EQ(s_nWarps, 1);
}

int s_nBankReleases = 0;

TEST_F(CLevelReadyTest, UnloadingTheLevelLetsItsScriptReleaseItsSoundBanksOnce) {
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void noteBanksReleased()", [](void*) { ++s_nBankReleases; });
  COstrelWriter writer;
  int call = writer.emit(eOpCALL, ostrelImm32(0));
  writer.emit(eOpRET);
  writer.addFixup('N', "void noteBanksReleased()", {{call + 1, 32}});
  writer.addExport('C', static_cast<uint32_t>(call), "void unLoadActiveSoundBanks()");
  writer.addInitFunction("test");
  m_disc.write("world/test.ostrel", writer.text());
  loadLevel();
  CStrList errors, warnings;
  ASSERT_TRUE(game().getReady(errors, warnings, false)) << (errors.getCount() ? errors.get(0) : "");
  s_nBankReleases = 0;
  game().unloadLevel();
  EXPECT_EQ(s_nBankReleases, 1);
  // The function went with the level's program.
  game().unloadLevel();
  EXPECT_EQ(s_nBankReleases, 1);
}

TEST_F(CLevelReadyTest, AFailingSetUpFunctionFailsTheLevelStart) {
  writeScript("test", "void setupLevel()", true);
  loadLevel();
  CStrList errors, warnings;
  ASSERT_TRUE(game().getReady(errors, warnings, false));
  DynamicString error;
  EXPECT_FALSE(game().scriptInitializeLevel(error));
}

TEST_F(CLevelReadyTest, ACorruptLevelScriptIsReportedAndLeavesNoProgram) {
  m_disc.write("world/test.ostrel", "garbage\n");
  loadLevel();
  CStrList errors, warnings;
  EXPECT_FALSE(game().getReady(errors, warnings, false));
  ASSERT_EQ(errors.getCount(), 1);
  EXPECT_EQ(std::string(errors.get(0)).rfind("Can't load level script.  Can't load script 'test'.  ", 0), 0u)
      << errors.get(0);
  EXPECT_LT(OstrelVirtualMachine::findProgramByName("test"), 0);
  game().unloadLevel();
  EXPECT_EQ(game().getActorCount(), 0);
}

TEST_F(CLevelReadyTest, AnActorWhoseSetUpFailsFailsTheLevelAndUnloadingReleasesIt) {
  writeScript("test", "void setupLevel()", false);
  loadLevel();
  auto* broken = new CRecordingActor;
  broken->setName("Broken");
  broken->m_szSetupFailure = "no model";
  game().addActorToList(broken);
  CStrList errors, warnings;
  EXPECT_FALSE(game().getReady(errors, warnings, false));
  ASSERT_EQ(errors.getCount(), 1);
  EXPECT_STREQ(errors.get(0), "Actor 'Broken': no model");
  game().unloadLevel();
  EXPECT_EQ(game().getActorCount(), 0);
  EXPECT_EQ(game().getActorGroupCount(), 0);
  EXPECT_LT(OstrelVirtualMachine::findProgramByName("test"), 0);
}

// Records the steps of getReady; each succeeds unless named to fail.
class CStepRecordingGame : public CLevelTestGame {
 public:
  std::vector<std::string> m_steps;
  std::string m_failing;
  bool step(const char* name) {
    m_steps.push_back(name);
    return m_failing != name;
  }
  void createSpecialTextures() override { step("createSpecialTextures"); }
  void loadLevelPackages() override { step("loadLevelPackages"); }
  bool loadSet(String& error, CStrList& warnings) override { return step("loadSet"); }
  bool loadLevelScript(String& error) override { return step("loadLevelScript"); }
  bool setupActors(CStrList& errors, CStrList& warnings) override { return step("setupActors"); }
  bool setupCinemats(CStrList& errors, CStrList& warnings) override { return step("setupCinemats"); }
  bool cache(CStrList& errors, CStrList& warnings) override { return step("cache"); }
};

TEST_F(CLevelReadyTest, GettingReadyTakesItsStepsInOrderAndStopsWhereTheyMust) {
  struct SCase {
    bool bRestart;
    const char* failing;
    bool bReady;
    std::vector<std::string> steps;
  };
  const std::vector<std::string> all = {"createSpecialTextures", "loadLevelPackages", "loadSet", "loadLevelScript",
                                        "setupActors", "setupCinemats", "cache"};
  const SCase cases[] = {
      {false, "", true, all},
      {true, "", true, {"loadLevelScript", "setupActors", "setupCinemats"}},
      {false, "loadSet", false, {"createSpecialTextures", "loadLevelPackages", "loadSet"}},
      {false, "loadLevelScript", false, all},
      {false, "setupActors", false, {"createSpecialTextures", "loadLevelPackages", "loadSet", "loadLevelScript", "setupActors"}},
      {false, "setupCinemats", true, all},
      {false, "cache", false, all},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + (c.bRestart ? " restart" : ""));
    auto* recorder = new CStepRecordingGame;
    m_poGame.reset(recorder);
    recorder->m_failing = c.failing;
    CStrList errors, warnings;
    EXPECT_EQ(recorder->getReady(errors, warnings, c.bRestart), c.bReady);
    EXPECT_EQ(recorder->m_steps, c.steps);
  }
}

}  // namespace
