// The save file's bytes: the progress record and options big-endian at their offsets, the
// slot's fields, the state CRC, and slots read back from the writer's files.
#include "game/flow/SaveFile.h"
#include "tools/GameSaveWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds the word from the highest byte down, so the expected values hold whatever the host's byte
// order: bytes 3F C0 00 00 give 0x3FC00000. The casts come before the shifts because a byte of
// 0x80 or more, promoted to int, would be shifted into the sign bit. The caller must leave offset
// + 3 inside the buffer.
uint32_t wordAt(const uint8_t* bytes, int offset) {
  return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) |
         uint32_t(bytes[offset + 3]);
}

TEST(SaveFileCrcTest, KnownValues) {
  EXPECT_EQ(computeSaveStateCrc("abc", 3), 0x2C17398Cu);
  // No bytes at all give 0, the CRC a reset slot with an empty state holds.
  EXPECT_EQ(computeSaveStateCrc(nullptr, 0), 0u);
  EXPECT_STREQ(getSaveGameFileName(), "GAME7.SAV");
}

TEST(SaveFileProgressTest, StoredRecordIsBigEndianAtItsOffsets) {
  CPersistentData data;
  // Four different bytes, so a swapped order would show. The indices used here are mostly the last
  // of their arrays, which pins where one array ends and the next begins.
  data.m_aanBombDestroyed[2][3] = 0x01020304;
  data.m_abRelicCollected[9] = 1;
  data.m_abUpgradeUnlocked[18] = 1;
  data.m_aanChallengeComplete[9][3] = 7;
  data.m_abDossierUnlocked[24] = 1;
  data.m_nExperience = 0x11223344;
  data.m_anTopCombo[9] = 55;
  data.m_afBestTime[0] = 1.5f;
  data.m_aabPOWRescued[9][2] = 1;
  data.m_eCurrentLevel = 9;
  data.m_eMaxLevelCompleted = 8;
  data.m_nConceptArtUnlocked = 143;
  // Left uninitialised: the padding check at 429 and the final memcmp hold only if vWriteStored
  // fills the gaps between fields too.
  uint8_t stored[CPersistentData::kStoredSize];
  data.vWriteStored(stored);
  // A row is ten words, 40 bytes, so [2][3] lies at 80 + 12 = 92.
  EXPECT_EQ(wordAt(stored, 2 * 40 + 3 * 4), 0x01020304u);
  EXPECT_EQ(stored[400 + 9], 1);
  EXPECT_EQ(stored[410 + 18], 1);
  EXPECT_EQ(stored[429], 0) << "padding";
  // 432 + 144 + 12 = 588, the last word before the dossier flags at 592.
  EXPECT_EQ(wordAt(stored, 432 + 9 * 16 + 3 * 4), 7u);
  EXPECT_EQ(stored[592], 1) << "dossier 0 starts unlocked";
  EXPECT_EQ(stored[592 + 24], 1);
  EXPECT_EQ(stored[617 + 2], 1) << "the default skin";
  EXPECT_EQ(wordAt(stored, 620), 2u);
  EXPECT_EQ(wordAt(stored, 628), 0x11223344u);
  EXPECT_EQ(wordAt(stored, 636 + 9 * 4), 55u);
  EXPECT_EQ(wordAt(stored, 676), 0x3FC00000u) << "1.5";
  EXPECT_EQ(wordAt(stored, 676 + 4), 0xBF800000u) << "no best time: -1.0";
  EXPECT_EQ(stored[724], 1);
  EXPECT_EQ(stored[725], 1);
  // 726 + 27 + 2 = 755, the last flag; the level word follows at 756 with no padding between.
  EXPECT_EQ(stored[726 + 9 * 3 + 2], 1);
  EXPECT_EQ(wordAt(stored, 756), 9u);
  EXPECT_EQ(wordAt(stored, 760), 8u);
  EXPECT_EQ(wordAt(stored, 764), 143u);
  // The second record is compared through its stored bytes, so a field that is written but not
  // read back shows up as a difference.
  CPersistentData back;
  back.vReadStored(stored);
  uint8_t again[CPersistentData::kStoredSize];
  back.vWriteStored(again);
  EXPECT_EQ(std::memcmp(stored, again, sizeof stored), 0);
}

TEST(SaveFileProgressTest, FreshRecordAndOptionsMatchTheWriter) {
  const SGameSaveSlot fresh;
  uint8_t progress[CPersistentData::kStoredSize];
  CPersistentData().vWriteStored(progress);
  // The writer tool encodes the same defaults separately, so a default or an offset changed on one
  // side alone fails here.
  EXPECT_EQ(Bytes(progress, progress + sizeof progress), writeGameSaveProgress(fresh));
  uint8_t options[SSlotOptions::kStoredSize];
  SSlotOptions().vWriteStored(options);
  EXPECT_EQ(Bytes(options, options + sizeof options), writeGameSaveOptions(fresh));
  // Offset 8 is the gamma word, so a fresh slot's gamma is 13.
  EXPECT_EQ(wordAt(options, 8), 13u);
  EXPECT_EQ(options[14], 0) << "alignment bytes hold 0";
}

