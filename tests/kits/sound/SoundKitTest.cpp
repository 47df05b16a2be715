/*
 * Exercises the sound kit at three levels: plain functions that need no running kit, memory pools
 * over a small buffer, and playback with the whole kit brought up by the program. The kit is
 * process-wide state, so both fixtures take down in TearDown what SetUp started, and the tests
 * that expect a stopped kit depend on that. A playback test builds a bank in memory, loads it and
 * posts events on a registered object. It then advances time with RenderAudio and waits for the
 * kit's own thread before looking at the results.
 */
#include "kits/sound/AkMemoryMgr.h"
#include "kits/sound/AkSoundEngine.h"
#include "kits/sound/AudioMaster.h"
#include "kits/sound/SoundBankFormat.h"
#include "kits/sound/SoundKitHost.h"
#include "platform/sound/SoundEngine.h"
#include "tools/SoundBankWriter.h"
#include "sdk/os/OSHost.h"
#include "tests/KeepRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// FNV-1 multiplies by the prime first and then XORs the byte in; the FNV-1a variant swaps the two
// steps and gives other IDs. For "a", 0x811C9DC5 times 0x01000193 is 0x050C5D1F in 32 bits, and
// XOR with 0x61 gives 0x050C5D7E.
TEST(SoundKitIdTest, IdsAreTheFnv1HashOfTheLowerCasedName) {
  struct {
    const char* name;
    uint32_t id;
  } cases[] = {{"", 0x811C9DC5u}, {"a", 0x050C5D7Eu}, {"A", 0x050C5D7Eu}, {"foobar", 0x31F0B262u},
               {"FooBar", 0x31F0B262u}, {"Play_Shot", 0x1007E97Au}};
  for (const auto& c : cases) EXPECT_EQ(AK::SoundEngine::GetIDFromString(c.name), c.id) << c.name;
  EXPECT_EQ(AK::SoundEngine::GetIDFromString(nullptr), 0u);
  // Only A to Z are folded.
  EXPECT_NE(AK::SoundEngine::GetIDFromString("\xC4"), AK::SoundEngine::GetIDFromString("\xE4"));
}

TEST(SoundKitBankFormatTest, TheWriterLaysOutTheBankByteByByte) {
  Bytes bank = writeSoundBank("Init.bnk", {{"a", 100}, {"foobar", kSoundBankPlayForever}});
  Bytes expected = {'S', 'B', 'K', '1'};
  // Numbers are stored with the low byte first whatever the host's byte order, so 100 becomes 64
  // 00 00 00 in hex.
  auto put32 = [&](uint32_t v) {
    for (int n = 0; n < 4; ++n) expected.push_back(static_cast<uint8_t>(v >> (8 * n)));
  };
  // The bank's ID is the hash of its name without the ".bnk" extension. The event count follows,
  // then an ID and a duration for each event, 28 bytes in all for this bank.
  put32(AK::SoundEngine::GetIDFromString("Init"));
  put32(2);
  put32(0x050C5D7Eu);
  put32(100);
  put32(0x31F0B262u);
  put32(0xFFFFFFFFu);
  EXPECT_EQ(bank, expected);
  Bytes chunk = writeSoundBankChunk(bank);
  EXPECT_EQ(chunk.size(), bank.size() + 4);
  // The chunk puts four bytes in front of the bank, starting with the low byte of its size.
  // Comparing one byte is enough only while the bank is shorter than 256 bytes, as here with 28.
  EXPECT_EQ(chunk[0], bank.size());
}

// The kit's own memory, for tests that run it without the program's hooks in charge.
class SoundKitMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AK::MemoryMgr::AkInitSettings settings = {4};
    ASSERT_EQ(AK::MemoryMgr::Init(&settings), AK_Success);
    // The 512 byte buffer is divided into 64 byte blocks, which gives the pool exactly eight. The
    // test below counts on that number to fill it.
    m_nPool = AK::MemoryMgr::CreatePool(m_abMemory, sizeof(m_abMemory), 64, 0, 32);
    ASSERT_NE(m_nPool, AK_INVALID_POOL_ID);
  }
  // Without this the next SetUp would get AK_AlreadyInitialized. It also ends the pool's use of
  // the buffer before the fixture that owns it is destroyed.
  void TearDown() override { AK::MemoryMgr::Term(); }
  alignas(32) uint8_t m_abMemory[64 * 8];
  AkMemPoolId m_nPool = AK_INVALID_POOL_ID;
};

