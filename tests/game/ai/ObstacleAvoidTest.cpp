// The least obstacle avoidance: no obstacles are known, so every path stays as it is and
// the destination is its second point; and the hearing of the least awareness.
#include "game/ai/Awareness.h"
#include "game/ai/ObstacleAvoid.h"

#include "game/actors/Actor.h"
#include "world/NavMeshPathQuery.h"

#include <gtest/gtest.h>

namespace {

TEST(ObstacleAvoid, EveryPathStaysAndTheDestinationIsItsSecondPoint) {
  CObstacleAvoid avoid;
  SNavMeshPathQuery path;
  path.m_nPathCount = 3;
  path.m_avecPath[0] = CVector(0, 0, 0);
  path.m_avecPath[1] = CVector(5, 0, 0);
  path.m_avecPath[2] = CVector(5, 0, 5);
  CObstacleAvoid::SObstacleAvoidInput input;
  input.poPath = &path;
  CObstacleAvoid::SObstacleAvoidOutput output;
  output.nState = CObstacleAvoid::eState_DetourWritten;
  avoid.solve(input, output);
  EXPECT_EQ(output.nState, CObstacleAvoid::eState_NoDetour);
  EXPECT_EQ(output.vecDestination, CVector(5, 0, 0));
  EXPECT_EQ(path.m_nPathCount, 3);
  EXPECT_EQ(path.m_avecPath[2], CVector(5, 0, 5));

  path.m_nPathCount = 1;
  avoid.solve(input, output);
  EXPECT_EQ(output.vecDestination, CVector(0, 0, 0)) << "a one-point path steers at that point";
  input.poPath = nullptr;
  avoid.solve(input, output);
  EXPECT_EQ(output.nState, CObstacleAvoid::eState_NoDetour);
  EXPECT_EQ(output.vecDestination, CVector(0, 0, 0));
}

TEST(Awareness, ASoundIsHeardWithinTheSumOfTheSquaredRadii) {
  CActor listener;
  CActor source;
  const CVector at(0, 0, 0);
  listener.setBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)));
  listener.setWorldPosition(at);
  const int before = CAwareness::nGetAwarenessInstances();
  {
    // A passive listener hears 20 ft: a sound of radius 15 reaches sqrt(20² + 15²) = 25 ft.
    CAwareness ear;
    ear.init(&listener, c_eAwarenessTweakPage_AI, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr);
    EXPECT_EQ(CAwareness::nGetAwarenessInstances(), before + 1);
    const CVector centre = listener.getBoundsCenter();
    CAwareness::vSoundBroadcast("Far", centre + CVector(25.01f, 0, 0), 15.0f, &source);
    EXPECT_FALSE(ear.oGetEntry().bActive) << "25.01 ft is beyond sqrt(20² + 15²)";
    CAwareness::vSoundBroadcast("Negative", centre, -1.0f, &source);
    EXPECT_FALSE(ear.oGetEntry().bActive) << "a negative radius is refused";
    CAwareness::vSoundBroadcast("Near", centre + CVector(24.99f, 0, 0), 15.0f, nullptr);
    EXPECT_TRUE(ear.oGetEntry().bActive);
    EXPECT_EQ(ear.poGetActor(0), nullptr);
    CAwareness::vSoundBroadcast("Near", centre + CVector(24.99f, 0, 0), 15.0f, &source);
    EXPECT_EQ(ear.poGetActor(0), &source) << "an actor replaces a remembered position";
    EXPECT_FALSE(ear.bTrackActor(&listener, CAwareness::eSense_Hearing)) << "one live actor at a time";
    EXPECT_FALSE(ear.bTrackActor(nullptr, CAwareness::eSense_Hearing));
  }
  EXPECT_EQ(CAwareness::nGetAwarenessInstances(), before);
}

}  // namespace
