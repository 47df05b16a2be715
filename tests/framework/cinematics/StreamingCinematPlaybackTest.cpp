// Streaming cinematic playback: cueing, starting, the time by frames or by the audio
// track, the camera, actors and rooms it drives, the script functions, and a disc that
// holds back or fails its reads.
#include "core/RemoteHeap.h"
#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "core/ScratchMemory.h"
#include "tests/anim/DeformableModelFixture.h"
#include "tests/anim/SkeletonFixture.h"
#include "core/CString.h"
#include "core/Language.h"
#include "framework/subtitles/SubtitleCache.h"
#include "tools/SubtitleWriter.h"
#include "tests/framework/cinematics/StreamingCinematFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives cached cinematics through their whole life and checks the effects on the view, actors,
// rooms, stream and buffer heap. A test writes a file to the temporary disc, caches it and cues
// it, which opens the stream at a cursor. Playing then takes control, and each frame first
// advances the time and then applies the data the disc has delivered. Script-facing calls report
// refusals through the script machine's exception code, so takeScriptError reads and clears it
// after a call. The portal set, the game view and the stream buffer heap are globals shared with
// the cinematics, and the fixture puts them back between tests.
const float kPlaybackStep = 1.0f / 30.0f;
const float kPlaybackPi = 3.14159265358979f;

class StreamingCinematPlaybackTest : public CStreamingCinematFixture {
 protected:
  // Twelve rooms reach into the second byte of a room mask, which starts at room 8. The base
  // TearDown unloads them.
  void SetUp() override {
    CStreamingCinematFixture::SetUp();
    DynamicString error;
    ASSERT_TRUE(gPortalSet.setupRooms(12, 0, error)) << error;
  }
  // Caches the file under name in a level holding the actors; the cached cinematic.
  CStreamingCinemat* cached(const char* name, const SCinematFileDesc& desc, const std::vector<std::string>& actors = {}) {
    // The level is loaded before caching, so the named actors exist by then. Caching is checked
    // with EXPECT because ASSERT cannot be used in a function that returns a value; a failure
    // therefore still reaches the lookup, and callers must test the result for null.
    loadLevel(actors);
    writeCinemat(name, desc);
    EXPECT_TRUE(cacheStreamingCinemat(name)) << name;
    return findStreamingCinemat(name);
  }
  // Cues at the cursor and waits until the disc has delivered the first frames.
  void cueAndWait(const char* name, float cursor) {
    // A failed ASSERT here leaves this helper alone, and the calling test carries on. Tests about
    // refused cues or held reads call cueStreamingCinemat directly instead.
    cueStreamingCinemat(name, cursor);
    ASSERT_EQ(takeScriptError(), "");
    DVDHostWaitIdle();
  }
  // One game frame: advance, let the disc catch up, apply.
  void gameFrame(float dt = kPlaybackStep) {
    // The order matters: advancing moves the stream to the new time, the wait lets its reads
    // finish, and applying then uses them. Without the wait, the result would depend on how
    // quickly the disc thread answers.
    processStreamingCinemats(dt);
    DVDHostWaitIdle();
    applyStreamingCinemats();
  }
  // Where the stream stands for a cursor, as the frame layout says.
  static int frameOffset(const CStreamingCinemat& cinemat, float cursor) {
    // Frames have a fixed size and follow the header directly, so a cursor inside frame 2 stands
    // at the header size plus two frame sizes.
    return cinemat.getHeaderSize() + cinemat.getFrameSize() * cinemat.frameOfTime(cursor);
  }
};

