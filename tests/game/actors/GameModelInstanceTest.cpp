// The game model instance: play and query by index, name and enumeration, forced and
// unforced replays, completion, signals and ranges, the lookup table resolved per instance,
// and every bad input answered with its value and its warning instead of a stop.
#include "anim/SkeletalAnimation.h"
#include "framework/GlobalVarTable.h"
#include "tests/game/actors/GameModelFixture.h"

#include <cmath>

namespace {

// A class's table, shared by every instance: rows may name animations a skeleton lacks.
const CGameModelInstance::SAnimationLookup kGameModelTestLookup[] = {
    {100, "walk"}, {101, "hold"}, {102, "missing"}, {103, nullptr}, {104, "zero"}, {100, "hold"},
};
// The table is handed over as a bare pointer, so this count must match its rows. Changing the rows
// means changing this and the expected indices in the lookup test.
const int kGameModelTestLookupCount = 6;

// Each test gets a fresh actor named "Walker" with its model set up and the lookup table attached.
// The warnings checked below carry that name as their prefix.
class GameModelInstance : public CGameModelFixture {
 protected:
  // The base SetUp has to run first: it creates the game that lists the actor and writes the
  // skeleton and animation files that the model setup reads.
  void SetUp() override {
    CGameModelFixture::SetUp();
    m_poActor = makeActor("Walker");
    // Attached after makeActor because resolving the names needs the skeleton that the model setup
    // loads; an instance without one resolves every row to -1.
    model().vAnimation_SetLookupArray(kGameModelTestLookup, kGameModelTestLookupCount);
  }
  CGameModelInstance& model() { return m_poActor->m_oModel; }
  // Reads the channel's frame directly, so a test can tell a restart from an untouched replay.
  float frame(int channel = 0) { return model().getChannel(channel).m_frame; }
  // Not deleted by the tests: the actor is in the game's list, and the base TearDown unloads the
  // level before the model caches go.
  CAnimatedTestActor* m_poActor = nullptr;
};

TEST_F(GameModelInstance, LookupResolvedPerInstanceNeverInTheSharedTable) {
  // One resolved index per row. Row 2 names an animation the skeleton lacks and row 3 has no name,
  // so both give -1. Row 5 repeats the value 100 but still resolves on its own, to "hold".
  const int expected[] = {kGameAnimWalk, kGameAnimHold, -1, -1, kGameAnimZero, kGameAnimHold};
  for (int row = 0; row < kGameModelTestLookupCount; ++row) EXPECT_EQ(model().nAnimation_GetLookupIndex(row), expected[row]);
  // The value 100 stands in row 0 ("walk") and row 5 ("hold"); the search by value stops at row 0
  // and gives 1.
  EXPECT_EQ(model().nAnimation_GetAnimationIndexByEnum(100), kGameAnimWalk) << "the first row of a value wins";
  // A row that exists but did not resolve (102) and a value with no row at all (999) give the same
  // -1, so a caller can't tell them apart by the answer.
  EXPECT_EQ(model().nAnimation_GetAnimationIndexByEnum(102), -1);
  EXPECT_EQ(model().nAnimation_GetAnimationIndexByEnum(999), -1);
  EXPECT_STREQ(model().szAnimation_GetByEnum(101), "hold");
  EXPECT_EQ(model().szAnimation_GetByEnum(102), nullptr) << "a row the skeleton lacks gives no name";
  EXPECT_STREQ(kGameModelTestLookup[2].szAnimation, "missing") << "the shared rows are not written";
  // An instance without a skeleton resolves nothing, and says so.
  CGameModelInstance bare;
  // This instance was never set up, so it has neither a skeleton nor an actor; the actor name
  // before the colon in its warning is empty.
  const std::string said = warnings([&] { bare.vAnimation_SetLookupArray(kGameModelTestLookup, kGameModelTestLookupCount); });
  EXPECT_NE(said.find(":CGameModelInstance::vAnimation_SetLookupArray: skeletonPtr NULL - can't resolve animations"),
            std::string::npos);
  EXPECT_EQ(bare.nAnimation_GetLookupIndex(0), -1);
  // Asked after the failed resolve on the other instance, to show that the resolved indices belong
  // to the instance although both were given the same rows.
  EXPECT_EQ(model().nAnimation_GetLookupIndex(0), kGameAnimWalk) << "the other instance keeps its own";
}

TEST_F(GameModelInstance, PlayAndQueryByIndexNameAndEnumeration) {
  // One way to start an animation, with what the index, name and enumeration queries must then
  // answer for channel 0.
  struct SCase {
    const char* name;
    std::function<bool(CGameModelInstance&)> play;
    int animation;
    const char* current;
    int currentEnum;
  };
  // "WALK" finds "walk", so names match without regard to case. "hold" is in row 1 as 101 and in
  // row 5 as 100; going back from the index to the value, the first row wins again and gives 101.
  const std::vector<SCase> cases = {
      {"by index", [](CGameModelInstance& m) { return m.bAnimation_PlayByIndex(kGameAnimHold, 0, true, 0.0f); },
       kGameAnimHold, "hold", 101},
      {"by name", [](CGameModelInstance& m) { return m.bAnimation_PlayByName("WALK", 0, true, 0.0f); }, kGameAnimWalk,
       "walk", 100},
      {"by enumeration", [](CGameModelInstance& m) { return m.bAnimation_PlayByEnum(104, 0, true, 0.0f); },
       kGameAnimZero, "zero", 104},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.play(model()));
    EXPECT_EQ(model().nAnimation_GetAnimationIndexCurrent(0), c.animation);
    EXPECT_STREQ(model().szAnimation_GetAnimationCurrent(0), c.current);
    EXPECT_EQ(model().eAnimation_GetAnimationEnumCurrent(0), c.currentEnum);
    // The animation is asked for by index, name and value, since each query reaches the channel's
    // current animation by its own key.
    EXPECT_TRUE(model().bAnimation_PlayingByIndex(c.animation, 0));
    EXPECT_TRUE(model().bAnimation_PlayingByName(c.current, 0));
    EXPECT_TRUE(model().bAnimation_PlayingByEnum(c.currentEnum, 0));
    EXPECT_TRUE(model().bAnimation_PlayingByName(c.current, -1)) << "any channel";
    EXPECT_EQ(model().poAnimation_GetAnimationCurrent(0), model().poAnimation_GetAnimationByName(c.current));
  }
  // A second channel: playing on any channel counts.
  ASSERT_EQ(model().addChannel(1.0f, -1, "upper", CHANNEL_BLEND), 1);
  // Channel 1 exists only since the addChannel above. Channel 0 still plays "zero" from the last
  // case, which is why "walk" is found on channel 1 and on any channel (-1), but not on 0.
  EXPECT_TRUE(model().bAnimation_PlayByName("walk", 1, true, 0.0f));
  EXPECT_FALSE(model().bAnimation_PlayingByName("walk", 0));
  EXPECT_TRUE(model().bAnimation_PlayingByName("walk", -1));
  // "walk" is set up to loop and "zero" to hold its end, so the answer follows each channel's own
  // animation.
  EXPECT_TRUE(model().bAnimation_LoopingCurrent(1));
  EXPECT_FALSE(model().bAnimation_LoopingCurrent(0));
}

