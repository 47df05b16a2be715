// The logical controls: the default bindings, lookups by tag, the button schemes and the
// players' ports.
#include "game/flow/Game.h"
#include "platform/input/Controller.h"

#include <gtest/gtest.h>

namespace {

// The tests work on the global gGame, so the fixture notes every player's port and scheme before a
// test changes them and puts them back afterwards. Default bindings are set at both ends, so no
// test sees the bindings of the one before.
class CGameControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int player = 0; player < CGame::kPlayerCount; ++player) {
      m_anPorts[player] = gGame.getPlayerPhysicalControllerPort(player);
      m_anSchemes[player] = gGame.getControlScheme(player);
    }
    gGame.defaultControls();
  }
  void TearDown() override {
    for (int player = 0; player < CGame::kPlayerCount; ++player) {
      gGame.setPlayerPhysicalControllerPort(player, m_anPorts[player]);
      gGame.setControlMapping(player, m_anSchemes[player]);
    }
    gGame.defaultControls();
  }
  // Reads the live table, so a reference taken before a scheme change shows the new binding after
  // it. The index is not checked and has to be below m_nMappings.
  const SControlMapping& mapping(int player, int control) {
    return gGame.getControlInstance(player)->m_poMappings[control];
  }
  int m_anPorts[CGame::kPlayerCount];
  int m_anSchemes[CGame::kPlayerCount];
};

TEST_F(CGameControlsTest, EveryPlayerGetsTheDefaultBindings) {
  struct SCase {
    int nControl;
    int nPhysical;
    int nType;
  };
  // A physical number of -1 with type 0 is a control bound to nothing.
  const SCase cases[] = {
      {0, -1, 0},  {3, kButtonDPadDown, kMappingButton}, {10, kButtonPlus, kMappingButton},
      {11, 8, kMappingAxis}, {12, 11, kMappingAxis},     {13, 12, kMappingAxis},
      {15, 9, kMappingAxis}, {16, kButtonA, kMappingButton}, {17, kButtonB, kMappingButton},
      {20, kButtonC, kMappingButton}, {22, -1, 0},        {23, -1, 0},
      {24, kButtonOne, kMappingButton}, {28, kButtonTwo, kMappingButton}, {42, kButtonA, kMappingButton},
      {47, kButtonMinus, kMappingButton}, {48, -1, 0},   {52, kButtonDPadRight, kMappingButton},
  };
  for (int player = 0; player < CGame::kPlayerCount; ++player) {
    // An assert, because the cases below index the table up to control 52, the last of 53.
    ASSERT_EQ(gGame.getControlInstance(player)->m_nMappings, 53);
    for (const SCase& c : cases) {
      const SControlMapping& m = mapping(player, c.nControl);
      EXPECT_EQ(m.m_nPhysical, c.nPhysical) << "player " << player << " control " << c.nControl;
      EXPECT_EQ(m.m_nType, c.nType) << "player " << player << " control " << c.nControl;
      EXPECT_EQ(m.m_nInvert, -1);
    }
  }
  EXPECT_EQ(gGame.getLogicalControlCount(), 53);
  EXPECT_STREQ(gGame.getLogicalControlDisplayName(43), "Menu Accept");
  EXPECT_EQ(gGame.getLogicalControlDisplayName(42), nullptr) << "bound to A without a name";
}

TEST_F(CGameControlsTest, ControlsAreFoundByTagInAnyCase) {
  struct SCase {
    const char* szTag;
    int nControl;
  };
  // Empty and null tags are ordinary misses that give -1, the same as an unknown name.
  const SCase cases[] = {{"menu_accept", 43}, {"MENU_ACCEPT", 43}, {"Attack", 17}, {"turnaxisname", 11},
                         {"NoSuchTag", -1},   {"", -1},             {nullptr, -1}};
  // The null case needs its own text, since streaming a null char pointer is undefined.
  for (const SCase& c : cases) EXPECT_EQ(gGame.findLogicalControlByTag(c.szTag), c.nControl) << (c.szTag ? c.szTag : "null");
  // The kind must match: an axis control has no button mapping and the reverse.
  EXPECT_EQ(gGame.getButtonMappingForLogicalControl("TurnAxisName", 0), -1);
  // The tag leads to control 11, whose default binding is axis 8.
  EXPECT_EQ(gGame.getAxisMappingForLogicalControl("TurnAxisName", 0), 8);
  EXPECT_EQ(gGame.getButtonMappingForLogicalControl("ACTION", 0), kButtonA);
  // The tag exists but is bound to a button, so asking for a key gives -1 just like an unknown
  // tag.
  EXPECT_EQ(gGame.getKeyMappingForLogicalControl("ACTION", 0), -1);
  EXPECT_EQ(gGame.getButtonMappingForLogicalControl("NoSuchTag", 0), -1);
}

TEST_F(CGameControlsTest, TheAlternativeSchemeSwapsOnlyActionAndAttack) {
  struct SCase {
    int nScheme;
    int nAction, nAttack;
  };
  // Scheme 1 comes first so that the 0 after it has a swap to undo. The unknown scheme 7 is stored
  // as given but binds like scheme 0.
  const SCase cases[] = {{1, kButtonB, kButtonA}, {0, kButtonA, kButtonB}, {7, kButtonA, kButtonB}};
  for (const SCase& c : cases) {
    gGame.setControlMapping(2, c.nScheme);
    EXPECT_EQ(gGame.getControlScheme(2), c.nScheme);
    EXPECT_EQ(mapping(2, 16).m_nPhysical, c.nAction) << "scheme " << c.nScheme;
    EXPECT_EQ(mapping(2, 17).m_nPhysical, c.nAttack) << "scheme " << c.nScheme;
    EXPECT_EQ(mapping(2, 18).m_nPhysical, kButtonZ);
    EXPECT_EQ(mapping(2, 19).m_nPhysical, kButtonZ);
    EXPECT_EQ(mapping(2, 20).m_nPhysical, kButtonC);
    EXPECT_EQ(mapping(2, 21).m_nPhysical, kButtonC) << "the quick throw keeps its binding";
    EXPECT_EQ(mapping(1, 16).m_nPhysical, kButtonA) << "other players keep theirs";
  }
}

TEST_F(CGameControlsTest, PlayersOutsideTheFourHaveNoPortOrController) {
  // The controller is looked up through the port, not the player number: player 1 on port 3 gets
  // the fourth entry of gController.
  gGame.setPlayerPhysicalControllerPort(1, 3);
  EXPECT_EQ(gGame.getPlayerPhysicalControllerPort(1), 3);
  EXPECT_EQ(gGame.getPlayerPhysicalController(1), &gController[3]);
  // 4 is the first number past the last player. The setter ignores such players, so the port 2 it
  // was given does not come back.
  for (int player : {4, 9, -1}) {
    gGame.setPlayerPhysicalControllerPort(player, 2);
    EXPECT_EQ(gGame.getPlayerPhysicalControllerPort(player), -1);
    EXPECT_EQ(gGame.getPlayerPhysicalController(player), nullptr);
  }
  // A valid player may have port -1, which must give null and not be used as an index into
  // gController.
  gGame.setPlayerPhysicalControllerPort(1, -1);
  EXPECT_EQ(gGame.getPlayerPhysicalController(1), nullptr) << "no port, no controller";
}

}  // namespace
