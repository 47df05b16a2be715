// The sound emitter: an empty or unknown sound sets up and stays silent; its sound plays
// at its position and, when it ends, starts again on the next frame, never twice at once.
#include "game/props/SoundEmitter.h"

#include "io/FileInfo.h"
#include "kits/sound/AkSoundEngine.h"
#include "kits/sound/SoundKitHost.h"
#include "platform/sound/FileLocationResolver.h"
#include "platform/sound/SoundEngine.h"
#include "sdk/os/OSHost.h"
#include "tests/game/props/PropFixture.h"
#include "tools/SoundBankWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs an emitter against a real start of the sound engine, with small banks written to the test
// disc, and counts the event posts the sound kit recorded. A frame here is the emitter's process,
// then the engine's, then a wait for the kit's threads, so that an ended sound is known before
// bPlaying() is read. The banks must be on the disc before the engine is initialised.
class SoundEmitterTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    CSoundEmitter::initClass(gActorClassRegistry);
    m_bRecordsKept = OSHostRecordsKept();
    OSHostKeepRecords(true);
    resetGetFileInfoHooks();
    wwiseFileResolver.reset();
    const std::string folder = "sound/GeneratedSoundBanks/Wii/";
    m_disc.write(folder + "Init.bnk", writeSoundBank("Init.bnk", {}));
    m_disc.write(folder + "Global.bnk", writeSoundBank("Global.bnk", {{"Play_Fountain", 100}}));
    AkHostClearEventDurations();
    AkHostSetFrameStep(16);
    ASSERT_TRUE(gSound->init(nullptr, false));
    // Drops the calls made while starting up, so the tests count from an empty record.
    AkHostClearCalls();
  }
  void TearDown() override {
    // The level goes first, so that emitters are unloaded while the engine still runs. The check
    // on the next line covers a SetUp that stopped before the engine was up, since TearDown runs
    // even then.
    m_poGame->unloadLevel();
    if (gSound->isInitialized()) gSound->kill();
    OSHostKeepRecords(m_bRecordsKept);
    CPropFixture::TearDown();
  }
  CSoundEmitter* makeEmitter(const char* sound) {
    CSoundEmitter* emitter = new CSoundEmitter;
    emitter->setName("Fountain");
    emitter->soundName = sound;
    m_poGame->addActorToList(emitter);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(emitter->setup(error, warnings)) << static_cast<const char*>(error);
    return emitter;
  }
  static int posts(const char* event) {
    // The closing space ends the id, so that an id of 12 would not also match a post of 123.
    const std::string prefix = "SoundEngine::PostEvent " + std::to_string(AK::SoundEngine::GetIDFromString(event)) + " ";
    int n = 0;
    for (const std::string& line : AkHostGetCallsStartingWith("SoundEngine::PostEvent"))
      n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
  }

  bool m_bRecordsKept = false;
};

TEST_F(SoundEmitterTest, AnEmptyOrUnknownSoundSetsUpAndStaysSilent) {
  for (const char* sound : {"", "Play_Nothing_Known"}) {
    SCOPED_TRACE(sound);
    CSoundEmitter* emitter = makeEmitter(sound);
    EXPECT_EQ(emitter->getBoundingBox().min, CVector(-0.5f, 0.0f, -0.5f));
    EXPECT_EQ(emitter->getBoundingBox().max, CVector(0.5f, 1.0f, 0.5f));
    // Several frames are run because an emitter that is not playing tries again, and silence must
    // hold through the retries too.
    for (int i = 0; i < 3; ++i) {
      emitter->process(kFrame);
      gSound->process(kFrame);
      AkHostWaitIdle();
    }
    EXPECT_FALSE(emitter->bPlaying());
    EXPECT_FALSE(emitter->bHasActed());
  }
  EXPECT_EQ(posts("Play_Fountain"), 0);
}

TEST_F(SoundEmitterTest, TheSoundStartsAgainTheFrameAfterItEnds) {
  CSoundEmitter* emitter = makeEmitter("Play_Fountain");
  emitter->overrideSoundVolume = 1;
  emitter->overrideSoundMinMaxDist = 1;
  emitter->process(kFrame);
  EXPECT_TRUE(emitter->bPlaying());
  EXPECT_EQ(posts("Play_Fountain"), 1);
  int frames = 0;
  // The limit of 60 frames, two seconds at thirty a second, keeps a sound that never ends from
  // hanging the test. The loop stops as soon as bPlaying() turns false, before the emitter is
  // processed again, so the count is still 1 below and the single process call after it makes the
  // second start.
  for (; frames < 60 && emitter->bPlaying(); ++frames) {
    emitter->process(kFrame);
    gSound->process(kFrame);
    // The kit's frames and their notices run on its own threads.
    AkHostWaitIdle();
  }
  ASSERT_FALSE(emitter->bPlaying()) << "a 100 ms sound ends";
  EXPECT_EQ(posts("Play_Fountain"), 1) << "never twice at once";
  emitter->process(kFrame);
  EXPECT_TRUE(emitter->bPlaying());
  EXPECT_EQ(posts("Play_Fountain"), 2);
  EXPECT_EQ(emitter->nGetActs(eActSounded), 2) << "a sound for each start, none for the frames it plays on";
}

}  // namespace