TEST_F(StreamingCinematPlaybackTest, FrameTimeCarriesItToItsEndAndStopHandsEverythingBack) {
  CStreamingCinemat* cinemat = cached("walk.cinemat", cameraCinematFile(301, 30.0f));
  ASSERT_NE(cinemat, nullptr);
  // The duration counts the intervals between frames: 301 frames have 300 intervals, and 300 / 30
  // is 10 s.
  EXPECT_FLOAT_EQ(cinemat->getDuration(), 10.0f);
  // This differs from the 18 the file carries, so the check after the end can tell a restored lens
  // from one the cinematic left behind.
  m_oView.m_fFocalLength = 35.0f;
  cueAndWait("walk.cinemat", 0.0f);
  EXPECT_EQ(streamBufferHeap.getUsedBlocks(), 1);
  // A negative cursor keeps the position set by the cue; zero or more moves the time there before
  // playing.
  playStreamingCinemat("walk.cinemat", -1.0f);
  ASSERT_EQ(takeScriptError(), "");
  ASSERT_TRUE(cinemat->isPlaying());
  EXPECT_TRUE(m_oView.m_bCinematic);
  EXPECT_EQ(gPortalSet.m_bCinematicStreaming, 1);

  float expected = 0.0f;
  int frames = 0;
  for (; frames < 30; ++frames) {
    processStreamingCinemats(kPlaybackStep);
    // The expected time is summed in the same float steps as the cursor instead of being computed
    // as frames / 30, so both gather the same rounding.
    expected += kPlaybackStep;
    EXPECT_FLOAT_EQ(cinemat->getCursor(), expected) << frames;
    // Checked before the wait and the apply: advancing the time alone already moves the stream to
    // the frame.
    EXPECT_EQ(cinemat->getStream()->tell(), frameOffset(*cinemat, cinemat->getCursor())) << frames;
    DVDHostWaitIdle();
    applyStreamingCinemats();
  }
  // Frame 30 (or 29 by rounding) is on screen: the camera moves half a unit a frame.
  EXPECT_NEAR(m_oView.m_vPosition.x, 0.5f * 30.0f * cinemat->getCursor(), 1e-3f);
  EXPECT_FLOAT_EQ(m_oView.m_vPosition.y, 2.0f);
  EXPECT_FLOAT_EQ(m_oView.m_fFocalLength, 18.0f);
  EXPECT_EQ(m_oView.m_eZoomMethod, 1);

  // The bound of 400 ends the loop with a failure, not a hang, should the cinematic keep playing.
  while (cinemat->isPlaying() && frames < 400) {
    gameFrame();
    ++frames;
  }
  // The frame in which the time would reach 10 s stops it, without applying again.
  EXPECT_GE(frames, 299);
  EXPECT_LE(frames, 301);
  EXPECT_EQ(cinemat->getState(), CStreamingCinemat::eIdle);
  // The cursor rests exactly on the duration although the summed steps may not land on it.
  EXPECT_FLOAT_EQ(cinemat->getCursor(), 10.0f);
  EXPECT_FALSE(m_oView.m_bCinematic);
  EXPECT_FLOAT_EQ(m_oView.m_fFocalLength, 35.0f);
  EXPECT_EQ(m_oView.m_eZoomMethod, 0);
  EXPECT_EQ(gPortalSet.m_bCinematicStreaming, 0);
  for (int r = 0; r < gPortalSet.getRoomCount(); ++r) EXPECT_EQ(gPortalSet.getRoom(r)->m_bCinematicStreaming, 0) << r;
  EXPECT_EQ(cinemat->getStream(), nullptr);
  EXPECT_EQ(streamBufferHeap.getUsedBlocks(), 0);
}

// Frames 0 and 1 are 0.1 s apart, so a cursor of 0.05 s blends them half and half: x of 0.5 gives
// 0.25 and 20 degrees give 10. A large move or turn holds frame 0 instead. The cut covers the
// whole record: in the 40 degree case x stays 0 too, though its step of 0.5 would glide by itself.
TEST_F(StreamingCinematPlaybackTest, TheCameraGlidesBetweenFramesButCutsOnJumpsAndTurns) {
  struct SCase {
    const char* label;
    float nextX;
    float nextHeadingDegrees;
    float expectedX;
    float expectedHeadingDegrees;
  } cases[] = {
      {"a glide", 0.5f, 20.0f, 0.25f, 10.0f},
      {"a jump of 5 units", 5.0f, 0.0f, 0.0f, 0.0f},
      {"a turn of 40 degrees", 0.5f, 40.0f, 0.0f, 0.0f},
  };
  for (const SCase& c : cases) {
    SCinematFileDesc desc = cameraCinematFile(3, 10.0f);
    // Frame 0 goes back to a default record and frame 1 loses its height, so the two differ just
    // in x and heading and no other movement can cause the cut.
    desc.frames[0].elements[0].root = SCinematRecordDesc();
    desc.frames[1].elements[0].root.position[0] = c.nextX;
    desc.frames[1].elements[0].root.position[1] = 0.0f;
    desc.frames[1].elements[0].root.angles[1] = cinematAngleUnits(c.nextHeadingDegrees * kPlaybackPi / 180.0f);
    CStreamingCinemat* cinemat = cached("cut.cinemat", desc);
    ASSERT_NE(cinemat, nullptr);
    cueAndWait("cut.cinemat", 0.0f);
    playStreamingCinemat("cut.cinemat", 0.05f);  // halfway between frames 0 and 1
    ASSERT_EQ(takeScriptError(), "") << c.label;
    DVDHostWaitIdle();
    applyStreamingCinemats();
    EXPECT_NEAR(m_oView.m_vPosition.x, c.expectedX, 1e-4f) << c.label;
    EXPECT_NEAR(m_oView.m_oAngles.heading * 180.0f / kPlaybackPi, c.expectedHeadingDegrees, 0.01f) << c.label;
    // The next case writes other contents under the same name, so the cached cinematic has to go
    // first.
    resetStreamingCinematCache();
  }
}

