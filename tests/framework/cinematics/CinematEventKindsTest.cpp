// The engine's cinematic event kinds: their properties as a table, and what each kind
// does to the screen fade, the depth of field, sounds and streaming cinematics.
#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "core/ScratchMemory.h"
#include "tests/anim/DeformableModelFixture.h"
#include "tests/anim/SkeletonFixture.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "framework/cinematics/Cinemat.h"
#include "framework/cinematics/CinematEvents.h"
#include "game/flow/Game.h"
#include "render/PostProcessFx.h"
#include "tests/framework/cinematics/StreamingCinematFixture.h"
#include "tests/KeepRecords.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the cinematic event kinds mostly on their own, calling setup, startup, execute, process and
// onSkip as a timeline would, and one streaming cinematic through a whole level. Effects are
// observed in shared state: the game's fade colour, the static depth of field planes, the host's
// record of sound calls and the state of the streaming cinematic. That shared state is why the
// fixture resets the fade and the depth of field around each test. Most tests are tables whose
// label is printed on failure.
struct SCinematEventPropertyRow {
  const char* tag;
  int type;
  bool bWritten;
};

// The properties a kind adds after the base's eventName, startTime and duration.
std::vector<SCinematEventPropertyRow> cinematEventOwnProperties(CEntityClassType& type) {
  std::vector<SCinematEventPropertyRow> list;
  bool bOwn = false;
  for (int i = 0; i < type.getNumProperties(); ++i) {
    CEntityProperty* property = type.getPropertyByIndex(i);
    if (bOwn) list.push_back({property->m_tag, property->m_type, !property->hasFlag(CEntityProperty::kFlagNotWritten)});
    // Checked after the push, so "duration" itself is left out and the list starts with the
    // property that follows it. A type without that property would give an empty list.
    if (std::string(property->m_tag) == "duration") bOwn = true;
  }
  return list;
}

// Fixture for the event kinds: registers them on top of the streaming fixture and resets the
// global fade and the static depth of field, which would otherwise carry over into the next test.
class CinematEventKindsTest : public CStreamingCinematFixture {
 protected:
  void SetUp() override {
    CStreamingCinematFixture::SetUp();
    initCinematBaseClasses();
    // The streaming kind is registered by a call of its own, after the base classes, because its
    // entry has the base event as parent.
    CCinematMaxMaya::initClass(gCinematEventRegistry);
    // Matches the step length of the fade test, so the game's own fade frame and the event's steps
    // use the same frame time.
    gGame.m_fDt = 1.0f / 30.0f;
    gGame.resetScreenFade();
  }
  void TearDown() override {
    gGame.resetScreenFade();
    CPostProcessFx::enableDOF = false;
    CPostProcessFx::dofPlanes = {0.0f, 0.0f, 0.0f, 0.0f};
    CStreamingCinematFixture::TearDown();
  }
  // Steps a running event as the timeline does: process, then its local time moves on.
  static int step(CCinematEventBase& event, float dt) {
    int result = event.process(dt);
    // process() sees the time at the start of the step, and the clock moves on afterwards, also
    // when the event has just reported that it is done.
    event.m_localTime += dt;
    return result;
  }
};

