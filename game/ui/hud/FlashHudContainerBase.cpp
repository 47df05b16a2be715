/*
 * Loads the HUD's Flash movie, brings each control's own movie into one of its levels, then
 * advances and draws the whole. Loading is a state machine with two drivers: vFlashCallback moves
 * it on as the movie reports control_loaded, and vUpdate takes the last two steps, in which the
 * controls run vLoadControl and then vShow. vOnGameLoopStart steps vUpdate until the running state
 * is reached. m_eLoadState selects what vUpdateControls does, so vUpdate changes it only after a
 * pass over the list. A pause drops the movie but keeps the controls, a stop drops both, and a
 * later start loads again.
 */
#include "game/ui/hud/FlashHudContainerBase.h"

#include "core/StrList.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "framework/LocalTimeFactor.h"
#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "kits/vectorui/GFxMovieDef.h"
#include "kits/vectorui/GFxMovieView.h"
#include "platform/HomeButton.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "render/Mini3D.h"
#include "sdk/os/OS.h"

#include <cstdio>
#include <cstring>

namespace {

// The tags of the button icons and the logical control whose button each shows.
struct SHudButtonIcon {
  int nLogicalControl;
  const char* szTag;
};
// Three tags share logical control 20: if that is bound to physical control 7, all three show the
// letter Z.
const SHudButtonIcon kHudButtonIcons[] = {
    {20, "<SHIELD_THROW>"}, {20, "<FOCUS_THROW>"}, {20, "<QUICKTHROW>"}, {17, "<ATTACK>"},
    {19, "<ACTION>"},       {16, "<JUMP>"},        {18, "<BLOCK>"},
};

// The icon letter of a physical control: A, B, C, Z; none for the rest.
const char* hudButtonLetter(int physicalControl) {
  switch (physicalControl) {
    case 0: return "A";
    case 1: return "B";
    case 8: return "C";
    case 7: return "Z";
    default: return "";
  }
}

// The pad's cross as the movie's arrow keys: up, down, left, right.
struct SHudKey {
  int nButton;
  unsigned nKey;
};
const SHudKey kHudCrossKeys[] = {{11, 38}, {12, 40}, {9, 37}, {10, 39}};

}  // namespace

FlashHudContainerBase::FlashHudContainerBase()
    : m_bInitialised(false), m_szMovieName(), m_poMovieView(nullptr), m_poFirstControl(nullptr),
      m_poMovieDef(nullptr), m_poExternalInterface(nullptr), m_eLoadState(eLoadState_None), m_nControlCount(0),
      m_nControlsLoaded(0), m_bGameLoopStarted(false), m_afViewport() {
  FlashHudContainerBase::vResetValues();
}

// The derived part is already gone here, so this class's own vRelease runs. Extra cleanup in an
// override has to be started by the derived destructor.
FlashHudContainerBase::~FlashHudContainerBase() { FlashHudContainerBase::vRelease(); }

void FlashHudContainerBase::vInitialize() {
  m_eLoadState = eLoadState_None;
  // The hook fills the list through vAddControl. m_bInitialised stays set over a pause, when the
  // list is kept, and is cleared by vOnGameLoopStop and vRelease, which delete the controls, so
  // vLoadMovie runs this once per set of controls.
  vInitializeControls();
  m_bInitialised = true;
}

bool FlashHudContainerBase::cache(String& error, CStrList& warnings) {
  vLoadMovie(error, warnings);
  return true;
}

