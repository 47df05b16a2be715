/*
 * Runs the movie kit against files that the movie writer puts on a temporary disc, and checks the
 * writer itself against bytes spelled out by hand. A test describes a movie, writes it, opens it
 * by its disc path and steps it with MovieDoFrame and MovieNextFrame, reading pixels back from its
 * textures or from the drawn frame buffer. Sound goes to a log that keeps the samples, and time
 * comes from a clock the test moves. Sound and track settings outlast a movie, so the fixture sets
 * them anew, and a test changes them before MovieOpen.
 */
#include "kits/video/MovieFormat.h"
#include "kits/video/MovieKit.h"
#include "kits/video/MovieKitHost.h"
#include "sdk/os/OS.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/os/OSHost.h"
#include "sdk/vi/VI.h"
#include "tests/KeepRecords.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/MovieWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects what the kit hands to its sound output.
struct SMovieKitSoundLog {
  // Static because the output is a table of plain functions with no object to pass along; the
  // values last from test to test until SetUp clears them.
  static inline std::vector<int16_t> s_samples;
  static inline int s_opens = 0;
  static inline int s_closes = 0;
  static inline bool s_accept = true;
  static bool open(uint32_t, uint32_t) {
    ++s_opens;
    return s_accept;
  }
  static void submit(const int16_t* samples, uint32_t count, uint32_t channels) {
    // The count is per channel: 5 samples in 2 channels are 10 values.
    s_samples.insert(s_samples.end(), samples, samples + count * channels);
  }
  static void close() { ++s_closes; }
};
const SMovieSoundOutput kMovieKitSoundLog = {SMovieKitSoundLog::open, SMovieKitSoundLog::submit,
                                             SMovieKitSoundLog::close};

class MovieKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MovieHostReset();
    MovieSetMemory(nullptr, nullptr);
    MovieSetSoundSystem(nullptr, nullptr, nullptr);
    const uint32_t track = 0;
    MovieSetSoundTrack(1, &track);
    SMovieKitSoundLog::s_samples.clear();
    SMovieKitSoundLog::s_opens = SMovieKitSoundLog::s_closes = 0;
    SMovieKitSoundLog::s_accept = true;
    OSHostUseManualClock(0);
  }
  void TearDown() override {
    MovieHostReset();
    MovieSetSoundSystem(nullptr, nullptr, nullptr);
    OSHostSetClock(nullptr);
    EXPECT_EQ(MovieHostGetOpenCount(), 0);
  }
  CTempDisc m_oDisc;
};

TEST_F(MovieKitTest, AWrittenMovieOpensWithItsHeader) {
  SMovieDesc desc = makeMovieDesc(3);
  desc.width = 30;
  desc.height = 17;
  desc.frameRate = 30000;
  desc.frameRateDiv = 1001;
  m_oDisc.write("movies/intro.bik", writeMovie(desc));
  for (const char* path : {"/movies/intro.bik", "movies/intro.bik", "/MOVIES\\Intro.BIK"}) {
    SCOPED_TRACE(path);
    HMOVIE movie = MovieOpen(path, 0x104400);
    ASSERT_NE(movie, nullptr) << MovieGetError();
    EXPECT_EQ(movie->Width, 30u);
    EXPECT_EQ(movie->Height, 17u);
    EXPECT_EQ(movie->Frames, 3u);
    EXPECT_EQ(movie->FrameNum, 1u);
    EXPECT_EQ(movie->FrameRate, 30000u);
    EXPECT_EQ(movie->FrameRateDiv, 1001u);
    EXPECT_EQ(movie->NumTracks, 0u);
    EXPECT_EQ(movie->ReadError, 0);
    MovieClose(movie);
  }
}

