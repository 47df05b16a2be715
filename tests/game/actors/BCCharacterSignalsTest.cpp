// A combat character's combat signals (the id table, the turn-rate keys held back by a
// melee target, other kinds ignored), its voice-over table (caching errors, the pick with
// the game's generator, the sound that plays through the sound engine), the voice-over
// signal shown as a subtitle, and its side of a paired animation.
#include "game/actors/BCCharacter.h"

#include "anim/SkeletalAnimation.h"
#include "core/CString.h"
#include "core/DialogDatabaseEntry.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "game/flow/SMTables.h"
#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "io/FileInfo.h"
#include "kits/sound/SoundBankFormat.h"
#include "kits/sound/SoundKitHost.h"
#include "platform/sound/FileLocationResolver.h"
#include "platform/sound/SoundEngine.h"
#include "tests/TestGameBase.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/SoundBankWriter.h"
#include "tests/game/ui/hud/FlashEventRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A fighter that notes the melee strikes its signals ask for.
class CSignalFighter : public CBCCharacter {
 public:
  // These tests run without a model and never call setup(), so the constructor does by hand what
  // signals rely on: it sets the create status, then sets up the machine, names its owner and
  // starts it with a zero step.
  CSignalFighter() {
    m_nCreateStatus = kStateEnabled;
    m_poSM = new SM_Character;
    DynamicString error;
    CStrList warnings;
    m_poSM->setup(error, warnings);
    m_poSM->m_pOwner = this;
    m_poSM->vUpdate(0.0f);
  }
  // Only records the location, so a test can see which strike was asked for without one taking
  // place.
  void vMelee(EWeaponLocation eLocation) override { m_vecMelee.push_back(eLocation); }
  std::vector<EWeaponLocation> m_vecMelee;
};

// Changes the kind and id and leaves the event's items alone, so a reused event still carries the
// items added to it earlier. Kind 0 is the one the combat signals answer to.
void setSignal(SAnimationEvent& event, int id, int kind = 0) {
  event.m_kind = static_cast<int16_t>(kind);
  event.m_index = id;
}

// Grows the item list by one and fills the new last slot, so items keep the order in which they
// were added. The name is stored only as a hash that ignores case.
void addItem(SAnimationEvent& event, const char* name, const char* text) {
  const int n = event.m_userData.n();
  event.m_userData.n(n + 1);
  event.m_userData[n].m_nNameHash = computeStringHashIgnoreCase(name, 0);
  event.m_userData[n].setString(text);
}

// The argument's type picks the overload: 2.0f is stored as a float, while "2" goes to the one
// above and is stored as text.
void addItem(SAnimationEvent& event, const char* name, float value) {
  const int n = event.m_userData.n();
  event.m_userData.n(n + 1);
  event.m_userData[n].m_nNameHash = computeStringHashIgnoreCase(name, 0);
  event.m_userData[n].setFloat(value);
}

