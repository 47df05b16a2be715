// The hero on the sample disc's body can play every move his code asks for by name: a
// name his skeleton lacks only warns and the move fails where a player meets it (a roll, a
// leaping strike after a combo, a jump with the stick held).
#include "tests/game/enemies/EnemyArenaFixture.h"

#include "anim/SkeletalAnimation.h"
#include "tests/game/actors/PoseCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using HarvikDiscMovesTest = CEnemyArenaFixture;

// Every animation the hero's states, attacks, leaps and shield name, as they name them.
const char* const kHarvikNamedMoves[] = {
    "IdleBlock", "RailSlide_Blend", "RunBlock", "WalkingBlock", "ZipLine_Blend", "atk_back_01", "atk_back_02",
    "atk_counter_trumbolt_melee_01", "atk_front_01", "atk_front_02", "atk_front_03", "atk_front_04",
    "atk_groundkill_01", "atk_jump_kick", "atk_jump_land_front_01", "atk_left_01", "atk_left_02",
    "atk_punch_trumbolt_01", "atk_punch_trumbolt_02", "atk_right_01", "atk_right_02", "atk_shieldcatch",
    "atk_shieldthrow_01", "atk_shieldthrow_back", "atk_shieldthrow_left", "atk_shieldthrow_right",
    "atk_traverse_back_01", "atk_traverse_front_01", "atk_traverse_left_01", "atk_traverse_right_01",
    "block_idle_hit", "block_vexler_laser_01", "climbwall_down_01", "climbwall_left_01", "climbwall_right_01",
    "climbwall_up_01", "death_01", "death_electric_01", "dev_cannon_idle", "dev_cannon_recoil", "dmg_electric_01",
    "dmg_heavy_back_01", "dmg_heavy_body_01", "dmg_heavy_head_01", "dmg_heavy_left_01", "dmg_heavy_right_01",
    "dmg_knockdown_front_01", "getup_01", "idle_aggressive_01", "idle_aggressive_02", "idle_combat_01",
    "idle_occasional_01", "idle_shieldthrow_01", "idle_teeter_01", "idle_tightrope", "idle_wall_01", "jump_air",
    "jump_air_up", "jump_b3u0", "jump_f0u0", "jump_f0u2", "jump_f1u0", "jump_f1u1", "jump_f1u2", "jump_f2u0",
    "jump_f2u0_02", "jump_f3u0", "jump_f3u2", "jump_f4u1", "jump_l3u0", "jump_land_epic_01", "jump_land_idle",
    "jump_land_run", "jump_land_tightrope", "jump_land_walk", "jump_land_zipline", "jump_poleswing_start",
    "jump_r3u0", "jump_takeoff_idle", "jump_takeoff_run", "jump_takeoff_walk", "knock_back_vexler_01",
    "poleswing_idle", "poleswing_to_land", "poleswing_to_poleswing", "poleswing_turn180_01", "roll_forward",
    "run_atk_shieldcatch", "run_atk_shieldthrow_01", "run_atk_shieldthrow_back", "run_atk_shieldthrow_left",
    "run_atk_shieldthrow_right", "run_forward_01", "run_forward_stop", "run_tightrope", "shield_retrieve_wall_01",
    "slide_tightrope_forward", "spin_atk_01", "walk_forward_01", "walk_tightrope", "zipline_jump",
};

TEST_F(HarvikDiscMovesTest, EveryMoveHisCodeNamesIsOnHisDiscBody) {
  for (const char* szName : kHarvikNamedMoves) {
    SCOPED_TRACE(szName);
    EXPECT_TRUE(m_poHero->m_modelInstance.bAnimation_PlayByName(szName, 0, true, 0.0f, 0.0f, true, 1.0f));
    EXPECT_STREQ(m_poHero->m_modelInstance.szAnimation_GetAnimationCurrent(0), szName);
    EXPECT_GT(m_poHero->m_modelInstance.fAnimation_GetEndFrameCurrent(0), 0.0f);
  }
}

// The named range of the clip playing on channel 0, or null.
const SAnimationRange* rangeOfCurrent(CGameModelInstance& model, const char* szRange) {
  const int range = model.nAnimation_GetRange(szRange);
  if (range < 0) return nullptr;
  return model.poAnimation_GetRangeByAnimationIndex(range, model.nAnimation_GetAnimationIndexCurrent(0), 0);
}