TEST_F(CinematEventKindsTest, EachKindRegistersItsPropertiesInOrder) {
  typedef CEntityProperty P;
  // The last value in each row says whether the property is written out. In the effect kind
  // boneNumber and tagNumber are not, while boneName and tagName are.
  struct SCase {
    const char* name;
    CEntityClassType& type;
    std::vector<SCinematEventPropertyRow> properties;
  } cases[] = {
      {"script", CCinematEventScript::registryEntry(), {{"command", P::kTypeEventCommand, true}}},
      {"sound", CCinematEventSound::registryEntry(), {}},
      {"play sound", CCinematEventPlaySound::registryEntry(),
       {{"soundFileName", P::kTypeString, true}, {"actor", P::kTypeHActor, true}}},
      {"fade", CCinematEventFade::registryEntry(), {{"fadeType", P::kTypeInt, true}, {"fadeColor", P::kTypeUnsigned, true}}},
      {"camera path", CCinematEventCameraPath::registryEntry(),
       {{"actor", P::kTypeHActor, true},
        {"cinematKeepsCamera", P::kTypeBool, true},
        {"transitionIn", P::kTypeFloat, true},
        {"transitionOut", P::kTypeFloat, true}}},
      {"depth of field", CCinematEventDOF::registryEntry(),
       {{"nearStartDepthBegin", P::kTypeFloat, true},
        {"nearEndDepthBegin", P::kTypeFloat, true},
        {"farStartDepthBegin", P::kTypeFloat, true},
        {"farEndDepthBegin", P::kTypeFloat, true},
        {"nearStartDepthEnd", P::kTypeFloat, true},
        {"nearEndDepthEnd", P::kTypeFloat, true},
        {"farStartDepthEnd", P::kTypeFloat, true},
        {"farEndDepthEnd", P::kTypeFloat, true}}},
      {"effect", CCinematEventLumivexEffect::registryEntry(),
       {{"effectFileName", P::kTypeString, true},
        {"bFireAndForget", P::kTypeBool, true},
        {"hActor", P::kTypeHActor, true},
        {"boneNumber", P::kTypeInt, false},
        {"boneName", P::kTypeCString, true},
        {"tagNumber", P::kTypeInt, false},
        {"tagName", P::kTypeCString, true}}},
      {"streaming cinematic", CCinematMaxMaya::registryEntry(), {{"cinematFileName", P::kTypeString, true}}},
  };
  for (const SCase& c : cases) {
    std::vector<SCinematEventPropertyRow> found = cinematEventOwnProperties(c.type);
    // Stops the test on a different count, since the loop below uses one index for both lists. It
    // also catches a property that was added without a row here.
    ASSERT_EQ(found.size(), c.properties.size()) << c.name;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_STREQ(found[i].tag, c.properties[i].tag) << c.name;
      EXPECT_EQ(found[i].type, c.properties[i].type) << c.name << " " << found[i].tag;
      EXPECT_EQ(found[i].bWritten, c.properties[i].bWritten) << c.name << " " << found[i].tag;
    }
    EXPECT_EQ(c.type.getParent(), &CCinematEventBase::registryEntry()) << c.name;
  }
  // The abstract sound event cannot be made from text; the others can.
  DynamicString error;
  EXPECT_EQ(gCinematEventRegistry->createByClassName("CCinematEventSound", error), nullptr);
  // The caller owns what the registry creates, so the pointer takes it over. The checks that
  // follow read the defaults of an event whose properties have not been set.
  std::unique_ptr<CEntity> effect(gCinematEventRegistry->createByClassName("CCinematEventLumivexEffect", error));
  ASSERT_NE(effect, nullptr);
  CCinematEventLumivexEffect* defaults = static_cast<CCinematEventLumivexEffect*>(effect.get());
  EXPECT_EQ(defaults->boneNumber, -1);
  EXPECT_EQ(defaults->tagNumber, -1);
  EXPECT_STREQ(defaults->boneName, "");
  EXPECT_FALSE(defaults->bFireAndForget);
}

TEST_F(CinematEventKindsTest, FadesStartAndEndAsTheirTypeSays) {
  // Type 0 starts close to opaque and ends clear; type 1 does the reverse. The start is a range so
  // that execute() may already have moved the fade a little: one frame of 60 changes alpha by
  // about 4, and the range allows 15.
  struct SCase {
    int type;
    uint32_t startAlphaAtLeast;
    uint32_t startAlphaAtMost;
    uint32_t endAlpha;
  } cases[] = {{0, 0xF0, 0xFF, 0x00}, {1, 0x00, 0x0F, 0xFF}};
  for (const SCase& c : cases) {
    CCinematEventFade fade;
    fade.fadeType = c.type;
    fade.fadeColor = 0x12345678;  // the alpha byte is ignored
    fade.duration = 2.0f;
    EXPECT_EQ(fade.execute(), CCinematEventBase::eRunning);
    // The top byte of the colour is alpha. The low 24 bits must stay 0x345678 throughout, whatever
    // alpha does.
    uint32_t alpha = gGame.m_nFadeColor >> 24;
    EXPECT_GE(alpha, c.startAlphaAtLeast) << c.type;
    EXPECT_LE(alpha, c.startAlphaAtMost) << c.type;
    EXPECT_EQ(gGame.m_nFadeColor & 0xFFFFFF, 0x345678u) << c.type;
    // Two seconds at 30 frames a second are 60 steps. The step that reports the end is not
    // counted, and the range leaves room for rounding and for a frame used up by execute().
    int frames = 0;
    while (step(fade, 1.0f / 30.0f) == CCinematEventBase::eRunning) ++frames;
    EXPECT_GE(frames, 58) << c.type;
    EXPECT_LE(frames, 60) << c.type;
    gGame.processScreenFade();  // the game's own frame finishes what is left
    EXPECT_EQ(gGame.m_nFadeColor, (c.endAlpha << 24) | 0x345678u) << c.type;
    // A skip clears the whole word, colour included, where the normal end leaves the colour under
    // its final alpha.
    fade.onSkip();
    EXPECT_EQ(gGame.m_nFadeColor, 0u);
  }
}