// The last argument of the play calls is the start frame. The different start frames (8, 0, 2, 4)
// show which calls really restarted the animation and which left it running.
TEST_F(GameModelInstance, ForcedAndUnforcedReplay) {
  ASSERT_TRUE(model().bAnimation_PlayByIndex(kGameAnimHold, 0, true, 0.0f, 8.0f));
  EXPECT_EQ(frame(), 8.0f);
  // The call still returns true although it changes nothing: the requested frame 0 is ignored
  // because "hold" is already running at 8. A true answer therefore doesn't mean a restart.
  EXPECT_TRUE(model().bAnimation_PlayByIndex(kGameAnimHold, 0, false, 0.0f, 0.0f));
  EXPECT_EQ(frame(), 8.0f) << "an unforced replay of a running animation keeps its frame";
  EXPECT_TRUE(model().bAnimation_PlayByEnum(101, 0, true, 0.0f, 2.0f));
  EXPECT_EQ(frame(), 2.0f) << "forced, it starts again";
  // "hold" has 31 frames, so its end frame is 30. The step carries it from 2 to the end, where it
  // stays instead of wrapping to the start.
  model().advance(1.0f);
  EXPECT_EQ(frame(), 30.0f);
  EXPECT_TRUE(model().bAnimation_Complete(0, false));
  EXPECT_TRUE(model().bAnimation_PlayByName("hold", 0, false, 0.0f, 4.0f));
  EXPECT_EQ(frame(), 4.0f) << "after its end an unforced play restarts it";
  EXPECT_FALSE(model().bAnimation_Complete(0, false));
  // An end frame of 0 is complete at once and every unforced play restarts it.
  ASSERT_TRUE(model().bAnimation_PlayByIndex(kGameAnimZero, 0, true, 0.0f));
  // A single frame makes the end frame 0, and the channel starts at 0, so it is complete without
  // any advance.
  EXPECT_TRUE(model().bAnimation_Complete(0, false));
  EXPECT_EQ(model().fAnimation_GetEndFrameCurrent(0), 0.0f);
}

