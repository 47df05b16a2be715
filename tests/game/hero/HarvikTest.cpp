// The hero as a whole: his saved record (its byte order, a cut at every byte, values that
// are not finite), his checkpoint, his maximum health and focus capacity from the upgrades,
// and the closing report's line of a combat character.
#include "game/flow/Game.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "io/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The whole record of a hero: the combat character's byte, then his 25.
std::vector<uint8_t> savedRecord(CHarvik& hero) {
  // The bytes are copied out because the stream and its buffer end with this function.
  COutStreamMemory out;
  hero.saveState(out);
  return std::vector<uint8_t>(out.getBuffer(), out.getBuffer() + out.getLength());
}

// Loads the record and gives back the error text, or an empty string on success. A failure without
// a message would look the same, so a caller that must tell them apart passes loaded.
std::string loadError(CHarvik& hero, const std::vector<uint8_t>& bytes, bool* loaded = nullptr) {
  CInStreamMemory in(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  const bool ok = hero.loadState(in, error);
  if (loaded) *loaded = ok;
  return ok ? std::string() : std::string(static_cast<const char*>(error));
}

// A float of the record, which holds them high byte first.
void putRecordFloat(std::vector<uint8_t>& bytes, int offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  // The shifts run 24, 16, 8, 0, so the top byte is stored first on any host: 1.0 becomes 3F 80 00
  // 00.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
}

// Progress data with the listed upgrades bought, in place of the game's while it lives.
class CUpgradedProgress {
 public:
  // The old pointer is taken before the body replaces it. The upgrade numbers are used directly as
  // indices and must lie within the array.
  explicit CUpgradedProgress(std::vector<int> upgrades) : m_poPrevious(gPersistentData) {
    for (int upgrade : upgrades) m_oData.m_abUpgradeUnlocked[upgrade] = 1;
    gPersistentData = &m_oData;
  }
  // The global is given back before m_oData goes away, so it never points at dead data.
  ~CUpgradedProgress() { gPersistentData = m_poPrevious; }

 private:
  CPersistentData m_oData;
  CPersistentData* m_poPrevious;
};

TEST(CHarvikTest, TheSavedRecordRoundTripsHighByteFirst) {
  CHarvik* hero = new CHarvik;
  // The 25 bytes are three floats of position, three of orientation and one byte for the shield:
  // 12 + 12 + 1.
  EXPECT_EQ(hero->getSaveStateSize(), CBCCharacter::kSaveStateSize + 25);
  hero->setCheckPointInfo(CVector(1.0f, -2.5f, 300.0f), CEulerAngles(0.25f, -1.5f, 0.0f));
  hero->vEnableShield(false);
  const std::vector<uint8_t> bytes = savedRecord(*hero);
  ASSERT_EQ(static_cast<int>(bytes.size()), hero->getSaveStateSize());
  // 1.0 is 0x3F800000: written high byte first whatever the host.
  const uint8_t one[4] = {0x3F, 0x80, 0x00, 0x00};
  // Byte 0 belongs to the combat character, so the position's x starts at byte 1.
  EXPECT_EQ(std::memcmp(&bytes[1], one, 4), 0);
  EXPECT_EQ(bytes.back(), 0) << "the shield was disabled";

  // A second hero does the loading, so the values checked can only have come from the record.
  CHarvik* other = new CHarvik;
  bool loaded = false;
  EXPECT_EQ(loadError(*other, bytes, &loaded), "");
  EXPECT_TRUE(loaded);
  EXPECT_EQ(other->m_vecCheckPointPos.x, 1.0f);
  EXPECT_EQ(other->m_vecCheckPointPos.y, -2.5f);
  EXPECT_EQ(other->m_vecCheckPointPos.z, 300.0f);
  EXPECT_EQ(other->m_oCheckPointOrient.pitch, 0.25f);
  EXPECT_EQ(other->m_oCheckPointOrient.heading, -1.5f);
  EXPECT_EQ(other->m_oCheckPointOrient.bank, 0.0f);
  EXPECT_FALSE(other->m_bShieldEnabled);
  delete other;
  delete hero;
}

TEST(CHarvikTest, ARecordCutAtAnyByteFailsWithTheFieldItStopsIn) {
  CHarvik* hero = new CHarvik;
  hero->setCheckPointInfo(CVector(5.0f, 6.0f, 7.0f), CEulerAngles(0.0f, 1.0f, 0.0f));
  const std::vector<uint8_t> bytes = savedRecord(*hero);
  const int base = CBCCharacter::kSaveStateSize;
  // The full length is left out, so at least one byte is missing from every record tried.
  for (int cut = 0; cut < static_cast<int>(bytes.size()); ++cut) {
    SCOPED_TRACE(cut);
    CHarvik* victim = new CHarvik;
    // A checkpoint that the record does not contain, so that any value stored by a failed load
    // would show.
    victim->setCheckPointInfo(CVector(-1.0f, -1.0f, -1.0f), CEulerAngles(0.0f, 0.0f, 0.0f));
    // Negative when even the combat character's part is incomplete. From there 0 to 11 stops in
    // the position, 12 to 23 in the orientation, and 24 lacks only the shield's byte.
    const int own = cut - base;  // bytes of the hero's own record that are there
    const char* expected = own < 0    ? "CBCCharacter::loadState - error reading bCreated"
                           : own < 12 ? "CHarvik::loadState - error reading nCheckPointPos"
                           : own < 24 ? "CHarvik::loadState - error reading oOrient"
                                      : "CHarvik::loadState - error reading bShieldEnabled";
    EXPECT_EQ(loadError(*victim, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)), expected);
    // This holds even when the position was read in full, so the load must keep its values aside
    // until every field has been read.
    EXPECT_EQ(victim->m_vecCheckPointPos.x, -1.0f) << "a failed load stores nothing of the hero's";
    delete victim;
  }
  // The case named in the record's description: 12 of the hero's bytes.
  EXPECT_EQ(loadError(*hero, std::vector<uint8_t>(bytes.begin(), bytes.begin() + base + 12)),
            "CHarvik::loadState - error reading oOrient");
  delete hero;
}

