/*
 * Runs the sound engine through start-up, frames, pause, mute, volumes, music and shutdown, and
 * compares the calls the kit recorded with exact lists. The kit host keeps a log of text lines, so
 * both the order and the arguments of calls are checked; tests clear the log before the step they
 * care about. The engine is one shared object, gSound, and init() does nothing while it is up, so
 * a test that wants a second start must call kill() first. Object numbers matter throughout: 3 to
 * 6 are fixed objects, 7 to 38 are handed out in turn, and actors follow from 39.
 */
#include "tests/platform/sound/SoundTestDisc.h"

#include "entity/ActorBase.h"
#include "io/MemoryStream.h"
#include "kits/sound/AkSoundEngine.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

#include <string>
#include <vector>

namespace {

// The full log of a successful start. Both the first-start test and the restart after a failure
// compare against it, so a change to the start order or to a setting has to be made here too.
std::vector<std::string> expectedStartUp() {
  std::vector<std::string> lines = {
      "MemoryMgr::Init 10",
      "StreamMgr::Create 65536",
      "MemoryMgr::CreatePool null 4194304 16384 1 32",
      "MemoryMgr::SetPoolName 0 Bank",
      "StreamMgr::SetFileLocationResolver set",
      "StreamMgr::CreateDevice 524288 32768 2 16384",
      "SoundEngine::Init 1048576 1 0 0 16384 16384 512000 0.9 0 0",
      "MusicEngine::Init 1",
      "SoundEngine::RegisterPlugin 2 1 1",
      "SoundEngine::LoadBank Init.bnk 0",
      "SoundEngine::LoadBank Global.bnk 0",
      "SoundEngine::RegisterGameObj 3 Global ID",
      "SoundEngine::RegisterGameObj 4 Video Playback",
      "SoundEngine::RegisterGameObj 5 Music Object",
      "SoundEngine::RegisterGameObj 6 Ambient Object",
  };
  // Thirty-two objects, taken in turn by events that have no object of their own.
  for (int id = 7; id <= 38; ++id) {
    lines.push_back("SoundEngine::RegisterGameObj " + std::to_string(id) + " Round Robin ID #" + std::to_string(id));
  }
  return lines;
}

TEST_F(CSoundTest, StartUpHandsTheKitItsSettingsInOrder) {
  ASSERT_TRUE(gSound->init(nullptr, false));
  EXPECT_EQ(AkHostGetCalls(), expectedStartUp());
  EXPECT_TRUE(gSound->isInitialized());
  EXPECT_EQ(AkHostGetBankCount(), 2);
  EXPECT_TRUE(AkHostIsBankLoaded(AK::SoundEngine::GetIDFromString("Global")));
  // Every kit allocation went through the hooks into the sound heap.
  EXPECT_GT(AkHostGetHookBytes(), 6000000u);

  // Up already: nothing else happens.
  AkHostClearCalls();
  EXPECT_TRUE(gSound->init(nullptr, false));
  EXPECT_TRUE(AkHostGetCalls().empty());
}

// A damaged init bank fails with its own warning, and the project bank it keeps from
// loading says so too; the engine still starts, without sound.
TEST_F(CSoundTest, ADamagedInitBankSaysTheProjectBankIsSkipped) {
  Bytes damaged = writeSoundBank("Init.bnk", {});
  // Only the first byte is changed, so the file is found and read but rejected for its content.
  damaged[0] = 'X';
  m_disc.write(std::string(kSoundBankFolder) + "Init.bnk", damaged);
  bool bStarted = false;
  const std::string warnings = captureWarnings([&] { bStarted = gSound->init(nullptr, false); });
  EXPECT_TRUE(bStarted);
  EXPECT_NE(warnings.find("Unable to load sound bank Init.bnk"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("Global.bnk is skipped: it needs Init.bnk, which did not load"), std::string::npos)
      << warnings;
  // Start-up reports success even though neither bank is loaded, so a true result from init()
  // doesn't prove that there is sound.
  EXPECT_EQ(AkHostGetBankCount(), 0);
}

TEST_F(CSoundTest, TheConsoleSoundModeSelectsTheOutput) {
  // The console has no other mode: another value ends the run (the host option's table).
  const char* aszModes[] = {"0", "1", "2"};
  // Expected output value for the mode at the same index: modes 0 and 1 both give 0, and mode 2
  // gives 2.
  const char* aszOutputs[] = {"0", "0", "2"};
  for (int n = 0; n < 3; ++n) {
    OSHostSetOption("sound-mode", aszModes[n]);
    AkHostClearCalls();
    ASSERT_TRUE(gSound->init(nullptr, false));
    // Without this the next init() would find the engine up and return at once, leaving no Init
    // line to check.
    gSound->kill();
    std::vector<std::string> inits = AkHostGetCallsStartingWith("SoundEngine::Init");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0], std::string("SoundEngine::Init 1048576 1 0 0 16384 16384 512000 0.9 ") + aszOutputs[n] + " 0")
        << aszModes[n];
  }
  // The option outlives the test, so it is left at 1 for those that follow.
  OSHostSetOption("sound-mode", "1");
}