// Every header field out of its range, every cut and trailing bytes: refused with a reason.
TEST_F(MovieKitTest, BadFilesAreRefusedWithAReason) {
  const SMovieDesc good = makeMovieDesc(2, 4, 2);
  const Bytes goodBytes = writeMovie(good);
  struct SCase {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  std::vector<SCase> cases;
  // Returns a copy of the good file with four bytes at one place overwritten, low byte first;
  // patched(4, 2) turns the version at offset 4 into 2.
  auto patched = [&](size_t at, uint32_t value) {
    Bytes bytes = goodBytes;
    for (int n = 0; n < 4; ++n) bytes[at + n] = static_cast<uint8_t>(value >> (8 * n));
    return bytes;
  };
  cases.push_back({"magic", patched(0, 0x31584B56u), "not a movie"});
  cases.push_back({"version", patched(4, 2), "version 2"});
  cases.push_back({"width 0", patched(8, 0), "size"});
  cases.push_back({"height too large", patched(12, kMovieMaxSide + 1), "size"});
  cases.push_back({"no frames", patched(16, 0), "0 frames"});
  cases.push_back({"too many frames", patched(16, kMovieMaxFrames + 1), "frames"});
  // The file holds two frames, so looking for a third runs past its end.
  cases.push_back({"more frames than stored", patched(16, 3), "cut off"});
  cases.push_back({"rate 0", patched(20, 0), "frame rate"});
  cases.push_back({"divisor 0", patched(24, 0), "frame rate"});
  cases.push_back({"two tracks", patched(28, 2), "sound track"});
  cases.push_back({"no channels", patched(36, 0), "sound track"});
  cases.push_back({"nine channels", patched(36, 9), "sound track"});
  cases.push_back({"sample rate", patched(32, 7999), "sound track"});
  // A frame starts with its colour, four bytes, so the first sample count lies 4 after the header.
  cases.push_back({"huge sample count", patched(kMovieHeaderSize + 4, 0xFFFFFFFFu), "samples"});
  Bytes trailing = goodBytes;
  trailing.push_back(0);
  cases.push_back({"trailing byte", trailing, "after its last frame"});
  // Every length from one byte to one short of the whole must be refused. The wording depends on
  // where the cut falls, so the reason is left empty, which find matches in any message; for these
  // cases the check that there is a message at all is the one that counts.
  for (size_t cut = 1; cut < goodBytes.size(); ++cut)
    cases.push_back({"cut", Bytes(goodBytes.begin(), goodBytes.begin() + cut), ""});
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.bytes.size()) + " bytes");
    m_oDisc.write("bad.bik", c.bytes);
    EXPECT_EQ(MovieOpen("/bad.bik", 0), nullptr);
    EXPECT_NE(std::string(MovieGetError()), "");
    EXPECT_NE(std::string(MovieGetError()).find(c.reason), std::string::npos) << MovieGetError();
  }
  EXPECT_EQ(MovieOpen("/missing.bik", 0), nullptr);
  EXPECT_NE(std::string(MovieGetError()).find("cannot open"), std::string::npos);
  EXPECT_EQ(MovieOpen("/../escape.bik", 0), nullptr);
  // The file itself is good, so the read fault set here is the sole cause of the refusal.
  DVDHostInjectReadFault(kDVDHostFaultFail, kDVDCommandFatalError, 1);
  m_oDisc.write("good.bik", goodBytes);
  EXPECT_EQ(MovieOpen("/good.bik", 0), nullptr);
  EXPECT_NE(std::string(MovieGetError()).find("failed"), std::string::npos) << MovieGetError();
}

// The picture in the first plane shows the decoded frame's colour at every pixel; the
// sound goes out frame by frame at the track volume.
TEST_F(MovieKitTest, DecodedFramesShowTheirColourAndSendTheirSound) {
  m_oDisc.write("m.bik", writeMovie(makeMovieDesc(3, 5, 2)));
  MovieSetSoundSystem(&kMovieKitSoundLog, nullptr, nullptr);
  HMOVIE movie = MovieOpen("/m.bik", 0);
  ASSERT_NE(movie, nullptr) << MovieGetError();
  EXPECT_EQ(SMovieKitSoundLog::s_opens, 1);
  SMovieTextureSet set = {};
  // The order matters: the movie fills in the plane sizes, the textures are made to those sizes,
  // and the movie is then told where to decode. MovieDoFrame comes after that.
  MovieGetFrameBuffersInfo(movie, &set.FrameBuffers);
  EXPECT_EQ(set.FrameBuffers.Planes[0].Width, 64u);
  EXPECT_EQ(set.FrameBuffers.Planes[0].Height, 48u);
  ASSERT_TRUE(MovieCreateTextures(&set));
  MovieRegisterFrameBuffers(movie, &set.FrameBuffers);
  EXPECT_EQ(MovieHostGetPixel(&set, 5, 5), 0xFF000000u) << "black before the first frame";
  MovieDoFrame(movie);
  // The description gives frame 1 the colour FF000001 and frame 2 FF000002, so a pixel tells which
  // frame it came from. Column 63 and row 47 are the last of the 64 x 48 picture.
  for (uint32_t y : {0u, 13u, 47u})
    for (uint32_t x : {0u, 37u, 63u}) EXPECT_EQ(MovieHostGetPixel(&set, x, y), 0xFF000001u);
  EXPECT_EQ(MovieHostGetPixel(&set, 64, 0), 0u) << "outside the picture";
  MovieNextFrame(movie);
  // Full volume is 32768, so 16384 halves frame 2's samples; frame 1's went out before and keep
  // their values.
  MovieSetVolume(movie, 0, 16384);
  MovieDoFrame(movie);
  EXPECT_EQ(MovieHostGetPixel(&set, 10, 40), 0xFF000002u);
  // Two decoded frames of 5 samples in 2 channels make 20, so frame 2 starts at index 10.
  ASSERT_EQ(SMovieKitSoundLog::s_samples.size(), 20u);
  EXPECT_EQ(SMovieKitSoundLog::s_samples[0], 0);
  EXPECT_EQ(SMovieKitSoundLog::s_samples[1], 1);
  EXPECT_EQ(SMovieKitSoundLog::s_samples[10], 50) << "frame 2's 100 at half volume";
  EXPECT_EQ(SMovieKitSoundLog::s_samples[11], 50);
  MovieNextFrame(movie);
  MovieNextFrame(movie);
  EXPECT_EQ(movie->FrameNum, 1u) << "the last frame is followed by the first";
  MovieClose(movie);
  EXPECT_EQ(SMovieKitSoundLog::s_closes, 1);
  MovieFreeTextures(&set);
}

