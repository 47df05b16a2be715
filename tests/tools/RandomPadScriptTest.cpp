// The monkey test's pad scripts: replayable from their seed, as long as asked, and read
// whole by the remote stand-in.
#include "sdk/pad/PADHost.h"
#include "tools/RandomPadScript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RandomPadScript, TheSameSeedWritesTheSameScriptAndAnotherSeedAnother) {
  EXPECT_EQ(writeRandomPadScript(7, 500), writeRandomPadScript(7, 500));
  EXPECT_NE(writeRandomPadScript(7, 500), writeRandomPadScript(8, 500));
  // A longer run of a seed starts as the shorter one: a failure can be cut down.
  const std::string shorter = writeRandomPadScript(7, 500);
  const std::string body = shorter.substr(shorter.find('\n') + 1);
  const std::string longer = writeRandomPadScript(7, 5000);
  EXPECT_NE(longer.find(body.substr(0, body.rfind('\n', body.size() - 2))), std::string::npos);
}

TEST(RandomPadScript, ThePadReadsExactlyTheFramesAskedForWithoutHome) {
  for (int frames : {0, 1, 2, 29, 3000, 100000}) {
    for (uint64_t seed : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull}) {
      PADHostReset();
      const std::string script = writeRandomPadScript(seed, frames);
      char error[128] = "";
      ASSERT_TRUE(PADHostParseScript(script.c_str(), error, sizeof error)) << error << " seed " << seed;
      EXPECT_EQ(PADHostQueuedFrames(), frames) << "seed " << seed;
      EXPECT_EQ(script.find("home"), std::string::npos) << "seed " << seed;
    }
  }
  PADHostReset();
}

}  // namespace
