// The game base's script natives: lookups, the letterbox's thread rule, script tweak
// variables and their removal with their program, the video queue's limit, cinematics
// by name, animation caching, and material animation.
#include "framework/GameBaseGlobals.h"

#include "framework/GlobalVarTable.h"
#include "framework/MaterialSystem.h"
#include "render/WaveformControl.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/framework/LevelFixture.h"
#include "tests/render/MaterialFixture.h"
#include "tests/script/OstrelTestMachine.h"

#include <cstring>
#include <string>

namespace {

// Calls script natives through their proxies, as a script would, and checks the game object, the
// tweak variable table and the reported error. A proxy takes a block of 32-bit words: a native
// that returns a value writes it to word 0 and reads its arguments after it, while one that
// returns nothing reads them from word 0. Pointers travel as script addresses, so the storage must
// be known to the script machine. An error stays in the machine's static code and message until a
// test clears it. A second fixture does the same for the material system's natives.
class CGameBaseGlobalsTest : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    OstrelVirtualMachine::init();
    clearScriptError();
  }
  void TearDown() override {
    // Comes before the machine is killed, because the tweak variables registered by these tests
    // point into its script memory.
    gGVars->removeAll(true);
    OstrelVirtualMachine::kill();
    CLevelFixture::TearDown();
  }
  static void clearScriptError() {
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
  }
  static int scriptError() { return OstrelVirtualMachine::nativeFunctionExceptionCode; }
  static const char* scriptMessage() { return OstrelVirtualMachine::nativeFunctionExceptionMessage; }
  static uint32_t text(const char* value, int slot = 0) { return scriptStringWord(value, slot); }
  // Null travels as word 0; a pointer that is not null travels as its script address.
  static uint32_t word(const void* p) { return p ? OstrelVirtualMachine::getScriptAddress(p) : 0u; }
  // Script-addressable words for a script variable.
  static uint8_t* scriptData(int offset) { return OstrelVirtualMachine::scriptMemory->data + offset; }
};

TEST_F(CGameBaseGlobalsTest, FindingActorsAndGroups) {
  CActor* guard = addActor("Guard1");
  addActor("Guard2");
  for (auto* proxy : {GameBaseGlobals_findActorByName_proxy, GameBaseGlobals_tryFindActorByName_proxy}) {
    // Word 0 starts as all ones, so a proxy that wrote no result would not pass for one that
    // answered null. The lower-case name must still find "Guard1".
    uint32_t block[2] = {0xFFFFFFFFu, text("guard1")};
    proxy(block);
    EXPECT_EQ(block[0], word(guard));
    block[1] = text("Nobody");
    proxy(block);
    EXPECT_EQ(block[0], 0u);
  }
  EXPECT_EQ(scriptError(), 0) << "a missing actor is null, not a script error";

  uint32_t noGroup[2] = {0xFFFFFFFFu, text("Squad")};
  GameBaseGlobals_findActorGroupByName_proxy(noGroup);
  EXPECT_EQ(noGroup[0], 0u);
  // A group scripts can reach: exported as a level's groups are.
  CActorGroup* group = new CActorGroup;
  OstrelVirtualMachine::exportGlobalVariable("CActorGroup squad", group, nullptr, nullptr,
                                             static_cast<int>(sizeof(CActorGroup)));
  uint32_t fill[3] = {0, word(group), text("Guard*")};
  GameBaseGlobals_findActorsByWildcard_proxy(fill);
  EXPECT_EQ(fill[0], 2u);
  // With a null group the native answers -1, and the group filled by the call before keeps its two
  // actors.
  fill[1] = 0;
  GameBaseGlobals_findActorsByWildcard_proxy(fill);
  EXPECT_EQ(static_cast<int>(fill[0]), -1);
  EXPECT_EQ(group->n(), 2);
  // The export gave the machine this group's address, so the machine is restarted before the group
  // is deleted. The second init leaves a running machine for TearDown to kill.
  OstrelVirtualMachine::kill();
  OstrelVirtualMachine::init();
  delete group;
}

