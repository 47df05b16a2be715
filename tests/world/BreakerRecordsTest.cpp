// Breaker records of the set file: writer-made records load every field and derive the
// damage levels; wrong versions, short records, impossible counts and table entries that
// name no piece, room or part are refused with their messages and nothing kept.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/SetWriter.h"
#include "world/Breaker.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A sample breaker description is turned into record bytes by the set writer and read back through
// CBreaker::loadBinary from memory, so a test can spoil one field before writing and watch the
// loader's answer. Reading and checking are two steps: the load judges the record alone, while
// checkIndices compares the part table with the rooms of a set and therefore runs after a
// successful load. The fixture supplies that set, with rooms small enough that the sample table
// names the last render and collision parts they hold. The closing test puts two loaded breakers
// into the set itself and follows the links from room parts back to breakers.
SSetBreakerDesc describeCrate() {
  SSetBreakerDesc desc;
  desc.name = "Crate";
  desc.maxHitPoints = 80.0f;
  desc.damageThreshold = 5.0f;
  desc.weightInLbs = 120.0f;
  desc.onGetHurt = "Crate_onGetHurt";
  desc.onBroken = "Crate_onBroken";
  desc.breakSound = "crate_break";
  desc.effect = "splinters";
  desc.chipSound = "chip";
  desc.orientation = {{0.1f, 0.2f, 0.3f}};
  // Six numbers, the minimum corner first: the loaded box must run from (-1, 0, -2) to (3, 4, 5).
  desc.box = {{-1, 0, -2, 3, 4, 5}};
  SSetBreakerPieceDesc intact;
  intact.type = 1;
  intact.level = 7;  // intact pieces show at level 0 whatever the file says
  intact.orientation = {{1, 2, 3}};
  intact.position = {{4, 5, 6}};
  intact.size = {{7, 8, 9}};
  SSetBreakerPieceDesc damaged;
  damaged.type = 2;
  // The highest level among the damage-level pieces sets the level count, so this 2 gives levels
  // 0, 1 and 2.
  damaged.level = 2;
  SSetBreakerPieceDesc broken;
  broken.type = 3;
  SSetBreakerPieceDesc chip;
  chip.type = 4;
  desc.pieces = {intact, damaged, broken, chip};
  // Each entry is piece, room, part. The top bit of the part number marks a collision part, so
  // 0x8000 | 1 is collision part 1. The cast is needed because 0x8001 is 32769, which does not fit
  // a signed 16-bit field and may not be narrowed inside braces.
  desc.table = {{0, 0, 1}, {1, 1, 0}, {3, 1, static_cast<int16_t>(0x8000 | 1)}};
  return desc;
}

// Versions and counts go out as the description states them, even when they contradict the lists,
// which is what lets the refusal tests make bad records.
Bytes writeBreakerBytes(const SSetBreakerDesc& desc) {
  CBinaryWriter out;
  writeSetBreaker(out, desc);
  return out.bytes();
}

// The stream covers exactly the given bytes, so a record that is cut short or claims too many
// entries runs into its end.
bool loadBreakerBytes(CBreaker& breaker, const Bytes& bytes, DynamicString& error) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  return breaker.loadBinary(stream, error);
}

// Two rooms: room 0 with 2 render parts and no collision part, room 1 with 1 render part
// and 2 collision parts.
class BreakerRecordsTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here makes gtest skip the test body, so no test runs on a set without its
  // rooms.
  void SetUp() override {
    DynamicString error;
    ASSERT_TRUE(m_oSet.setupRooms(2, 0, error));
    m_oSet.getRoom(0)->allocGeometryMemory(2, 0);
    m_oSet.getRoom(1)->allocGeometryMemory(1, 2);
  }
  std::unique_ptr<CPortalSet> m_poSet = std::make_unique<CPortalSet>();
  // Must stay declared after m_poSet: members are initialised in declaration order, and this
  // reference binds to the object m_poSet already owns.
  CPortalSet& m_oSet = *m_poSet;
};

