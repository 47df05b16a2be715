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
  const int before = CAwareness::nGetRegisteredCount();
  {
    CAwareness ear(&listener);
    ear.m_fHearingRadius = 3.0f;
    EXPECT_EQ(CAwareness::nGetRegisteredCount(), before + 1);
    const CVector centre = listener.getBoundsCenter();
    CAwareness::vSoundBroadcast("Far", centre + CVector(5.01f, 0, 0), 4.0f, &source);
    EXPECT_FALSE(ear.bTracking()) << "5.01 ft is beyond sqrt(3² + 4²)";
    CAwareness::vSoundBroadcast("Negative", centre, -1.0f, &source);
    EXPECT_FALSE(ear.bTracking()) << "a negative radius is refused";
    CAwareness::vSoundBroadcast("Near", centre + CVector(4.99f, 0, 0), 4.0f, nullptr);
    EXPECT_TRUE(ear.bTracking());
    EXPECT_EQ(ear.poGetTrackedActor(), nullptr);
    CAwareness::vSoundBroadcast("Near", centre + CVector(4.99f, 0, 0), 4.0f, &source);
    EXPECT_EQ(ear.poGetTrackedActor(), &source) << "an actor replaces a remembered position";
    EXPECT_FALSE(ear.bTrackActor(&listener, CAwareness::eSense_Hearing)) << "one live actor at a time";
    EXPECT_FALSE(ear.bTrackActor(nullptr, CAwareness::eSense_Hearing));
  }
  EXPECT_EQ(CAwareness::nGetRegisteredCount(), before);
}

}  // namespace