// The cases build on each other, since the mode carries over. Thread 3 asks for the bars and is
// ignored (mode 0), thread 0 turns them on (1), thread 5 asks to end them and is ignored (still
// 1), and thread 0 ends them (0). Hero controls and enemy attacks are allowed exactly while the
// mode is 0.
TEST_F(CGameBaseGlobalsTest, OnlyTheFirstThreadSwitchesTheLetterbox) {
  const int previous = OstrelVirtualMachine::currentThreadIndex;
  struct SCase {
    int thread;
    uint32_t flag;
    int expectedMode;
  };
  for (const SCase& c : {SCase{3, 1, 0}, SCase{0, 1, 1}, SCase{5, 0, 1}, SCase{0, 0, 0}}) {
    OstrelVirtualMachine::currentThreadIndex = c.thread;
    uint32_t block[1] = {c.flag};
    GameBaseGlobals_letterbox_proxy(block);
    EXPECT_EQ(game().m_nLetterboxMode, c.expectedMode) << c.thread;
    EXPECT_EQ(game().m_bAllowHeroControls, c.expectedMode == 0) << c.thread;
    EXPECT_EQ(game().m_bAllowEnemyAttack, c.expectedMode == 0) << c.thread;
  }
  OstrelVirtualMachine::currentThreadIndex = previous;
}

TEST_F(CGameBaseGlobalsTest, ScriptTweakVariablesComeAndGo) {
  // The variable lives in script memory, because the native receives its address as a script word
  // and must turn it back into this same pointer.
  auto* variable = reinterpret_cast<int*>(scriptData(64));
  *variable = 5;
  EXPECT_EQ(gGVars->findMember("Ostrel", "speed"), nullptr);
  uint32_t insert[5] = {text("speed"), word(variable), 0, 10, 1};
  GameBaseGlobals_insertTweakVarInt_proxy(insert);
  // Variables that scripts register are filed under the group "Ostrel", with the script's label as
  // the member name.
  CGlobalVariable* entry = gGVars->findMember("Ostrel", "speed");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->poVariable, variable);
  // The same label as another type is the script's error, not the game's end.
  uint32_t asFloat[5] = {text("speed"), word(variable), 0, 0, 0};
  GameBaseGlobals_insertTweakVarFloat_proxy(asFloat);
  EXPECT_EQ(scriptError(), -10);
  EXPECT_STREQ(scriptMessage(), "insertTweakVarFloat - tweak variable 'speed' is registered with another type");
  // The label was registered as "speed"; removing "SPEED" shows that case does not matter.
  uint32_t remove[1] = {text("SPEED")};
  GameBaseGlobals_removeTweakVar_proxy(remove);
  EXPECT_EQ(gGVars->findMember("Ostrel", "speed"), nullptr);
  // Storage scripts cannot address registers nothing.
  int hostVariable = 0;
  uint32_t outside[2] = {text("flag"), 0x12345678u};
  GameBaseGlobals_insertTweakVarBool_proxy(outside);
  EXPECT_EQ(gGVars->findMember("Ostrel", "flag"), nullptr);
  (void)hostVariable;
}

// Unloading a program removes the tweak variables whose storage lies in that program's data and
// leaves the others. One flag sits 4 bytes into the program's data, the other in the last 4 bytes
// of script memory, and only the second may survive.
TEST_F(CGameBaseGlobalsTest, AProgramTakesItsTweakVariablesWithItWhenItUnloads) {
  COstrelWriter writer;
  writer.setDataSize(16);
  writer.addInitFunction("t");
  DynamicString error;
  OstrelProgram* program = OstrelVirtualMachine::createProgram("t", nullptr, error);
  ASSERT_NE(program, nullptr) << error;
  const std::string programText = writer.text();
  CInStreamMemory stream(programText.data(), static_cast<int>(programText.size()));
  ASSERT_TRUE(program->loadFromStream(stream, error)) << error;
  // The flag at offset 4 has to lie within the program's own data, or the test would prove nothing
  // about ownership.
  ASSERT_GE(program->getDataSize(), 8);
  uint8_t* globals = OstrelVirtualMachine::data + program->getDataStart();
  uint32_t inside[2] = {text("inProgram"), word(globals + 4)};
  GameBaseGlobals_insertTweakVarBool_proxy(inside);
  auto* elsewhere = reinterpret_cast<bool*>(scriptData(kOstrelDataBytes - 4));
  uint32_t outside[2] = {text("elsewhere"), word(elsewhere)};
  GameBaseGlobals_insertTweakVarBool_proxy(outside);
  ASSERT_NE(gGVars->findMember("Ostrel", "inProgram"), nullptr);
  OstrelVirtualMachine::unloadProgramByName("t");
  EXPECT_EQ(gGVars->findMember("Ostrel", "inProgram"), nullptr);
  EXPECT_NE(gGVars->findMember("Ostrel", "elsewhere"), nullptr);
}

