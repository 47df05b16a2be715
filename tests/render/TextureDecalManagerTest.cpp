// Detaching a decal group.
#include "render/TextureDecalManager.h"

#include <gtest/gtest.h>

namespace {

TEST(TextureDecalManager, KillDetachesOneGroupAndIgnoresGroupsItDoesNotHave) {
  CTextureDecalManager manager;
  STextureDecal first, second, other;
  first.m_nGroup = second.m_nGroup = 3;
  // Group 3 is a chain of two decals reached through its head.
  first.m_poNextInGroup = &second;
  other.m_nGroup = 4;
  // A group's head sits at its number less one.
  manager.m_apGroupHeads[2] = &first;
  manager.m_apGroupHeads[3] = &other;
  // In 16 bits 65536 becomes 0, which has no head; group 7 is merely empty.
  for (int group : {0, 7, 257, 65536, -1}) manager.kill(group);  // -1 is 65535: beyond the heads
  EXPECT_EQ(manager.m_apGroupHeads[2], &first);
  manager.kill(3 + 65536);  // taken as 16 bits: group 3
  // The whole chain is cleared, not just its head.
  EXPECT_EQ(first.m_nGroup, 0);
  EXPECT_EQ(first.m_poNextInGroup, nullptr);
  EXPECT_EQ(second.m_nGroup, 0);
  EXPECT_EQ(other.m_nGroup, 4);
  EXPECT_EQ(manager.m_apGroupHeads[3], &other);
}

}  // namespace
