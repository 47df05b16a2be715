// The game's physics property record: a writer-made record pinned byte for byte (the flags
// come third in the file though seventh in the record), read back field by field, refused
// when cut anywhere, built with its defaults, and cached through the effect facade.
#include "game/actors/PhysicsObjectProperties.h"
#include "io/MemoryStream.h"
#include "tests/effects/LumivexFixture.h"
#include "tools/PhysicsDefWriter.h"

#include <cstring>

namespace {

// Every number distinct, so that a field read from the wrong place shows.
SPhysPropertiesDesc distinctProperties() {
  SPhysPropertiesDesc d;
  d.damageThreshold = 1.5f;
  d.value2 = 2.5f;
  // Leaves out bit 0x1, the default flag, so a record that kept its default flags would not pass
  // for one that was read.
  d.flags = 0x6;
  d.effectName1 = "smoke";
  d.value4 = 4.5f;
  d.name5 = "named";
  d.value6 = 6.5f;
  // The nine values run from 10 to 18 and the six shake values from 20 to 25. All are exact as
  // floats, so the tests can compare with ==.
  for (int i = 0; i < 9; ++i) d.explosionValues[i] = 10.0f + static_cast<float>(i);
  d.effectName2 = "dust";
  d.burnEffectName = "fire";
  d.explosionEffectName = "boomy";
  for (int i = 0; i < 6; ++i) d.shakeValues[i] = 20.0f + static_cast<float>(i);
  return d;
}

void appendWord(Bytes& out, uint32_t word) {
  // Lowest byte first, whatever the host's byte order: 0x6 becomes 06 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}
void appendFloat(Bytes& out, float value) {
  uint32_t word;
  // Copies the bits instead of converting the number, so 1.5f goes out as the word 0x3FC00000.
  std::memcpy(&word, &value, 4);
  appendWord(out, word);
}
void appendName(Bytes& out, const char* name) {
  // The length counts the closing zero, and the whole is padded to a multiple of four: "smoke"
  // takes 6 bytes and 2 of padding, "dust" 5 and 3. Padding goes by the name's own length, which
  // keeps the record aligned because everything else in it is a whole number of words.
  const size_t length = std::strlen(name) + 1;
  out.insert(out.end(), name, name + length);
  for (size_t i = length; i % 4 != 0; ++i) out.push_back(0);
}

// The common record with every name empty takes 68 bytes.
const size_t kEmptyBaseRecordSize = 68;

// The size is passed apart from the bytes so that a test can offer only the beginning of a record.
bool readProperties(CPhysicsObjectProperties& p, const Bytes& bytes, size_t size) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(size));
  return p.loadBinary(stream);
}

}  // namespace

TEST(PhysicsObjectProperties, TheGamesRecordLiesInFileOrderAndReadsIntoEachField) {
  const Bytes bytes = writePhysicsProperties(distinctProperties());
  Bytes game;
  appendFloat(game, 1.5f);
  appendFloat(game, 2.5f);
  appendWord(game, 0x6);  // flags third in the file
  appendName(game, "smoke");
  appendFloat(game, 4.5f);
  appendName(game, "named");
  appendFloat(game, 6.5f);
  for (int i = 0; i < 9; ++i) appendFloat(game, 10.0f + static_cast<float>(i));
  appendName(game, "dust");
  appendName(game, "fire");
  appendName(game, "boomy");
  for (int i = 0; i < 6; ++i) appendFloat(game, 20.0f + static_cast<float>(i));
  // The game's part is 120 bytes, five names of 8 and twenty words of 4, which makes 188 in all.
  // The size is asserted first because the next line steps 68 bytes into the record, and a shorter
  // one would put that iterator past the end.
  ASSERT_EQ(bytes.size(), kEmptyBaseRecordSize + game.size());
  EXPECT_EQ(Bytes(bytes.begin() + kEmptyBaseRecordSize, bytes.end()), game);

  CPhysicsObjectProperties p;
  ASSERT_TRUE(readProperties(p, bytes, bytes.size()));
  EXPECT_EQ(p.m_fDamageThreshold, 1.5f);
  EXPECT_EQ(p.m_fValue2, 2.5f);
  EXPECT_EQ(p.m_nFlags, 0x6u);
  EXPECT_STREQ(p.m_szEffectName1, "smoke");
  EXPECT_EQ(p.m_fValue4, 4.5f);
  EXPECT_STREQ(p.m_szName5, "named");
  EXPECT_EQ(p.m_fValue6, 6.5f);
  EXPECT_EQ(p.m_fExplosionInnerRadius, 10.0f);
  EXPECT_EQ(p.m_fExplosionOuterRadius, 11.0f);
  // The run of nine is split over several fields: 10 and 11 are the radii, 12 to 15 fill this
  // array and 16 to 18 the next.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.m_afExplosionValues[i], 12.0f + static_cast<float>(i));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.m_afValues[i], 16.0f + static_cast<float>(i));
  EXPECT_STREQ(p.m_szEffectName2, "dust");
  EXPECT_STREQ(p.m_szBurnEffectName, "fire");
  EXPECT_STREQ(p.m_szExplosionEffectName, "boomy");
  // The first of the six shake values lands in this field; the other five are the camera shake.
  EXPECT_EQ(p.m_fExplosiveValue, 20.0f);
  EXPECT_EQ(p.m_fCameraShakeStrength, 21.0f);
  EXPECT_EQ(p.m_fCameraShakeDuration, 22.0f);
  EXPECT_EQ(p.m_fCameraShakeRampUp, 23.0f);
  EXPECT_EQ(p.m_fCameraShakeRampDown, 24.0f);
  EXPECT_EQ(p.m_fCameraShakeSpeed, 25.0f);
}