void FlashHudContainerBase::vLoadMovie(String& error, CStrList& warnings) {
  if (gScaleform == nullptr) {
    error = "Scaleform system not initialized.  Call CScaleformGFx::init first.";
    return;
  }
  // The controls must be in the list before the library reports, because that callback walks the
  // list to request their movies.
  if (!m_bInitialised) vInitialize();
  if (m_poMovieDef != nullptr) {
    error = "Flash Hud movie already loaded.  Skipping load of movie.";
    return;
  }
  if (m_poMovieView != nullptr) {
    error = "Flash Hud movie instance already created.  Skipping creation of movie.";
    return;
  }
  m_poMovieView = CScaleformGFx::loadMovieView(m_szMovieName, m_poMovieDef, error, warnings);
  if (m_poMovieView == nullptr) return;
  // The handler is installed before the first request, because the movie's answer comes back
  // through it as control_loaded.
  m_poExternalInterface = new FlashExternalInterfaceHandler<FlashHudContainerBase>(this);
  m_poMovieView->SetExternalInterface(m_poExternalInterface);
  m_poMovieView->Invoke("_root.vLoadHudControlIntoObject", "%s, %s", "WiiButtonIconLibrary.swf", "ButtonIcons");
  m_eLoadState = eLoadState_LibraryRequested;
}

// Both kinds of request are answered by the same method name, so the state tells them apart: the
// first control_loaded stands for the library, each later one for a control. With four controls
// the movie reports five times, and the fifth report brings m_nControlsLoaded to 4 and ends the
// wait.
void FlashHudContainerBase::vFlashCallback(GFxMovieView*, const char* methodName, const GFxValue*, unsigned) {
  if (methodName == nullptr || std::strcmp(methodName, "control_loaded") != 0) return;
  if (m_eLoadState == eLoadState_LibraryRequested) {
    // The library arrived: every control now goes into its level, counted from 1.
    m_nControlsLoaded = 0;
    int level = 0;
    for (FlashControlBase* control = m_poFirstControl; control != nullptr; control = control->m_poNextControl) {
      ++level;
      if (m_poMovieView != nullptr)
        m_poMovieView->Invoke("_root.vLoadHudControlIntoLevel", "%s, %d", control->pszGetFlashAssetName(), level);
      control->m_poContainer = this;
      // Set on each load: controls kept over a pause have to be pointed at the new movie view.
      control->m_poMovieView = m_poMovieView;
      control->m_nLevel = level;
    }
    // Without controls no further callback will come, so the load ends here instead of waiting for
    // one.
    m_eLoadState = level > 0 ? eLoadState_ControlsRequested : eLoadState_Running;
    return;
  }
  // The test is for equality, so a surplus callback only pushes the count past the total and
  // cannot set a running HUD back to an earlier state.
  if (++m_nControlsLoaded == m_nControlCount) {
    if (m_poMovieView != nullptr) m_poMovieView->GetVariable(&m_oButtonIcons, "_level0.ButtonIcons.m_abmpButtonIcons");
    vSetUpButtonIcons();
    m_eLoadState = eLoadState_ControlsInLevels;
  }
}

// Uses the bindings of player 0 as they are at this moment and stores nothing, so the icons follow
// a changed binding only when this runs again. m_oButtonIcons serves just as a sign that the
// library is present.
void FlashHudContainerBase::vSetUpButtonIcons() {
  if (m_oButtonIcons.IsUndefined() || gGameBase == nullptr || m_poMovieView == nullptr) return;
  SControlInstance* controls = gGameBase->getControlInstance(0);
  if (controls == nullptr) return;
  for (const SHudButtonIcon& icon : kHudButtonIcons) {
    const char* letter = hudButtonLetter(controls->getPhysicalControl(icon.nLogicalControl));
    const GFxValue args[3] = {GFxValue(icon.szTag), GFxValue(letter), GFxValue(0)};
    m_poMovieView->Invoke("ButtonIcons.vSetButtonIcon", nullptr, args, 3);
  }
}

// The place in the list fixes the control's movie level and its turn in updates and events. The
// control must come from new, since vReleaseControls deletes it, and must not be in the list
// already: clearing its link would cut off those behind it.
void FlashHudContainerBase::vAddControl(FlashControlBase* control) {
  if (control == nullptr) return;
  control->m_poContainer = this;
  control->m_poNextControl = nullptr;
  FlashControlBase** tail = &m_poFirstControl;
  while (*tail != nullptr) tail = &(*tail)->m_poNextControl;
  *tail = control;
  // The load waits for exactly this many callbacks, so the count has to match the list.
  ++m_nControlCount;
}