TEST(CHarvikTest, APositionOutsideTheWorldOrAnOrientationThatIsNotFiniteFailsTheLoad) {
  CHarvik* hero = new CHarvik;
  const std::vector<uint8_t> good = savedRecord(*hero);
  const int base = CBCCharacter::kSaveStateSize;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Offsets 0, 4 and 8 from the base are the position's floats, 12 to 20 the orientation's. The
  // value 1e30 is finite but still refused, so the position has a range check beyond the
  // finiteness asked of the angles.
  const struct {
    int nOffset;
    float fValue;
    const char* szError;
  } cases[] = {
      {base + 0, nan, "CHarvik::loadState - nCheckPointPos outside the world"},
      {base + 4, 1e30f, "CHarvik::loadState - nCheckPointPos outside the world"},
      {base + 8, -inf, "CHarvik::loadState - nCheckPointPos outside the world"},
      {base + 12, inf, "CHarvik::loadState - oOrient not finite"},
      {base + 20, nan, "CHarvik::loadState - oOrient not finite"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    putRecordFloat(bytes, c.nOffset, c.fValue);
    // Set again for every row, so each failed load is judged against a known checkpoint.
    hero->setCheckPointInfo(CVector(9.0f, 9.0f, 9.0f), CEulerAngles(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(loadError(*hero, bytes), c.szError);
    EXPECT_EQ(hero->m_vecCheckPointPos.x, 9.0f) << "nothing stored";
  }
  std::vector<uint8_t> bytes = good;
  // The last byte is the shield flag; 2 is no valid flag value, and the message quotes it.
  bytes.back() = 2;
  EXPECT_EQ(loadError(*hero, bytes), "CHarvik::loadState - bad bShieldEnabled 2");
  delete hero;
}

TEST(CHarvikTest, TheCheckpointPutsTheHeroBackWhereItWasTaken) {
  CHarvik* hero = new CHarvik;
  hero->setCheckPointInfo(CVector(3.0f, 1.0f, -2.0f), CEulerAngles(0.0f, 1.5f, 0.0f));
  // Moved away first, so that the return to the checkpoint can be seen.
  hero->setWorldPosition(CVector(40.0f, 0.0f, 40.0f));
  hero->moveToCheckPointPos();
  EXPECT_FLOAT_EQ(hero->getWorldPosition().x, 3.0f);
  EXPECT_FLOAT_EQ(hero->getWorldPosition().y, 1.0f);
  EXPECT_FLOAT_EQ(hero->getWorldPosition().z, -2.0f);
  EXPECT_NEAR(hero->getOrientation().heading, 1.5f, 1e-5f);
  EXPECT_NEAR(hero->m_fDesiredHeading, 1.5f, 1e-5f) << "he turns to the checkpoint's heading";
  EXPECT_NEAR(hero->m_fCameraTargetHeading, 1.5f, 1e-5f);
  delete hero;
}

TEST(CHarvikTest, HealthUpgradesRaiseTheMaximumAndFocusUpgradesTheCapacity) {
  // Upgrades 16 and 17 each add half of the base health. The focus capacity is 3 plus one for each
  // of 12 to 15 owned, so all four give 7.
  const struct {
    std::vector<int> upgrades;
    float fHealthFactor;
    int nFocus;
  } cases[] = {
      {{}, 1.0f, 3},
      {{16}, 1.5f, 3},
      {{16, 17}, 2.0f, 3},
      {{12}, 1.0f, 4},
      {{13}, 1.0f, 4},  // a later focus upgrade without the first adds one to 3
      {{12, 13, 14, 15}, 1.0f, 7},
  };
  for (const auto& c : cases) {
    // Lives for one round of the loop, so the upgrades of one case do not add to the next, and it
    // must outlast the calls on the hero below.
    CUpgradedProgress progress(c.upgrades);
    CHarvik* hero = new CHarvik;
    hero->m_fHealthMax = 1000.0f;
    // The factor is applied when the maximum is asked for; the field holds the base value of 1000.
    EXPECT_FLOAT_EQ(hero->fGetHealthMax(), 1000.0f * c.fHealthFactor);
    EXPECT_EQ(hero->nFocusCapacity(), c.nFocus);
    delete hero;
  }
}

TEST(CHarvikTest, TheClosingLineOfACombatCharacterAddsHealthAndState) {
  CHarvik* hero = new CHarvik;
  hero->setName("Hero");
  hero->setWorldPosition(CVector(-8.0f, 0.0f, 1.5f));
  hero->m_fHealthMax = 1000.0f;
  hero->m_fHealth = 750.0f;
  DynamicString line;
  CGame::formatCharacterReport(*hero, line);
  EXPECT_STREQ(static_cast<const char*>(line),
               "Character Hero CHarvik pos (-8.00, 0.00, 1.50) health 750/1000 state S_INVALID");
  // Written directly, so no state entry runs; the report only reads the current state. Before this
  // the machine has not been started and shows S_INVALID.
  hero->poGetSM()->m_eCurrentState = S_RUN;
  // The same string is used again, and the exact comparison shows that the report replaces its
  // text instead of adding to it.
  CGame::formatCharacterReport(*hero, line);
  EXPECT_STREQ(static_cast<const char*>(line),
               "Character Hero CHarvik pos (-8.00, 0.00, 1.50) health 750/1000 state S_RUN");
  delete hero;

  // A plain CCharacter has no health or state to show, so its line must end after the position.
  CCharacter* walker = new CCharacter;
  walker->setName("Walker");
  walker->setWorldPosition(CVector(1.0f, 2.0f, 3.0f));
  CGame::formatCharacterReport(*walker, line);
  EXPECT_STREQ(static_cast<const char*>(line), "Character Walker CCharacter pos (1.00, 2.00, 3.00)")
      << "a character that does not fight reports only its place";
  delete walker;
}

}  // namespace