TEST_F(CSoundTest, AFrameMovesActorsAndRendersAndShutDownUndoesStartUp) {
  startEngine();
  CActorBase actor;
  actor.setWorldPosition(CVector(1.0f, 2.0f, 3.0f));
  actor.setOrientation(CEulerAngles(0.0f, 0.0f, 0.0f));
  // The first actor registered gets object 39, the number after the last of the shared objects.
  ASSERT_TRUE(gSound->registerActorGameObject(&actor, "hero"));
  AkHostClearCalls();
  frame();
  // The position comes first and then the direction the actor faces: zero angles give (0, -0, 1),
  // along z. Positions are sent before the audio is rendered, so the frame is heard from where the
  // actors are now.
  EXPECT_EQ(AkHostGetCalls(), (std::vector<std::string>{"SoundEngine::SetPosition 39 1 2 3 0 -0 1",
                                                        "SoundEngine::RenderAudio"}));
  AkHostClearCalls();
  gSound->kill();
  // Sounds, objects and banks go first, then the engines, then streaming, and the memory manager
  // last because the others allocate from it.
  std::vector<std::string> expected = {
      "SoundEngine::StopAll 4294967295", "SoundEngine::UnregisterAllGameObj", "SoundEngine::ClearBanks",
      "MusicEngine::Term", "SoundEngine::Term", "StreamMgr::SetFileLocationResolver null",
      "StreamMgr::DestroyDevice 0", "StreamMgr::Destroy", "MemoryMgr::DestroyPool 0", "MemoryMgr::Term"};
  EXPECT_EQ(AkHostGetCalls(), expected);
  EXPECT_FALSE(gSound->isInitialized());
  // Zero bytes means that whatever the kit took through the hooks was given back.
  EXPECT_EQ(AkHostGetHookBytes(), 0u);
  // The actor table was emptied: frames do nothing while the kit is down.
  AkHostClearCalls();
  gSound->process(0.0f);
  EXPECT_TRUE(AkHostGetCalls().empty());
  // A later init starts afresh.
  startEngine();
  EXPECT_EQ(AkHostGetBankCount(), 2);
}

// One start-up step made to fail, with the text its warning must contain. An empty text means that
// the step fails without a warning.
struct SStartFailure {
  EAkHostRefusal refusal;
  const char* warning;
};

class SoundStartFailureTest : public CSoundTest, public ::testing::WithParamInterface<SStartFailure> {};

TEST_P(SoundStartFailureTest, AStepThatFailsWarnsAndLeavesTheEngineDown) {
  // The refusal is used up by the first init(), which is why the second one in this test can
  // succeed.
  AkHostRefuseNext(GetParam().refusal);
  bool bStarted = true;
  std::string warnings = captureWarnings([&] { bStarted = gSound->init(nullptr, false); });
  EXPECT_FALSE(bStarted);
  EXPECT_FALSE(gSound->isInitialized());
  if (GetParam().warning[0]) EXPECT_NE(warnings.find(GetParam().warning), std::string::npos) << warnings;
  else EXPECT_EQ(warnings, "");
  // What the earlier steps made is left; taking the engine down clears it for a new start.
  gSound->kill();
  // The log still holds the failed start and the shutdown; clearing it lets the second start be
  // compared with the full list.
  AkHostClearCalls();
  ASSERT_TRUE(gSound->init(nullptr, false));
  EXPECT_EQ(AkHostGetCalls(), expectedStartUp());
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, SoundStartFailureTest,
    ::testing::Values(SStartFailure{kAkHostRefuseMemoryMgr, "Could not create the Wwise memory manager"},
                      SStartFailure{kAkHostRefuseStreamMgr, "Could not create the Wwise streaming manager"},
                      SStartFailure{kAkHostRefuseDevice, "Could not create the Wwise streaming device"},
                      SStartFailure{kAkHostRefuseSoundEngine, "Could not initialize the Wwise sound engine"},
                      SStartFailure{kAkHostRefuseMusicEngine, "Could not initialize the Wwise music engine"},
                      SStartFailure{kAkHostRefusePlugin, ""}));

