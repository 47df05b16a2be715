/*
 * Checks, piece by piece, a sound source plugin that gives the kit 16-bit samples, and the voice
 * whose queued float buffers are read in order. The plugin lives in one global,
 * gTheoraSourcePlugin, which CreatePlugin() sets and Term() clears, and its channel count is
 * another global that Init() goes by. A test that creates the plugin or changes the count
 * therefore has to undo it, or later tests would start from its leftovers.
 */
#include "kits/sound/SoundKitHost.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/TheoraSourcePlugin.h"
#include "platform/sound/TheoraVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

class CTestAllocator : public AK::IAkPluginMemAlloc {
 public:
  void* Malloc(uint32_t size) override { return ::operator new(size); }
  void Free(void* memory) override { ::operator delete(memory); }
};

struct SChannelCase {
  int channels;
  AKRESULT result;
  uint32_t mask;
};

class TheoraInitTest : public ::testing::TestWithParam<SChannelCase> {};

TEST_P(TheoraInitTest, TheChannelCountGivesTheMask) {
  CTestAllocator allocator;
  AK::IAkPlugin* poPlugin = CTheoraSourcePlugin::CreatePlugin(&allocator);
  ASSERT_EQ(poPlugin, static_cast<AK::IAkPlugin*>(gTheoraSourcePlugin));
  gTheoraSourcePluginChannelCount = GetParam().channels;
  // The 99 is a marker: with 4 channels Init() fails and must leave the mask untouched, though it
  // still sets the sample rate.
  AkAudioFormat format = {0, 99};
  EXPECT_EQ(static_cast<CTheoraSourcePlugin*>(poPlugin)->Init(&allocator, nullptr, nullptr, format), GetParam().result);
  EXPECT_EQ(format.uSampleRate, 44100u);
  EXPECT_EQ(format.uChannelMask, GetParam().mask);
  gTheoraSourcePluginChannelCount = 2;
  AkPluginInfo info;
  EXPECT_EQ(poPlugin->GetPluginInfo(info), AK_Success);
  EXPECT_EQ(info.eType, AkPluginTypeSource);
  EXPECT_EQ(poPlugin->Term(&allocator), AK_Success);
  EXPECT_EQ(gTheoraSourcePlugin, nullptr);
}

// Each accepted mask has as many bits set as there are channels: 4 has one, 3 has two, 63 has six.
INSTANTIATE_TEST_SUITE_P(Counts, TheoraInitTest,
                         ::testing::Values(SChannelCase{1, AK_Success, 4}, SChannelCase{2, AK_Success, 3},
                                           SChannelCase{6, AK_Success, 63}, SChannelCase{4, AK_Fail, 99}));

TEST(TheoraSourceTest, SamplesAreTruncatedAndHeldToSixteenBits) {
  // Truncation goes toward zero, so -1234.9 gives -1234 and not -1235. Values past the range must
  // be held to it first, as converting them directly is undefined in C++; NaN compares false with
  // every bound, so it is tested apart.
  struct {
    float in;
    int16_t out;
  } cases[] = {{1234.9f, 1234}, {-1234.9f, -1234}, {0.5f, 0}, {32767.0f, 32767}, {40000.0f, 32767},
               {-32768.0f, -32768}, {-40000.0f, -32768}, {1e30f, 32767},
               {std::numeric_limits<float>::infinity(), 32767}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(theoraSampleToPCM16(c.in), c.out) << c.in;
}

// Blocks of any size fill every channel and nothing past the buffer (ASan watches the
// exactly sized buffer), in passes through the scratch buffer.
TEST(TheoraSourceTest, ExecuteFillsEveryFrameOfEveryChannelWithSilence) {
  CTestAllocator allocator;
  CTheoraSourcePlugin* poPlugin = static_cast<CTheoraSourcePlugin*>(CTheoraSourcePlugin::CreatePlugin(&allocator));
  for (uint16_t nFrames : {uint16_t(256), uint16_t(1024), uint16_t(3000)}) {
    for (uint32_t nMask : {3u, 63u, 255u}) {
      AkAudioBuffer buffer = {};
      buffer.uChannelMask = nMask;
      buffer.uMaxFrames = nFrames;
      // Filled with 7 so that a sample Execute() skips is seen. The size is exact: mask 255 has 8
      // channels, which at 3000 frames makes 24000 samples.
      std::vector<int16_t> samples(static_cast<size_t>(buffer.NumChannels()) * nFrames, 7);
      buffer.pData = samples.data();
      poPlugin->Execute(&buffer);
      EXPECT_EQ(buffer.uValidFrames, nFrames);
      EXPECT_EQ(buffer.eState, AK_DataReady);
      for (int16_t sample : samples) ASSERT_EQ(sample, 0);
    }
  }
  poPlugin->Term(&allocator);
}

TEST(TheoraSourceTest, ASpeakerPastTheChannelCountLeavesTheOutputAlone) {
  float out[4] = {5.0f, 5.0f, 5.0f, 5.0f};
  gSound->consumeStreamingData(eSpeakerCentre, 4, out);
  EXPECT_EQ(out[0], 5.0f);
  gSound->consumeStreamingData(eSpeakerFrontRight, 4, out);
  EXPECT_EQ(out[3], 0.0f);
}

class TheoraVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oVoice.reset();
    for (int n = 0; n < 128; ++n) {
      m_afFirst[n] = static_cast<float>(n);
      m_afSecond[n] = static_cast<float>(1000 + n);
    }
    // The size is in bytes: 128 floats of 4 bytes. Values 0 to 127 and 1000 to 1127 tell which
    // buffer a sample came from.
    m_oVoice.m_nBufferSize = 512;
    m_oVoice.m_nBufferCount = 2;
    m_oVoice.m_apoQueuedBuffers[0] = m_afFirst;
    m_oVoice.m_apoQueuedBuffers[1] = m_afSecond;
  }
  CTheoraVoice m_oVoice;
  float m_afFirst[128];
  float m_afSecond[128];
};