TEST_F(BreakerRecordsTest, AWriterMadeBreakerLoadsEveryField) {
  CBreaker breaker;
  DynamicString error;
  ASSERT_TRUE(loadBreakerBytes(breaker, writeBreakerBytes(describeCrate()), error)) << static_cast<const char*>(error);
  EXPECT_STREQ(breaker.getName(), "Crate");
  const CBreakerProperties& properties = breaker.m_oProperties;
  EXPECT_EQ(properties.m_fMaxHitPoints, 80.0f);
  EXPECT_EQ(properties.m_fDamageThreshold, 5.0f);
  EXPECT_EQ(properties.m_fWeightInLbs, 120.0f);
  EXPECT_STREQ(properties.m_oOnGetHurtEvent.getData(), "Crate_onGetHurt");
  EXPECT_STREQ(properties.m_oOnBrokenEvent.getData(), "Crate_onBroken");
  // Argument sizes are in bytes: the hurt event passes two 4-byte words, the broken event one.
  EXPECT_EQ(properties.m_oOnGetHurtEvent.getArgumentSize(), 8);
  EXPECT_EQ(properties.m_oOnBrokenEvent.getArgumentSize(), 4);
  EXPECT_STREQ(properties.m_szBreakSoundName, "crate_break");
  EXPECT_STREQ(properties.m_szEffectName, "splinters");
  EXPECT_STREQ(properties.m_szChipSoundName, "chip");
  EXPECT_TRUE(static_cast<bool>(properties.m_hBreakSound));
  EXPECT_TRUE(static_cast<bool>(properties.m_hChipSound));
  EXPECT_EQ(breaker.m_oOrientation.pitch, 0.1f);
  EXPECT_EQ(breaker.m_oOrientation.heading, 0.2f);
  EXPECT_EQ(breaker.m_oOrientation.bank, 0.3f);
  EXPECT_EQ(breaker.m_oBoundingBox.min, CVector(-1, 0, -2));
  EXPECT_EQ(breaker.m_oBoundingBox.max, CVector(3, 4, 5));
  ASSERT_EQ(breaker.getLogicalPartCount(), 4);
  ASSERT_EQ(breaker.getPartTableCount(), 3);
  const SBreakerLogicalPart& intact = *breaker.getLogicalPart(0);
  EXPECT_EQ(intact.m_nType, 1);
  EXPECT_EQ(intact.m_nLevel, 0);
  EXPECT_EQ(intact.m_nState, SBreakerLogicalPart::eShown);
  EXPECT_EQ(intact.m_oOrientation.pitch, 1.0f);
  EXPECT_EQ(intact.m_oOrientation.bank, 3.0f);
  EXPECT_EQ(intact.m_vPosition, CVector(4, 5, 6));
  EXPECT_EQ(intact.m_vSize, CVector(7, 8, 9));
  // The piece's place (4, 5, 6) does not enter its transform at load; the elements checked here
  // are those of an identity.
  EXPECT_EQ(intact.m_oXForm.m[0][0], 1.0f);
  EXPECT_EQ(intact.m_oXForm.m[3][0], 0.0f);
  // Levels 0..2 of the damage-level piece make 3 levels; broken pieces show past them.
  EXPECT_EQ(breaker.m_nDamageLevelCount, 3);
  // Derived as the level count plus one, 3 + 1 = 4, the level a breaker reaches when its damage
  // meets its hit points.
  EXPECT_EQ(breaker.getLogicalPart(2)->m_nLevel, 4);
  EXPECT_TRUE(breaker.m_bHasIntactPieces);
  EXPECT_EQ(breaker.m_nLastAttackId, 0);
  // The entry written as 0x8001: the top bit answers isCollisionPart and the remaining bits give
  // part 1.
  const SBreakerPartEntry& collision = *breaker.getPartEntry(2);
  EXPECT_EQ(collision.m_nLogicalPart, 3);
  EXPECT_EQ(collision.m_nRoom, 1);
  EXPECT_TRUE(collision.isCollisionPart());
  EXPECT_EQ(collision.partIndex(), 1);
  EXPECT_FALSE(breaker.getPartEntry(0)->isCollisionPart());
  EXPECT_TRUE(breaker.checkIndices(m_oSet, error)) << static_cast<const char*>(error);
}

