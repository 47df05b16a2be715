// The hero's focus as a row of up to seven serum shards: one shown for each unit of his
// maximum focus, full for each unit he can spend. A unit spent on marking a shield target
// sends a flying copy of its shard from the shard's place on screen to the target in the
// world; when the target is released, or the quick-throw aiming ends, the shard empties.
//
// A flight: event 18 marks the shard (state 5); the next update starts the flying clip at
// the shard (6); the movie reports it in place ("serum_shard_spawned", event 22, state 7);
// the next update starts the streak (1); the flight reaches the target (4); event 20 or 49
// (3) and the next update empties the shard (0). Events 20 and 49 cut any stage short.
#pragma once

#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "game/ui/hud/FlashControlBase.h"
#include "kits/vectorui/GTypes.h"

class CActor;
class CGameView;
class CHarvik;

// Stage coordinates are those of the movie's 640 x 448 stage.
// 100 x |b - a| / reference, a scale in per cent; 0 for a reference of 0 or less.
float fCalculateScale(float reference, const GPoint<float>& a, const GPoint<float>& b);
// A position in pixels of the movie's viewport in stage coordinates (z is kept); as it is
// for a viewport without a size.
CVector vecViewportToFlash(const CVector& position, GFxMovieView* movieView);
// A world position projected through the game view, in stage coordinates.
CVector vecWorldToFlash(const CVector& position, CGameView* gameView, GFxMovieView* movieView);

enum ESerumShardState : int {
  eSerumShard_Idle = 0,
  eSerumShard_Flying = 1,
  eSerumShard_Emptying = 3,
  eSerumShard_Arrived = 4,
  eSerumShard_Marked = 5,
  eSerumShard_WaitingForMovie = 6,
  eSerumShard_Reported = 7,
};

struct SSerumShard {
  int m_eState = eSerumShard_Idle;
  GFxValue m_oShard;
  GFxValue m_oFlying;
  GPoint<float> m_vecHome;
  GPoint<float> m_vecTarget;
  GPoint<float> m_vecPos;
  // The marked target, held by handle: one deleted during the flight is flown to where it
  // was last seen.
  CEntityHandle<CActor> m_hTarget;
  float m_fProgress = 0.0f;
  int m_nTargetSlot = -1;
  GFxValue m_oStreak;
  GFxValue m_oStreakImage;
  float m_fImageWidth = 0.0f;
};

class SerumShardsControl : public FlashControlBase {
 public:
  static constexpr int kShardCount = 7;
  // How far the flight goes each second, as a part of the way.
  static constexpr float kFlightPerSecond = 5.0f;
  // A flight ends this close to its target, squared, in stage units.
  static constexpr float kArrivalDistanceSq = 25.0f;
  static constexpr float kDegreesPerRadian = 57.2957763671875f;

  explicit SerumShardsControl(bool bShowOnLoad = true);
  ~SerumShardsControl() override;

  // Takes the hero's focus, binds the shards with their places on the stage and attaches
  // their flying clips; the control heeds events from then on.
  void vLoadControl() override;
  void vShow() override;
  void vHide() override;
  // Moves every shard on by its state; nothing without a hero.
  void vUpdate(float seconds) override;
  void vUnloadControl() override;
  // 18, 20, 21, 22 and 49; every event is ignored until the first load.
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;

  // The flying clip of the shard, hidden, told its index.
  void vAttachSpawnedShard(int index);

  bool m_bLoaded;
  GFxValue m_oShardHolder;
  GFxValue m_oShardsContainer;
  SSerumShard m_aoShards[kShardCount];
  CHarvik* m_poHero;
  int m_nMaxShards;
  int m_nFullShards;

 private:
  void vBindShards();
  void vFocusChanged();
  // The shards below the maximum that are not idle empty at the next update.
  void vEmptyShards(int targetSlot, bool bEveryShard);
  void vStartFlight(SSerumShard& shard);
  void vStartStreak(SSerumShard& shard);
  void vFly(SSerumShard& shard, float seconds);
  void vEmpty(SSerumShard& shard);
  // The shards the hero's maximum shows, within the seven.
  int nShownShards() const;
};