TEST_F(CSoundTest, PauseSendsItsEventOnceAndResumeOnlyAfterAPause) {
  gSound->pause(true, true);  // the kit is down: nothing
  startEngine();
  gSound->pause(false, false);
  gSound->pause(true, true);
  gSound->pause(true, false);
  gSound->pause(false, true);
  gSound->pause(false, true);
  std::vector<std::string> posts = AkHostGetCallsStartingWith("SoundEngine::PostEvent");
  // Of the calls made after start-up, only the first pause and the first resume post an event. The
  // resume before a pause and the repeats are dropped.
  ASSERT_EQ(posts.size(), 2u);
  // The prefix "SoundEngine::PostEvent " is 23 characters long, so a search from 24 finds the
  // space after the event number, and the object number follows it. It is read from the log
  // because the turn may start at any of the shared objects.
  uint32_t nObject = static_cast<uint32_t>(std::stoul(posts[0].substr(posts[0].find(' ', 24) + 1)));
  EXPECT_EQ(posts[0], eventLine("Pause_Screen", nObject, 4));
  // The resume takes the next shared object, going back to 7 after 38.
  EXPECT_EQ(posts[1], eventLine("Resume_Game", nObject == 38 ? 7 : nObject + 1, 4));
}

TEST_F(CSoundTest, AKilledEngineStartsAfreshWithNothingOfTheRunBefore) {
  startEngine();
  int object = 0;
  ASSERT_TRUE(gSound->registerNonActorGameObject(&object, "effect"));
  HSound shot;
  ASSERT_TRUE(shot.find("Shot"));
  HSoundInstance notified;
  // The instance is left playing across kill() on purpose, to see that its owner can still ask
  // about it afterwards.
  shot.startNotified(CVector(0.0f, 0.0f, 0.0f), notified);
  ASSERT_TRUE(notified.isPlaying());
  gSound->pause(true, true);
  gSound->kill();
  // The kit forgot its objects and its sounds, and the new one is not paused.
  EXPECT_FALSE(notified.isPlaying());
  startEngine();
  // The address was registered before the restart, so getting kNoObject shows that the object
  // table was emptied.
  EXPECT_EQ(gSound->getGameObjectIDForNonActor(&object), CSoundEngine::kNoObject);
  gSound->pause(true, true);
  // The closing space keeps the event number from matching a longer one that begins with the same
  // digits.
  std::string pause = "SoundEngine::PostEvent " + std::to_string(AK::SoundEngine::GetIDFromString("Pause_Screen")) + " ";
  // A pause flag surviving from the earlier run would have swallowed this event, since a second
  // pause posts nothing.
  EXPECT_EQ(AkHostGetCallsStartingWith(pause.c_str()).size(), 1u);
}

TEST_F(CSoundTest, MuteSendsItsEventEveryTime) {
  startEngine();
  gSound->setMute(true);
  gSound->setMute(true);
  EXPECT_TRUE(gSound->getMute());
  gSound->toggleMute();
  EXPECT_FALSE(gSound->getMute());
  std::vector<std::string> posts = AkHostGetCallsStartingWith("SoundEngine::PostEvent");
  // Unlike pausing, muting twice posts twice: two mutes and the toggle make three events.
  ASSERT_EQ(posts.size(), 3u);
  uint32_t nMute = AK::SoundEngine::GetIDFromString("Mute_Master_Audio_Bus");
  uint32_t nUnmute = AK::SoundEngine::GetIDFromString("UnMute_Master_Audio_Bus");
  // 13 is the length of "SoundEngine::", so the match has to be the call name at the start of the
  // line.
  EXPECT_EQ(posts[0].find("PostEvent " + std::to_string(nMute) + " "), 13u);
  EXPECT_EQ(posts[1].find("PostEvent " + std::to_string(nMute) + " "), 13u);
  EXPECT_EQ(posts[2].find("PostEvent " + std::to_string(nUnmute) + " "), 13u);
}