// The kit draws the decoded picture where the program asks, in pixels of the configured
// frame buffer, scaled; outside it the frame buffer keeps its clear colour.
TEST_F(MovieKitTest, ADrawnFrameShowsItsColourWhereItIsPlaced) {
  alignas(32) static uint8_t s_aMovieDrawFifo[64 << 10];
  alignas(32) static uint8_t s_aMovieDrawFrameBuffer[640 * 480 * 2];
  SMovieDesc desc = makeMovieDesc(1);
  desc.frames[0].colour = 0xFF3060C0u;
  m_oDisc.write("m.bik", writeMovie(desc));
  HMOVIE movie = MovieOpen("/m.bik", 0);
  ASSERT_NE(movie, nullptr) << MovieGetError();
  SMovieTextureSet set = {};
  MovieGetFrameBuffersInfo(movie, &set.FrameBuffers);
  ASSERT_TRUE(MovieCreateTextures(&set));
  MovieRegisterFrameBuffers(movie, &set.FrameBuffers);
  MovieDoFrame(movie);
  GXInit(s_aMovieDrawFifo, sizeof s_aMovieDrawFifo);
  VIConfigure(&GXNtsc480IntDf);
  GXHostSetDrawing(true);
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  // This copy is for its clear: it leaves the embedded frame buffer black, so what the drawing
  // does not touch reads 0 afterwards.
  GXCopyDisp(s_aMovieDrawFrameBuffer, 1);
  // The picture of 64 x 48 at scale 2 covers 160 to 288 across and 120 to 216 down. The points
  // checked below include some just within and just beyond those edges, such as 286 and 158
  // across, 214 and 218 down.
  MovieDrawTextures(&set, 64, 48, 0, 160.0f, 120.0f, 2.0f, 2.0f, 1.0f);
  GXCopyDisp(s_aMovieDrawFrameBuffer, 1);
  GXDrawDone();
  const SGXPicture picture = GXHostLastPicture();
  GXHostSetDrawing(false);
  MovieClose(movie);
  MovieFreeTextures(&set);
  ASSERT_EQ(picture.nWidth, 640);
  auto pixel = [&picture](int x, int y) {
    const uint8_t* rgb = &picture.oRgb[(size_t(y) * picture.nWidth + x) * 3];
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
  };
  for (const auto& inside : {std::pair<int, int>{161, 121}, {200, 170}, {286, 214}})
    EXPECT_EQ(pixel(inside.first, inside.second), 0x3060C0u) << inside.first << ", " << inside.second;
  for (const auto& outside : {std::pair<int, int>{158, 121}, {200, 218}, {10, 10}})
    EXPECT_EQ(pixel(outside.first, outside.second), 0u) << outside.first << ", " << outside.second;
}

// The clock decides: a frame is due every rate / divisor seconds from the first wait, a
// pause stops the clock, and more than a frame behind asks for skipping.
TEST_F(MovieKitTest, FramesFollowTheClockAndThePause) {
  m_oDisc.write("m.bik", writeMovie(makeMovieDesc(10)));
  HMOVIE movie = MovieOpen("/m.bik", 0);
  ASSERT_NE(movie, nullptr);
  // A movie from makeMovieDesc runs at 30 frames a second here, so this is one frame in ticks,
  // rounded down.
  const OSTime frame = OSSecondsToTicks(1) / 30;
  EXPECT_EQ(MovieWait(movie), 0);
  EXPECT_EQ(MovieShouldSkip(movie), 0);
  MovieNextFrame(movie);
  EXPECT_EQ(MovieWait(movie), 1);
  // One tick more than a frame makes up for the rounding in the division.
  OSHostAdvanceClock(frame + 1);
  EXPECT_EQ(MovieWait(movie), 0);
  MoviePause(movie, 1);
  EXPECT_EQ(MovieWait(movie), 1);
  OSHostAdvanceClock(frame * 5);
  MoviePause(movie, 0);
  // Frame 2 was due before the pause and still is; the five frames' worth of time in between are
  // left out, so nothing has to be skipped.
  EXPECT_EQ(MovieWait(movie), 0);
  EXPECT_EQ(MovieShouldSkip(movie), 0) << "the paused time does not count";
  OSHostAdvanceClock(frame * 2);
  EXPECT_EQ(MovieShouldSkip(movie), 1);
  MovieClose(movie);
}

