/*
 * Loads and unloads sound banks through gSound, both by name from the test disc and from a memory
 * stream that holds a size followed by the bank. The checks compare the return value with the
 * captured warnings, the kit's recorded calls and its bank count. Starting the engine already
 * loads two banks, Init and Global, so the counts and the free slots are measured from there. The
 * failure tests end by loading a good bank under the same name, which shows that the failed
 * attempt kept neither a slot nor memory.
 */
#include "tests/platform/sound/SoundTestDisc.h"

#include "io/MemoryStream.h"
#include "kits/sound/AkSoundEngine.h"

#include <string>
#include <vector>

namespace {

class SoundBankTest : public CSoundTest {
 protected:
  void SetUp() override {
    CSoundTest::SetUp();
    startEngine();
  }
  // The path only names the bank here; its content comes from the bytes, read through a stream
  // that lives just for this call.
  bool loadFromBytes(const char* path, const Bytes& bytes) {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    return gSound->loadBank(path, stream);
  }
  size_t loadCalls() { return AkHostGetCallsStartingWith("SoundEngine::LoadBank").size(); }
};

TEST_F(SoundBankTest, ABankIsKnownByItsFileNameInAnyCase) {
  writeBank("Level1.bnk", {{"Door", 100}});
  EXPECT_TRUE(gSound->loadBank("sound\\X\\Level1.bnk"));
  // Folder, extension and case are dropped from the comparison, so this is the bank already
  // loaded: the call succeeds without a second kit load.
  EXPECT_TRUE(gSound->loadBank("level1"));
  EXPECT_EQ(loadCalls(), 1u);
  // Init, Global and Level1.
  EXPECT_EQ(AkHostGetBankCount(), 3);
  EXPECT_FALSE(gSound->unloadBank("Level2"));
  EXPECT_TRUE(gSound->unloadBank("LEVEL1.BNK"));
  EXPECT_EQ(AkHostGetBankCount(), 2);
  EXPECT_FALSE(gSound->unloadBank("Level1"));
  // Its memory went back to the pool: it loads again.
  EXPECT_TRUE(gSound->loadBank("Level1"));
}

TEST_F(SoundBankTest, BankNamesOfAtMost32CharactersAreTaken) {
  // The limit of 32 includes the extension, even when the caller leaves it out: 28 + 4 = 32 fits,
  // while 29 + 4 = 33 does not.
  std::string accepted(28, 'n');
  writeBank(accepted + ".bnk", {});
  EXPECT_TRUE(gSound->loadBank(accepted.c_str()));
  std::string tooLong(29, 'n');
  bool bLoaded = true;
  std::string warnings = captureWarnings([&] { bLoaded = gSound->loadBank(tooLong.c_str()); });
  EXPECT_FALSE(bLoaded);
  EXPECT_NE(warnings.find("The file path is too long. Max(32)"), std::string::npos) << warnings;
  EXPECT_FALSE(gSound->loadBank(""));
}

TEST_F(SoundBankTest, The33rdBankFindsNoSlot) {
  for (int n = 0; n < 31; ++n) writeBank("B" + std::to_string(n) + ".bnk", {});
  // Thirty banks on top of Init and Global fill the 32 slots. The file for B30 exists, so its load
  // below can fail only for want of a slot.
  for (int n = 0; n < 30; ++n) ASSERT_TRUE(gSound->loadBank(("B" + std::to_string(n)).c_str())) << n;
  bool bLoaded = true;
  std::string warnings = captureWarnings([&] { bLoaded = gSound->loadBank("dir\\B30.bnk"); });
  EXPECT_FALSE(bLoaded);
  EXPECT_NE(warnings.find("Unable to load sound bank dir\\B30.bnk\nOut of free slots Max(32)"), std::string::npos)
      << warnings;
  // Set back to true so that the check below proves the stream load itself returned false. That
  // path draws on the same slots.
  bLoaded = true;
  warnings = captureWarnings([&] { bLoaded = loadFromBytes("B31", writeSoundBankChunk(writeSoundBank("B31", {}))); });
  EXPECT_FALSE(bLoaded);
  EXPECT_NE(warnings.find("Out of free slots Max(32)"), std::string::npos);
}

struct SBadBankFile {
  const char* what;
  Bytes bytes;
};

// A bank the kit cannot read fails with a warning and leaves no slot behind: once the
// file is mended, it loads.
TEST_F(SoundBankTest, MissingEmptyAndDamagedBankFilesFailAndCanBeLoadedLater) {
  Bytes good = writeSoundBank("Bad.bnk", {{"Door", 100}});
  std::vector<SBadBankFile> cases = {
      {"missing", {}},
      {"empty", Bytes()},
      {"truncated", Bytes(good.begin(), good.end() - 3)},
      {"trailing byte", good},
      {"wrong magic", good},
  };
  // One byte more than the bank needs is as fatal as three too few: the size has to match exactly.
  cases[3].bytes.push_back(0);
  cases[4].bytes[0] = 'X';
  for (const SBadBankFile& c : cases) {
    // The missing case has no use for its bytes; they are empty only to fill the struct.
    if (std::string(c.what) == "missing") m_disc.remove(std::string(kSoundBankFolder) + "Bad.bnk");
    else m_disc.write(std::string(kSoundBankFolder) + "Bad.bnk", c.bytes);
    wwiseFileResolver.reset();
    bool bLoaded = true;
    std::string warnings = captureWarnings([&] { bLoaded = gSound->loadBank("Bad"); });
    EXPECT_FALSE(bLoaded) << c.what;
    EXPECT_NE(warnings.find("Unable to load sound bank Bad  AK Error"), std::string::npos) << c.what;
  }
  m_disc.write(std::string(kSoundBankFolder) + "Bad.bnk", good);
  EXPECT_TRUE(gSound->loadBank("Bad"));
  // Every failed read gave its file entry back.
  for (int n = 0; n < CFileLocationResolver::kMaxOpenFiles; ++n) {
    EXPECT_EQ(wwiseFileResolver.getEntry(n)->m_oInfo.name[0], 0) << n;
  }
}

TEST_F(SoundBankTest, AStreamBankIsItsSizeThenItsBytes) {
  Bytes chunk = writeSoundBankChunk(writeSoundBank("Packed.bnk", {{"Packed_Event", 100}}));
  EXPECT_TRUE(loadFromBytes("package\\Packed.bnk", chunk));
  EXPECT_TRUE(AkHostIsBankLoaded(AK::SoundEngine::GetIDFromString("Packed")));
  HSound sound;
  ASSERT_TRUE(sound.find("Packed_Event"));
  EXPECT_TRUE(sound.start().isActive());
  // The name decides, so the second stream load succeeds without reaching the kit, and the load
  // count stays at 1.
  EXPECT_TRUE(loadFromBytes("Packed", chunk));  // already there
  EXPECT_EQ(loadCalls(), 1u);
  EXPECT_TRUE(gSound->unloadBank("Packed"));
  EXPECT_FALSE(AkHostIsBankLoaded(AK::SoundEngine::GetIDFromString("Packed")));
  // The bank was unloaded just before, so finding it loaded again shows that the package handler
  // did the work. A new stream is needed to read the chunk from its start.
  CInStreamMemory stream(chunk.data(), static_cast<int>(chunk.size()));
  CSoundEngine::packageHandler__bnk(0x5F626E6B, "Packed", stream);
  EXPECT_TRUE(AkHostIsBankLoaded(AK::SoundEngine::GetIDFromString("Packed")));
}

TEST_F(SoundBankTest, ShortZeroAndDamagedStreamBanksFailCleanly) {
  Bytes bank = writeSoundBank("S.bnk", {{"Door", 100}});
  Bytes chunk = writeSoundBankChunk(bank);
  std::vector<SBadBankFile> cases = {
      {"no size", Bytes()},
      {"half a size", Bytes(chunk.begin(), chunk.begin() + 2)},
      {"size zero", Bytes(4, 0)},
      {"cut short", Bytes(chunk.begin(), chunk.end() - 1)},
      {"size past the stream", chunk},
      {"damaged bank", chunk},
  };
  // The size is stored low byte first, so byte 3 is its highest: 0x40 there claims more than 1 GiB
  // from a stream of a few bytes.
  cases[4].bytes[3] = 0x40;
  // Byte 4 is the first byte of the bank itself, after the four of the size.
  cases[5].bytes[4] = 'Z';
  for (const SBadBankFile& c : cases) {
    bool bLoaded = true;
    std::string warnings = captureWarnings([&] { bLoaded = loadFromBytes("S", c.bytes); });
    EXPECT_FALSE(bLoaded) << c.what;
    EXPECT_NE(warnings.find("Unable to load sound bank S"), std::string::npos) << c.what;
  }
  // Init and Global are still the only banks.
  EXPECT_EQ(AkHostGetBankCount(), 2);
  // Nothing was kept: the good bank loads now.
  EXPECT_TRUE(loadFromBytes("S", chunk));
}

TEST_F(SoundBankTest, AStreamBankTooLargeForThePoolLeavesNoTrace) {
  // The stream really holds the 5 MiB it announces, so the load gets past the length check and
  // fails on the bank pool, which start-up creates with 4 MiB.
  Bytes huge(4 + 5 * 1024 * 1024, 0);
  // Byte 2 counts units of 65536: 0x50 is 80, and 80 * 65536 = 5242880.
  huge[2] = 0x50;  // 5 MiB
  bool bLoaded = true;
  std::string warnings = captureWarnings([&] { bLoaded = loadFromBytes("Huge", huge); });
  EXPECT_FALSE(bLoaded);
  EXPECT_NE(warnings.find("Out of wwise memory"), std::string::npos) << warnings;
  Bytes chunk = writeSoundBankChunk(writeSoundBank("Huge.bnk", {}));
  EXPECT_TRUE(loadFromBytes("Huge", chunk));
}

}  // namespace