TEST_F(GameModelInstance, CompletionOfALoopingChannel) {
  ASSERT_TRUE(model().bAnimation_PlayByIndex(kGameAnimWalk, 0, true, 0.0f, 10.0f));
  // With the second argument true, a looping animation is answered with true and a warning, even
  // at frame 10 of 30. A caller that polls for completion is thus not left waiting on a loop.
  std::string said = warnings([&] { EXPECT_TRUE(model().bAnimation_Complete(0, true)); });
  EXPECT_NE(said.find("Walker:CGameModelInstance::bAnimation_Complete(walk,0): looping animation will never complete"),
            std::string::npos)
      << said;
  EXPECT_FALSE(model().bAnimation_Complete(0, false)) << "unchecked, a loop is complete only at its end frame";
  // The frame is set by hand to put the loop exactly on its end frame, 30 for 31 frames, without
  // relying on how an advance wraps.
  model().getChannel(0).m_frame = 30.0f;
  EXPECT_TRUE(model().bAnimation_Complete(0, false));
}

// "walk" carries signal 7 at frames 5 and 12 and signal 9 at 20. The last argument counts from 0
// among the events with the asked id, not among all events.
TEST_F(GameModelInstance, SignalFrames) {
  const CSkeletalAnimation* walk = model().poAnimation_GetAnimationByName("walk");
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(model().fAnimation_GetSignalFrame(walk, 7, 0), 5.0f);
  EXPECT_EQ(model().fAnimation_GetSignalFrame(walk, 7, 1), 12.0f) << "the second matching event";
  // There are only two events with id 7, so occurrence 2 runs past them and gives -1.
  EXPECT_EQ(model().fAnimation_GetSignalFrame(walk, 7, 2), -1.0f);
  EXPECT_EQ(model().fAnimation_GetSignalFrame(walk, 9, 0), 20.0f);
  // Looked up by name without being played: "thrown" has signal 7 at 3 and 15, so occurrence 1 is
  // 15.
  EXPECT_EQ(model().fAnimation_GetSignalFrameByName("thrown", 7, 1), 15.0f);
  ASSERT_TRUE(model().bAnimation_PlayByName("walk", 0, true, 0.0f));
  EXPECT_EQ(model().fAnimation_GetSignalFrameCurrent(9, 0), 20.0f);
  // This query returns the event record instead of a frame, and null when the animation has no
  // such signal, as for "hold" below.
  const SAnimationEvent* signal = model().poAnimation_GetSignalByAnimationName("walk", 9);
  ASSERT_NE(signal, nullptr);
  EXPECT_EQ(signal->m_frame, 20);
  EXPECT_EQ(model().poAnimation_GetSignalByAnimationIndex(kGameAnimHold, 9), nullptr);
}