// Each row uses a new fighter at a scale of 0.5, so an untouched scale reads 0.5 and differs from
// the values the turn-rate rows set. Signal 869 stays at 0.5 here because its event carries no
// value.
TEST(BCCharacterSignals, TheSignalTable) {
  const struct {
    int nId;
    float fTurnRate;  // the scale after the signal, from 0.5
    EWeaponLocation eMelee;
  } cases[] = {
      {810, 0.5f, eWeaponLocation_RightHand}, {811, 0.5f, eWeaponLocation_LeftHand},
      {812, 0.5f, eWeaponLocation_RightFoot}, {813, 0.5f, eWeaponLocation_LeftFoot},
      {814, 0.5f, eWeaponLocation_Body},      {870, 0.0f, eWeaponLocation_None},
      {871, 0.1f, eWeaponLocation_None},      {873, 0.25f, eWeaponLocation_None},
      {879, 0.75f, eWeaponLocation_None},     {882, 1.0f, eWeaponLocation_None},
      {883, 0.5f, eWeaponLocation_None},      {869, 0.5f, eWeaponLocation_None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nId);
    CSignalFighter f;
    f.m_fTurnRateScale = 0.5f;
    SAnimationEvent event;
    setSignal(event, c.nId);
    f.processAnimationSignal(&event);
    EXPECT_FLOAT_EQ(f.m_fTurnRateScale, c.fTurnRate);
    if (c.eMelee == eWeaponLocation_None) {
      EXPECT_TRUE(f.m_vecMelee.empty());
    } else {
      // An ASSERT, because the next line reads the first element; it also fails if one signal
      // strikes twice.
      ASSERT_EQ(f.m_vecMelee.size(), 1u);
      EXPECT_EQ(f.m_vecMelee[0], c.eMelee);
    }
  }
  CSignalFighter f;
  SAnimationEvent event;
  setSignal(event, 869);
  addItem(event, "value", 0.35f);
  f.processAnimationSignal(&event);
  EXPECT_FLOAT_EQ(f.m_fTurnRateScale, 0.35f) << "869 takes its value";
  // The event still holds the "value" item from before; 700 sets its flag all the same.
  setSignal(event, 700);
  f.processAnimationSignal(&event);
  EXPECT_TRUE(f.m_bSignal700);

  // A melee target holds the turn-rate keys back; the next state restores 1.0.
  f.m_poMeleeTarget = &f;
  setSignal(event, 871);
  f.processAnimationSignal(&event);
  // Without the target, 871 would have set 0.1, as in the table above.
  EXPECT_FLOAT_EQ(f.m_fTurnRateScale, 0.35f);
  setSignal(event, 869);
  f.processAnimationSignal(&event);
  EXPECT_FLOAT_EQ(f.m_fTurnRateScale, 0.35f);
  // Cleared before the state change, so the 1.0 below is seen without a target.
  f.m_poMeleeTarget = nullptr;
  f.vPreSetupState();
  EXPECT_FLOAT_EQ(f.m_fTurnRateScale, 1.0f);

  // Another kind reaches neither table; nor does a null event.
  f.m_bSignal700 = false;
  setSignal(event, 700, 1);
  f.processAnimationSignal(&event);
  EXPECT_FALSE(f.m_bSignal700);
  // Signal 250 is tried with both kinds: under kind 1 the body keeps its motor mode, and under
  // kind 0 it is locked. The difference comes from the kind alone.
  setSignal(event, 250, 1);
  f.processAnimationSignal(&event);
  EXPECT_EQ(f.getPhysicsMode(), CCharacter::ePhysicsMotor);
  setSignal(event, 250, 0);
  f.processAnimationSignal(&event);
  EXPECT_EQ(f.getPhysicsMode(), CCharacter::ePhysicsLocked) << "the character's own signals";
  // Nothing is checked after this; the call only has to return.
  f.processAnimationSignal(nullptr);
}

TEST(BCCharacterSignals, TheThrowSignalPostsTheThrowEvent) {
  CSignalFighter f;
  f.poGetSM()->s(S_IDLE);
  SAnimationEvent event;
  setSignal(event, 850);
  // Read before the signal is sent, because the check accepts either this state or S_THROW. Only a
  // change to some third state fails.
  const EState before = f.poGetSM()->m_eCurrentState;
  f.processAnimationSignal(&event);
  EXPECT_EQ(f.m_hEventActor.ptr(), nullptr);
  EXPECT_TRUE(f.poGetSM()->m_eCurrentState == before || f.poGetSM()->m_eCurrentState == S_THROW);
}