TEST_F(CinematEventKindsTest, DepthOfFieldBlendsAndGivesBackWhatItFound) {
  CPostProcessFx::enableDOF = false;
  CPostProcessFx::dofPlanes = {1.0f, 2.0f, 3.0f, 4.0f};
  CCinematEventDOF skipped;  // saved at construction
  // Overwritten after the event was made, so the 4 expected after the skip can only come from the
  // event's saved copy. The event was never executed, and its skip restores the planes all the
  // same.
  CPostProcessFx::dofPlanes = {9.0f, 9.0f, 9.0f, 9.0f};
  skipped.onSkip();
  EXPECT_EQ(CPostProcessFx::dofPlanes.farEndDepth, 4.0f);

  // Made after the skip has put back 1, 2, 3, 4, so these are the values it saves and must return
  // when it finishes.
  CCinematEventDOF dof;
  dof.duration = 4.0f;
  dof.nearStartDepthBegin = 10.0f;
  dof.nearEndDepthBegin = 20.0f;
  dof.farStartDepthBegin = 30.0f;
  dof.farEndDepthBegin = 40.0f;
  dof.nearStartDepthEnd = 50.0f;
  dof.nearEndDepthEnd = 60.0f;
  dof.farStartDepthEnd = 70.0f;
  dof.farEndDepthEnd = 80.0f;
  EXPECT_EQ(dof.execute(), CCinematEventBase::eRunning);
  EXPECT_TRUE(CPostProcessFx::enableDOF);
  EXPECT_EQ(CPostProcessFx::dofPlanes.nearStartDepth, 10.0f);
  // The blend is local time over duration, 1 / 4, and does not include the step of 0.5. The near
  // start plane becomes 0.75 * 10 + 0.25 * 50 = 20.
  dof.m_localTime = 1.0f;
  EXPECT_EQ(dof.process(0.5f), CCinematEventBase::eRunning);
  const SDOFPlanes& planes = CPostProcessFx::dofPlanes;
  EXPECT_FLOAT_EQ(planes.nearStartDepth, 0.75f * 10.0f + 0.25f * 50.0f);
  EXPECT_FLOAT_EQ(planes.nearEndDepth, 0.75f * 20.0f + 0.25f * 60.0f);
  EXPECT_FLOAT_EQ(planes.farStartDepth, 0.75f * 30.0f + 0.25f * 70.0f);
  EXPECT_FLOAT_EQ(planes.farEndDepth, 0.75f * 40.0f + 0.25f * 80.0f);
  // Here the step does count: 3.9 + 0.1 reaches the duration of 4, so the event ends, switches the
  // effect off and restores the planes it saved.
  dof.m_localTime = 3.9f;
  EXPECT_EQ(dof.process(0.1f), CCinematEventBase::eDone);
  EXPECT_FALSE(CPostProcessFx::enableDOF);
  EXPECT_EQ(CPostProcessFx::dofPlanes.nearStartDepth, 1.0f);
  EXPECT_EQ(CPostProcessFx::dofPlanes.farEndDepth, 4.0f);
}