TEST_F(SoundKitMemoryTest, PoolsHandOutWholeBlocksAndTakeBackOnlyWhatTheyGave) {
  AK::MemoryMgr::AkInitSettings settings = {4};
  EXPECT_EQ(AK::MemoryMgr::Init(&settings), AK_AlreadyInitialized);
  void* poFirst = AK::MemoryMgr::Malign(m_nPool, 100, 32);  // two blocks
  // Six more blocks after the two that 100 bytes round up to use all eight, so even a single byte
  // must fail afterwards.
  void* poSecond = AK::MemoryMgr::Malign(m_nPool, 64 * 6, 32);
  ASSERT_NE(poFirst, nullptr);
  ASSERT_NE(poSecond, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(poSecond) - static_cast<uint8_t*>(poFirst), 128);
  EXPECT_EQ(AK::MemoryMgr::Malign(m_nPool, 1, 32), nullptr);      // full
  EXPECT_EQ(AK::MemoryMgr::Malign(m_nPool, 0, 32), nullptr);      // nothing asked
  EXPECT_EQ(AK::MemoryMgr::Malign(m_nPool + 1, 1, 32), nullptr);  // no such pool
  // This address lies inside the first allocation, at its second block. Only the address that
  // Malign returned is accepted.
  EXPECT_EQ(AK::MemoryMgr::Falign(m_nPool, static_cast<uint8_t*>(poFirst) + 64), AK_InvalidParameter);
  EXPECT_EQ(AK::MemoryMgr::Falign(m_nPool, poFirst), AK_Success);
  EXPECT_EQ(AK::MemoryMgr::Falign(m_nPool, poFirst), AK_InvalidParameter);  // twice
  // The two freed blocks are the only free ones, so a request for 128 bytes has to get the same
  // address back.
  EXPECT_EQ(AK::MemoryMgr::Malign(m_nPool, 128, 32), poFirst);
  // Rounding this size up to whole blocks in 32 bits would wrap: adding 63 gives 62, which is zero
  // blocks. It has to be refused and not treated as a tiny request.
  EXPECT_EQ(AK::MemoryMgr::Malign(m_nPool, 0xFFFFFFFFu, 32), nullptr);
  // The block size of 0 is what makes this pool invalid; it could not be divided into blocks.
  EXPECT_EQ(AK::MemoryMgr::CreatePool(nullptr, 64, 0, 0, 32), AK_INVALID_POOL_ID);
  EXPECT_EQ(AK::MemoryMgr::DestroyPool(m_nPool), AK_Success);
  EXPECT_EQ(AK::MemoryMgr::Falign(m_nPool, poFirst), AK_InvalidParameter);
}

TEST(SoundKitTest, EverythingRefusesWhileTheKitIsDown) {
  AkBankID nBank = 0;
  // The bank is well formed and merely has no events, so the refusal comes from the kit being down
  // and not from the bytes.
  Bytes bank = writeSoundBank("B.bnk", {});
  EXPECT_EQ(AK::SoundEngine::LoadBank(bank.data(), static_cast<uint32_t>(bank.size()), nBank), AK_NotInitialized);
  EXPECT_EQ(AK::SoundEngine::PostEvent(1, 3, 0, nullptr, nullptr, 0, nullptr), AK_INVALID_PLAYING_ID);
  EXPECT_EQ(AK::SoundEngine::RenderAudio(), AK_NotInitialized);
  EXPECT_EQ(AK::SoundEngine::RegisterGameObj(3, "x"), AK_NotInitialized);
  AK::SoundEngine::AkInitSettings init;
  AK::SoundEngine::AkPlatformInitSettings platform;
  AK::SoundEngine::GetDefaultInitSettings(init);
  AK::SoundEngine::GetDefaultPlatformInitSettings(platform);
  EXPECT_EQ(AK::SoundEngine::Init(&init, &platform), AK_NotInitialized);  // no memory or stream manager
  AK::MusicEngine::AkMusicSettings music;
  AK::MusicEngine::GetDefaultInitSettings(music);
  EXPECT_EQ(AK::MusicEngine::Init(&music), AK_NotInitialized);
}

TEST(SoundKitTest, TheMasterVolumeIsUnityUntilSetAndIsRecorded) {
  EXPECT_EQ(getAudioMasterVolume(), 0x8000);
  // The log is cleared after the first read so that it holds only what follows. The getter is
  // called again in between and must add no entry.
  AkHostClearCalls();
  setAudioMasterVolume(0x6000);
  EXPECT_EQ(getAudioMasterVolume(), 0x6000);
  // The volume is process-wide, so unity is put back for later tests. On this scale 0x6000 is
  // 24576 of 32768, or 0.75.
  setAudioMasterVolume(0x8000);
  EXPECT_EQ(AkHostGetCalls(), (std::vector<std::string>{"Audio::SetMasterVolume 24576", "Audio::SetMasterVolume 32768"}));
}