// Rows are cached in order and the first bad one ends the work with its index in the message.
// HSound(7) marks a second row, so the test can tell that it was not reached.
TEST(BCCharacterSignals, VoiceOverCachingErrors) {
  const struct {
    const char* szName;
    SVoiceOver aoRows[2];
    bool bOk;
    const char* szError;
  } cases[] = {
      {"good", {{eVoiceOver_Hurt, "Play_A", 1.0f, HSound()}, {eVoiceOver_Taunt, "Play_B", 0.5f, HSound()}}, true, ""},
      {"situation 14",
       {{eVoiceOver_Hurt, "Play_A", 1.0f, HSound()}, {static_cast<EVoiceOver>(14), "Play_B", 0.5f, HSound()}},
       false,
       "CBCCharacter::bVoiceOver_Cache: index 1 enum OOB (14)\n"},
      {"negative situation",
       {{static_cast<EVoiceOver>(-1), "Play_A", 1.0f, HSound()}, {eVoiceOver_Hurt, "Play_B", 0.5f, HSound(7)}},
       false,
       "CBCCharacter::bVoiceOver_Cache: index 0 enum OOB (-1)\n"},
      {"empty name",
       {{eVoiceOver_Hurt, "", 1.0f, HSound()}, {eVoiceOver_Hurt, "Play_B", 0.5f, HSound(7)}},
       false,
       "CBCCharacter::bVoiceOver_Cache: index 0 name NULL\n"},
      {"null name",
       {{eVoiceOver_Hurt, nullptr, 1.0f, HSound()}, {eVoiceOver_Hurt, "Play_B", 0.5f, HSound(7)}},
       false,
       "CBCCharacter::bVoiceOver_Cache: index 0 name NULL\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    // Caching writes the sound handles into the rows, so it works on a copy and the case keeps the
    // original handles for comparison.
    SVoiceOver rows[2] = {c.aoRows[0], c.aoRows[1]};
    DynamicString error;
    CStrList warnings;
    EXPECT_EQ(CBCCharacter::bVoiceOver_Cache(rows, 2, error, warnings), c.bOk);
    EXPECT_STREQ(static_cast<const char*>(error), c.szError);
    if (c.bOk) {
      EXPECT_TRUE(rows[0].hSound && rows[1].hSound);
      // Two different names must not end up with the same event.
      EXPECT_NE(rows[0].hSound.getEventId(), rows[1].hSound.getEventId());
    } else {
      // In the "situation 14" case this is the failing row itself, which must keep its empty
      // handle too.
      EXPECT_EQ(rows[1].hSound.getEventId(), c.aoRows[1].hSound.getEventId()) << "rows after the failure stay";
    }
  }
  DynamicString error;
  CStrList warnings;
  // A missing table is an error with its own message, even though the count says 2.
  EXPECT_FALSE(CBCCharacter::bVoiceOver_Cache(nullptr, 2, error, warnings));
  EXPECT_STREQ(static_cast<const char*>(error), "CBCCharacter::bVoiceOver_Cache: paoVoiceOver NULL\n");
}

// The voice-over through the sound engine, whose banks define only "Play_VO_Yes".
class BCCharacterVoiceOver : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGetFileInfoHooks();
    wwiseFileResolver.reset();
    // Both banks are written before the engine starts, which needs them on the disc.
    m_disc.write(std::string(kBankFolder) + "Init.bnk", writeSoundBank("Init.bnk", {}));
    m_disc.write(std::string(kBankFolder) + "Global.bnk",
                 writeSoundBank("Global.bnk", {{"Play_VO_Yes", kSoundBankPlayForever}}));
    AkHostClearEventDurations();
    // If this fails, the test body is skipped but TearDown still runs, which is why TearDown asks
    // whether the engine is initialized before killing it.
    ASSERT_TRUE(gSound->init(nullptr, false));
    m_nPreviousSeed = gRandomNumber;
  }
  void TearDown() override {
    // The fighter's sound is stopped while the engine is still up.
    m_oFighter.m_hVoiceOverSound.stop();
    if (gSound->isInitialized()) gSound->kill();
    gRandomNumber = m_nPreviousSeed;
  }
  // Plays the situation from the seed; whether a sound started and how many draws it took.
  std::pair<bool, int> play(EVoiceOver situation, uint32_t seed) {
    // Stops the last sound first, so isActive() below can only report one started by this call.
    m_oFighter.m_hVoiceOverSound.stop();
    gRandomNumber = seed;
    m_oFighter.vVoiceOver_Play(situation);
    int draws = 0;
    // Counts draws by running the same generator forward from the seed until it meets the value
    // the game left. An unchanged seed gives 0, and the limit of 4 ends the loop if the value is
    // never met.
    for (uint32_t s = seed; s != gRandomNumber && draws < 4; ++draws) s = (s * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return std::make_pair(m_oFighter.m_hVoiceOverSound.isActive(), draws);
  }
  static constexpr const char* kBankFolder = "sound/GeneratedSoundBanks/Wii/";
  CTempDisc m_disc;
  CSignalFighter m_oFighter;
  uint32_t m_nPreviousSeed = 0;
};