TEST(SaveFileSlotTest, FieldsSitAtTheirOffsets) {
  SSlot slot;
  slot.reset(true);
  slot.m_bInUse = 1;
  slot.m_bDamaged = 1;
  slot.m_tmSaved.tm_sec = 5;
  slot.m_tmSaved.tm_year = 126;
  slot.m_bHasState = 1;
  slot.m_nStateSize = 3;
  std::memcpy(slot.m_abState, "abc", 3);
  // The CRC covers just the 3 state bytes in use, not the whole buffer, so it must be set again
  // whenever the state or its size changes.
  slot.setCrc(computeSaveStateCrc(slot.m_abState, 3));
  slot.m_oPersistentData.m_nConceptArtUnlocked = 9;
  slot.m_oOptions.m_nGamma = 4;
  std::vector<uint8_t> stored(SSlot::kStoredSize);
  slot.vWriteStored(stored.data());
  EXPECT_EQ(wordAt(stored.data(), 0), 7u);
  EXPECT_EQ(wordAt(stored.data(), 4), 0x2C17398Cu);
  EXPECT_EQ(stored[8], 1);
  EXPECT_EQ(stored[9], 1);
  EXPECT_EQ(wordAt(stored.data(), 12), 5u);
  // The time is stored as 4-byte words in struct tm order: tm_year is the sixth, at 12 + 20 = 32,
  // and nine words end at 48, where the state size begins.
  EXPECT_EQ(wordAt(stored.data(), 12 + 5 * 4), 126u);
  EXPECT_EQ(wordAt(stored.data(), 48), 3u);
  EXPECT_EQ(stored[53], 1);
  EXPECT_EQ(std::memcmp(stored.data() + 54, "abc", 3), 0);
  // The progress record keeps its own offsets inside the slot: it starts at 32860 and its 768
  // bytes run up to the options at 33628.
  EXPECT_EQ(wordAt(stored.data(), 32860 + 764), 9u);
  EXPECT_EQ(wordAt(stored.data(), 33628 + 8), 4u);
  SSlot back;
  back.vReadStored(stored.data());
  EXPECT_FALSE(back.bCheck()) << "a slot marked damaged is written to be found damaged again";
  slot.m_bDamaged = 0;
  slot.vWriteStored(stored.data());
  back.vReadStored(stored.data());
  EXPECT_TRUE(back.bCheck());
  EXPECT_EQ(back.m_tmSaved.tm_year, 126);
  EXPECT_EQ(back.m_oOptions.m_nGamma, 4);
}

// One inverted byte anywhere in a stored slot fails its check, whichever region it is in.
TEST(SaveFileSlotTest, ADamagedByteAnywhereInTheSlotFailsItsChecks) {
  SGameSaveState state;
  state.heroName = "hero";
  SGameSaveSlot described;
  described.bInUse = described.bHasState = true;
  described.date = {5, 4, 3, 2, 1, 126, 4, 31};
  described.state = writeGameSaveState(state);
  const Bytes stored = writeGameSaveSlot(described);
  SSlot slot;
  slot.vReadStored(stored.data());
  // The untouched image must pass first, or the failures below would prove nothing.
  EXPECT_TRUE(slot.bCheck());
  const struct {
    const char* szRegion;
    int nOffset;
  } regions[] = {
      {"version", 3},          {"state CRC", 5},         {"in use", 8},        {"damaged flag", 9},
      {"padding", 11},         {"date", 12 + 5 * 4 + 3}, {"state size", 50},  {"reserved byte", 52},
      {"has state", 53},       {"state", 54 + 40},       {"state's end", 32823}, {"check tag", 32825},
      {"check", 32830},        {"reserved block", 32850}, {"progress", 32860 + 10}, {"options", 33628 + 8},
  };
  for (const auto& region : regions) {
    Bytes damaged = stored;
    // Inverting all eight bits changes the byte whatever it held. The copy is taken afresh from
    // the intact image, so one region is damaged at a time.
    damaged[static_cast<size_t>(region.nOffset)] ^= 0xFF;
    slot.vReadStored(damaged.data());
    EXPECT_FALSE(slot.bCheck()) << region.szRegion;
  }
  struct SDamage {
    const char* szName;
    uint32_t nVersion;
    // Signed and 64 bits wide, so that the -1 used by rows with another fault stays distinct from
    // the size 0xFFFFFFFF.
    int64_t nStateSize;
    bool bBadCrc;
  };
  const SDamage damages[] = {{"wrong version", 6, -1, false},
                             {"bad CRC", 7, -1, true},
                             {"state size past the buffer", 7, 32769, false},
                             {"huge state size", 7, 0xFFFFFFFFll, false}};
  for (const SDamage& damage : damages) {
    SGameSaveSlot bad = described;
    bad.version = damage.nVersion;
    bad.stateSize = damage.nStateSize;
    bad.bBadCrc = damage.bBadCrc;
    const Bytes badBytes = writeGameSaveSlot(bad);
    slot.vReadStored(badBytes.data());
    EXPECT_FALSE(slot.bCheck()) << damage.szName;
  }
}