TEST_F(CSoundTest, ChannelVolumesReachTheKitAsGlobalParameters) {
  startEngine();
  gSound->setChannelVolume(2, 0.5f);
  float fValue = 0.0f;
  ASSERT_TRUE(AkHostGetRTPC("Music_Volume", CSoundEngine::kNoObject, fValue));
  EXPECT_EQ(fValue, 0.5f);
  EXPECT_EQ(gSound->getChannelVolume(2), 0.5f);
  EXPECT_EQ(gSound->getCurrentChannelVolume(2), 0.5f);
  // Reading a channel outside the table gives 0 for an index that is too high as well as for a
  // negative one.
  EXPECT_EQ(gSound->getCurrentChannelVolume(5), 0.0f);
  EXPECT_EQ(gSound->getCurrentChannelVolume(-1), 0.0f);
  // A channel outside 0 to 4 is refused instead of writing past the table.
  AkHostClearCalls();
  gSound->setChannelVolume(5, 0.25f);
  EXPECT_TRUE(AkHostGetCalls().empty());
  gSound->setDefaultChannelVolumes();
  // Listed in channel order, 0 to 4; channel 2, set above, is Music_Volume.
  std::vector<std::string> expected = {
      "SoundEngine::SetRTPCValue Effects_Volume 1 4294967295", "SoundEngine::SetRTPCValue Dialog_Volume 1 4294967295",
      "SoundEngine::SetRTPCValue Music_Volume 1 4294967295", "SoundEngine::SetRTPCValue Ambience_Volume 1 4294967295",
      "SoundEngine::SetRTPCValue FMV_Volume 1 4294967295"};
  EXPECT_EQ(AkHostGetCalls(), expected);
}

TEST_F(CSoundTest, MusicAndAmbiencePlayOnTheirOwnObjects) {
  startEngine();
  gSound->setMusic(nullptr);
  EXPECT_TRUE(AkHostGetCalls().empty());
  gSound->setMusic("Music_Level1");
  gSound->setMusic("Music_Level1");
  gSound->setAmbience("Ambience_Wind");
  // Music always posts on object 5 and ambience on 6. Setting the same music again is not filtered
  // out and starts a second event.
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::PostEvent"),
            (std::vector<std::string>{eventLine("Music_Level1", 5, 4), eventLine("Music_Level1", 5, 4),
                                      eventLine("Ambience_Wind", 6, 4)}));
  EXPECT_TRUE(gSound->setMusicSwitch("Stage", "Boss"));
  EXPECT_TRUE(gSound->setAmbienceSwitch("Weather", "Storm"));
  EXPECT_FALSE(gSound->setMusicSwitch(nullptr, "Boss"));
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::SetSwitch"),
            (std::vector<std::string>{"SoundEngine::SetSwitch Stage Boss 5", "SoundEngine::SetSwitch Weather Storm 6"}));
  EXPECT_EQ(AkHostGetPlayingCount(), 3);
  AkHostClearCalls();
  gSound->stopMusic();
  gSound->stopMusic();  // the instance is empty now
  // Only the latest music event is remembered, so two stops send a single call.
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::StopPlayingID").size(), 1u);
  gSound->setAmbience(nullptr);
  // The log was not cleared in between: one stop for the music and one for the ambience.
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::StopPlayingID").size(), 2u);
  EXPECT_EQ(AkHostGetPlayingCount(), 1);  // the first music event was never stopped
}

TEST_F(CSoundTest, StartSoundAndPrepareSoundPlayNothing) {
  startEngine();
  HSound sound;
  ASSERT_TRUE(sound.find("Shot"));
  // The sound exists, so the inactive results and the empty log come from the calls themselves and
  // not from a failed lookup.
  EXPECT_FALSE(gSound->startSound(sound, nullptr, 0, false, 0.0f, false).isActive());
  EXPECT_FALSE(gSoundBase->prepareSound(sound, nullptr, 0, false, 0.0f).isActive());
  EXPECT_TRUE(AkHostGetCalls().empty());
}

}  // namespace