// With no damage-level piece the count is 0, so the broken piece lands at level 0 + 1 = 1.
TEST_F(BreakerRecordsTest, WithoutDamageLevelOrIntactPiecesTheBreakerHasNoLevels) {
  SSetBreakerDesc desc = describeCrate();
  desc.pieces = {SSetBreakerPieceDesc(), SSetBreakerPieceDesc()};
  desc.pieces[0].type = 4;
  desc.pieces[1].type = 3;
  // The sample table names pieces 1 and 3, and piece 3 does not exist in a list of two.
  desc.table.clear();
  CBreaker breaker;
  DynamicString error;
  ASSERT_TRUE(loadBreakerBytes(breaker, writeBreakerBytes(desc), error)) << static_cast<const char*>(error);
  EXPECT_EQ(breaker.m_nDamageLevelCount, 0);
  EXPECT_FALSE(breaker.m_bHasIntactPieces);
  EXPECT_EQ(breaker.getLogicalPart(1)->m_nLevel, 1);
}

// Each case changes a single field of a good record, so the message can come from that check
// alone. The counts are refused after the name was read, since the message quotes it. A piece
// count of 2147483647 must be turned down without trying to make room for it, and a table count of
// 4 fails because the bytes end after the third entry.
TEST_F(BreakerRecordsTest, BadRecordsAreRefusedWithTheirMessage) {
  struct SCase {
    const char* label;
    std::function<void(SSetBreakerDesc&)> spoil;
    const char* message;
  } cases[] = {
      {"breaker version", [](SSetBreakerDesc& d) { d.version = 10; }, "CBreaker::loadBinary - Bad version 10 must be 11"},
      {"properties version", [](SSetBreakerDesc& d) { d.propertiesVersion = 4; },
       "CBreakerProperties::loadBinary - Bad version 4 must be 3"},
      {"event version", [](SSetBreakerDesc& d) { d.eventVersion = 2; },
       "CEventBase::loadBinary - Bad version 2 must be 1"},
      {"negative pieces", [](SSetBreakerDesc& d) { d.pieceCount = -1; },
       "Breaker Crate has -1 pieces and 3 part table entries, more than the file holds"},
      {"too many pieces", [](SSetBreakerDesc& d) { d.pieceCount = 0x7FFFFFFF; },
       "Breaker Crate has 2147483647 pieces and 3 part table entries, more than the file holds"},
      {"negative table", [](SSetBreakerDesc& d) { d.tableCount = -5; },
       "Breaker Crate has 4 pieces and -5 part table entries, more than the file holds"},
      {"table past the end", [](SSetBreakerDesc& d) { d.tableCount = 4; },
       "Breaker Crate has 4 pieces and 4 part table entries, more than the file holds"},
  };
  for (const SCase& c : cases) {
    SSetBreakerDesc desc = describeCrate();
    c.spoil(desc);
    CBreaker breaker;
    DynamicString error;
    EXPECT_FALSE(loadBreakerBytes(breaker, writeBreakerBytes(desc), error)) << c.label;
    EXPECT_STREQ(static_cast<const char*>(error), c.message) << c.label;
    // A refused breaker must not keep a count whose entries were not read.
    EXPECT_EQ(breaker.getLogicalPartCount(), 0) << c.label;
    EXPECT_EQ(breaker.getPartTableCount(), 0) << c.label;
  }
}