TEST_F(MovieKitTest, SilentWhenNoTrackIsSelectedOrTheOutputRefuses) {
  m_oDisc.write("m.bik", writeMovie(makeMovieDesc(2, 3, 1)));
  MovieSetSoundSystem(&kMovieKitSoundLog, nullptr, nullptr);
  MovieSetSoundTrack(0, nullptr);
  HMOVIE movie = MovieOpen("/m.bik", 0);
  ASSERT_NE(movie, nullptr);
  MovieDoFrame(movie);
  MovieClose(movie);
  EXPECT_EQ(SMovieKitSoundLog::s_opens, 0);
  const uint32_t track = 0;
  MovieSetSoundTrack(1, &track);
  SMovieKitSoundLog::s_accept = false;
  movie = MovieOpen("/m.bik", 0);
  ASSERT_NE(movie, nullptr);
  MovieDoFrame(movie);
  MovieClose(movie);
  EXPECT_EQ(SMovieKitSoundLog::s_opens, 1);
  EXPECT_EQ(SMovieKitSoundLog::s_closes, 0) << "an output that refused is not closed";
  EXPECT_TRUE(SMovieKitSoundLog::s_samples.empty());
}

TEST(MovieWriterTest, TheWriterLaysOutTheFileByteByByte) {
  SMovieDesc desc;
  desc.width = 2;
  desc.height = 3;
  desc.sampleRate = 44100;
  desc.channels = 1;
  desc.frames.push_back({0xFF102030u, {-2}});
  Bytes expected = {'V', 'K', 'M', '1'};
  auto put32 = [&](uint32_t v) {
    for (int n = 0; n < 4; ++n) expected.push_back(static_cast<uint8_t>(v >> (8 * n)));
  };
  // In order: version, width, height, frames, rate, divisor, tracks, sample rate, channels, then
  // the frame's colour and its sample count.
  for (uint32_t v : {1u, 2u, 3u, 1u, 30u, 1u, 1u, 44100u, 1u, 0xFF102030u, 1u}) put32(v);
  // The sample -2 is FFFE in 16 bits, stored low byte first.
  expected.push_back(0xFE);
  expected.push_back(0xFF);
  EXPECT_EQ(writeMovie(desc), expected);
}

}  // namespace

namespace {

// The sample disc's movies are described line by line: sizes, rate, held and faded colours.
TEST(MovieWriterTest, ADescriptionHoldsAndFadesItsColours) {
  SMovieDesc movie;
  // A fade of n frames leaves out its first colour and ends on its second: step k is k/n of the
  // way. With two frames the green of FF stands at 7F halfway, 255 / 2 rounded down, and at FF on
  // the second.
  const char* const lines[] = {"size 64 36", "rate 25", "hold 2 FF102030", "fade 2 FF000000 FF80FF40"};
  for (const char* line : lines) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    EXPECT_TRUE(readMovieDescriptionLine(words, keyword, movie)) << line;
  }
  EXPECT_EQ(movie.width, 64u);
  EXPECT_EQ(movie.height, 36u);
  EXPECT_EQ(movie.frameRate, 25u);
  const std::vector<uint32_t> expected = {0xFF102030u, 0xFF102030u, 0xFF407F20u, 0xFF80FF40u};
  std::vector<uint32_t> colours;
  for (const SMovieFrameDesc& frame : movie.frames) colours.push_back(frame.colour);
  EXPECT_EQ(colours, expected);
  // Sides of 0 or too large, a rate or a count of 0, a fade lacking its second colour, an unknown
  // keyword and a number written as a word.
  for (const char* bad : {"size 0 36", "size 2048 36", "rate 0", "hold 0 FF000000", "fade 3 FF000000", "loop 2",
                          "hold two FF000000"}) {
    std::istringstream words(bad);
    std::string keyword;
    words >> keyword;
    SMovieDesc scratch;
    EXPECT_FALSE(readMovieDescriptionLine(words, keyword, scratch)) << bad;
  }
}

}  // namespace