TEST_F(GameModelInstance, RangesInAndAfter) {
  // The id comes from the skeleton file's range list. An unknown, empty or null name gives -1.
  EXPECT_EQ(model().nAnimation_GetRange("strike"), kGameRangeStrike);
  EXPECT_EQ(model().nAnimation_GetRange("nothing"), -1);
  EXPECT_EQ(model().nAnimation_GetRange(""), -1);
  EXPECT_EQ(model().nAnimation_GetRange(nullptr), -1);
  // The last argument is the occurrence, counted from 0. "walk" has one "strike" range, so 0 finds
  // the record and 1 gives null.
  const SAnimationRange* record = model().poAnimation_GetRangeByAnimationIndex(kGameRangeStrike, kGameAnimWalk, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_start, 10.0f);
  EXPECT_EQ(model().poAnimation_GetRangeByAnimationIndex(kGameRangeStrike, kGameAnimWalk, 1), nullptr);
  ASSERT_TRUE(model().bAnimation_PlayByName("walk", 0, true, 0.0f));
  struct SCase {
    float frame;
    bool bIn, bAfter;
  };
  // The range 10..20 includes both ends: 10.0 and 20.0 are in it, and "after" begins only past 20,
  // as at 20.5. No frame is both in and after.
  const SCase cases[] = {{9.5f, false, false}, {10.0f, true, false}, {20.0f, true, false}, {20.5f, false, true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.frame);
    model().getChannel(0).m_frame = c.frame;
    EXPECT_EQ(model().bAnimation_InRange("strike", 0), c.bIn);
    EXPECT_EQ(model().bAnimation_InRange(kGameRangeStrike, 0), c.bIn) << "by id the same";
    EXPECT_EQ(model().bAnimation_InRange(kGameRangeStrike, -1), c.bIn) << "any channel";
    // Starts as null in every case, so outside the range the check below shows that no record was
    // handed back.
    const SAnimationRange* out = nullptr;
    EXPECT_EQ(model().bAnimation_InRange("strike", out, 0), c.bIn);
    EXPECT_EQ(out, c.bIn ? record : nullptr);
    EXPECT_EQ(model().bAnimation_AfterRange("strike", 0), c.bAfter);
  }
  EXPECT_FALSE(model().bAnimation_InRange(0, 0));
  EXPECT_FALSE(model().bAnimation_AfterRange("nothing", 0));
  // Frame 25 would lie past "strike" in "walk", but "hold" has no such range. "After" needs a
  // range in the current animation, not just a late frame.
  ASSERT_TRUE(model().bAnimation_PlayByName("hold", 0, true, 0.0f, 25.0f));
  EXPECT_FALSE(model().bAnimation_AfterRange("strike", 0)) << "an animation without the range";
}

TEST_F(GameModelInstance, VariablesBonesAndParts) {
  // "speed" is declared in the skeleton file with a default of 0.5 and limits 0 to 1; 0.75 lies
  // inside them and differs from the default, so reading it back proves the write.
  model().vAnimation_SetValueByName("speed", 0.75f);
  EXPECT_FLOAT_EQ(model().fAnimation_GetValueByName("speed"), 0.75f);
  // Setting an unknown variable creates nothing: reading it afterwards gives 0, not the 1 just
  // passed.
  model().vAnimation_SetValueByName("nothing", 1.0f);
  EXPECT_EQ(model().fAnimation_GetValueByName("nothing"), 0.0f);
  EXPECT_EQ(model().nBone_GetIndex("ARM"), 2);
  m_poActor->vPartEnable("no such part", false);  // reported, nothing changes
  // The call goes through the actor, yet the warning comes from the model instance's vPart_Enable,
  // which shows that the actor passes it on.
  const std::string said = warnings([&] { m_poActor->vPartEnable("no such part", false); });
  EXPECT_NE(said.find("CGameModelInstance::vPart_Enable(no such part): invalid part"), std::string::npos) << said;
  // Both static helpers must simply return when their first argument is null.
  CGameModelInstance::vPart_Enable(nullptr, "anything", true);
  CGameModelInstance::vMaterial_Swap(nullptr, "a", "b");
}