// The kit brought up by the program (its memory comes through the program's hooks).
class SoundKitRunningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gSound->init(nullptr, false));
    ASSERT_EQ(AK::SoundEngine::RegisterGameObj(100, "test object"), AK_Success);
    // Event durations and the frame step are set afresh for each test, because one of the tests
    // changes both and TearDown does not restore them.
    AkHostClearEventDurations();
    AkHostSetFrameStep(16);
  }
  void TearDown() override { gSound->kill(); }
};

// Every cut of a bank is refused; nothing is read past the bytes given (ASan watches
// each exactly sized copy).
TEST_F(SoundKitRunningTest, EveryCutOfABankIsRefused) {
  Bytes bank = writeSoundBank("Cut.bnk", {{"a", 1}, {"b", 2}, {"c", 3}});
  for (size_t n = 0; n < bank.size(); ++n) {
    std::vector<uint8_t> cut(bank.begin(), bank.begin() + static_cast<long>(n));
    AkBankID nBank = 0;
    // The length is the exact size of the copy, so a read past the end leaves the allocation and
    // ASan can see it. This bank has 36 bytes, and cuts of 0 to 35 are tried.
    EXPECT_EQ(AK::SoundEngine::LoadBank(cut.empty() ? nullptr : cut.data(), static_cast<uint32_t>(n), nBank),
              AK_InvalidFile)
        << n;
  }
  Bytes huge = bank;
  // Bytes 8 to 11 hold the event count. With 0xFFFFFFFF events of 8 bytes each plus the 12 byte
  // header, a size computed in 32 bits wraps to 4 and would seem to fit, so the loader must not
  // rely on such a sum.
  huge[8] = 0xFF;
  huge[9] = 0xFF;
  huge[10] = 0xFF;
  huge[11] = 0xFF;
  AkBankID nBank = 0;
  EXPECT_EQ(AK::SoundEngine::LoadBank(huge.data(), static_cast<uint32_t>(huge.size()), nBank), AK_InvalidFile);
  // Success here also shows that the refused loads registered nothing under this ID, since a bank
  // already present is turned down.
  EXPECT_EQ(AK::SoundEngine::LoadBank(bank.data(), static_cast<uint32_t>(bank.size()), nBank), AK_Success);
  EXPECT_EQ(nBank, AK::SoundEngine::GetIDFromString("Cut"));
  EXPECT_EQ(AK::SoundEngine::LoadBank(bank.data(), static_cast<uint32_t>(bank.size()), nBank), AK_BankAlreadyLoaded);
  EXPECT_EQ(AK::SoundEngine::UnloadBank(nBank, nullptr), AK_Success);
}

// The kit's thread fills this through a raw cookie pointer, and there is no lock. It must outlive
// the sounds that report to it, and a test should read it only once that thread is idle or held
// back.
struct SReports {
  std::thread::id m_oThread;
  std::vector<int> m_vecTypes;
  float m_fDuration = 0.0f;
};

void recordReport(AkCallbackType type, AkCallbackInfo* info) {
  SReports* poReports = static_cast<SReports*>(info->pCookie);
  poReports->m_oThread = std::this_thread::get_id();
  poReports->m_vecTypes.push_back(type);
  // The cast is valid for duration reports only, so the type has to be checked first.
  if (type == AK_Duration) poReports->m_fDuration = static_cast<AkDurationCallbackInfo*>(info)->fDuration;
}