void FlashHudContainerBase::vOnGameLoopStart() {
  if (m_bGameLoopStarted || gScaleform == nullptr) return;
  // cache may have loaded the movie earlier; it is then used as it is.
  if (m_poMovieView == nullptr) {
    DynamicString error;
    CStrList warnings;
    vLoadMovie(error, warnings);
  }
  if (m_poMovieView != nullptr) {
    gScaleform->removeFromInput(m_poMovieView);
    gScaleform->setControllerInputView(m_poMovieView, 0);
    gScaleform->setMapAnalogToDPad(true, 0);
    gController[0].setPointerOn(true);
    for (const SHudKey& key : kHudCrossKeys) gScaleform->setKeyMapping(key.nButton, key.nKey, 0, true, true);
  }
  vUpdateViewport();
  // The whole load runs before the first frame. A movie that is missing, or that never
  // reports every control, would keep this loop going for ever: it is bounded, and the
  // game then runs without the Flash HUD's controls (events still reach them).
  int steps = 0;
  while (m_eLoadState != eLoadState_Running && m_poMovieView != nullptr && steps < kMaxLoadSteps) {
    // Zero seconds let the movie work through its loading without moving time on. After the last
    // control_loaded, two passes are still needed, from state 3 to 4 and from 4 to 6.
    vUpdate(0.0f);
    ++steps;
  }
  if (m_eLoadState != eLoadState_Running)
    OSReport("The Flash HUD did not load (%s, state %d): the game runs without it\n", m_szMovieName, m_eLoadState);
  // Set after a failed load too, so a repeated start returns at once and a pause or stop still
  // cleans up.
  m_bGameLoopStarted = true;
}

void FlashHudContainerBase::vUpdate(float seconds) {
  const float factor = gTimeFactor != nullptr ? gTimeFactor->getCheatTimeFactor() : 1.0f;
  // With a factor of 2, 0.032 seconds advance the movie by 0.016. A factor of 0 cannot be divided
  // by, so the time then passes unchanged.
  const float movieSeconds = factor != 0.0f ? seconds / factor : seconds;
  if (m_poMovieView == nullptr) return;
  m_poMovieView->Advance(movieSeconds, 2);
  // The state is read after Advance, so a control_loaded delivered during it takes effect in this
  // same call.
  switch (m_eLoadState) {
    case eLoadState_ControlsInLevels:
      vUpdateControls(0.0f);
      m_eLoadState = eLoadState_ControlsLoaded;
      break;
    case eLoadState_ControlsLoaded:
      vUpdateControls(0.0f);
      m_eLoadState = eLoadState_Running;
      break;
    case eLoadState_Running:
      vUpdateControls(movieSeconds);
      break;
    default:
      break;
  }
}

void FlashHudContainerBase::vUpdateControls(float seconds) {
  for (FlashControlBase* control = m_poFirstControl; control != nullptr; control = control->m_poNextControl) {
    switch (m_eLoadState) {
      case eLoadState_ControlsInLevels:
        // Inactive controls load as well, so one that an event activates later already has its
        // clips.
        control->vLoadControl();
        break;
      case eLoadState_ControlsLoaded:
        if (control->m_bActive) control->vShow();
        break;
      case eLoadState_Running:
        if (control->m_bActive) control->vUpdate(seconds);
        break;
      default:
        break;
    }
  }
}

void FlashHudContainerBase::vUpdateViewport() {
  float width = 0.0f, height = 0.0f;
  CMini3D::getExternalFrameBufferSize(&width, &height);
  // An unchanged size needs no new SetViewport. Pause and stop zero the stored values, so the next
  // movie gets its viewport even when the size is the same as before.
  if (m_afViewport[0] == 0.0f && m_afViewport[1] == width && m_afViewport[2] == 0.0f && m_afViewport[3] == height)
    return;
  m_afViewport[0] = 0.0f;
  m_afViewport[1] = width;
  m_afViewport[2] = 0.0f;
  m_afViewport[3] = height;
  if (m_poMovieView == nullptr) return;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  m_poMovieView->SetViewport(GViewport(w, h, 0, 0, w, h));
}

