// The secret detector: two shield upgrades make the shield warn of hidden collectibles
// nearby. Once a frame the nearest secret actor decides the zone (hot within 30 feet, warm
// within 60), and the HUD hears of each change of zone once: the indicator shown (its flag
// set when hot) or hidden.
#include "game/hero/Harvik.h"

#include "game/flow/PersistentData.h"
#include "game/ui/hud/HudWrapper.h"
#include "world/PortalSet.h"

#include <cstdlib>

namespace {

// The indicator icon of the detector.
const int kSecretIndicatorIcon = 3;
const int kSecretCandidateMax = 10;
const int kUpgradeShieldWarmPotato = 3;
const int kUpgradeShieldHotPotato = 6;

float s_fSecretWarmDistance = 60.0f;
float s_fSecretHotDistance = 30.0f;

// Without persistent data the upgrade counts as locked, so the detector stays silent. nUpgrade
// indexes the unlock array directly and must lie within it.
bool bSecretUpgrade(int nUpgrade) {
  return gPersistentData != nullptr && gPersistentData->m_abUpgradeUnlocked[nUpgrade] != 0;
}

void sendSecretHudEvent(EFlashEventType type, bool bFlag) {
  if (gHud == nullptr) return;
  FlashEvent event(type);
  event.bFlag = bFlag;
  event.nValue1 = kSecretIndicatorIcon;
  gHud->vHandleEvent(event);
}

// The distance stays squared to spare a square root, so callers compare it with squared limits: 30
// feet becomes 900 and 60 becomes 3600.
float secretDistanceSq(const CActor* poActor, const CVector& from) {
  return (poActor->getWorldPosition() - from).lengthSq();
}

}  // namespace

// qsort hands over pointers to the array's slots, hence the double pointer. It has no room for a
// context argument, so the reference point is the first hero in the global list. Nearer actors
// sort first.
int CHarvik::bSortFunction_ActorDistance(const void* a, const void* b) {
  const CActor* first = *static_cast<CActor* const*>(a);
  const CActor* second = *static_cast<CActor* const*>(b);
  const CActorBase* hero = gHeroCount > 0 ? gHeroList[0] : nullptr;
  if (hero == nullptr || first == nullptr || second == nullptr) return 0;
  const float fFirst = secretDistanceSq(first, hero->getWorldPosition());
  const float fSecond = secretDistanceSq(second, hero->getWorldPosition());
  return fFirst > fSecond ? 1 : (fFirst < fSecond ? -1 : 0);
}

void CHarvik::vProcessSecretObjects() {
  // Losing the shield turns both permissions off, so an indicator already on screen is hidden by
  // the ordinary change check below.
  const bool bWarmAllowed = m_bShieldEnabled && bSecretUpgrade(kUpgradeShieldWarmPotato);
  const bool bHotAllowed = m_bShieldEnabled && bSecretUpgrade(kUpgradeShieldHotPotato);
  bool bWarm = false;
  bool bHot = false;
  const CVector position = getWorldPosition();
  CActorBase* found[kSecretCandidateMax] = {};
  const int count = gPortalSet.findActorsInVicinity(position, s_fSecretWarmDistance, found, kSecretCandidateMax,
                                                     0xFFFFFFFFu, findActorsInVicinitySecret_callback);
  if (count > 0) {
    CActor* secrets[kSecretCandidateMax] = {};
    for (int i = 0; i < count; ++i) secrets[i] = dynamic_cast<CActor*>(found[i]);
    std::qsort(secrets, static_cast<size_t>(count), sizeof(secrets[0]), bSortFunction_ActorDistance);
    const float fDistanceSq = secretDistanceSq(secrets[0], position);
    // At 20 feet, 400 is below 900 and the zone is hot. Without the hot upgrade the same actor
    // falls through to the next test, 400 against 3600, and gives a warm signal if that upgrade is
    // unlocked.
    if (fDistanceSq < s_fSecretHotDistance * s_fSecretHotDistance && bHotAllowed) {
      bHot = true;
      if (!m_bSecretHotShown) sendSecretHudEvent(eFlashEvent_IndicatorShow, true);
    } else if (fDistanceSq < s_fSecretWarmDistance * s_fSecretWarmDistance && bWarmAllowed) {
      bWarm = true;
      if (!m_bSecretWarmShown) sendSecretHudEvent(eFlashEvent_IndicatorShow, false);
    }
  }
  if (bWarm == m_bSecretWarmShown && bHot == m_bSecretHotShown) return;
  m_bSecretWarmShown = bWarm;
  m_bSecretHotShown = bHot;
  // A move between warm and hot needs no hide: the show event sent above already replaced the
  // flag.
  if (!bWarm && !bHot) sendSecretHudEvent(eFlashEvent_IndicatorHide, false);
}