// Every bad input gets false, -1, null or a neutral value with its warning, never a stop.
TEST_F(GameModelInstance, BadInputAnswersWithItsWarning) {
  // Each call compares the result itself and returns true when it is the expected neutral answer,
  // so one check serves results of different types.
  struct SCase {
    const char* name;
    std::function<bool(CGameModelInstance&)> call;  // the answer is the neutral one
    const char* warning;                            // null: silent
  };
  // The numbers in the warnings are the arguments passed: "walk" is 1 and kGameAnimCount is 6, one
  // past the last index. Neutral isn't the same everywhere: completion on a bad channel is true,
  // and a signal id of 0 gives -1 for a given animation but 0 for the current one.
  const std::vector<SCase> cases = {
      {"channel above 8", [](CGameModelInstance& m) { return !m.bAnimation_PlayByIndex(kGameAnimWalk, 9, true); },
       "Walker:CGameModelInstance::bAnimation_PlayByIndex(1,9): nChannel OOB"},
      {"negative channel", [](CGameModelInstance& m) { return !m.bAnimation_PlayByIndex(kGameAnimWalk, -1, true); },
       "bAnimation_PlayByIndex(1,-1): nChannel OOB"},
      {"a channel never added", [](CGameModelInstance& m) { return !m.bAnimation_PlayByIndex(kGameAnimWalk, 5, true); },
       "bAnimation_PlayByIndex(1,5): nChannel OOB"},
      {"animation out of range", [](CGameModelInstance& m) { return !m.bAnimation_PlayByIndex(kGameAnimCount, 0, true); },
       "bAnimation_PlayByIndex(6,0): animation OOB"},
      {"unknown name", [](CGameModelInstance& m) { return !m.bAnimation_PlayByName("dance", 0, true); },
       "Walker:CGameModelInstance::bAnimation_PlayByName(dance,0): animation invalid"},
      {"unknown name, unwarned", [](CGameModelInstance& m) { return !m.bAnimation_PlayByName("dance", 0, true, -1.0f, 0.0f, false); },
       nullptr},
      {"null name", [](CGameModelInstance& m) { return !m.bAnimation_PlayByName(nullptr, 0, true); },
       "bAnimation_PlayByName(,0): animation NULL"},
      {"unknown enumeration", [](CGameModelInstance& m) { return !m.bAnimation_PlayByEnum(555, 0, true); },
       "Walker:CGameModelInstance::bAnimation_PlayByEnum(555,0): animation invalid for actor"},
      {"enumeration of a row the skeleton lacks", [](CGameModelInstance& m) { return !m.bAnimation_PlayByEnum(102, 0, true); },
       "bAnimation_PlayByEnum(102,0): animation invalid for actor"},
      {"current index on channel 9", [](CGameModelInstance& m) { return m.nAnimation_GetAnimationIndexCurrent(9) == -1; },
       "nAnimation_GetAnimationIndexCurrent(9): channel OOB"},
      {"current name on channel 12", [](CGameModelInstance& m) { return std::string(m.szAnimation_GetAnimationCurrent(12)).empty(); },
       "channel OOB"},
      {"blend channel 9", [](CGameModelInstance& m) { return m.poAnimation_GetBlendChannel(9) == nullptr; },
       "poAnimation_GetBlendChannel(9): nChannel OOB"},
      {"looping on channel 9", [](CGameModelInstance& m) { return !m.bAnimation_LoopingCurrent(9); },
       "bAnimation_LoopingCurrent(9): blend channel NULL"},
      {"complete on channel 9", [](CGameModelInstance& m) { return m.bAnimation_Complete(9, false); }, "channel OOB"},
      {"in range on channel 9", [](CGameModelInstance& m) { return !m.bAnimation_InRange("strike", 9); }, "channel OOB"},
      {"after range on channel 9", [](CGameModelInstance& m) { return !m.bAnimation_AfterRange("strike", 9); },
       "channel OOB"},
      {"signal frame of no animation", [](CGameModelInstance& m) { return m.fAnimation_GetSignalFrame(nullptr, 7, 0) == -1.0f; },
       "fAnimation_GetSignalFrameByIndex: NULL animation"},
      {"signal id 0", [](CGameModelInstance& m) {
         // The animation is a valid one here, so the signal id of 0 is the only bad input.
         return m.fAnimation_GetSignalFrame(m.poAnimation_GetAnimationByIndex(kGameAnimWalk), 0, 0) == -1.0f;
       },
       "fAnimation_GetSignalFrameByIndex: nSignal <= 0"},
      {"signal frame of an unknown name", [](CGameModelInstance& m) { return m.fAnimation_GetSignalFrameByName("dance", 7, 0) == -1.0f; },
       "NULL animation"},
      {"current signal id 0", [](CGameModelInstance& m) { return m.fAnimation_GetSignalFrameCurrent(0, 0) == 0.0f; },
       "fAnimation_GetSignalFrameCurrent: nSignal <= 0"},
      {"signal of an unknown animation", [](CGameModelInstance& m) { return m.poAnimation_GetSignalByAnimationName("dance", 7) == nullptr; },
       "poAnimation_GetSignalByAnimationIndex(-1,7): nAnimation OOB"},
      {"signal of a null name", [](CGameModelInstance& m) { return m.poAnimation_GetSignalByAnimationName(nullptr, 7) == nullptr; },
       "poAnimation_GetSignalByAnimationName: szAnimation NULL"},
      {"animation of a null name", [](CGameModelInstance& m) { return m.poAnimation_GetAnimationByName(nullptr) == nullptr; },
       "poAnimation_GetAnimationByName: szAnimation NULL"},
      {"playing a null name", [](CGameModelInstance& m) { return !m.bAnimation_PlayingByName(nullptr, 0); },
       "bAnimation_PlayingByName: szAnimation NULL"},
      {"unknown bone", [](CGameModelInstance& m) { return m.nBone_GetIndex("tail") == -1; },
       "nBone_GetIndex: bone not found: tail"},
      {"bone position out of range", [](CGameModelInstance& m) { return m.vecBone_GetPos(40) == CVector(3, 0, 1); },
       "vecBone_GetPos: nBone OOB"},
      {"bone orientation with a bad axis", [](CGameModelInstance& m) {
         // With an axis it can't handle, the bone query answers with the actor's heading, the 0.5
         // set below.
         return m.oBone_GetOrient(1, static_cast<CGameModelInstance::EAxis>(7)).heading == 0.5f;
       },
       "oBone_GetOrient: unhandled axis 7"},
      {"tag of a null name", [](CGameModelInstance& m) {
         CVector at;
         return !m.bTag_GetWorldPos(nullptr, at);
       },
       "bGetTagPos(): szTag NULL"},
  };
  // The place and heading are nonzero so that the bone queries' fallback to the actor can be told
  // from a plain zero. They must be set before the cases run.
  const CVector place(3, 0, 1);
  const CEulerAngles angles(0.0f, 0.5f, 0.0f);
  m_poActor->setPosEulerAngles(&place, &angles);
  ASSERT_TRUE(model().bAnimation_PlayByIndex(kGameAnimWalk, 0, true, 0.0f, 3.0f));
  // The cases share one actor, so after each call channel 0 is checked to be still on "walk" at
  // frame 3; a failed call must not disturb what is playing.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool bAnswer = false;
    const std::string said = warnings([&] { bAnswer = c.call(model()); });
    EXPECT_TRUE(bAnswer);
    // A case without a warning must print nothing at all, which is what the unwarned play by name
    // asks for.
    if (c.warning)
      EXPECT_NE(said.find(c.warning), std::string::npos) << said;
    else
      EXPECT_TRUE(said.empty()) << said;
    EXPECT_EQ(model().nAnimation_GetAnimationIndexCurrent(0), kGameAnimWalk) << "channel 0 untouched";
    EXPECT_EQ(frame(), 3.0f);
  }
}