TEST(PhysicsObjectProperties, ARecordCutAnywhereIsRefused) {
  const Bytes bytes = writePhysicsProperties(distinctProperties());
  // Stops one byte short of the full record, so the cuts fall in the common part, inside numbers,
  // and inside names and their padding. A new object each time keeps one reading from helping the
  // next.
  for (size_t size = 0; size < bytes.size(); ++size) {
    CPhysicsObjectProperties p;
    EXPECT_FALSE(readProperties(p, bytes, size)) << "cut after " << size << " bytes";
  }
}

TEST(PhysicsObjectProperties, AFreshRecordAndSetDefaultsGiveTheDefaults) {
  CPhysicsObjectProperties p;
  const Bytes bytes = writePhysicsProperties(distinctProperties());
  // Filling the record with distinct values first means that a field setDefaults forgot would keep
  // its old value and fail below.
  ASSERT_TRUE(readProperties(p, bytes, bytes.size()));
  p.setDefaults();
  CPhysicsObjectProperties fresh;
  for (const CPhysicsObjectProperties* q : {&p, &fresh}) {
    EXPECT_EQ(q->m_nFlags, 0x1u);
    EXPECT_EQ(q->m_fValue6, -1.0f);
    for (float value : {q->m_fDamageThreshold, q->m_fValue2, q->m_fValue4, q->m_fExplosionInnerRadius,
                        q->m_fExplosionOuterRadius, q->m_afExplosionValues[0], q->m_afExplosionValues[3],
                        q->m_afValues[0], q->m_afValues[2], q->m_fExplosiveValue, q->m_fCameraShakeStrength,
                        q->m_fCameraShakeDuration, q->m_fCameraShakeRampUp, q->m_fCameraShakeRampDown,
                        q->m_fCameraShakeSpeed})
      EXPECT_EQ(value, 0.0f);
    for (const FastString* name : {&q->m_szEffectName1, &q->m_szName5, &q->m_szEffectName2, &q->m_szBurnEffectName,
                                   &q->m_szExplosionEffectName})
      EXPECT_TRUE(name->isEmpty());
  }
  // The defaults written by the writer read back as the defaults.
  CPhysicsObjectProperties written;
  // An untouched description has to agree with the constructor's defaults, or a record written
  // without changes would alter the object that reads it.
  const Bytes defaults = writePhysicsProperties(SPhysPropertiesDesc());
  ASSERT_TRUE(readProperties(written, defaults, defaults.size()));
  EXPECT_EQ(written.m_nFlags, 0x1u);
  EXPECT_EQ(written.m_fValue6, -1.0f);
}

// The effect manager over a disc without a placeholder effect, so that a missing effect
// fails to cache.
class PhysicsObjectPropertiesCache : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so m_disc exists before the effect manager starts
  // and outlives its kill in TearDown.
  void SetUp() override { gLumivex.init(); }
  void TearDown() override { gLumivex.kill(); }
  void writeEffect(const std::string& name) { m_disc.write("fx/" + name + ".lxb", writeEffectFile(plainLxbEffect())); }

  CTempDisc m_disc;
  DynamicString m_error;
  CStrList m_warnings;
};

TEST_F(PhysicsObjectPropertiesCache, EmptyNamesCacheNothingAndTheFirstMissingEffectFails) {
  CPhysicsObjectProperties p;
  // An empty name means no effect: it is neither an error nor worth a warning.
  EXPECT_TRUE(p.cache(m_error, m_warnings));
  EXPECT_EQ(m_warnings.getCount(), 0);

  writeEffect("smoke");
  p.m_szEffectName1 = "smoke";
  // Both "fire" and "boom" are missing at this point. The error must name "fire", which shows that
  // the burn effect is tried before the explosion effect and that caching stops at the first
  // failure.
  p.m_szBurnEffectName = "fire";  // no such effect
  p.m_szExplosionEffectName = "boom";
  EXPECT_FALSE(p.cache(m_error, m_warnings));
  EXPECT_NE(std::strstr(m_error, "fire.lxb"), nullptr) << static_cast<const char*>(m_error);

  writeEffect("fire");
  writeEffect("boom");
  // Cleared so that a message printed by the next check belongs to that call. The same record now
  // caches, so an earlier miss is not held against an effect that has since appeared.
  m_error = "";
  EXPECT_TRUE(p.cache(m_error, m_warnings)) << static_cast<const char*>(m_error);
}