// A file written before slots carried their own check still loads, checked by the state's
// CRC alone; a byte in its zeroed check field is damage all the same.
TEST(SaveFileSlotTest, SlotsWithoutTheirOwnCheckLoadAsBefore) {
  SGameSaveSlot described;
  described.bInUse = true;
  described.bSlotCheck = false;
  Bytes stored = writeGameSaveSlot(described);
  SSlot slot;
  slot.vReadStored(stored.data());
  EXPECT_TRUE(slot.bCheck());
  // The same progress byte fails a slot that has its own check in the test above.
  stored[32860 + 10] ^= 0xFF;
  slot.vReadStored(stored.data());
  EXPECT_TRUE(slot.bCheck()) << "nothing covers an old slot's progress record";
  // The progress damage is still in the image, and it passed a moment ago, so this single bit is
  // what turns the result.
  stored[32826] ^= 0x01;
  slot.vReadStored(stored.data());
  EXPECT_FALSE(slot.bCheck());
}

// A file is written whole: once one slot carries its own check, zeros in another's check
// field are damage, not an older slot. A file whose slots all lack it loads as before.
TEST(SaveFileSlotTest, ACheckZeroedInAFileOfCheckedSlotsIsDamage) {
  SGameSaveSlot used;
  used.bInUse = true;
  SGameSaveSlot old = used;
  old.bSlotCheck = false;
  const struct {
    const char* szFile;
    std::vector<SGameSaveSlot> slots;
    bool bZeroSlotOnesCheck;
    // One result per slot: the loop below runs to kSlotCount, so this array must grow with it.
    bool abPass[3];
  } cases[] = {
      {"checked slots", {used, used, used}, false, {true, true, true}},
      {"slot 1's check zeroed", {used, used, used}, true, {true, false, true}},
      {"slots without the check", {old, old, old}, false, {true, true, true}},
  };
  for (const auto& c : cases) {
    Bytes stored = writeGameSaveFile(c.slots);
    // Skipping one slot's size reaches slot 1, where 8 zero bytes wipe both the tag and the check
    // value. That slot alone would look like an older one, so the verdict needs the whole file
    // read through SSaveFile.
    if (c.bZeroSlotOnesCheck)
      std::memset(stored.data() + SSlot::kStoredSize + SSlot::kStoredSlotCheckTag, 0, 8);
    SSaveFile* file = new SSaveFile;
    file->vReadStored(stored.data());
    for (int i = 0; i < SSaveFile::kSlotCount; ++i)
      EXPECT_EQ(file->m_aoSlots[i].bCheck(), c.abPass[i]) << c.szFile << ", slot " << i;
    delete file;
  }
}

// A slot found damaged is written back still failing its check, until it is stored anew.
TEST(SaveFileSlotTest, ADamagedSlotStaysDamagedUntilReset) {
  SGameSaveSlot described;
  described.bInUse = true;
  described.maxLevelCompleted = 2;
  Bytes stored = writeGameSaveSlot(described);
  // This is the low byte of the highest completed level, so the stored 2 becomes 0xFD and reads
  // back as 253.
  stored[32860 + 760 + 3] ^= 0xFF;
  SSlot slot;
  slot.vReadStored(stored.data());
  ASSERT_FALSE(slot.bCheck());
  // The flag carries the damage into the next image. Without it vWriteStored would make a matching
  // check for the wrong level, and the slot would pass.
  slot.m_bDamaged = 1;
  std::vector<uint8_t> again(SSlot::kStoredSize);
  slot.vWriteStored(again.data());
  SSlot back;
  back.vReadStored(again.data());
  EXPECT_FALSE(back.bCheck());
  // The reset clears the flag along with the bad level, so the same write now gives a slot that
  // passes.
  slot.reset(true);
  slot.vWriteStored(again.data());
  back.vReadStored(again.data());
  EXPECT_TRUE(back.bCheck());
}

TEST(SaveFileSlotTest, ResetSlotsPassAndTheFileIsTheirImage) {
  SSaveFile* file = new SSaveFile;
  for (SSlot& slot : file->m_aoSlots) slot.reset(true);
  std::vector<uint8_t> stored(SSaveFile::kStoredSize);
  file->vWriteStored(stored.data());
  // An empty list still describes a full file: the writer fills the slots it is not given with
  // fresh ones.
  EXPECT_EQ(Bytes(stored.begin(), stored.end()), writeGameSaveFile({}));
  for (const SSlot& slot : file->m_aoSlots) {
    EXPECT_TRUE(slot.bCheck());
    EXPECT_EQ(slot.m_nStateSize, 0u);
    EXPECT_EQ(slot.getCrc(), 0u);
  }
  delete file;
}

}  // namespace