// Ten frames at 30 a second last 0.3 s, and a cue exactly at the duration is still valid. It must
// select frame 9, the last one, not a tenth frame past the data; frame 9 puts x at 9 * 0.5 = 4.5.
TEST_F(StreamingCinematPlaybackTest, CuedAtItsEndItPlaysTheLastFrameAndStops) {
  CStreamingCinemat* cinemat = cached("end.cinemat", cameraCinematFile(10, 30.0f));
  ASSERT_NE(cinemat, nullptr);
  cueAndWait("end.cinemat", cinemat->getDuration());
  char reason[256];
  EXPECT_EQ(cinemat->isReadyToPlay(reason), 1);  // one frame is all there is to read
  playStreamingCinemat("end.cinemat", -1.0f);
  ASSERT_EQ(takeScriptError(), "");
  ASSERT_TRUE(cinemat->isPlaying());
  // Applied without advancing first, because any advance from here reaches the end and stops the
  // cinematic.
  applyStreamingCinemats();
  EXPECT_FLOAT_EQ(m_oView.m_vPosition.x, 4.5f);  // frame 9, not the origin
  gameFrame();
  EXPECT_FALSE(cinemat->isPlaying());
}

// Bit i of mask byte b stands for room 8 * b + i. In byte 1, 0x05 has bits 0 and 2 set, which
// gives rooms 8 and 10; in byte 0, 0x82 has bits 1 and 7.
TEST_F(StreamingCinematPlaybackTest, TheRoomMaskFlagsTheRoomsOfEachFrame) {
  SCinematFileDesc desc = cameraCinematFile(4, 30.0f);
  desc.roomMask[1] = 0x05;  // rooms 8 and 10 from the header
  desc.frames[2].elements[0].roomMask[0] = 0x82;  // rooms 1 and 7
  desc.frames[2].elements[0].roomMask[1] = 0x08;  // room 11
  CStreamingCinemat* cinemat = cached("rooms.cinemat", desc);
  ASSERT_NE(cinemat, nullptr);
  // Room 9 is flagged beforehand to show clearing: its bit is off in a byte that is not 0, so the
  // cue must reset it.
  gPortalSet.getRoom(9)->m_bCinematicStreaming = 1;
  cueAndWait("rooms.cinemat", 0.0f);
  // A byte of 0 leaves its rooms alone; others set or clear each of theirs.
  std::vector<int> cued;
  for (int r = 0; r < 12; ++r) cued.push_back(gPortalSet.getRoom(r)->m_bCinematicStreaming);
  EXPECT_EQ(cued, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}));
  // The extra millisecond keeps float rounding from putting the cursor in frame 1. Byte 1 is 0x08
  // in frame 2, so besides setting room 11 it clears rooms 8 and 10, which the header had set.
  playStreamingCinemat("rooms.cinemat", 2.0f / 30.0f + 0.001f);
  DVDHostWaitIdle();
  applyStreamingCinemats();
  std::vector<int> played;
  for (int r = 0; r < 12; ++r) played.push_back(gPortalSet.getRoom(r)->m_bCinematicStreaming);
  EXPECT_EQ(played, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}));
}

// At 10 frames a second, 0.15 s lies halfway between frame 1 (z 0.25) and frame 2 (z 0.5), hence
// 0.375. The control flag is already set by playing, before anything is applied, and stopping has
// to clear it so that the actor belongs to the game again.
TEST_F(StreamingCinematPlaybackTest, ActorsAreTakenPlacedAndHandedBack) {
  SCinematFileDesc desc;
  SCinematElementDesc element;
  element.name = "Hero";
  desc.elements.push_back(element);
  desc.framesPerSecond = 10.0f;
  for (int k = 0; k < 4; ++k) {
    SCinematFrameDesc frame;
    SCinematElementFrameDesc data;
    data.root.position[2] = 0.25f * static_cast<float>(k);
    frame.elements.push_back(data);
    desc.frames.push_back(frame);
  }
  CStreamingCinemat* cinemat = cached("hero.cinemat", desc, {"Hero"});
  ASSERT_NE(cinemat, nullptr);
  CActor* hero = game().findActorByName("Hero");
  ASSERT_NE(hero, nullptr);
  cueAndWait("hero.cinemat", 0.0f);
  playStreamingCinemat("hero.cinemat", 0.15f);
  EXPECT_TRUE(hero->getActorFlags() & CActorBase::kFlagCinematControl);
  DVDHostWaitIdle();
  applyStreamingCinemats();
  EXPECT_NEAR(hero->getWorldPosition().z, 0.375f, 1e-5f);
  stopStreamingCinemats();
  EXPECT_FALSE(hero->getActorFlags() & CActorBase::kFlagCinematControl);
  EXPECT_EQ(cinemat->getState(), CStreamingCinemat::eIdle);

  // The level deletes the actor while the cinematic plays: it is left alone from then on.
  cueAndWait("hero.cinemat", 0.0f);
  playStreamingCinemat("hero.cinemat", -1.0f);
  ASSERT_TRUE(cinemat->isPlaying());
  // The local pointer hero dangles from here on, so the checks that follow go through the element,
  // whose liveActor answers null for a deleted actor.
  deleteActor(hero);
  gameFrame();
  EXPECT_EQ(cinemat->getElement(0).liveActor(), nullptr);
  stopStreamingCinemats();
  EXPECT_EQ(cinemat->getState(), CStreamingCinemat::eIdle);
}