TEST_F(CinematEventKindsTest, ACameraPathEventWithoutAPathIsDoneAtOnce) {
  loadLevel({"NotAPath"});
  CCinematEventCameraPath event;
  // The handle names a real actor that is not a path. Set-up still succeeds and only leaves the
  // path null, and execute() then ends the event instead of starting it.
  event.actor = CEntityHandle<CActor>(game().findActorByName("NotAPath"));
  EXPECT_TRUE(event.setup(nullptr, 0));
  EXPECT_EQ(event.m_poPath, nullptr);
  EXPECT_EQ(event.execute(), CCinematEventBase::eDone);
}

// An actor whose bounds lie off its position.
class CBoundedCinematActor : public CRecordingActor {
 public:
  // The move brings the bounds centre into line.
  void placeWithBounds(const CVector& position, const CVector& low, const CVector& high) {
    // Set before the warp, since the move is what updates the bounds centre. Bounds from (0, 0, 0)
    // to (0, 4, 0) at position (10, 0, 0) put the centre at (10, 2, 0).
    m_localBounds.min = low;
    m_localBounds.max = high;
    warpToEulerAngles(position, kZeroEulerAngles);
  }
};

TEST_F(CinematEventKindsTest, PlaySoundPlaysAtTheActorOrUnpositionedAndStopsOnSkip) {
  loadLevel({});
  startSoundEngine({{"Door_Slam", 900}});
  CBoundedCinematActor* door = new CBoundedCinematActor;
  door->setName("Door");
  // From here on the actor is in the game's list; the test does not delete it.
  game().addActorToList(door);
  door->placeWithBounds(CVector(10.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 4.0f, 0.0f));
  // An actor under cinematic control is heard from its bounds centre, 10 2 0, and otherwise from
  // its position, 10 0 0. The blanks around the expected coordinates keep them from matching
  // inside longer numbers.
  struct SCase {
    const char* label;
    const char* sound;
    bool bActor;
    bool bControlled;
    bool bPlays;
    const char* position;  // the SetPosition record's coordinates, null for none
  } cases[] = {
      {"no name", "", false, false, false, nullptr},
      {"unpositioned", "Door_Slam", false, false, true, nullptr},
      {"at the actor", "Door_Slam", true, false, true, " 10 0 0 "},
      {"at the bounds of a controlled actor", "Door_Slam", true, true, true, " 10 2 0 "},
  };
  for (const SCase& c : cases) {
    CCinematEventPlaySound event;
    event.soundFileName = c.sound;
    if (c.bActor) event.actor = CEntityHandle<CActor>(door);
    if (c.bControlled) {
      door->beginCinematControl();
    } else {
      // All cases share one door, so control is ended explicitly and a case does not depend on the
      // one before it.
      door->endCinematControl();
    }
    EXPECT_TRUE(event.setup(nullptr, 0)) << c.label;
    // Drops earlier records, so that the SetPosition calls counted below come from this execute()
    // alone.
    AkHostClearCalls();
    // The event is done at once even though its sound plays on. It keeps the sound instance, which
    // is how onSkip() can still stop the sound afterwards.
    EXPECT_EQ(event.execute(), CCinematEventBase::eDone) << c.label;
    EXPECT_EQ(event.m_soundInstance.isActive(), c.bPlays) << c.label;
    std::vector<std::string> placed = AkHostGetCallsStartingWith("SoundEngine::SetPosition");
    if (c.position) {
      ASSERT_EQ(placed.size(), 1u) << c.label;
      EXPECT_NE(placed[0].find(c.position), std::string::npos) << c.label << ": " << placed[0];
    } else {
      EXPECT_TRUE(placed.empty()) << c.label;
    }
    // Read before the skip, because the instance is no longer active afterwards. It is 0 when
    // nothing was played, and the check at the end is then left out.
    uint32_t playing = event.m_soundInstance.getPlayingId();
    event.onSkip();
    EXPECT_FALSE(event.m_soundInstance.isActive()) << c.label;
    // The engine gets one update and time to go idle before the host is asked whether the sound
    // has really stopped.
    gSound->process(0.0f);
    AkHostWaitIdle();
    if (playing) {
      EXPECT_FALSE(AkHostIsPlaying(playing)) << c.label;
    }
  }
}