TEST_F(CGameBaseGlobalsTest, TheVideoQueueKeepsBaseNamesAndRefusesANinth) {
  uint32_t block[1] = {text("movies\\logo1.bik")};
  GameBaseGlobals_queueVideo_proxy(block);
  EXPECT_STREQ(game().m_aszQueuedVideos[0], "video\\logo1");
  GameBaseGlobals_rollCredits_proxy(nullptr);
  EXPECT_STREQ(game().m_aszQueuedVideos[1], "video\\credits");
  // Two entries are already queued, so the loop starts at 2 and fills the queue exactly; none of
  // these calls may raise an error.
  for (int i = 2; i < CGameBase::kMaxQueuedVideos; ++i) GameBaseGlobals_queueVideo_proxy(block);
  EXPECT_EQ(scriptError(), 0);
  // On a full queue the native reports -10 to the script and leaves the count alone. The direct
  // call on the game object further down ends the process with the same message, which is why it
  // needs a death test.
  GameBaseGlobals_queueVideo_proxy(block);
  EXPECT_EQ(scriptError(), -10);
  EXPECT_STREQ(scriptMessage(), "CGame::queueVideo - too many");
  EXPECT_EQ(game().m_nQueuedVideoCount, CGameBase::kMaxQueuedVideos);
  EXPECT_DEATH(game().queueVideo("one"), "CGame::queueVideo - too many");
}

TEST_F(CGameBaseGlobalsTest, CinematicsByName) {
  DynamicString error;
  EXPECT_FALSE(game().playCinemat("Intro", error));
  EXPECT_STREQ(error, "CGameBase::playCinemat() failed - cinemat \"Intro\" not found");
  EXPECT_FALSE(game().stopCinemat("Intro", error));
  EXPECT_STREQ(error, "CGameBase::endCinemat() failed - cinemat \"Intro\" not found");
  uint32_t block[1] = {text("Intro")};
  GameBaseGlobals_beginCinemat_proxy(block);
  GameBaseGlobals_endCinemat_proxy(block);
  EXPECT_EQ(scriptError(), 0) << "the natives drop the error text";
}

TEST_F(CGameBaseGlobalsTest, SwitchesAndConstants) {
  uint32_t off[1] = {0};
  // The flag proxies test the whole word against 0, so 7 switches on just as 1 would.
  uint32_t on[1] = {7};  // any word but 0 is true
  GameBaseGlobals_allowHeroDamage_proxy(off);
  EXPECT_FALSE(game().m_bAllowHeroDamage);
  GameBaseGlobals_allowHeroDamage_proxy(on);
  EXPECT_TRUE(game().m_bAllowHeroDamage);
  GameBaseGlobals_setMovieCaptureEnable_proxy(on);
  EXPECT_TRUE(game().m_bMovieCapture);
  uint32_t description[1] = {text("The Docks")};
  GameBaseGlobals_setLevelDescription_proxy(description);
  EXPECT_STREQ(game().m_szLevelDescription, "The Docks");
  // Starts at a value neither native returns, so the 0 and the 1 below must have been written by
  // the proxies.
  uint32_t result[1] = {0xFFu};
  GameBaseGlobals_isDemoBuild_proxy(result);
  EXPECT_EQ(result[0], 0u);
  GameBaseGlobals_getPlayerControllerType_proxy(result);
  EXPECT_EQ(result[0], 1u);
}

TEST_F(CGameBaseGlobalsTest, AnimationCachingReportsWhatItCannotLoad) {
  uint32_t block[1] = {text("run")};
  GameBaseGlobals_cacheSkeletalAnimationByName_proxy(block);
  EXPECT_EQ(scriptError(), -10);
  EXPECT_STREQ(scriptMessage(), "cacheSkeletalAnimationByName: run not found in any skeleton");
  // The code stays set after an error; without this the next check for -10 would pass on what the
  // first call left behind.
  clearScriptError();
  block[0] = text("run.ani");
  GameBaseGlobals_cacheSkeletalAnimation_proxy(block);
  EXPECT_EQ(scriptError(), -10);
  // Only the opening words are fixed; what follows them is the reason for the failed load.
  EXPECT_EQ(std::string(scriptMessage()).rfind("Error in cacheSkeletalAnimation_proxy: ", 0), 0u) << scriptMessage();
}