// Each part names its bone by a hash that ignores case, plus an index to try first. The skeleton
// has Root 0, Spine 1 and Head 2, so the index for Head has to be corrected from 0 to 2. Tail
// matches nothing but carries index 2, the same as Head; its height of 9 must not reach that bone,
// which the expected 3 proves.
TEST_F(StreamingCinematPlaybackTest, ASkinnedActorsBonesTakeThePartsMatchedByNameHash) {
  if (!gScratchMemory) initScratchMemory();  // bone matrices are worked out in scratch memory
  CSkeleton skeleton;
  // Every parent is -1, so no bone inherits movement from another and a part's position can be
  // compared directly with the bone's place in body space.
  loadWrittenSkeleton(skeleton, skeletonOfBones({"Root", "Spine", "Head"}, {-1, -1, -1}));
  CDeformableModel model;
  loadBoneOffsetsModel(model, skeleton, {});
  SCinematFileDesc desc;
  SCinematElementDesc element;
  element.name = "Villain";
  element.parts = {{computeStringHashIgnoreCase("Spine", 0), 1},   // the hint fits
                   {computeStringHashIgnoreCase("Head", 0), 0},    // the hint is wrong
                   {computeStringHashIgnoreCase("Tail", 0), 2}};   // no such bone
  desc.elements.push_back(element);
  for (int k = 0; k < 3; ++k) {
    SCinematFrameDesc frame;
    SCinematElementFrameDesc data;
    data.root.position[0] = 0.1f * static_cast<float>(k);
    data.parts.resize(3);
    data.parts[0].position[1] = 1.0f + static_cast<float>(k);
    data.parts[1].position[1] = 2.0f + static_cast<float>(k);
    data.parts[1].angles[1] = cinematAngleUnits(kPlaybackPi / 2.0f);
    data.parts[2].position[1] = 9.0f;
    frame.elements.push_back(data);
    desc.frames.push_back(frame);
  }
  // The steps of cached() are spelled out because loadLevel creates plain recording actors; the
  // skinned one has to be added between loading the level and caching the file.
  loadLevel({});
  CSkinnedCinematActor* villain = addSkinned("Villain");
  villain->m_oModel.setModelPtr(&model);
  writeCinemat("bones.cinemat", desc);
  ASSERT_TRUE(cacheStreamingCinemat("bones.cinemat"));
  CStreamingCinemat* cinemat = findStreamingCinemat("bones.cinemat");
  cueAndWait("bones.cinemat", 0.0f);
  playStreamingCinemat("bones.cinemat", 1.0f / 30.0f);  // frame 1
  DVDHostWaitIdle();
  // No part matches the root bone, so this displaced position would survive if applying did not
  // reset unmatched bones. The check for x of 0 below depends on it.
  villain->m_oModel.setBoneOrgInBodySpace(0, CVector(5.0f, 5.0f, 5.0f));  // back home at every frame
  applyStreamingCinemats();
  const CDeformableModelInstance& pose = villain->m_oModel;
  EXPECT_EQ(pose.getBoneOrgInBodySpace(0).x, 0.0f);
  EXPECT_FLOAT_EQ(pose.getBoneOrgInBodySpace(1).y, 2.0f);
  EXPECT_FLOAT_EQ(pose.getBoneOrgInBodySpace(2).y, 3.0f);
  CQuat turned = euler2quat_L2P(CEulerAngles(0.0f, kPlaybackPi / 2.0f, 0.0f));
  EXPECT_NEAR(pose.calcBoneOrientInBodySpace(2).w, turned.w, 1e-4f);
  EXPECT_NEAR(pose.calcBoneOrientInBodySpace(2).y, turned.y, 1e-4f);
  EXPECT_EQ(pose.calcBoneOrientInBodySpace(1).w, 1.0f);
  EXPECT_EQ(cinemat->getElement(0).m_parts[1].boneIndex, 2);  // kept for the next frame
  EXPECT_EQ(cinemat->getElement(0).m_parts[2].boneIndex, 2);  // unmatched: left as the file had it
  EXPECT_NEAR(villain->getWorldPosition().x, 0.1f, 1e-5f);
  // A single entry shows that the actor was told once for the one apply, and false that it was not
  // the last.
  EXPECT_EQ(villain->m_vecApplied, std::vector<bool>{false});

  // A skinned actor whose model is not bound has no skeleton to pose.
  villain->m_oModel.setModelName("villain.bfm");
  // The statement runs in a child process that is expected to exit with code 1, so the fatal error
  // does not end this test program.
  EXPECT_EXIT(applyStreamingCinemats(), ::testing::ExitedWithCode(1), "Can't get skeleton for DFM villain.bfm");
}

