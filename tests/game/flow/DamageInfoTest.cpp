// Damage records: attack ids from one counter that never hands out 0, copies that share the
// id, reset's defaults and the flags of the embedded notify, and the record as scripts see
// it (the damage types, the member positions, the constructor native).
#include "game/flow/DamageInfo.h"
#include "game/flow/GamesysGlobals.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/script/OstrelTestMachine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// Puts the counter back after each test: the ids are shared by the whole program.
class DamageInfoIds : public ::testing::Test {
 protected:
  // Saved before the test body runs, so a test may set the counter to whatever start it needs,
  // even one at the edge of the range.
  void SetUp() override { m_nKept = nextAttackId; }
  void TearDown() override { nextAttackId = m_nKept; }
  int32_t m_nKept = 0;
};

// The counter holds the last id handed out, so the next id is one more. From INT_MAX the step
// lands on INT_MIN, and negative ids are used like others. From -1 the step would give 0, which is
// skipped, so the answer is 1.
TEST_F(DamageInfoIds, TheCounterWrapsPastTheSignAndSkipsZero) {
  const struct {
    int32_t counter;
    int32_t next;
  } cases[] = {{0, 1}, {41, 42}, {INT_MAX - 1, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MIN + 1}, {-2, -1}, {-1, 1}};
  for (const auto& c : cases) {
    nextAttackId = c.counter;
    EXPECT_EQ(SDamageInfo::getNextAttackId(), c.next) << "after " << c.counter;
  }
}

TEST_F(DamageInfoIds, RecordsTakeFreshIdsAndCopiesShareThem) {
  // Starting at -1 sends the first construction through the skip over 0: first gets 1 and second
  // 2.
  nextAttackId = -1;
  SDamageInfo first;
  SDamageInfo second;
  EXPECT_EQ(first.attackId, 1) << "0 is never an attack";
  EXPECT_EQ(second.attackId, 2);
  first.strength = 12.5f;
  first.damageType = eDamageFire;
  const SDamageInfo copy(first);
  EXPECT_EQ(copy.attackId, first.attackId);
  EXPECT_EQ(copy.strength, 12.5f);
  EXPECT_EQ(copy.damageType, eDamageFire);
  // Assignment overwrites the id 2 that second drew with first's 1, so an id tells attacks apart,
  // not record objects.
  second = first;
  EXPECT_EQ(second.attackId, 1);
  EXPECT_EQ(nextAttackId, 2) << "copies draw no id";
}

// The first half checks what the constructor leaves, the second what reset does to a record in
// use. They differ in continuousDamageTime, which starts at 0 but which reset does not touch.
TEST_F(DamageInfoIds, ResetKeepsTheContinuousTimeAndClearsTheNotifyHitFlags) {
  SDamageInfo damage;
  EXPECT_EQ(damage.damageType, eDamageGeneric);
  EXPECT_EQ(damage.strength, 0.0f);
  EXPECT_EQ(damage.continuousStrength, 0.0f);
  EXPECT_EQ(damage.continuousDamageTime, 0.0f);
  EXPECT_EQ(damage.getWeapon(), nullptr);
  EXPECT_EQ(damage.getWhoFired(), nullptr);
  EXPECT_FALSE(damage.getDamageWhoFired());
  EXPECT_FALSE(damage.damageTaken);
  EXPECT_EQ(damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagResponse], 0);
  EXPECT_EQ(damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue], 0);
  EXPECT_TRUE(damage.collisionNotify.isValid());

  // Each value set here differs from the constructor's, so a field that reset skips shows up
  // below.
  damage.continuousDamageTime = 3.5f;
  damage.continuousStrength = 2.0f;
  damage.damageTaken = true;
  damage.damageWhoFired = 1;
  damage.wSourceOfDamage = CVector(1, 2, 3);
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagValid] = 0;
  const int32_t before = damage.attackId;
  damage.reset();
  // Reset draws a fresh id as construction does. The plain + 1 relies on no other record being
  // made in between and on the counter not standing at -1.
  EXPECT_EQ(damage.attackId, before + 1);
  EXPECT_EQ(damage.continuousDamageTime, 3.5f);
  EXPECT_EQ(damage.continuousStrength, 0.0f);
  EXPECT_FALSE(damage.damageTaken);
  EXPECT_FALSE(damage.getDamageWhoFired());
  EXPECT_EQ(damage.wSourceOfDamage.y, 0.0f);
  EXPECT_EQ(damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue], 0);
  EXPECT_EQ(damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagValid], 0) << "the valid flag is left alone";
}