// Joins the material fixture, which supplies material files, with a script machine, so the
// material system's natives can be called on real materials. The machine is started after the
// material fixture and killed before it.
class CMaterialSystemScriptTest : public CMaterialFixture {
 protected:
  void SetUp() override {
    CMaterialFixture::SetUp();
    OstrelVirtualMachine::init();
    CMaterialSystem::initClass();
    GameBaseGlobals::initClass();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  }
  void TearDown() override {
    OstrelVirtualMachine::kill();
    CMaterialFixture::TearDown();
  }
  // Block: object, name, slot, wave; the wave in script memory.
  static void call(void (*proxy)(void*), uint32_t object, const char* name, int slot, SWaveformControl** wave) {
    *wave = reinterpret_cast<SWaveformControl*>(OstrelVirtualMachine::scriptMemory->data + 128);
    // The wave sits at the same place in script memory on each call, and its bytes are not touched
    // here. A test can therefore fill the wave after one call and pass it with the next.
    uint32_t block[4] = {object, scriptStringWord(name, 0), static_cast<uint32_t>(slot),
                         OstrelVirtualMachine::getScriptAddress(*wave)};
    proxy(block);
  }
};

// Slot 2 is read back from the file's value, slot 4 is overwritten with a sine, and slot 6 lies
// past the last controller. The 9.0 sent to slot 6 must not turn up anywhere.
TEST_F(CMaterialSystemScriptTest, SlotsOfTheTextureTransform) {
  SMaterialWriterDesc desc;
  desc.transform.controllers[2].bias = 2.0f;
  writeMaterialFile("water", desc);
  const uint32_t object = OstrelVirtualMachine::getScriptAddress(&gMaterialSystem);
  SWaveformControl* wave = nullptr;
  call(CMaterialSystem_getMaterialAnimation_proxy, object, "water", 2, &wave);
  EXPECT_FLOAT_EQ(wave->bias, 2.0f);
  *wave = SWaveformControl{eWaveType_Sine, 0.5f, 0.25f, 1.0f, 0.0f};
  call(CMaterialSystem_setMaterialAnimation_proxy, object, "water", 4, &wave);
  *wave = SWaveformControl{eWaveType_Saw, 9.0f, 9.0f, 9.0f, 9.0f};
  call(CMaterialSystem_setMaterialAnimation_proxy, object, "water", 6, &wave);  // no such slot
  DynamicString error;
  // The load has to give back the entry the natives changed; a fresh read of the file would not
  // have the sine in slot 4.
  CMaterial* material = CMaterialCache::loadByName("water", 0, error);
  ASSERT_NE(material, nullptr) << error;
  const C2DTransform& transform = material->getAsMaterialGen2()->textureTransform;
  EXPECT_EQ(transform.controllers[4].type, eWaveType_Sine);
  EXPECT_FLOAT_EQ(transform.controllers[4].bias, 0.5f);
  // A bias of 9.0 in one of the real slots would mean the write to slot 6 had been clamped or
  // wrapped onto it.
  for (int slot = 0; slot < C2DTransform::kControllerCount; ++slot)
    EXPECT_NE(transform.controllers[slot].bias, 9.0f) << slot;
  EXPECT_TRUE(transform.hasTranslation()) << "the transform took the new values at once";
  // Gives back the reference taken by loadByName above.
  CMaterialCache::removeReference(material);
  // Unknown materials change nothing and raise nothing.
  call(CMaterialSystem_setMaterialAnimation_proxy, object, "nothing_here", 1, &wave);
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, 0);
}

TEST_F(CMaterialSystemScriptTest, CallsOnNoObjectGiveTheScriptError) {
  SWaveformControl* wave = nullptr;
  call(CMaterialSystem_setMaterialAnimation_proxy, 0, "water", 1, &wave);
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
               "CMaterialSystem::setMaterialAnimation - called on NULL object");
  // A word that is no script address counts as a null object too. The code is still -10 from the
  // call before, so only the message, which now names the get, can show that this call failed by
  // itself.
  call(CMaterialSystem_getMaterialAnimation_proxy, 0x12345678u, "water", 1, &wave);
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
               "CMaterialSystem::getMaterialAnimation - called on NULL object");
}

}  // namespace