TEST_F(StreamingCinematPlaybackTest, ScriptFunctionsAnswerAndRefuseMisuse) {
  CStreamingCinemat* cinemat = cached("hundred.cinemat", cameraCinematFile(100, 30.0f));
  ASSERT_NE(cinemat, nullptr);
  const char* getFrame = "float streamingCinematGetFrame(String)";
  // An unknown name answers 0 here, whereas cueing or playing one raises a script error.
  EXPECT_EQ(wordFloat(callNative(getFrame, "none.cinemat")[0]), 0.0f);
  EXPECT_FLOAT_EQ(wordFloat(callNative("float streamingCinematGetDuration(String)", "hundred.cinemat")[0]), 3.3f);
  // The time 3.5 s lies past the duration of 99 / 30 = 3.3 s and the answer is held at the last
  // frame, 99. Inside the range it keeps its fraction: 1.01 * 30 = 30.3.
  cinemat->setCursor(3.5f);
  EXPECT_EQ(wordFloat(callNative(getFrame, "hundred.cinemat")[0]), 99.0f);
  cinemat->setCursor(1.01f);
  EXPECT_NEAR(wordFloat(callNative(getFrame, "hundred.cinemat")[0]), 30.3f, 1e-4f);

  // The cases run in order on one cinematic. The refused cues must leave it uncued, or the last
  // case would not get its error.
  struct SCase {
    const char* label;
    std::function<void()> call;
    std::string error;
  } cases[] = {
      {"cue unknown", [] { cueStreamingCinemat("none.cinemat", 0.0f); },
       "Can't cue cinemat 'none.cinemat'.  Cinemat wasn't cached."},
      {"cue before the start", [] { cueStreamingCinemat("hundred.cinemat", -0.5f); },
       "Can't cue cinemat 'hundred.cinemat' - initialCursorPos -0.5 invalid."},
      {"cue past the end", [] { cueStreamingCinemat("hundred.cinemat", 3.4f); },
       "Can't cue cinemat 'hundred.cinemat' - initialCursorPos 3.4 invalid."},
      {"play unknown", [] { playStreamingCinemat("none.cinemat", 0.0f); },
       "Can't play cinemat 'none.cinemat'.  Cinemat wasn't cached."},
      {"play uncued", [] { playStreamingCinemat("hundred.cinemat", -1.0f); },
       "Can't play cinemat 'hundred.cinemat'.  The cinemat was never cued."},
  };
  for (const SCase& c : cases) {
    c.call();
    EXPECT_EQ(takeScriptError(), c.error) << c.label;
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, 0);
  }
  EXPECT_FALSE(cinemat->isPlaying());

  cueAndWait("hundred.cinemat", 1.0f);
  cueAndWait("hundred.cinemat", 0.5f);  // again: the same stream and ring buffer
  EXPECT_EQ(streamBufferHeap.getUsedBlocks(), 1);
  EXPECT_FLOAT_EQ(cinemat->getCursor(), 0.5f);
  EXPECT_EQ(callNative("bool isStreamingCinematPlaying(String)", "hundred.cinemat")[0], 0u);
  playStreamingCinemat("hundred.cinemat", -1.0f);
  EXPECT_EQ(takeScriptError(), "");
  EXPECT_EQ(callNative("bool isStreamingCinematPlaying(String)", "hundred.cinemat")[0], 1u);
  // A second play is refused, yet moves the time to its cursor.
  playStreamingCinemat("hundred.cinemat", 2.0f);
  EXPECT_EQ(takeScriptError(), "Can't play cinemat 'hundred.cinemat'.  The cinemat is already playing.");
  EXPECT_FLOAT_EQ(cinemat->getCursor(), 2.0f);
  callNative("void restartStreamingCinemat(String)", "hundred.cinemat");
  EXPECT_EQ(cinemat->getCursor(), 0.0f);
  // The header size is the offset of frame 0, so the stream went back together with the cursor
  // while the cinematic kept playing.
  EXPECT_EQ(cinemat->getStream()->tell(), cinemat->getHeaderSize());
  EXPECT_TRUE(cinemat->isPlaying());

  // Stopping from a script jumps to just before the end; the next frame ends it.
  callNative("void stopStreamingCinemat(String)", "hundred.cinemat");
  EXPECT_FLOAT_EQ(cinemat->getCursor(), 3.3f - 0.001f);
  EXPECT_TRUE(cinemat->isPlaying());
  // One step of 1/30 s is longer than the 0.001 s left, so a single frame is enough to reach the
  // end.
  gameFrame();
  EXPECT_FALSE(cinemat->isPlaying());
}

