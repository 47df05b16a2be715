/*
 * Drives seven shard records as small state machines. For the flights, vHandleEvent only changes
 * m_eState, and vUpdate then dispatches on it to the function that moves the clips and sets the
 * following state. vLoadControl has to run first: it reads the hero's focus, binds the clips and
 * records each shard's home, the point a flight is interpolated from. Focus gains take a separate
 * path, where vFocusChanged compares the hero's counts with the stored ones. Homes and targets are
 * both in stage units, which the conversion functions near the top provide.
 */
#include "game/ui/hud/controls/SerumShardsControl.h"

#include "game/flow/GameView.h"
#include "game/hero/Harvik.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/hud/controls/HudControlClips.h"
#include "kits/vectorui/GFxMovieView.h"

#include <cmath>
#include <cstdio>

namespace {

const char* const kSerumShardFiles[] = {
    "flash\\InGame\\controls\\SerumShardsControl_I1.tga", "flash\\InGame\\controls\\SerumShardsControl_I3.tga",
    "flash\\InGame\\controls\\SerumShardsControl_I8.tga", "flash\\InGame\\controls\\SerumShardsControl_IB.tga",
    "flash\\InGame\\controls\\SerumShardsControl_ID.tga", "flash\\InGame\\controls\\SerumShardsControl.gfx",
};

void vPlaceShardClip(GFxValue& clip, const GPoint<float>& place) {
  GFxValue::DisplayInfo info;
  info.SetPosition(place.x, place.y);
  clip.SetDisplayInfo(info);
}

void vSetShardClipVisible(GFxValue& clip, bool bVisible) { clip.SetDisplayInfo(GFxValue::DisplayInfo(bVisible)); }

void vSetStreakScale(GFxValue& image, float scale) {
  GFxValue::DisplayInfo info;
  info.SetXScale(scale);
  image.SetDisplayInfo(info);
}

}  // namespace

// The result is a percentage for SetXScale: with a reference of 25, the points (0, 0) and (30, 40)
// are 50 apart and give 200. The negated test also turns away a NaN reference.
float fCalculateScale(float reference, const GPoint<float>& a, const GPoint<float>& b) {
  if (!(reference > 0.0f)) return 0.0f;
  const float dx = b.x - a.x, dy = b.y - a.y;
  return 100.0f * std::sqrt(dx * dx + dy * dy) / reference;
}

// In a viewport of 1280 x 896, the pixel (640, 448) becomes (320, 224) on the 640 x 448 stage.
// Each axis is scaled by itself, so a viewport of other proportions is stretched to fit.
CVector vecViewportToFlash(const CVector& position, GFxMovieView* movieView) {
  if (movieView == nullptr) return position;
  GViewport viewport;
  movieView->GetViewport(&viewport);
  if (viewport.Width <= 0 || viewport.Height <= 0) return position;
  return CVector(position.x * COverlay::kDesignWidth / static_cast<float>(viewport.Width),
                 position.y * COverlay::kDesignHeight / static_cast<float>(viewport.Height), position.z);
}

CVector vecWorldToFlash(const CVector& position, CGameView* gameView, GFxMovieView* movieView) {
  if (gameView == nullptr) return position;
  return vecViewportToFlash(gameView->vecWorldToScreen(position), movieView);
}

SerumShardsControl::SerumShardsControl(bool bShowOnLoad)
    : m_bLoaded(false), m_poHero(nullptr), m_nMaxShards(0), m_nFullShards(0) {
  SerumShardsControl::vResetValues();
  vInitValues("ingame\\controls\\SerumShardsControl.swf", "controls\\SerumShardsControl.swf", bShowOnLoad);
  vHudCacheFiles(kSerumShardFiles, true);
}

SerumShardsControl::~SerumShardsControl() { vHudCacheFiles(kSerumShardFiles, false); }

// Keeps the loop in vEmptyShards inside m_aoShards whatever maximum the hero reports: 9 gives 7,
// and -2 gives 0.
int SerumShardsControl::nShownShards() const {
  return m_nMaxShards < 0 ? 0 : m_nMaxShards > kShardCount ? kShardCount : m_nMaxShards;
}

