/*
 * Holds the state and default behaviour that HUD controls share: names, links to container and
 * movie, and the root clip handle. bFindRootClip fills that handle once the level and movie view
 * are set, and the show and hide events act through it. vUnloadControl drops the clip and the
 * movie, while vRelease also clears the names and links.
 */
#include "game/ui/hud/FlashControlBase.h"

#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "kits/vectorui/GFxMovieView.h"

#include <cstdio>

FlashControlBase::FlashControlBase()
    : m_bExemptFromHudHide(false), m_nLevel(0), m_poMovieView(nullptr), m_poContainer(nullptr),
      m_poNextControl(nullptr), m_szGameAssetName(), m_szFlashAssetName(), m_bActive(true), m_szRootPath() {
  FlashControlBase::vUnloadControl();
  FlashControlBase::vResetValues();
}

// The derived part is already gone, so the virtual call inside vRelease reaches only the base
// vUnloadControl; a derived class must release its own things in its own destructor.
FlashControlBase::~FlashControlBase() {
  FlashControlBase::vRelease();
  m_oRootClip.SetUndefined();
}

void FlashControlBase::vUnloadControl() {
  // An undefined clip also lets bFindRootClip search again after the next load.
  m_oRootClip.SetUndefined();
  m_poMovieView = nullptr;
}

// The exemption counts only for the plain hide and show; the forced pair reaches exempt controls
// too.
void FlashControlBase::vHandleEvent(const FlashEvent& event) {
  switch (event.eType) {
    case eFlashEvent_HudHide:
      if (!m_bExemptFromHudHide) vSetRootVisible(false);
      break;
    case eFlashEvent_HudShow:
      if (!m_bExemptFromHudHide) vSetRootVisible(true);
      break;
    case eFlashEvent_HudForceShow:
      vSetRootVisible(true);
      break;
    case eFlashEvent_HudForceHide:
      vSetRootVisible(false);
      break;
    default:
      break;
  }
}

void FlashControlBase::vResetValues() {
  m_szGameAssetName[0] = 0;
  m_szFlashAssetName[0] = 0;
  m_szRootPath[0] = 0;
  m_nLevel = 0;
  m_poMovieView = nullptr;
  m_poContainer = nullptr;
  // Code that walks the list must read the next control before calling this.
  m_poNextControl = nullptr;
  m_bActive = true;
  m_bExemptFromHudHide = false;
}

void FlashControlBase::vRelease() {
  // Unloading comes first, so an override still sees the names, level and container.
  vUnloadControl();
  vResetValues();
}

void FlashControlBase::vInitValues(const char* gameAssetName, const char* flashAssetName, bool bShowOnLoad) {
  snprintf(m_szGameAssetName, sizeof m_szGameAssetName, "%s", gameAssetName != nullptr ? gameAssetName : "");
  snprintf(m_szFlashAssetName, sizeof m_szFlashAssetName, "%s", flashAssetName != nullptr ? flashAssetName : "");
  m_bActive = bShowOnLoad;
}

void FlashControlBase::vCacheAsset(const char* fileName) {
  if (gScaleform != nullptr) CScaleformGFx::addAssetCache(fileName);
}

void FlashControlBase::vUncacheAsset(const char* fileName) {
  if (gScaleform != nullptr) CScaleformGFx::removeAssetCache(fileName);
}

bool FlashControlBase::bFindRootClip(const char* instanceName) {
  // Level 3 and instance "bar" give "_level3.bar". A clip once found is kept, even if a later call
  // names another instance.
  if (m_poMovieView != nullptr && m_oRootClip.IsUndefined()) {
    snprintf(m_szRootPath, sizeof m_szRootPath, "_level%d.%s", m_nLevel, instanceName);
    m_poMovieView->GetVariable(&m_oRootClip, m_szRootPath);
  }
  return m_oRootClip.IsObject();
}

void FlashControlBase::vSetRootVisible(bool bVisible) {
  // Without a clip the request is dropped, not remembered for later.
  if (m_oRootClip.IsObject()) m_oRootClip.SetDisplayInfo(GFxValue::DisplayInfo(bVisible));
}

// With neither a container nor gHud, the event goes nowhere.
void FlashControlBase::vPostHudEvent(const FlashEvent& event) {
  // Before the control is loaded into its container's movie, the game's wrapper reaches
  // the same list of controls.
  if (m_poContainer != nullptr) m_poContainer->vHandleEvent(event);
  else if (gHud != nullptr) gHud->vHandleEvent(event);
}