void FlashHudContainerBase::vDraw() {
  // A movie preloaded by cache stays undrawn until vOnGameLoopStart has run the load.
  if (gScaleform == nullptr || m_poMovieView == nullptr || !m_bGameLoopStarted) return;
  for (FlashControlBase* control = m_poFirstControl; control != nullptr; control = control->m_poNextControl)
    control->vPreFlashDraw();
  wiiHandleHomeButton(false, nullptr, nullptr);
  CScaleformGFx::beginRendering();
  m_poMovieView->Display();
  CScaleformGFx::endRendering();
  for (FlashControlBase* control = m_poFirstControl; control != nullptr; control = control->m_poNextControl)
    control->vPostFlashDraw();
}

void FlashHudContainerBase::vHandleEvent(const FlashEvent& event) {
  // The link is read after the handler returns, so a handler must not delete its own control.
  for (FlashControlBase* control = m_poFirstControl; control != nullptr; control = control->m_poNextControl)
    control->vHandleEvent(event);
}

void FlashHudContainerBase::vReleaseMovie() {
  // Input lets go of the view before it is released, and the icon value, which refers into the
  // movie, is cleared before the view goes. The null checks and resets make a second call
  // harmless.
  if (gScaleform != nullptr && m_poMovieView != nullptr) gScaleform->removeFromInput(m_poMovieView);
  m_oButtonIcons.SetUndefined();
  if (m_poExternalInterface != nullptr) m_poExternalInterface->Release();
  if (m_poMovieView != nullptr) m_poMovieView->Release();
  if (m_poMovieDef != nullptr) m_poMovieDef->Release();
  m_poExternalInterface = nullptr;
  m_poMovieView = nullptr;
  m_poMovieDef = nullptr;
}

void FlashHudContainerBase::vOnGameLoopPause() {
  if (!m_bGameLoopStarted) return;
  for (float& value : m_afViewport) value = 0.0f;
  m_eLoadState = eLoadState_None;
  m_bGameLoopStarted = false;
  // The controls give up their references into the movie while it still exists; only then is it
  // released.
  for (FlashControlBase* control = m_poFirstControl; control != nullptr; control = control->m_poNextControl)
    control->vUnloadControl();
  vReleaseMovie();
}

void FlashHudContainerBase::vOnGameLoopStop() {
  // cache can initialise the controls and load the movie without a started game loop, and that has
  // to be released too.
  if (!m_bGameLoopStarted && !m_bInitialised) return;
  for (float& value : m_afViewport) value = 0.0f;
  m_eLoadState = eLoadState_None;
  vReleaseControls();
  gController[0].setPointerOn(false);
  m_nControlCount = 0;
  m_nControlsLoaded = 0;
  vReleaseMovie();
  m_bGameLoopStarted = false;
  m_bInitialised = false;
}

void FlashHudContainerBase::vReleaseControls() {
  while (m_poFirstControl != nullptr) {
    // The link is saved first, because the delete destroys the control that holds it.
    FlashControlBase* next = m_poFirstControl->m_poNextControl;
    delete m_poFirstControl;
    m_poFirstControl = next;
  }
  m_nControlCount = 0;
}

void FlashHudContainerBase::vRelease() {
  vReleaseMovie();
  vReleaseControls();
  m_bInitialised = false;
  vResetValues();
}

void FlashHudContainerBase::vResetValues() {
  // The name goes too, so a container used again after vRelease needs a new one before it can
  // load. A stop leaves the name in place.
  m_szMovieName[0] = 0;
  m_eLoadState = eLoadState_None;
  m_nControlCount = 0;
  m_nControlsLoaded = 0;
  m_bGameLoopStarted = false;
  for (float& value : m_afViewport) value = 0.0f;
}