// A streaming cinematic's file that is there but cut short or garbled is told from a
// missing one: the warning says it cannot be read, why, and names the file.
TEST_F(CinematEventKindsTest, AStreamingCinematicThatCannotBeReadIsNotReportedMissing) {
  loadLevel({});
  const Bytes whole = writeCinematFile(cameraCinematFile(61, 30.0f));
  // Keeps only the first six bytes of a valid file, so reading stops inside the header. The
  // garbled file is complete but carries version 0x7FFF, the 32767 quoted in its warning.
  m_disc.write("cinemats/cut.cinemat", Bytes(whole.begin(), whole.begin() + 6));
  SCinematFileDesc garbled = cameraCinematFile(61, 30.0f);
  garbled.version = 0x7FFF;
  writeCinemat("garbled.cinemat", garbled);
  const struct {
    const char* szFile;
    const char* szWarning;
  } cases[] = {
      {"none.cinemat", "CINEMAT: *ERROR* 'none.cinemat' was NOT FOUND!"},
      {"cut.cinemat",
       "CINEMAT: *ERROR* 'cut.cinemat' cannot be read: Could not load cinemat cut.cinemat. Truncated header. (in "
       "cinemats\\cut.cinemat)"},
      {"garbled.cinemat",
       "CINEMAT: *ERROR* 'garbled.cinemat' cannot be read: Could not load cinemat garbled.cinemat. Invalid version "
       "32767. Corrupt file? (in cinemats\\garbled.cinemat)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szFile);
    CCinematMaxMaya event;
    event.cinematFileName = c.szFile;
    // Warnings are switched on only around this one set-up, and the error output is captured so
    // that the text can be compared.
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    const bool bSetUp = event.setup(nullptr, 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    EXPECT_FALSE(bSetUp);
    EXPECT_NE(said.find(c.szWarning), std::string::npos) << said;
    // The reason the cinematic's set-up gives the level, naming the file.
    const std::string warning = c.szWarning;
    // For an unreadable file the stored reason is the warning without this prefix, so it begins
    // with the quoted file name. A missing file has a shorter wording of its own, built separately
    // below.
    const std::string prefix = "CINEMAT: *ERROR* ";
    const bool bMissing = warning.find("NOT FOUND") != std::string::npos;
    EXPECT_EQ(event.getSetupFailure(),
              bMissing ? std::string("'") + c.szFile + "' was not found" : warning.substr(prefix.size()));
  }
}

TEST_F(CinematEventKindsTest, AStreamingCinematicEventCachesCuesPlaysAndStops) {
  loadLevel({});
  writeCinemat("scene.cinemat", cameraCinematFile(61, 30.0f));
  CCinematMaxMaya missing;
  missing.cinematFileName = "none.cinemat";
  EXPECT_FALSE(missing.setup(nullptr, 0));
  CCinematMaxMaya event;
  event.cinematFileName = "scene.cinemat";
  ASSERT_TRUE(event.setup(nullptr, 0));
  CStreamingCinemat* streaming = findStreamingCinemat("scene.cinemat");
  ASSERT_NE(streaming, nullptr);
  // startup() brings the file that setup() found to the cued state, and readiness is checked
  // before anything is played.
  event.startup();
  EXPECT_EQ(streaming->getState(), CStreamingCinemat::eCued);
  char reason[256];
  EXPECT_EQ(streaming->isReadyToPlay(reason), 1);
  // An event executed half a second into its time starts the cinematic at that point, so the
  // cursor is at 0.5 rather than 0.
  event.m_localTime = 0.5f;
  EXPECT_EQ(event.execute(), CCinematEventBase::eDone);
  EXPECT_TRUE(streaming->isPlaying());
  EXPECT_FLOAT_EQ(streaming->getCursor(), 0.5f);
  // The event already reported that it was done, yet a skip must still stop the cinematic it
  // started.
  event.onSkip();
  EXPECT_EQ(streaming->getState(), CStreamingCinemat::eIdle);

  // A disc that holds its reads back makes the start-up give up instead of waiting for ever.
  OSHostUseManualClock(0);
  // With the reads held, startup() cannot finish cueing. It has to return after at least 10
  // seconds by the system clock, leaving the cinematic not ready.
  DVDHostInjectReadFault(kDVDHostFaultHold, kDVDCommandWaiting, 1000);
  OSTime before = OSGetTime();
  event.startup();
  EXPECT_GE(OSGetTime() - before, OSSecondsToTicks(10));
  EXPECT_EQ(streaming->isReadyToPlay(reason), 0);
  // Executing without a cued file still ends the event, but nothing plays and a script error is
  // raised.
  EXPECT_EQ(event.execute(), CCinematEventBase::eDone);
  EXPECT_FALSE(streaming->isPlaying());
  EXPECT_NE(takeScriptError(), "");
  // Lets the held reads go, so that they do not stay blocked after this test.
  DVDHostReleaseHeldReads();
}

TEST_F(CinematEventKindsTest, ALevelTimelinePlaysItsStreamingCinematicAtTheEventsTime) {
  writeCinemat("scene.cinemat", cameraCinematFile(61, 30.0f));
  SLevelWriterCinemat timeline("Intro");
  timeline.properties = {{"duration", "3"}, {"numEvents", "1"}};
  // Property values are written as level text, so string values carry their own quotes while
  // numbers do not.
  timeline.events.push_back({"CCinematMaxMaya",
                             {{"eventName", "\"Scene\""}, {"startTime", "0.5"}, {"cinematFileName", "\"scene.cinemat\""}}});
  SLevelWriterText level;
  level.cinemats.push_back(timeline);
  m_disc.write("world/timeline.lvl", writeLevelText(level));
  DynamicString error;
  ASSERT_TRUE(game().loadLevel("timeline.lvl", error)) << error;
  ASSERT_EQ(game().getCinematCount(), 1);
  CCinemat* cinemat = game().getCinemat(0);
  CStrList warnings;
  ASSERT_TRUE(cinemat->setup(error, warnings)) << error;
  CStreamingCinemat* streaming = findStreamingCinemat("scene.cinemat");
  ASSERT_NE(streaming, nullptr);
  ASSERT_TRUE(cinemat->begin(error));
  // begin() already cues the file, although the event starts only at 0.5 s; the read does not have
  // to wait for the start time.
  EXPECT_EQ(streaming->getState(), CStreamingCinemat::eCued);
  // The game's order: the streaming cinematics advance, later the timelines run.
  int started = -1;
  for (int frame = 0; frame < 18; ++frame) {  // 0.6 s
    // The streaming cinematics advance before the timeline, so one started by this frame's
    // timeline gets its first full step in the next frame. Waiting for the disc each time keeps
    // the result independent of how fast reads finish.
    processStreamingCinemats(1.0f / 30.0f);
    DVDHostWaitIdle();
    cinemat->process(1.0f / 30.0f);
    if (started < 0 && streaming->isPlaying()) started = frame;
  }
  EXPECT_EQ(takeScriptError(), "");
  ASSERT_TRUE(streaming->isPlaying());
  // Started in the frame that reached 0.5 s, from the part of that frame past the start,
  // then on by frame time.
  EXPECT_GE(started, 14);
  EXPECT_LE(started, 15);
  // Frames after the start frame each add 1 / 30: a start in frame 14 leaves 3 frames, or 0.1 s.
  // The tolerance of one frame covers the part of the start frame that lay past 0.5 s.
  EXPECT_NEAR(streaming->getCursor(), (17 - started) / 30.0f, 1.0f / 30.0f + 1e-4f);
  // The skip goes through the timeline here, and must reach a streaming cinematic whose event has
  // already finished.
  ASSERT_TRUE(cinemat->onSkip(error));
  EXPECT_EQ(streaming->getState(), CStreamingCinemat::eIdle);
}

// No effect definition can be cached yet, so nothing starts: every placement the event can
// choose must cope with the null handle, and a running effect (a handle the event holds)
// is released at its duration or killed by a skip.
TEST_F(CinematEventKindsTest, AnEffectEventStartsAtItsPlaceAndEndsItsEffect) {
  if (!gScratchMemory) initScratchMemory();  // bone matrices are worked out in scratch memory
  loadLevel({});
  CSkeleton skeleton;
  // "Hand" can be found in this skeleton and "Tail" cannot, which separates the two bone cases in
  // the table.
  loadWrittenSkeleton(skeleton, skeletonOfBones({"Root", "Hand"}, {-1, -1}));
  CDeformableModel model;
  loadBoneOffsetsModel(model, skeleton, {});
  CSkinnedCinematActor* hero = new CSkinnedCinematActor;
  hero->setName("Hero");
  // The model is a local of this test while the actor belongs to the level, so the pointer has to
  // be cleared again before the test returns.
  hero->m_oModel.setModelPtr(&model);
  game().addActorToList(hero);
  // The rows combine an actor, a bone, a tag and fire and forget so that each way of placing the
  // effect is taken once. The expected results are the same for all rows.
  struct SCase {
    const char* label;
    const char* effect;
    bool bActor;
    const char* bone;
    const char* tag;
    bool bFireAndForget;
  } cases[] = {
      {"no name", "", true, "", "", false},
      {"where the manager puts it", "sparks", false, "", "", false},
      {"at the actor", "sparks", true, "", "", false},
      {"following a bone", "sparks", true, "Hand", "", false},
      {"once at a bone", "sparks", true, "Hand", "", true},
      {"once at a bone the skeleton lacks", "sparks", true, "Tail", "", true},
      {"following a tag", "sparks", true, "", "muzzle", false},
      {"once at a tag", "sparks", true, "", "muzzle", true},
  };
  for (const SCase& c : cases) {
    CCinematEventLumivexEffect event;
    event.effectFileName = c.effect;
    event.duration = 2.0f;
    if (c.bActor) event.hActor = CEntityHandle<CActor>(hero);
    // The names are fixed arrays inside the event, so the copy is bounded by their size and always
    // terminated.
    snprintf(event.boneName, sizeof event.boneName, "%s", c.bone);
    snprintf(event.tagName, sizeof event.tagName, "%s", c.tag);
    event.bFireAndForget = c.bFireAndForget;
    EXPECT_TRUE(event.setup(nullptr, 0)) << c.label;
    EXPECT_FLOAT_EQ(event.duration, 2.0f) << c.label << ": an uncached effect lends no duration";
    EXPECT_FALSE(event.m_bSkeletalEmitter) << c.label;
    // execute() reports running even though no effect was started, including the row without a
    // name. The end is noticed only in the next process().
    EXPECT_EQ(event.execute(), CCinematEventBase::eRunning) << c.label;
    EXPECT_EQ(event.m_hEffect, 0) << c.label;
    // Half a second is well short of the 2 s duration, so it is the null handle that ends the
    // event here, not the time.
    EXPECT_EQ(step(event, 0.5f), CCinematEventBase::eDone) << c.label << ": without an effect it is over";
  }
  // The event is over once local time plus the step reaches the duration: 1.0 + 0.5 stays below 2,
  // 1.5 + 0.5 reaches it. A negative local time also ends it, although -1.0 + 0.5 is below 2.
  struct SRunCase {
    const char* label;
    float localTime;
    float dt;
    int result;
  } runs[] = {
      {"before the end", 1.0f, 0.5f, CCinematEventBase::eRunning},
      {"reaching the end", 1.5f, 0.5f, CCinematEventBase::eDone},
      {"past the end", 3.0f, 0.1f, CCinematEventBase::eDone},
      {"before its start", -1.0f, 0.5f, CCinematEventBase::eDone},
  };
  for (const SRunCase& c : runs) {
    CCinematEventLumivexEffect event;
    event.duration = 2.0f;
    // Any value other than 0 counts as a held effect, so 7 stands in for a running one without a
    // definition being loaded.
    event.m_hEffect = 7;
    event.m_localTime = c.localTime;
    EXPECT_EQ(event.process(c.dt), c.result) << c.label;
    // The handle is kept while the event runs and set to 0 when it ends, so the same effect is not
    // released a second time.
    EXPECT_EQ(event.m_hEffect, c.result == CCinematEventBase::eRunning ? 7 : 0) << c.label;
  }
  CCinematEventLumivexEffect skipped;
  skipped.m_hEffect = 7;
  // A skip clears the handle as well, without looking at the duration or the local time.
  skipped.onSkip();
  EXPECT_EQ(skipped.m_hEffect, 0);
  skipped.onSkip();  // nothing left to kill
  EXPECT_EQ(skipped.m_hEffect, 0);
  hero->m_oModel.setModelPtr(nullptr);  // the model goes with this test; the actor with the level
}

}  // namespace