// One draw is spent as soon as a row can be played, even at chance 1 and even when the draw then
// refuses. Without such a row the generator is left alone.
TEST_F(BCCharacterVoiceOver, TheFirstPlayableRowPlaysByItsChanceWithOneDraw) {
  SVoiceOver rows[] = {
      {eVoiceOver_Hurt, "Play_VO_No", 0.0f, HSound()},     // chance 0: skipped
      {eVoiceOver_Hurt, "Play_VO_Yes", 1.0f, HSound()},    // always
      {eVoiceOver_Taunt, "Play_VO_Yes", 0.5f, HSound()},   // by the draw
      {eVoiceOver_Stun, "Play_VO_Yes", 0.5f, HSound()},
  };
  m_oFighter.m_paoVoiceOverSource = rows;
  m_oFighter.m_nVoiceOverSourceCount = 4;
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(m_oFighter.setupVoiceOver(error, warnings)) << static_cast<const char*>(error);
  // Has to follow setupVoiceOver, which fills the handle. The release reaches the fighter because
  // its table is this same array.
  rows[3].hSound.release();  // a row whose sound is not cached is never played

  // Two rows fit this situation but only one draw is taken, so the row with chance 0 costs none.
  EXPECT_EQ(play(eVoiceOver_Hurt, 1), std::make_pair(true, 1));
  EXPECT_EQ(play(eVoiceOver_Hurt, 123456), std::make_pair(true, 1));
  // Seed 0 draws 12345 (far below half of 2^31); the seed before 2^31 - 1 draws high.
  EXPECT_EQ(play(eVoiceOver_Taunt, 0), std::make_pair(true, 1));
  // Searches for a seed whose draw is above 0x70000000, which is 0.875 of 2^31 and so well over
  // the chance of 0.5.
  uint32_t high = 0;
  for (uint32_t s = 1; s < 100000 && !high; ++s)
    if (((s * 1103515245u + 12345u) & 0x7FFFFFFFu) > 0x70000000u) high = s;
  ASSERT_NE(high, 0u);
  // Silent, yet the draw is used up; that sets a refused chance apart from the cases below, where
  // nothing could play.
  EXPECT_EQ(play(eVoiceOver_Taunt, high), std::make_pair(false, 1));
  EXPECT_EQ(play(eVoiceOver_Stun, 0), std::make_pair(false, 0)) << "no cached row: no draw";
  EXPECT_EQ(play(eVoiceOver_Die, 0), std::make_pair(false, 0));
  EXPECT_EQ(play(static_cast<EVoiceOver>(14), 0), std::make_pair(false, 0)) << "out of range";
  // Playing reads this pointer, not the source pointer given to setupVoiceOver, so clearing it
  // alone removes the table.
  m_oFighter.m_paoVoiceOver = nullptr;
  EXPECT_EQ(play(eVoiceOver_Hurt, 0), std::make_pair(false, 0)) << "no table";
}

// The voice-over signal: one draw picks among the unnamed strings, shown as a subtitle
// with its audio through the overlay's HUD.
class CVoiceGame : public CTestGameBase {
 public:
  // Returns the address of the entry that matches the tag, so a test can tell by pointer which
  // line was shown. An unknown tag gives null.
  const CDialogDatabaseEntry* poFindUIDatabaseEntry(const char* tag) override {
    for (int i = 0; i < 3; ++i)
      if (std::strcmp(tag, kLines[i]) == 0) return &m_aoEntries[i];
    return nullptr;
  }
  static constexpr const char* kLines[3] = {"VO_One", "VO_Two", "VO_Three"};
  CDialogDatabaseEntry m_aoEntries[3] = {};
};

using CSubtitleRecorder = CFlashEventRecorder;

class BCCharacterVoiceOverSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    m_poPreviousGame = gGameBase;
    // The test game is in place before the overlay is built, and TearDown keeps it there until the
    // overlay is gone.
    gGameBase = &m_oGame;
    m_poPreviousOverlay = gOverlay;
    m_poPreviousHud = gHud;
    m_poOverlay.reset(new COverlay);
    gOverlay = m_poOverlay.get();
    m_poRecorder = new CSubtitleRecorder;
    // The recorder joins the HUD's container and notes the events that arrive there. The fixture
    // keeps only a plain pointer and does not delete it.
    m_poOverlay->poGetHud()->m_poContainer->vAddControl(m_poRecorder);
    m_nPreviousSeed = gRandomNumber;
  }
  void TearDown() override {
    gRandomNumber = m_nPreviousSeed;
    // The global stops pointing at the test's overlay before that overlay is destroyed; gHud is
    // put back only afterwards, so the destruction cannot undo it.
    gOverlay = m_poPreviousOverlay;
    m_poOverlay.reset();
    gHud = m_poPreviousHud;
    gGameBase = m_poPreviousGame;
  }
  CVoiceGame m_oGame;
  CGameBase* m_poPreviousGame = nullptr;
  COverlay* m_poPreviousOverlay = nullptr;
  HudWrapper* m_poPreviousHud = nullptr;
  std::unique_ptr<COverlay> m_poOverlay;
  CSubtitleRecorder* m_poRecorder = nullptr;
  uint32_t m_nPreviousSeed = 0;
};

