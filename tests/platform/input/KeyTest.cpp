/*
 * Checks that keyboard queries answer from the keyset table only while
 * gAllowEditorMouseAndKeyboardInput is set. The tests write key states, buffer positions and masks
 * straight into the globals and then call gKey, without any polling. Since those globals outlive a
 * test, the fixture resets them before and after it.
 */
#include "platform/input/Key.h"

#include "platform/input/MenuControls.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class KeyTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    std::memset(keyset, 0, sizeof keyset);
    gAllowEditorMouseAndKeyboardInput = 0;
    overrideExtendedKeysSetting = 0;
    keyScanMask = 0x7F;
    keyBufferHead = keyBufferTail = 0;
  }
};

TEST_F(KeyTest, WithoutEditorInputEveryQueryIsFalseAndNothingChanges) {
  // A plain key, a Ctrl and an Alt are all down, so the false answers can only come from the
  // disabled input.
  keyset[0x1C] = keyset[0x1D] = keyset[0x138] = 1;
  keyBufferHead = 3;
  keyBufferTail = 5;
  EXPECT_FALSE(gKey.pressed(0x1C));
  EXPECT_FALSE(gKey.debounce(0x1C));
  EXPECT_FALSE(gKey.pressedCtrl());
  EXPECT_FALSE(gKey.pressedAlt());
  // These two calls would otherwise empty the buffer and widen the mask to 0x1FF.
  gKey.clear();
  gKey.allowExtendedKeys(true);
  EXPECT_EQ(keyset[0x1C], 1);
  EXPECT_EQ(keyBufferHead, 3);
  EXPECT_EQ(keyBufferTail, 5);
  EXPECT_EQ(keyScanMask, 0x7F);
}

TEST_F(KeyTest, WithEditorInputKeysAnswerFromTheTable) {
  gAllowEditorMouseAndKeyboardInput = 1;
  keyset[0x1C] = 1;
  EXPECT_TRUE(gKey.pressed(0x1C));
  // pressed() leaves the entry alone, while debounce() clears it as it answers, so the same two
  // queries fail afterwards.
  EXPECT_TRUE(gKey.debounce(0x1C));
  EXPECT_FALSE(gKey.pressed(0x1C));
  EXPECT_FALSE(gKey.debounce(0x1C));
  // Codes outside the table read as up.
  EXPECT_FALSE(gKey.pressed(-1));
  EXPECT_FALSE(gKey.debounce(kKeysetSize));

  struct SCase {
    int nKey;
    bool bCtrl, bAlt;
  };
  // Ctrl and Alt each have two codes, the second being the first plus 0x100, and either one is
  // enough. 0x1E is an ordinary key that must count as neither.
  for (const SCase& c : {SCase{0x1D, true, false}, SCase{0x11D, true, false}, SCase{0x38, false, true},
                         SCase{0x138, false, true}, SCase{0x1E, false, false}}) {
    std::memset(keyset, 0, sizeof keyset);
    keyset[c.nKey] = 1;
    EXPECT_EQ(gKey.pressedCtrl(), c.bCtrl) << c.nKey;
    EXPECT_EQ(gKey.pressedAlt(), c.bAlt) << c.nKey;
  }

  keyBufferHead = 3;
  keyBufferTail = 5;
  gKey.clear();
  EXPECT_EQ(keyBufferHead, 0);
  EXPECT_EQ(keyBufferTail, 0);
}

TEST_F(KeyTest, ExtendedKeysFollowTheFlagOrTheOverride) {
  gAllowEditorMouseAndKeyboardInput = 1;
  struct SCase {
    bool bFlag;
    uint8_t nOverride;
    int nMask;
  };
  // The flag and the override are combined with a logical or: the narrow mask 0x7F remains only
  // when both are off.
  for (const SCase& c : {SCase{true, 0, 0x1FF}, SCase{false, 0, 0x7F}, SCase{false, 1, 0x1FF}, SCase{true, 1, 0x1FF}}) {
    overrideExtendedKeysSetting = c.nOverride;
    gKey.allowExtendedKeys(c.bFlag);
    EXPECT_EQ(keyScanMask, c.nMask) << c.bFlag << " " << int(c.nOverride);
  }
}

}  // namespace
