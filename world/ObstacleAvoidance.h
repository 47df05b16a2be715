// Local obstacle avoidance: where a character that wants to steer to a point should steer
// instead so as not to run into the actors in front of it. The cheap tests come first: a
// recent answer for the same character, then the actors gathered around it, then one box
// swept ahead of it; only then is the voxel grid set up, the actors' footprints drawn into
// it and a detour searched. Answers are cached per character for up to a second and aged
// every frame.
//
// Cached answers name their character and the actor in the way by entity handle, so an
// answer whose character or blocker has since been destroyed is never handed out.
//
// One manager, gTheOnlyObstacleAvoidance, reached through gObstacleAvoidance; its state is
// static. Main thread only, one solve at a time.
#pragma once

#include "core/StaticHeap.h"
#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "world/OABase.h"
#include "world/VoxelGrid.h"

#include <cstdint>

class CActor;
class CActorBase;
class CObsAvoidQuery;

class CObstacleAvoidance : public COABase {
 public:
  static constexpr int kMaxCachedAnswers = 32;
  // Actors farther than this above or below the character are never obstacles.
  static constexpr float kMaxObstacleHeightDifference = 6.0f;

  struct SCachedQueryResult {
    CEntityHandle<CActor> hOwner;  // the character the answer belongs to
    int32_t nResult;  // 0 or a failed code of the grid
    CVector vecGoal;  // the query's goal when the answer was computed
    CVector vecPoint;  // the point to steer toward
    CEntityHandle<CActor> hBlocker;  // the actor that was in the way, when there was one
    bool bHadBlocker;
    float fTimeToLive;  // seconds
  };

  CObstacleAvoidance();
  // Clears gObstacleAvoidance and resets like reset.
  ~CObstacleAvoidance();
  CObstacleAvoidance(const CObstacleAvoidance&) = delete;
  CObstacleAvoidance& operator=(const CObstacleAvoidance&) = delete;

  // The point to steer toward; the query's flags get the result bits and its blocker the
  // actor in the way.
  CVector solve(CObsAvoidQuery& query);
  // Ages the cached answers by the frame time; expired ones, and those of characters that
  // are gone, are dropped.
  void process(float dt);
  // Resets the grid and empties the cache.
  void reset();
  // The gathering filter: not the active query's owner, not more than 6 feet above or
  // below it, and an obstacle in the actor's own opinion.
  static bool findActorsInVicinity_callback(CActorBase* actor);

  static int getCachedAnswerCount() { return collCache.getCount(); }

  static CVoxelGrid collInstances;
  static StaticHeap<SCachedQueryResult, kMaxCachedAnswers> collCache;

 private:
  // The cached answer of the owner; null for none or a null owner.
  static SHeapNode<SCachedQueryResult>* findCachedAnswer(const CActor* owner);
  static bool useCachedAnswer(const SCachedQueryResult& entry, CObsAvoidQuery& query, CVector* point);
  // The first gathered actor inside the box swept ahead of the start, or null.
  static CActorBase* findBlocker(const CVector& start, const CVector& direction, float reach);
  // Draws the gathered actors' footprints; the gathered list keeps those drawn.
  static void drawActors();
  static void storeAnswer(SHeapNode<SCachedQueryResult>* node, const CObsAvoidQuery& query, int result,
                          const CVector& point);
};

extern CObstacleAvoidance gTheOnlyObstacleAvoidance;
extern CObstacleAvoidance* gObstacleAvoidance;