TEST_F(GameModelInstance, WithoutATableOrASkeleton) {
  CGameModelInstance bare;
  // The last argument turns off the play call's own warning, but the missing table is still
  // reported by the lookup it goes through.
  std::string said = warnings([&] { EXPECT_FALSE(bare.bAnimation_PlayByEnum(100, 0, true, 0.0f, 0.0f, false)); });
  EXPECT_NE(said.find(":CGameModelInstance::poAnimation_GetLookupByEnum(100): lookup table not defined"),
            std::string::npos)
      << "reported even unwarned: " << said;
  said = warnings([&] { EXPECT_FALSE(bare.bAnimation_PlayByIndex(0, 0, true)); });
  EXPECT_NE(said.find("bAnimation_PlayByIndex(0,0): skeleton NULL"), std::string::npos) << said;
  EXPECT_EQ(bare.eAnimation_GetAnimationEnumCurrent(0), -1);
  EXPECT_EQ(bare.nAnimation_GetRange("strike"), -1);
  EXPECT_STREQ(bare.szAnimation_GetAnimationCurrent(0), "");
  // With nothing to play, the channel counts as complete, the same answer as for a channel out of
  // bounds.
  EXPECT_TRUE(bare.bAnimation_Complete(0, false));
  EXPECT_STREQ(bare.szGetActorName(), "");
  // Without an actor there is no place to fall back on, so the answer is the zero vector rather
  // than an actor's position.
  said = warnings([&] { EXPECT_EQ(bare.vecBone_GetPos(0), CVector(0, 0, 0)); });
  EXPECT_NE(said.find("vecBone_GetPos: m_hActor_This NULL"), std::string::npos) << said;
  bare.vAnimation_Process(0.1f);  // nothing to pose
}

}  // namespace