// A word of 0 stands for a null audio String. The result then is false even for a cinematic that
// was cached, so false alone does not tell a script that caching failed.
TEST_F(StreamingCinematPlaybackTest, CachingWithAudioTakesTheSoundEvent) {
  loadLevel({});
  writeCinemat("talk.cinemat", cameraCinematFile(10, 30.0f));
  const char* key = "bool cacheStreamingCinematAndAudio(String,String)";
  // Without an audio name: false, though the cinematic is cached.
  EXPECT_EQ(callNative(key, "talk.cinemat", {0})[0], 0u);
  ASSERT_NE(findStreamingCinemat("talk.cinemat"), nullptr);
  EXPECT_FALSE(static_cast<bool>(findStreamingCinemat("talk.cinemat")->m_sound));
  EXPECT_EQ(callNative(key, "none.cinemat", {0})[0], 0u);
  EXPECT_EQ(callNative("bool cacheStreamingCinemat(String)", "talk.cinemat")[0], 1u);
  // With one: the sound event of that name becomes the audio track.
  uint8_t* audio = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1] + 3000;
  // This slot lies apart from the parameter block at the start of the stack and from stringSlot at
  // 4000. It is zeroed first, as SetUp does for stringSlot, so that assignString does not meet
  // leftover bytes as if they were a string. TearDown empties stringSlot alone, so the test
  // empties this one itself.
  std::memset(audio, 0, 4);
  OstrelVirtualMachine::assignString(audio, "Cinemat_Talk");
  uint32_t audioWord;
  std::memcpy(&audioWord, audio, 4);
  EXPECT_EQ(callNative(key, "talk.cinemat", {audioWord})[0], 1u);
  HSound expected;
  ASSERT_TRUE(expected.find("Cinemat_Talk"));
  EXPECT_EQ(findStreamingCinemat("talk.cinemat")->m_sound.getEventId(), expected.getEventId());
  OstrelVirtualMachine::assignString(audio, "");
}

TEST_F(StreamingCinematPlaybackTest, TheAudioTracksSubtitlesShowOnceEachAsPlaybackReachesThem) {
  const ELanguage previousLanguage = currentLanguage;
  currentLanguage = eLanguageEnglish;
  CSubtitleCache::init();
  loadLevel({});
  writeCinemat("talk.cinemat", cameraCinematFile(31, 30.0f));
  SSubtitleSetDesc subtitles;
  subtitles.subtitles = {{{"Who goes there?"}, 0.1f, 0.3f}, {{"A friend."}, 0.5f, 0.75f}};
  m_disc.write("data/subtitle/Cinemat_Talk.subb", writeSubtitleSet(subtitles));
  uint8_t* audio = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1] + 3000;
  std::memset(audio, 0, 4);
  OstrelVirtualMachine::assignString(audio, "Cinemat_Talk.wav");
  uint32_t audioWord;
  std::memcpy(&audioWord, audio, 4);
  EXPECT_EQ(callNative("bool cacheStreamingCinematAndAudio(String,String)", "talk.cinemat", {audioWord})[0], 1u);
  OstrelVirtualMachine::assignString(audio, "");
  CStreamingCinemat* cinemat = findStreamingCinemat("talk.cinemat");
  ASSERT_NE(cinemat, nullptr);
  const CSubtitleSet* set = cinemat->m_subtitles.getSet();
  ASSERT_NE(set, nullptr) << "the subtitles are named after the audio";
  EXPECT_EQ(set->m_refCount, 1);
  cueAndWait("talk.cinemat", 0.0f);
  playStreamingCinemat("talk.cinemat", -1.0f);
  ASSERT_EQ(takeScriptError(), "");
  // 27 steps of 1/30 s reach 0.9 s, past the second subtitle's end at 0.75 s but short of the
  // cinematic's end at 1 s.
  for (int frame = 0; frame < 27 && cinemat->isPlaying(); ++frame) gameFrame();
  const std::vector<std::pair<std::string, float>>& shown = game().m_vecSubtitles;
  ASSERT_EQ(shown.size(), 2u) << "each subtitle once, and nothing for the gap between them";
  EXPECT_EQ(shown[0].first, "Who goes there?");
  EXPECT_NEAR(shown[0].second, 0.2f, 1e-6f);
  EXPECT_EQ(shown[1].first, "A friend.");
  EXPECT_NEAR(shown[1].second, 0.25f, 1e-6f);
  // Emptying the cinematic lets go of its subtitles.
  cinemat->empty();
  EXPECT_EQ(cinemat->m_subtitles.getSet(), nullptr);
  // The set may still be read because the cache keeps it with no holders; emptying the cinematic
  // gave up just its reference. The cinematics are reset before the subtitle cache is killed, so
  // none of them outlives the sets.
  EXPECT_EQ(set->m_refCount, 0);
  resetStreamingCinematCache();
  CSubtitleCache::kill();
  currentLanguage = previousLanguage;
}