TEST_F(SoundKitRunningTest, SoundsEndAfterTheirDurationAndReportFromTheKitsThread) {
  Bytes bank = writeSoundBank("Timed.bnk", {{"Beep", 40}, {"Hum", kSoundBankPlayForever}});
  AkBankID nBank = 0;
  ASSERT_EQ(AK::SoundEngine::LoadBank(bank.data(), static_cast<uint32_t>(bank.size()), nBank), AK_Success);
  SReports reports;
  AkPlayingID nBeep = AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("Beep"), 100,
                                                 AK_EndOfEvent | AK_Duration, recordReport, &reports, 0, nullptr);
  AkPlayingID nHum = AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("Hum"), 100, 0, nullptr, nullptr,
                                                0, nullptr);
  ASSERT_NE(nBeep, AK_INVALID_PLAYING_ID);
  EXPECT_EQ(AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("Beep"), 101, 0, nullptr, nullptr, 0, nullptr),
            AK_INVALID_PLAYING_ID);  // an object the kit does not know
  EXPECT_EQ(AK::SoundEngine::PostEvent(12345, 100, 0, nullptr, nullptr, 0, nullptr), AK_INVALID_PLAYING_ID);
  AK::SoundEngine::RenderAudio();
  AkHostWaitIdle();
  EXPECT_EQ(reports.m_vecTypes, (std::vector<int>{AK_Duration}));
  EXPECT_EQ(reports.m_fDuration, 40.0f);
  EXPECT_NE(reports.m_oThread, std::this_thread::get_id());
  AK::SoundEngine::RenderAudio();
  AkHostWaitIdle();
  EXPECT_TRUE(AkHostIsPlaying(nBeep));  // 32 ms in: ends on the next frame
  // Frames last 16 ms, so this third one reaches 48 ms and passes the 40 ms of "Beep". After two
  // frames it stood at 32 ms and was still playing.
  AK::SoundEngine::RenderAudio();
  AkHostWaitIdle();
  EXPECT_FALSE(AkHostIsPlaying(nBeep));
  EXPECT_EQ(reports.m_vecTypes, (std::vector<int>{AK_Duration, AK_EndOfEvent}));
  // A test may change how long an event lasts; stopping ends a sound at once.
  AkHostSetEventDuration(AK::SoundEngine::GetIDFromString("Beep"), kAkHostForever);
  AkPlayingID nLong = AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("Beep"), 100, 0, nullptr, nullptr,
                                                 0, nullptr);
  // A single frame now covers 100 seconds. "Beep" outlives it only because the duration set above
  // overrides the bank's 40 ms, and "Hum" because its bank entry plays forever.
  AkHostSetFrameStep(100000);
  AK::SoundEngine::RenderAudio();
  AkHostWaitIdle();
  EXPECT_TRUE(AkHostIsPlaying(nLong));
  EXPECT_TRUE(AkHostIsPlaying(nHum));
  AK::SoundEngine::StopPlayingID(nLong, 0, AkCurveInterpolation_Linear);
  // No frame is rendered between the stop and this check, so stopping must take effect within the
  // call itself.
  EXPECT_FALSE(AkHostIsPlaying(nLong));
  // Unregistering an object ends the sounds posted on it, which is the only thing here that stops
  // "Hum".
  AK::SoundEngine::UnregisterGameObj(100);
  EXPECT_FALSE(AkHostIsPlaying(nHum));
}

// On the manual clock what the kit's thread does lands where the game next waits, however
// much time the host gives it before: a run's sounds and their notices follow its inputs.
TEST_F(SoundKitRunningTest, OnTheManualClockTheKitsThreadWorksWhenTheGameWaits) {
  OSHostUseManualClock(0);
  Bytes bank = writeSoundBank("Waits.bnk", {{"Beep", 40}});
  AkBankID nBank = 0;
  ASSERT_EQ(AK::SoundEngine::LoadBank(bank.data(), static_cast<uint32_t>(bank.size()), nBank), AK_Success);
  SReports reports;
  ASSERT_NE(AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("Beep"), 100, AK_Duration, recordReport,
                                       &reports, 0, nullptr),
            AK_INVALID_PLAYING_ID);
  AK::SoundEngine::RenderAudio();
  // This is real time, which the manual clock does not count as the game waiting. It gives the
  // kit's thread ample chance to report too early; the report may come only at OSSleepTicks.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(reports.m_vecTypes.empty());
  OSSleepTicks(1);
  EXPECT_EQ(reports.m_vecTypes, (std::vector<int>{AK_Duration}));
  EXPECT_NE(reports.m_oThread, std::this_thread::get_id());
  // The manual clock is removed before the unload and TearDown, so that neither they nor later
  // tests run on it.
  OSHostSetClock(nullptr);
  EXPECT_EQ(AK::SoundEngine::UnloadBank(nBank, nullptr), AK_Success);
}

}  // namespace

namespace {

TEST_F(SoundKitRunningTest, TheRegisteredMovieSourcePlaysSilenceForAnyBlock) {
  std::vector<int16_t> samples;
  AkAudioFormat format = {};
  ASSERT_TRUE(AkHostRunSourcePlugin(1, 1, 3, 256, samples, format));
  EXPECT_EQ(format.uSampleRate, 44100u);
  EXPECT_EQ(format.uChannelMask, 3u);
  // Channel mask 3 has two bits set, so there are two channels, and 256 samples for each make 512.
  ASSERT_EQ(samples.size(), 512u);
  for (int16_t sample : samples) ASSERT_EQ(sample, 0);
  EXPECT_FALSE(AkHostRunSourcePlugin(1, 2, 3, 256, samples, format));  // no such plug-in
}

}  // namespace