TEST_F(DamageInfoIds, AWeaponWordThatNamesNoLiveActorReadsAsNull) {
  SDamageInfo damage;
  // Both members are plain 32-bit words, not pointers. The getters must turn a word into an actor,
  // and one that matches none gives null.
  damage.weapon = 0x12345678u;
  damage.whoFired = 0xFFFFFFF0u;
  EXPECT_EQ(damage.getWeapon(), nullptr);
  EXPECT_EQ(damage.getWhoFired(), nullptr);
  damage.setWeapon(nullptr);
  EXPECT_EQ(damage.weapon, 0u);
}

class DamageInfoScript : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    GamesysGlobals::initClass();
    SDamageInfo::initClass();
  }
  // A missing key fails the test but does not stop it; -1 stands in for the value, so the
  // remaining keys are still checked.
  static int exported(const char* key) {
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(record, nullptr) << key;
    return record ? record->value : -1;
  }
};

TEST_F(DamageInfoScript, TypesAndMembersAreExportedAtTheirPositions) {
  EXPECT_EQ(exported("EDamageType eDeathGeneric"), 0);
  EXPECT_EQ(exported("EDamageType eDeathElectrocute"), 3);
  EXPECT_EQ(exported("EDamageType eDamageNone"), 100);
  EXPECT_EQ(exported("EDamageType eDamagePoison"), 118);
  EXPECT_EQ(exported("sizeof(SDamageInfo)"), static_cast<int>(sizeof(SDamageInfo)));
  // Only a lower bound, since pointers in the host's build may be wider than 32 bits.
  EXPECT_GE(sizeof(SDamageInfo), 308u) << "at least the record's size with 32-bit pointers";
  // Each member is checked twice: the exported value against the compiler's offset, and that
  // offset against a fixed position. A moved member thus fails even when its export moves with it.
  // The vector at 16 takes three floats, 12 bytes, which puts weapon at 28.
  const struct {
    const char* key;
    size_t offset;
    int position;
  } members[] = {
      {"EDamageType SDamageInfo::damageType", offsetof(SDamageInfo, damageType), 4},
      {"float SDamageInfo::strength", offsetof(SDamageInfo, strength), 8},
      {"float SDamageInfo::continuousStrength", offsetof(SDamageInfo, continuousStrength), 12},
      {"vector SDamageInfo::wSourceOfDamage", offsetof(SDamageInfo, wSourceOfDamage), 16},
      {"@CActor SDamageInfo::weapon", offsetof(SDamageInfo, weapon), 28},
      {"@CActor SDamageInfo::whoFired", offsetof(SDamageInfo, whoFired), 32},
      {"float SDamageInfo::continuousDamageTime", offsetof(SDamageInfo, continuousDamageTime), 36},
      {"bool SDamageInfo::damageWhoFired", offsetof(SDamageInfo, damageWhoFired), 40},
  };
  for (const auto& m : members) {
    EXPECT_EQ(exported(m.key), static_cast<int>(m.offset)) << m.key;
    EXPECT_EQ(static_cast<int>(m.offset), m.position) << m.key;
  }
  // The id is kept from scripts: no export carries its name.
  EXPECT_EQ(OstrelVirtualMachine::findExport("int SDamageInfo::attackId"), nullptr);
}

TEST_F(DamageInfoScript, TheConstructorNativeBuildsARecordInScriptMemory) {
  // A record scripts made: what a script sees before it sets anything.
  alignas(SDamageInfo) static unsigned char memory[sizeof(SDamageInfo)];
  // Static memory starts as zeros, so without this fill the zero checks below would pass even if
  // the constructor wrote nothing.
  std::memset(memory, 0xA5, sizeof(memory));
  OstrelVirtualMachine::exportGlobalVariable("SDamageInfo scripted", memory, nullptr, nullptr,
                                             static_cast<int>(sizeof(memory)));
  const OstrelExport* constructor = OstrelVirtualMachine::findExport("void SDamageInfo::constructor{@SDamageInfo}()");
  // Fatal, because the export is dereferenced on the next line.
  ASSERT_NE(constructor, nullptr);
  OstrelNativeFunction native = OstrelVirtualMachine::findNative(constructor->value, nullptr);
  // The native takes its arguments as a block of 32-bit words; the only one here is the record's
  // script address, not a host pointer.
  uint32_t block[1] = {OstrelVirtualMachine::getScriptAddress(memory)};
  native(block);
  const SDamageInfo* record = reinterpret_cast<const SDamageInfo*>(memory);
  EXPECT_EQ(record->damageType, eDamageGeneric);
  EXPECT_EQ(record->strength, 0.0f);
  EXPECT_EQ(record->continuousStrength, 0.0f);
  EXPECT_NE(record->attackId, 0);
  // Nothing to build at an address scripts cannot reach or at null.
  uint32_t none[1] = {0};
  // Nothing is compared after these two calls: the check is that the native returns from each.
  native(none);
  uint32_t forged[1] = {0x12345678u};
  native(forged);
}

}  // namespace