// ---- The audio track --------------------------------------------------------------------------

class StreamingCinematAudioTest : public StreamingCinematPlaybackTest {
 protected:
  void SetUp() override {
    StreamingCinematPlaybackTest::SetUp();
    startSoundEngine({{"Cinemat_Talk", 500}});
  }
  // One game frame with the sound engine's frame (16 ms of audio) before it.
  void audioFrame() {
    // The engine's frame comes first and is waited for, so that the game frame after it sees the
    // new audio position.
    gSound->process(0.0f);
    AkHostWaitIdle();
    gameFrame();
  }
};

// Each frame passes 1/30 s of game time but 16 ms of audio, so ten frames must give 0.16 s, not
// 0.33 s. The 500 ms of audio take about 32 frames and the remaining half second about 15 of frame
// time, some 47 in all and below the limit of 60.
TEST_F(StreamingCinematAudioTest, TheTimeFollowsTheAudioThenFrameTimeAndNeverFreezes) {
  CStreamingCinemat* cinemat = cached("talk.cinemat", cameraCinematFile(31, 30.0f));
  ASSERT_NE(cinemat, nullptr);
  // The sound has to be in place before the cue, since it is the cue that makes the sound instance
  // active.
  ASSERT_TRUE(cinemat->m_sound.cache("Cinemat_Talk"));
  cueAndWait("talk.cinemat", 0.0f);
  ASSERT_TRUE(cinemat->m_soundInstance.isActive());
  playStreamingCinemat("talk.cinemat", -1.0f);
  ASSERT_TRUE(cinemat->isPlaying());
  for (int n = 1; n <= 10; ++n) {
    audioFrame();
    EXPECT_NEAR(cinemat->getCursor(), 0.016f * n, 1e-5f) << n;  // not n / 30
  }
  // The 500 ms track ends; frame time carries the cinematic on to its end at 1 s.
  float previous = cinemat->getCursor();
  int frames = 10;
  while (cinemat->isPlaying() && frames < 200) {
    audioFrame();
    ++frames;
    if (cinemat->isPlaying()) {
      // Strictly greater, so a frame without progress fails, including at the change from audio
      // time to frame time.
      EXPECT_GT(cinemat->getCursor(), previous) << frames;
    }
    previous = cinemat->getCursor();
  }
  EXPECT_FALSE(cinemat->isPlaying());
  EXPECT_FLOAT_EQ(cinemat->getCursor(), 1.0f);
  EXPECT_LT(frames, 60);
}

// A script stop normally moves the cursor to 0.001 s before the end, here 0.999. The cursor is
// already at 0.9995, and moving it would turn the time back, so it stays; the sound is stopped all
// the same and the next frame ends the cinematic.
TEST_F(StreamingCinematAudioTest, AScriptStopNearTheEndStopsOnlyTheAudio) {
  CStreamingCinemat* cinemat = cached("talk.cinemat", cameraCinematFile(31, 30.0f));
  ASSERT_NE(cinemat, nullptr);
  ASSERT_TRUE(cinemat->m_sound.cache("Cinemat_Talk"));
  cueAndWait("talk.cinemat", 0.0f);
  playStreamingCinemat("talk.cinemat", -1.0f);
  cinemat->setCursor(1.0f - 0.0005f);
  callNative("void stopStreamingCinemat(String)", "talk.cinemat");
  EXPECT_FLOAT_EQ(cinemat->getCursor(), 1.0f - 0.0005f);
  EXPECT_FALSE(cinemat->m_soundInstance.isActive());
  EXPECT_TRUE(cinemat->isPlaying());
  gameFrame();
  EXPECT_FALSE(cinemat->isPlaying());
}