TEST_F(TheoraVoiceTest, ABufferIsReleasedAfterItsLastSample) {
  std::vector<float> out(127);
  m_oVoice.consumeData(127, out.data());
  EXPECT_EQ(out[126], 126.0f);
  EXPECT_EQ(m_oVoice.m_apoQueuedBuffers[0], m_afFirst);
  float sample[2];
  // Reads the last sample of the first buffer and the first of the second; the used buffer goes to
  // the free list and the second moves up to slot 0.
  m_oVoice.consumeData(2, sample);
  EXPECT_EQ(sample[0], 127.0f);
  EXPECT_EQ(sample[1], 1000.0f);
  EXPECT_EQ(m_oVoice.m_apoQueuedBuffers[0], m_afSecond);
  EXPECT_EQ(m_oVoice.m_apoFreeBuffers[0], m_afFirst);
  std::vector<float> rest(200, 9.0f);
  // The second buffer has 127 samples left, so rest[0] to rest[126] get 1001 to 1127 and the other
  // 73 are filled with zeros.
  m_oVoice.consumeData(200, rest.data());
  EXPECT_EQ(rest[126], 1127.0f);
  EXPECT_EQ(rest[127], 0.0f);
  EXPECT_EQ(rest[199], 0.0f);
}

TEST_F(TheoraVoiceTest, ReleasingABufferThatIsNotQueuedChangesNothing) {
  float other[4];
  EXPECT_FALSE(m_oVoice.releaseBuffer(other));
  EXPECT_EQ(m_oVoice.m_apoQueuedBuffers[0], m_afFirst);
  EXPECT_EQ(m_oVoice.m_apoFreeBuffers[0], nullptr);
  EXPECT_TRUE(m_oVoice.releaseBuffer(m_afSecond));
  EXPECT_EQ(m_oVoice.m_apoQueuedBuffers[1], nullptr);
}

// A buffer size that is no whole number of samples never reads past the buffer.
TEST_F(TheoraVoiceTest, ABufferSizeOfNoWholeSampleStillEndsInsideTheBuffer) {
  // 510 bytes hold 127 whole floats in 508 bytes; the last 2 bytes are skipped and the 128th
  // sample comes from the second buffer.
  m_oVoice.m_nBufferSize = 510;
  std::vector<float> out(130);
  m_oVoice.consumeData(130, out.data());
  EXPECT_EQ(out[126], 126.0f);
  EXPECT_EQ(out[127], 1000.0f);
  m_oVoice.reset();
  // Too small for even one float, so consumeData() must give silence and still return.
  m_oVoice.m_nBufferSize = 2;
  m_oVoice.m_nBufferCount = 1;
  m_oVoice.m_apoQueuedBuffers[0] = m_afFirst;
  m_oVoice.consumeData(3, out.data());
  EXPECT_EQ(out[0], 0.0f);
}

}  // namespace