void SerumShardsControl::vLoadControl() {
  if (m_poMovieView != nullptr) {
    // The counts are read before the clips are bound, because vBindShards uses them to choose
    // which shards are visible and full.
    m_poHero = poGetHudHero();
    m_nMaxShards = m_poHero != nullptr ? m_poHero->nFocus_GetMax() : 0;
    m_nFullShards = m_poHero != nullptr ? m_poHero->nFocus_GetUsable() : 0;
    // The root is the whole level, not the row: the flying clips are attached to it and so move
    // independently of serumShards.
    if (m_oRootClip.IsUndefined()) {
      snprintf(m_szRootPath, sizeof m_szRootPath, "_level%d", m_nLevel);
      m_poMovieView->GetVariable(&m_oRootClip, m_szRootPath);
    }
    if (m_oShardHolder.IsUndefined()) {
      char path[kRootPathSize];
      snprintf(path, sizeof path, "_level%d.serumShards", m_nLevel);
      if (m_poMovieView->GetVariable(&m_oShardHolder, path) && m_oShardHolder.IsObject()) vBindShards();
    }
  }
  m_bLoaded = true;
}

void SerumShardsControl::vBindShards() {
  m_oShardHolder.GetMember("serumShardsContainer", &m_oShardsContainer);
  GFxValue point;
  // One point object serves all the shards: localToGlobal changes it in place, and x and y are
  // written afresh for each.
  m_poMovieView->CreateObject(&point, "flash.geom.Point");
  for (int i = 0; i < kShardCount; ++i) {
    SSerumShard& shard = m_aoShards[i];
    char name[32];
    snprintf(name, sizeof name, "shard%d", i);
    if (!m_oShardsContainer.GetMember(name, &shard.m_oShard) || !shard.m_oShard.IsObject()) continue;
    GFxValue::DisplayInfo info;
    shard.m_oShard.GetDisplayInfo(&info);
    point.SetMember("x", GFxValue(info.GetX()));
    point.SetMember("y", GFxValue(info.GetY()));
    // The shard's place is given in its container's space: the container takes it to the
    // stage (through the shard's own space it would count the shard's offset twice).
    if (m_oShardsContainer.Invoke("localToGlobal", nullptr, &point, 1)) {
      GFxValue x, y;
      point.GetMember("x", &x);
      point.GetMember("y", &y);
      const CVector home = vecViewportToFlash(
          CVector(static_cast<float>(x.GetNumber()), static_cast<float>(y.GetNumber()), 0.0f), m_poMovieView);
      shard.m_vecHome = GPoint<float>(home.x, home.y);
    }
    // With a maximum of 4 and 2 usable, shards 0 to 3 are visible, and 0 and 1 are full.
    vSetShardClipVisible(shard.m_oShard, i < m_nMaxShards);
    if (i < m_nFullShards) shard.m_oShard.GotoAndPlay("full");
    vAttachSpawnedShard(i);
  }
}

void SerumShardsControl::vAttachSpawnedShard(int index) {
  if (index < 0 || index >= kShardCount) return;
  SSerumShard& shard = m_aoShards[index];
  char name[32];
  snprintf(name, sizeof name, "spawnedShard%d", index);
  if (!m_oRootClip.AttachMovie(&shard.m_oFlying, "SerumShardCollected", name, -1, nullptr)) return;
  vSetShardClipVisible(shard.m_oFlying, false);
  // The ShardSpawned event names a shard by its index, which is why the clip is given its own.
  GFxValue id(index);
  shard.m_oFlying.Invoke("vSetID", nullptr, &id, 1);
  GFxValue tail, width;
  shard.m_oFlying.GetMember("streak", &shard.m_oStreak);
  shard.m_oStreak.GetMember("tail", &tail);
  tail.GetMember("image", &shard.m_oStreakImage);
  // Measured before the control scales the image: this width is the 100 per cent that
  // fCalculateScale divides by when the streak is stretched.
  shard.m_oStreakImage.GetMember("_width", &width);
  shard.m_fImageWidth = static_cast<float>(width.GetNumber());
}

void SerumShardsControl::vShow() {
  if (m_poMovieView != nullptr) m_oShardHolder.GotoAndPlay("intro");
}

void SerumShardsControl::vHide() {
  if (m_poMovieView != nullptr) m_oShardHolder.GotoAndPlay("outro");
}