// ---- A disc that holds back or fails ------------------------------------------------------------

TEST_F(StreamingCinematPlaybackTest, HeldReadsTimeOutInsteadOfHangingAndPlaybackRunsOnWhenStarved) {
  CStreamingCinemat* cinemat = cached("held.cinemat", cameraCinematFile(31, 30.0f));
  ASSERT_NE(cinemat, nullptr);
  // The clock is run by hand, so the ten-second time-out is measured in its ticks and not in real
  // time. TearDown gives the normal clock back.
  OSHostUseManualClock(0);
  DVDHostInjectReadFault(kDVDHostFaultHold, kDVDCommandWaiting, 1000);
  cueStreamingCinemat("held.cinemat", 0.0f);
  ASSERT_EQ(takeScriptError(), "");
  char reason[256];
  EXPECT_EQ(cinemat->isReadyToPlay(reason), 0);
  OSTime before = OSGetTime();
  playStreamingCinemat("held.cinemat", -1.0f);
  EXPECT_EQ(takeScriptError(),
            "Can't play cinemat 'held.cinemat'.  Timed out after 10 seconds waiting for the data from disk.");
  EXPECT_GE(OSGetTime() - before, OSSecondsToTicks(10));
  // A time-out leaves the cue in place, which is why the play further down works without cueing
  // again.
  EXPECT_EQ(cinemat->getState(), CStreamingCinemat::eCued);

  // The disc comes back: the cinematic plays; then it starves again while playing.
  DVDHostReleaseHeldReads();
  DVDHostInjectReadFault(kDVDHostFaultNone, 0, 0);
  DVDHostWaitIdle();
  playStreamingCinemat("held.cinemat", -1.0f);
  ASSERT_EQ(takeScriptError(), "");
  ASSERT_TRUE(cinemat->isPlaying());
  DVDHostInjectReadFault(kDVDHostFaultHold, kDVDCommandWaiting, 1000);
  int frames = 0;
  while (cinemat->isPlaying() && frames < 100) {
    // Called directly instead of through gameFrame, whose wait would ask for the very reads being
    // held. The time has to move on without data: 1 s takes 30 steps, or 31 with rounding.
    processStreamingCinemats(kPlaybackStep);
    applyStreamingCinemats();
    ++frames;
  }
  EXPECT_FALSE(cinemat->isPlaying());
  EXPECT_LE(frames, 31);
  DVDHostReleaseHeldReads();
}

TEST_F(StreamingCinematPlaybackTest, AFailedReadStopsWithTheStreamsError) {
  CStreamingCinemat* cinemat = cached("fail.cinemat", cameraCinematFile(31, 30.0f));
  ASSERT_NE(cinemat, nullptr);
  // The fault is injected inside the child process, so this process keeps a working disc. The
  // expected text is a regular expression, in which the dot after cinemats matches whichever path
  // separator the message uses.
  EXPECT_EXIT(
      {
        DVDHostInjectReadFault(kDVDHostFaultFail, kDVDCommandCanceled, 1000);
        cueStreamingCinemat("fail.cinemat", 0.0f);
        DVDHostWaitIdle();
        char reason[256];
        cinemat->isReadyToPlay(reason);
      },
      ::testing::ExitedWithCode(1), "Error with async read request from 'cinemats.fail.cinemat'");
}

TEST_F(StreamingCinematPlaybackTest, AFileThatLostFramesSinceCachingIsNotCued) {
  CStreamingCinemat* cinemat = cached("lost.cinemat", cameraCinematFile(31, 30.0f));
  ASSERT_NE(cinemat, nullptr);
  Bytes bytes = writeCinematFile(cameraCinematFile(31, 30.0f));
  // The cinematic in memory still expects 31 frames while the file on disc now ends halfway. The
  // cue must notice this before playback and leave neither a state change nor a ring buffer
  // behind.
  bytes.resize(bytes.size() / 2);
  m_disc.write("cinemats/lost.cinemat", bytes);
  cueStreamingCinemat("lost.cinemat", 0.0f);
  EXPECT_EQ(takeScriptError(), "Can't cue cinemat 'lost.cinemat'.  The file holds fewer than its 31 frames.");
  EXPECT_EQ(cinemat->getState(), CStreamingCinemat::eIdle);
  EXPECT_EQ(streamBufferHeap.getUsedBlocks(), 0);
}

}  // namespace