// A leap with no window for Action never queues the next one, and a reach on a wall without
// its flight and travel spans snaps him to the new hold on its first frame: each clip his
// leaps play carries the ranges his traversal reads, inside the clip.
TEST_F(HarvikDiscMovesTest, HisLeapsAndWallReachesCarryTheRangesHisTraversalReads) {
  struct SCase {
    const char* szClip;
    bool bLeapWindow;  // l
    bool bFlight;      // h
    bool bTravel;      // SLIDE, ending with h
  };
  const SCase cases[] = {
      {"jump_f0u0", true, false, false},        {"jump_f1u0", true, false, false},
      {"jump_f2u0", true, false, false},        {"jump_f3u0", true, true, true},
      {"jump_f0u2", true, false, false},        {"jump_f1u1", true, false, false},
      {"jump_f1u2", true, false, false},        {"jump_f4u1", true, false, false},
      {"jump_f3u2", true, false, false},        {"jump_f2u0_02", true, false, false},
      {"jump_b3u0", true, false, false},        {"jump_l3u0", true, false, false},
      {"jump_r3u0", true, false, false},        {"jump_poleswing_start", true, false, false},
      {"poleswing_to_land", true, false, false}, {"poleswing_to_poleswing", true, false, false},
      {"climbwall_up_01", true, true, true},    {"climbwall_down_01", true, true, true},
      {"climbwall_left_01", true, true, false}, {"climbwall_right_01", true, true, false},
  };
  CGameModelInstance& model = m_poHero->m_modelInstance;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szClip);
    ASSERT_TRUE(model.bAnimation_PlayByName(c.szClip, 0, true, 0.0f, 0.0f, true, 1.0f));
    const float fEnd = model.fAnimation_GetEndFrameCurrent(0);
    const SAnimationRange* window = rangeOfCurrent(model, "l");
    const SAnimationRange* flight = rangeOfCurrent(model, "h");
    const SAnimationRange* travel = rangeOfCurrent(model, "SLIDE");
    EXPECT_EQ(window != nullptr, c.bLeapWindow);
    EXPECT_EQ(flight != nullptr, c.bFlight);
    EXPECT_EQ(travel != nullptr, c.bTravel);
    for (const SAnimationRange* range : {window, flight, travel}) {
      if (!range) continue;
      EXPECT_LT(range->m_start, range->m_end);
      EXPECT_GE(range->m_start, 0.0f);
      EXPECT_LE(range->m_end, fEnd);
    }
    // The window opens once he is in the air, not at the take-off.
    if (window) {
      EXPECT_GT(window->m_start, 0.0f);
    }
    if (flight && travel) {
      EXPECT_FLOAT_EQ(travel->m_end, flight->m_end);
    }
  }
}

std::vector<SPoseBone> poseAtSlope(CGameModelInstance& model, float fSlope) {
  model.vAnimation_SetValueByName("Slope", fSlope);
  model.vAnimation_Process(0.0f);
  return poseCopy(model);
}

// The rides' blends follow "Slope": level, the ride's own pose; steep, another; half way,
// between the two.
TEST_F(HarvikDiscMovesTest, TheRidesBlendsFollowTheSlopeOfTheWayDown) {
  CGameModelInstance& model = m_poHero->m_modelInstance;
  for (const char* szBlend : {"RailSlide_Blend", "ZipLine_Blend"}) {
    SCOPED_TRACE(szBlend);
    ASSERT_TRUE(model.bAnimation_PlayByName(szBlend, 0, true, 0.0f, 0.0f, true, 1.0f));
    const std::vector<SPoseBone> level = poseAtSlope(model, 0.0f);
    const std::vector<SPoseBone> steep = poseAtSlope(model, 1.0f);
    const std::vector<SPoseBone> half = poseAtSlope(model, 0.5f);
    const float fApart = poseDistance(level, steep);
    EXPECT_GT(fApart, 0.1f);
    EXPECT_GT(poseDistance(half, level), 0.25f * fApart);
    EXPECT_GT(poseDistance(half, steep), 0.25f * fApart);
  }
}

// Handed the sonic cannon, he holds it in his hands, barrel level before him: its shot
// leaves the muzzle at the bell's mouth, the barrel's length from his hand, and flies level
// the way he faces. A cannon left at the world's origin, a model without its muzzle or a pose
// that tips the barrel fires from nowhere, into the sky or into the ground.
TEST_F(HarvikDiscMovesTest, HisSonicCannonFiresLevelAheadFromHisHands) {
  copyFromDisc("skeletal/Weapons/gun.skb");
  copyFromDisc("skeletal/Weapons/canon/canon.bfm");
  copyFromDisc("animations/Weapons/still.ani");
  writeMaterialFile("gunmetal", SMaterialWriterDesc());
  CWeaponBase::STweaks& cannonPage = page(eWeaponTweakPage_GunSonicCannon);
  const CWeaponBase::STweaks saved = cannonPage;
  cannonPage.m_bShoot = true;
  cannonPage.m_fShoot_Speed = 40.0f;
  for (const float heading : {0.0f, 2.0f}) {
    SCOPED_TRACE(heading);
    const CVector at(0.0f, 0.0f, 0.0f);
    const CEulerAngles facing(0.0f, heading, 0.0f);
    m_poHero->setPosEulerAngles(&at, &facing);
    ASSERT_TRUE(m_poHero->bProcessEvent(E_SONICCANNON, nullptr));
    CWeaponBase* cannon = m_poHero->poGetWeapon(CHarvik::kSonicCannonSlot);
    ASSERT_NE(cannon, nullptr);
    // His pose at the cannon once its blend is over, and the cannon in his hand.
    for (int frame = 0; frame < 15; ++frame) m_poHero->m_modelInstance.vAnimation_Process(kGruntDiscDt);
    cannon->process(0.0f);
    CVector hand;
    ASSERT_TRUE(m_poHero->m_modelInstance.bTag_GetWorldPos("d_r_hand", hand));
    CVector start;
    CVector direction;
    fireOnce(*cannon, m_poHero, start, direction);
    if (HasFatalFailure()) return;
    EXPECT_NEAR((start - hand).length(), 1.6f, 0.05f) << "the shot leaves from the bell's mouth";
    EXPECT_GT(start.y, 2.5f) << "from his hands' height";
    EXPECT_LT(std::fabs(direction.y), 0.1f) << "level, neither into the sky nor the ground";
    CVector flat = direction;
    flat.y = 0.0f;
    flat.normalize();
    EXPECT_GT(flat.dotProduct(m_poHero->vecGetForward()), 0.99f) << "the way he faces";
    ASSERT_TRUE(m_poHero->bProcessEvent(E_RESET, nullptr));
  }
  cannonPage = saved;
}

}  // namespace