void SerumShardsControl::vHandleEvent(const FlashEvent& event) {
  if (!m_bLoaded) return;
  switch (event.eType) {
    case eFlashEvent_ShieldTargetAdded: {
      // The usable focus doubles as the index of the shard just spent: with 2 still usable, shards
      // 0 and 1 stay full and shard 2 is marked. The -1 for a missing hero fails the test below.
      const int usable = m_poHero != nullptr ? m_poHero->nFocus_GetUsable() : -1;
      // A hero with more usable focus than shards marks no shard.
      if (usable >= 0 && usable < kShardCount) {
        SSerumShard& shard = m_aoShards[usable];
        shard.m_eState = eSerumShard_Marked;
        shard.m_nTargetSlot = event.nValue1;
        shard.m_hTarget = CEntityHandle<CActor>(static_cast<CActor*>(event.pObject1));
      }
      break;
    }
    case eFlashEvent_ShieldTargetReleased:
      vEmptyShards(event.nValue1, false);
      break;
    case eFlashEvent_FocusChanged:
      vFocusChanged();
      break;
    case eFlashEvent_ShardSpawned:
      // The movie names the shard: an index outside the seven is none of them.
      if (event.nValue1 >= 0 && event.nValue1 < kShardCount) m_aoShards[event.nValue1].m_eState = eSerumShard_Reported;
      break;
    case eFlashEvent_QuickThrowEnd:
      vEmptyShards(-1, true);
      break;
    default:
      break;
  }
  FlashControlBase::vHandleEvent(event);
}

// A release ends at the first shard holding the slot; the end of aiming goes through all the shown
// ones and ignores the slot. Idle shards are left alone, since emptying one would play
// spawnedToEmpty on a shard that was not spent.
void SerumShardsControl::vEmptyShards(int targetSlot, bool bEveryShard) {
  const int shown = nShownShards();
  for (int i = 0; i < shown; ++i) {
    SSerumShard& shard = m_aoShards[i];
    if (!bEveryShard && shard.m_nTargetSlot != targetSlot) continue;
    if (shard.m_eState != eSerumShard_Idle) shard.m_eState = eSerumShard_Emptying;
    if (!bEveryShard) return;
  }
}

void SerumShardsControl::vFocusChanged() {
  if (m_poHero == nullptr) return;
  const int maximum = m_poHero->nFocus_GetMax();
  const int usable = m_poHero->nFocus_GetUsable();
  if (maximum != m_nMaxShards) {
    for (int i = 0; i < kShardCount; ++i) vSetShardClipVisible(m_aoShards[i].m_oShard, i < maximum);
    m_nMaxShards = maximum;
  }
  // Only a gain is animated: from 2 to 4 usable, shards 2 and 3 play emptyToFull. After a loss
  // just the count changes, because the flight and vEmpty show the spent shard.
  if (usable > m_nFullShards)
    for (int i = m_nFullShards < 0 ? 0 : m_nFullShards; i < usable && i < kShardCount; ++i)
      m_aoShards[i].m_oShard.GotoAndPlay("emptyToFull");
  m_nFullShards = usable;
}

void SerumShardsControl::vUpdate(float seconds) {
  if (m_poHero == nullptr) return;
  // Each shard is dispatched once per update. Idle, WaitingForMovie and Arrived fall to the
  // default and last until an event changes them.
  for (SSerumShard& shard : m_aoShards) {
    switch (shard.m_eState) {
      case eSerumShard_Marked:
        vStartFlight(shard);
        break;
      case eSerumShard_Reported:
        vStartStreak(shard);
        break;
      case eSerumShard_Flying:
        vFly(shard, seconds);
        break;
      case eSerumShard_Emptying:
        vEmpty(shard);
        break;
      default:
        break;
    }
  }
}

void SerumShardsControl::vStartFlight(SSerumShard& shard) {
  shard.m_fProgress = 0.0f;
  shard.m_vecPos = shard.m_vecHome;
  GFxValue::DisplayInfo info;
  info.SetPosition(shard.m_vecHome.x, shard.m_vecHome.y);
  info.SetVisible(true);
  shard.m_oFlying.SetDisplayInfo(info);
  vSetShardClipVisible(shard.m_oStreak, false);
  shard.m_oShard.GotoAndStop("spawned");
  shard.m_oFlying.GotoAndPlay("spawn");
  shard.m_eState = eSerumShard_WaitingForMovie;
}

