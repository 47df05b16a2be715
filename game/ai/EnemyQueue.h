// The queue through which the enemies engaging one actor (the hero) take turns at it. The
// owner sets it up per level, processes it every frame and marks itself busy around its own
// actions; enemies join it, mark themselves busy when they cannot attack, take the single
// attack baton while they attack and give it back when done. Whenever nobody holds the
// baton and the owner is free, a randomised delay runs out and the queue draws the next
// enemy by weight (those that waited longest weigh more) and tells it to attack.
#pragma once

#include "entity/EntityHandle.h"

#include <cstdint>

class CActor;
class CStrList;
class String;

// One queued enemy: who, and what it can do and where it stands this frame.
struct SEnemyQueueData {
  CEntityHandle<CActor> hActor;
  uint16_t mFlags = 0;
};

class CEnemyQueue {
 public:
  static constexpr int c_nMaxEnemyQueueActors = 16;
  // Entry flags: the abilities given at queueing, the busy mark, then the distance bits of
  // the current frame (cleared by every process).
  static constexpr uint16_t kFlagMelee = 0x1;
  static constexpr uint16_t kFlagShoot = 0x2;
  static constexpr uint16_t kFlagBusy = 0x4;
  static constexpr uint16_t kFlagEvaluated = 0x8;
  static constexpr uint16_t kFlagInMeleeDistance = 0x10;
  static constexpr uint16_t kFlagInShootDistance = 0x20;
  static constexpr uint16_t kFlagEligible = 0x40;
  static constexpr uint16_t kFlagsAbility = kFlagMelee | kFlagShoot;
  static constexpr uint16_t kFlagsFrame = kFlagEvaluated | kFlagInMeleeDistance | kFlagInShootDistance | kFlagEligible;

  // Fixed weights and the ranged reach (feet).
  static constexpr float sGVar_fWeight_AttackType = 0.8f;
  static constexpr float sGVar_fWeightMultiplier_Melee = 1.0f;
  static constexpr float sGVar_fWeightMultiplier_Shoot = 0.5f;
  static constexpr float sGVar_fWeight_LastAttacked = 0.2f;
  static constexpr float sGVar_fDistance_QueueShootMax = 100.0f;

  // Page "EnemyQueue": only the delay is read; the debug colours and sphere are registered
  // for the tuning tools.
  struct SPage {
    bool bDebug = false;
    int32_t anBatonColor[4] = {63, 0, 255, 0};  // A, R, G, B
    int32_t anBusyColor[4] = {63, 255, 0, 0};
    int32_t anQueuedColor[4] = {63, 255, 255, 0};
    float fDebug_SphereRadius = 1.0f;
    float fDelayMin = 1.0f;
    float fDelayVariance = 1.0f;
  };
  static SPage sGVar_oPage;
  // Registers the page (from the AI character's class registration).
  static void vSetUpTweakValues();

  explicit CEnemyQueue(CActor* poOwner) : m_hOwner(poOwner) {}
  virtual ~CEnemyQueue() {}

  // Owner free, queue emptied, no holders, delay 0; called by the owner at level set-up.
  bool setup(String& error, CStrList& warnings);
  // The frame: drops gone, disabled and dead entries, then either lets the delay run out
  // and hands the next enemy the turn, or (owner busy or baton held) draws a new delay.
  void process(float dt);

  // Appends the enemy with its abilities; true when queued or already queued, false (with
  // a warning) for a null actor or a full queue.
  bool bQueue(CActor* poActor, bool bCanMelee, bool bCanShoot);
  // Whether bQueue would refuse the (non-null) actor for a full queue, whatever its
  // abilities.
  bool bRefuses(CActor* poActor) const;
  // Removes the enemy (or the entry at the index), keeping the order of the rest; it stops
  // being the baton holder or the previous holder.
  void vUnqueue(CActor* poActor);
  void vUnqueue(int nIndex);
  void vSetEnemyBusy(CActor* poActor, bool bBusy);
  // The actor takes the baton when nobody holds it.
  void vBatonTake(CActor* poActor);
  // The holder gives the baton back and becomes the previous holder.
  void vBatonRelease(CActor* poActor);
  bool bIsBatonHolder(CActor* poActor) const;
  // Only the owner may mark itself busy; while busy nobody is chosen and the holder gives
  // the baton back at once.
  void vSetOwnerBusy(CActor* poActor, bool bBusy);
  // The draw by weight; the chosen enemy moves to the back of the queue. Null when nobody
  // is eligible.
  CActor* poGetNextActor();
  // The distance bits of one entry, evaluated once per frame.
  void vUpdateEnemyFlags(int nIndex);
  // The weight of every entry for the next draw (distances evaluated first), before the
  // previous holder is set aside; entries past the count weigh 0.
  void vCalculateWeights(float (&afWeight)[c_nMaxEnemyQueueActors]);

  // The entry index of the actor, or -1.
  int nGetQueueIndex(CActor* poActor) const;
  bool bOwnerBusy() const { return m_bOwnerBusy; }
  int nGetCount() const { return m_nCount; }
  // The queued actor at the index, or null.
  CActor* poGetActor(int nIndex) const;
  // The entry's flags; 0 outside the queue.
  uint16_t nGetFlags(int nIndex) const;
  CActor* poGetOwner() const { return m_hOwner.ptr(); }
  CActor* poGetBatonHolder() const { return m_hActor_BatonHolder.ptr(); }
  CActor* poGetPreviousHolder() const { return m_hActor_PreviousHolder.ptr(); }
  float fGetDelay() const { return m_fDelay; }

 private:
  // Leaves no gap: the entries after the index move up one.
  void vRemoveEntry(int nIndex);
  // A new delay: (DelayMin + DelayVariance × u) × the difficulty's scale.
  void vDrawDelay();

  CEntityHandle<CActor> m_hOwner;
  bool m_bOwnerBusy = false;
  int m_nCount = 0;
  SEnemyQueueData m_aoEntry[c_nMaxEnemyQueueActors];
  CEntityHandle<CActor> m_hActor_BatonHolder;
  CEntityHandle<CActor> m_hActor_PreviousHolder;
  float m_fDelay = 0.0f;
};