namespace {

// Needs no actor or model, so it runs without the fixture and works directly on the global
// variable table.
TEST(GameModelTweaks, TheSyncPageNamesItsValuesWithTheirDefaultsAndRanges) {
  CGameModelInstance::vSetupTweaks();
  // The limits are compared only for persistent variables; the zeros given for Sync_Debug just
  // fill its row.
  struct SCase {
    const char* label;
    bool bPersistent;
    float value, minimum, maximum;
  };
  const SCase cases[] = {
      {"Sync_Debug", false, 0.0f, 0.0f, 0.0f},           {"Sync_LineA", true, 63.0f, 0.0f, 255.0f},
      {"Sync_LineR", true, 0.0f, 0.0f, 255.0f},          {"Sync_LineG", true, 255.0f, 0.0f, 255.0f},
      {"Sync_LineB", true, 0.0f, 0.0f, 255.0f},          {"Sync_LineRadius", true, 0.2f, 0.0f, 5.0f},
      {"Sync_MasterAxisLength", true, 1.0f, 0.0f, 5.0f}, {"Sync_SlaveAxisLength", true, 1.0f, 0.0f, 5.0f},
      {"Sync_TagCurrentAxisLength", true, 1.5f, 0.0f, 5.0f}, {"Sync_TagDesiredAxisLength", true, 2.5f, 0.0f, 5.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    const CGlobalVariable* variable = gGVars->findMember("Sync", c.label);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->isPersistent(), c.bPersistent);
    float value = 0.0f;
    // The variable's storage is untyped, so its type tag picks the cast. Integers are converted to
    // float to share one comparison, for example 255 as 255.0.
    if (variable->nType == eGlobalVarFloat) value = *static_cast<const float*>(variable->poVariable);
    if (variable->nType == eGlobalVarInt) value = static_cast<float>(*static_cast<const int*>(variable->poVariable));
    EXPECT_FLOAT_EQ(value, c.value);
    if (c.bPersistent) {
      EXPECT_FLOAT_EQ(variable->fMinimum, c.minimum);
      EXPECT_FLOAT_EQ(variable->fMaximum, c.maximum);
    }
  }
  // The table is global and outlasts this test, so the registered entries are taken out again.
  for (const SCase& c : cases) gGVars->remove("Sync", c.label);
  EXPECT_EQ(gGVars->findMember("Sync", "Sync_LineA"), nullptr);
}

}  // namespace