TEST_F(BreakerRecordsTest, ARecordCutAnywhereIsRefused) {
  const Bytes whole = writeBreakerBytes(describeCrate());
  // Runs from an empty stream to one byte short of the record; the whole record is left out
  // because it would load.
  for (size_t size = 0; size < whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
    CBreaker breaker;
    DynamicString error;
    EXPECT_FALSE(loadBreakerBytes(breaker, cut, error)) << size;
    EXPECT_FALSE(error.isEmpty()) << size;
    EXPECT_EQ(breaker.getLogicalPartCount(), 0) << size;
  }
}

// The entries load without complaint, because piece, room and part numbers can be judged only by
// checkIndices. They lie just outside the valid range: piece 4 of 4, room 2 of 2, render part 2 of
// 2. 0x8000 means collision part 0, which room 0 lacks, and 0x7FFF has the top bit clear, so it is
// render part 32767. The fixture gives its rooms no names, hence the gap after "room" in the
// messages.
TEST_F(BreakerRecordsTest, TableEntriesNamingNoPieceRoomOrPartAreRefused) {
  struct SCase {
    SSetBreakerEntryDesc entry;
    const char* message;
  } cases[] = {
      {{4, 0, 0}, "Breaker Crate maps piece 4; it has 4"},
      {{-1, 0, 0}, "Breaker Crate maps piece -1; it has 4"},
      {{0, 2, 0}, "Breaker Crate names room 2; the set has 2"},
      {{0, -1, 0}, "Breaker Crate names room -1; the set has 2"},
      {{0, 0, 2}, "Breaker Crate names render part 2 of room ; it has 2"},
      {{0, 0, static_cast<int16_t>(0x8000)}, "Breaker Crate names collision part 0 of room ; it has 0"},
      {{0, 1, static_cast<int16_t>(0x8002)}, "Breaker Crate names collision part 2 of room ; it has 2"},
      {{0, 1, 0x7FFF}, "Breaker Crate names render part 32767 of room ; it has 1"},
  };
  for (const SCase& c : cases) {
    SSetBreakerDesc desc = describeCrate();
    // Added behind three good entries, so the check has to walk the table to its end.
    desc.table.push_back(c.entry);
    CBreaker breaker;
    DynamicString error;
    ASSERT_TRUE(loadBreakerBytes(breaker, writeBreakerBytes(desc), error)) << static_cast<const char*>(error);
    EXPECT_FALSE(breaker.checkIndices(m_oSet, error)) << c.message;
    EXPECT_STREQ(static_cast<const char*>(error), c.message);
  }
}

TEST_F(BreakerRecordsTest, CollisionPartsKnowTheirBreakerAndNamesAreFoundIgnoringCase) {
  m_oSet.allocBreakerMemory(2);
  const Bytes bytes = writeBreakerBytes(describeCrate());
  DynamicString error;
  // Both breakers come from the same bytes, so both claim collision part 1 of room 1 and both are
  // named Crate.
  for (int b = 0; b < 2; ++b) ASSERT_TRUE(loadBreakerBytes(*m_oSet.getBreaker(b), bytes, error));
  // A stale index on a part that no table names; the pointing step has to clear it to -1 and not
  // merely fill in the parts it finds.
  m_oSet.getRoom(1)->m_aoCollisionParts[0].m_nBreakerIndex = 5;
  m_oSet.pointRoomPartsToBreakerParts();
  EXPECT_EQ(m_oSet.getRoom(1)->m_aoCollisionParts[0].m_nBreakerIndex, -1);
  EXPECT_EQ(m_oSet.getRoom(1)->m_aoCollisionParts[1].m_nBreakerIndex, 1);  // the last breaker naming it
  // With two equal names the lower index is returned; the next line shows that the whole name must
  // match, not its beginning.
  EXPECT_EQ(m_oSet.findBreakerByName("CRATE"), 0);
  EXPECT_EQ(m_oSet.findBreakerByName("Crates"), -1);
  // Allocating zero breakers empties the list, after which index 0 is out of range and gives null.
  m_oSet.allocBreakerMemory(0);
  EXPECT_EQ(m_oSet.getBreakerCount(), 0);
  EXPECT_EQ(m_oSet.getBreaker(0), nullptr);
}

}  // namespace