void SerumShardsControl::vStartStreak(SSerumShard& shard) {
  // Straight after vStartFlight the position still equals home, so angle and scale both come out
  // as 0 and the streak starts without length; vFly gives it both.
  GFxValue::DisplayInfo info;
  info.SetRotation(kDegreesPerRadian *
                   std::atan2(shard.m_vecPos.y - shard.m_vecHome.y, shard.m_vecPos.x - shard.m_vecHome.x));
  info.SetAlpha(20.0);
  info.SetVisible(true);
  shard.m_oStreak.SetDisplayInfo(info);
  vSetStreakScale(shard.m_oStreakImage, fCalculateScale(shard.m_fImageWidth, shard.m_vecPos, shard.m_vecHome));
  shard.m_eState = eSerumShard_Flying;
}

void SerumShardsControl::vFly(SSerumShard& shard, float seconds) {
  CActor* target = shard.m_hTarget.ptr();
  if (target != nullptr && gMainView != nullptr) {
    // A point in front of the target, toward the camera, by the target's width.
    CVector centre = target->getBoundsCenter();
    centre.y += 1.5f;
    CVector toCamera = gMainView->m_vPosition - centre;
    toCamera.normalize();
    const CBoundingBox3D& box = target->getBoundingBox();
    const CVector aim = centre + toCamera * (box.max.x - box.min.x);
    const CVector screen = vecWorldToFlash(aim, gMainView, m_poMovieView);
    shard.m_vecTarget = GPoint<float>(screen.x, screen.y);
  }
  // The position is computed from home toward the target's present place, not from the last
  // position, so a moving target shifts the whole line. From (100, 100) to (300, 100), 0.1 s gives
  // a progress of 0.5 and the position (200, 100).
  shard.m_fProgress += kFlightPerSecond * seconds;
  const GPoint<float>& home = shard.m_vecHome;
  const GPoint<float>& aimed = shard.m_vecTarget;
  shard.m_vecPos = GPoint<float>(home.x + shard.m_fProgress * (aimed.x - home.x),
                                 home.y + shard.m_fProgress * (aimed.y - home.y));
  vPlaceShardClip(shard.m_oFlying, shard.m_vecPos);
  GFxValue::DisplayInfo rotation;
  rotation.SetRotation(kDegreesPerRadian * std::atan2(aimed.y - home.y, aimed.x - home.x));
  shard.m_oStreak.SetDisplayInfo(rotation);
  // The streak reaches from home to the flying clip: an image 50 wide is drawn at 200 per cent
  // once the clip is 100 away.
  vSetStreakScale(shard.m_oStreakImage, fCalculateScale(shard.m_fImageWidth, home, shard.m_vecPos));
  const float dx = aimed.x - shard.m_vecPos.x, dy = aimed.y - shard.m_vecPos.y;
  if (dx * dx + dy * dy < kArrivalDistanceSq) {
    vSetShardClipVisible(shard.m_oFlying, false);
    shard.m_oFlying.GotoAndStop("off");
    shard.m_eState = eSerumShard_Arrived;
  }
}

// Works from any stage of the flight. Clearing the slot keeps a later release of the same slot
// number from finding this shard again.
void SerumShardsControl::vEmpty(SSerumShard& shard) {
  vSetShardClipVisible(shard.m_oFlying, false);
  shard.m_oFlying.GotoAndStop("off");
  shard.m_oShard.GotoAndPlay("spawnedToEmpty");
  shard.m_nTargetSlot = -1;
  shard.m_hTarget = CEntityHandle<CActor>();
  shard.m_eState = eSerumShard_Idle;
}

void SerumShardsControl::vUnloadControl() {
  for (SSerumShard& shard : m_aoShards) {
    shard.m_oShard.SetUndefined();
    shard.m_oFlying.SetUndefined();
    shard.m_oStreak.SetUndefined();
    shard.m_oStreakImage.SetUndefined();
  }
  m_oShardHolder.SetUndefined();
  m_oShardsContainer.SetUndefined();
  FlashControlBase::vUnloadControl();
}

void SerumShardsControl::vResetValues() {
  for (SSerumShard& shard : m_aoShards) {
    shard.m_eState = eSerumShard_Idle;
    shard.m_vecHome = shard.m_vecTarget = shard.m_vecPos = GPoint<float>();
    shard.m_fProgress = 0.0f;
    shard.m_fImageWidth = 0.0f;
    shard.m_nTargetSlot = -1;
    shard.m_hTarget = CEntityHandle<CActor>();
  }
  m_poHero = nullptr;
  m_nMaxShards = m_nFullShards = 0;
  // Events are ignored from here until the next vLoadControl, which also fetches the hero again.
  m_bLoaded = false;
  SerumShardsControl::vUnloadControl();
  FlashControlBase::vResetValues();
}