TEST_F(BCCharacterVoiceOverSignal, OneDrawPicksAnUnnamedLineShownWithItsIconAndSpeaker) {
  CSignalFighter f;
  int counts[3] = {0, 0, 0};
  for (uint32_t seed = 0; seed < 300; ++seed) {
    // A new event for each seed, since addItem only appends and the lines would otherwise pile up.
    SAnimationEvent event;
    setSignal(event, 862);
    addItem(event, "", "VO_One");
    // Named items stand between the lines on purpose: the pick has to count the unnamed strings
    // alone and pass over these.
    addItem(event, "icon", 2.0f);
    addItem(event, "", "VO_Two");
    addItem(event, "always", 1.0f);
    addItem(event, "", "VO_Three");
    gRandomNumber = seed;
    // The same step the game's generator takes, worked out here to predict the pick. Seed 0 draws
    // 12345, and 12345 % 3 = 0 chooses "VO_One".
    const uint32_t draw = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
    f.processAnimationSignal(&event);
    ASSERT_EQ(gRandomNumber, draw) << "one draw";
    // One event for each signal so far, so a signal that showed nothing or showed twice fails at
    // its own seed.
    ASSERT_EQ(m_poRecorder->m_vecEvents.size(), seed + 1);
    const FlashEvent& shown = m_poRecorder->m_vecEvents.back();
    EXPECT_EQ(shown.eType, 25);
    EXPECT_EQ(shown.pObject1, &m_oGame.m_aoEntries[draw % 3]);
    EXPECT_EQ(shown.pObject2, &f);
    EXPECT_EQ(shown.nValue1, 2);
    EXPECT_TRUE(shown.bFlag);
    ++counts[draw % 3];
  }
  // An even share of 300 signals is 100 for each line; the bound of 70 leaves room for chance.
  for (int count : counts) EXPECT_GT(count, 70) << "each line about equally often";
}

// bDraws tells how far the signal gets. With no usable list of strings it stops before the draw,
// while an unknown entry is noticed only after a line has been drawn and looked up. One empty
// string spoils the whole list, even beside a good line.
TEST_F(BCCharacterVoiceOverSignal, BadSignalDataShowsNothing) {
  CSignalFighter f;
  const struct {
    const char* szName;
    std::vector<std::pair<const char*, const char*>> items;
    bool bDraws;
  } cases[] = {
      {"no unnamed strings", {{"icon", "2"}}, false},
      {"an empty unnamed string", {{"", "VO_One"}, {"", ""}}, false},
      {"an unknown entry", {{"", "VO_Nothing"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    SAnimationEvent event;
    setSignal(event, 862);
    for (const auto& item : c.items) addItem(event, item.first, item.second);
    gRandomNumber = 5;
    f.vVoiceOver_ProcessSignal(&event);
    // A draw from 5 gives 1222621274, so a seed still at 5 means that none was taken.
    EXPECT_EQ(gRandomNumber != 5, c.bDraws);
    EXPECT_TRUE(m_poRecorder->m_vecEvents.empty());
  }
  SAnimationEvent other;
  // The data is good this time and only the kind is wrong.
  setSignal(other, 862, 2);
  addItem(other, "", "VO_One");
  f.vVoiceOver_ProcessSignal(&other);
  f.vVoiceOver_ProcessSignal(nullptr);
  EXPECT_TRUE(m_poRecorder->m_vecEvents.empty());
}

TEST(BCCharacterSignals, ASlaveLocksItsBodyAndGetsItsOwnModeBackAndAMasterNeedsACharacterPartner) {
  // Two different modes are tried, so a stop that went back to a fixed mode and not to the one
  // held before would fail.
  for (CCharacter::EPhysicsMode mode : {CCharacter::ePhysicsMotor, CCharacter::ePhysicsFree}) {
    CSignalFighter f;
    f.setPhysicsMode(mode);
    f.vSync_StartAsSlave();
    EXPECT_EQ(f.getPhysicsMode(), CCharacter::ePhysicsLocked);
    EXPECT_TRUE(f.m_bCharacterCollisionOff);
    // Stopping undoes both changes the start made: the mode and the switched-off collision with
    // characters.
    f.vSync_StopAsSlave();
    EXPECT_EQ(f.getPhysicsMode(), mode);
    EXPECT_FALSE(f.m_bCharacterCollisionOff);
  }
  CSignalFighter master;
  // There is no partner here, so the start leaves both pointers null. The update and the stop that
  // follow have to cope with the missing geom.
  master.vSync_StartAsMaster();
  EXPECT_EQ(master.m_poSyncPartner, nullptr);
  EXPECT_EQ(master.m_poMasterSyncGeom, nullptr);
  master.vMasterSyncGeomUpdate(0.1f);
  master.vSync_StopAsMaster();
  EXPECT_EQ(master.m_poMasterSyncGeom, nullptr);
}

}  // namespace
