/*
 * Runs the container movie and what the menu screens share: the stack, the table of screens by id,
 * the dependency movies, the sounds and the dialog. vActivate loads the movie and asks for the
 * dependencies; their reports are taken before any callback reaches a screen, and once all are
 * present eUpdate has the requested screen loaded. From then on callbacks and input go to the top
 * of the stack, and the screens answer with events through vHandleEvent. The requested screen and
 * the dependency mask must be set before activation, because every release resets them.
 */
#include "game/ui/menus/FlashScreenContainerBase.h"

#include "core/StrList.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "framework/TaggedText.h"
#include "game/flow/Game.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/GameGlobals.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/FlashScreenBase.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "game/ui/menus/UIUtils.h"
#include "kits/vectorui/GFxMovieDef.h"
#include "kits/vectorui/GFxMovieView.h"
#include "game/actors/Actor.h"
#include "platform/HomeButton.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "platform/input/MenuControls.h"
#include "platform/sound/SoundEngineBase.h"
#include "render/Mini3D.h"
#include "render/PostProcessFx.h"

#include <cstdio>
#include <cstring>

namespace {

// The menu keys of controller slot 0: A enters, B escapes, the cross moves (and repeats).
struct SMenuKey {
  int nButton;
  unsigned nKey;
  bool bRepeat;
};
// The key numbers are Flash's key codes: 13 is Enter, 27 Escape, and 37 to 40 are left, up, right
// and down.
const SMenuKey kContainerMenuKeys[] = {
    {0, 13, false}, {1, 27, false}, {11, 38, true}, {12, 40, true}, {9, 37, true}, {10, 39, true},
};

// The index of the nth set bit of the mask (n from 0); -1 when it has fewer.
int nthSetBit(uint32_t mask, int n) {
  // The count goes down on set bits only. For mask 5 and n 1, bit 0 brings n to 0 and bit 2 is
  // returned.
  for (int bit = 0; bit < 32; ++bit)
    if ((mask & (1u << bit)) != 0 && n-- == 0) return bit;
  return -1;
}

}  // namespace

FlashScreenContainerBase::FlashScreenContainerBase()
    : m_bActive(false), m_nRequestedScreen(-1), m_nSubScreenRequest(-1), m_uDependencyMask(0), m_szMovieName(),
      m_poMovieView(nullptr), m_poMovieDef(nullptr), m_poExternalInterface(nullptr), m_apoScreenStack(),
      m_nTopScreen(-1), m_afViewport(), m_apoScreens(), m_nDependenciesRequested(0), m_nDependenciesLoaded(0),
      m_bDependenciesReady(false) {
  FlashScreenContainerBase::vResetValues();
}

FlashScreenContainerBase::~FlashScreenContainerBase() { FlashScreenContainerBase::vRelease(); }

// Activation and deactivation -------------------------------------------------------------

void FlashScreenContainerBase::vActivate() {
  // A value of -1 means no screen was asked for, so the request has to be stored before this call.
  if (m_nRequestedScreen == -1 || m_bActive) return;
  // A menu may change any option: it starts from what the progress data keeps.
  vApplySavedOptions();
  m_oSounds.vLoad();
  // Screens 0 and 1 are the title and the main menu in the log's table of screen names.
  if (m_nRequestedScreen == 0 || m_nRequestedScreen == 1) m_oSounds.vStartBackgroundMusic();
  setMenuControlMode(1);
  if (gSoundBase != nullptr) gSoundBase->pause(true, true);
  vLoad();
  // The bindings need the view that vLoad makes. If it failed they are skipped, yet the menu still
  // counts as active, so vDeactivate can undo the sound pause and the control mode.
  if (gScaleform != nullptr && m_poMovieView != nullptr) {
    gScaleform->addWiiPointer(m_poMovieView);
    gScaleform->setControllerInputView(m_poMovieView, 0);
    gScaleform->setMapAnalogToDPad(true, 0);
    for (const SMenuKey& key : kContainerMenuKeys) gScaleform->setKeyMapping(key.nButton, key.nKey, 0, true, key.bRepeat);
  }
  gController[0].setPointerOn(false);
  // A release zeroes the remembered viewport, so a fresh view differs from the frame buffer's size
  // and gets its viewport here.
  vUpdateViewport();
  m_bActive = true;
}

void FlashScreenContainerBase::vUnbindInput() {
  if (gScaleform != nullptr && m_poMovieView != nullptr) {
    gScaleform->removeFromInput(m_poMovieView);
    gScaleform->removeWiiPointer(m_poMovieView);
  }
  gController[0].setPointerOn(false);
}

void FlashScreenContainerBase::vDeactivate() {
  if (!m_bActive) return;
  // The brightness a menu tried out goes back to the saved one.
  vApplySavedGamma();
  // The button that closed the menu must not act in the game too.
  for (int i = 0; i < gHeroCount; ++i) {
    // A null hero or one without a local player gives -1 and is passed over.
    const int player = gHeroList[i] != nullptr ? gHeroList[i]->getLocalPlayerIndex() : -1;
    SControlInstance* controls = player >= 0 && gGameBase != nullptr ? gGameBase->getControlInstance(player) : nullptr;
    if (controls != nullptr) controls->debounceAll();
  }
  // The view has to leave the kit's input while it still exists, so this comes before vRelease.
  vUnbindInput();
  if (m_poMovieView != nullptr) m_poMovieView->Invoke("_root.vClearClassDefinitions", "");
  vUnbindInput();
  // Also sets the requested screen back to -1; vActivate then does nothing until a new one is
  // asked for.
  vRelease();
  // Activation paused the sound engine; the game goes on with its sound.
  if (gSoundBase != nullptr) gSoundBase->pause(false, true);
  setMenuControlMode(0);
  m_oSounds.vUnload();
  m_oSounds.vStopBackgroundMusic();
  // A released movie can no longer report "dialog_closed". An id left set would keep input from
  // the screens of the next menu.
  FlashDialog::m_eCurrentDialog = 0;
  m_bActive = false;
}

// The movie ---------------------------------------------------------------------------------

void FlashScreenContainerBase::vLoad() {
  if (gScaleform == nullptr || m_poMovieDef != nullptr || m_poMovieView != nullptr) return;
  DynamicString error;
  CStrList warnings;
  m_poMovieView = CScaleformGFx::loadMovieView(m_szMovieName, m_poMovieDef, error, warnings);
  if (m_poMovieView == nullptr) return;
  m_poExternalInterface = new FlashExternalInterfaceHandler<FlashScreenContainerBase>(this);
  // The interface must be in place before the dependencies are requested, since their load reports
  // come in through it.
  if (m_poExternalInterface != nullptr) m_poMovieView->SetExternalInterface(m_poExternalInterface);
  vLoadDependencies();
}

void FlashScreenContainerBase::vLoadDependencies() {
  m_nDependenciesRequested = 0;
  m_nDependenciesLoaded = 0;
  if (m_poMovieView != nullptr) {
    // vTakeDependency pairs the nth report with the nth set bit of the mask, so the requests must
    // go out in ascending bit order.
    if (m_uDependencyMask & (1u << eDependency_ButtonIcons)) {
      m_poMovieView->Invoke("_root.vLoadDependencyIntoObject", "%s, %s", "WiiButtonIconLibrary.swf", "ButtonIcons");
      ++m_nDependenciesRequested;
    }
    if (m_uDependencyMask & (1u << eDependency_Background)) {
      m_poMovieView->Invoke("_root.vLoadDependencyIntoObject", "%s, %s", "FrontEndBackground.swf", "Background");
      ++m_nDependenciesRequested;
    }
    if (m_uDependencyMask & (1u << eDependency_MouseCursor)) {
      m_poMovieView->Invoke("_root.vLoadDependencyIntoLevel", "%s, %d", "MouseCursor.swf", 999);
      ++m_nDependenciesRequested;
    }
  }
  // A screen asked for without dependencies loads none: the container stays ready on its
  // empty movie, and the readiness check has nothing left to load.
  if (m_nDependenciesRequested == 0) m_bDependenciesReady = true;
}

void FlashScreenContainerBase::vTakeDependency(const GFxValue* args, unsigned argCount) {
  // The report does not say which movie it is for; the number already loaded tells. With mask 5
  // the first report belongs to bit 0 and the second to bit 2.
  const int dependency = nthSetBit(m_uDependencyMask & 7u, m_nDependenciesLoaded);
  if (dependency == eDependency_ButtonIcons) {
    // The button icons are read from a variable of the container movie, not from the report's
    // argument.
    if (m_poMovieView != nullptr) m_poMovieView->GetVariable(&m_aoDependencies[dependency], kButtonIconsPath);
  } else if (dependency >= 0) {
    // A report without an argument leaves the entry undefined, and vCheckDependenciesReady goes on
    // waiting for it.
    m_aoDependencies[dependency] = argCount > 0 ? args[0] : GFxValue();
    if (dependency == eDependency_MouseCursor && m_aoDependencies[dependency].IsObject())
      m_aoDependencies[dependency].SetMember("_visible", GFxValue(gController[0].isPointerOn()));
  }
  // Counted even when nothing was stored, because vFlashCallback holds back the screens' callbacks
  // until the reports match the requests.
  ++m_nDependenciesLoaded;
}

void FlashScreenContainerBase::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                              unsigned argCount) {
  if (methodName == nullptr) return;
  // Dependencies and screens both report "screen_loaded". Until the counts match, the call belongs
  // to a dependency, and all other calls are dropped.
  if (m_nDependenciesLoaded < m_nDependenciesRequested) {
    if (std::strcmp(methodName, "screen_loaded") == 0) vTakeDependency(args, argCount);
    return;
  }
  FlashScreenBase* top = poTopScreen();
  // Until a screen exists there is no one to tell.
  if (top == nullptr) return;
  // The substitutions let the text field draw its button tags as images; the icons must therefore
  // be loaded before a screen adds help text.
  if (std::strcmp(methodName, "help_text_entry_added") == 0 && argCount > 0 && args[0].IsObject()) {
    GFxValue helpText = args[0];
    helpText.Invoke("setImageSubstitutions", nullptr, &m_aoDependencies[eDependency_ButtonIcons], 1);
  } else if (std::strcmp(methodName, "screen_loaded") == 0 && m_nTopScreen == 0) {
    // Index 0 means a single screen on the stack. A child opened from that screen comes here too,
    // since its parent was popped first.
    fade(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  } else if (std::strcmp(methodName, "dialog_result") == 0 && argCount > 0) {
    // The answer is logged before the screen acts on it, and so before what it sets off.
    int button = -1;
    if (FlashScreenBase::bArgToInt(args[0], button)) FlashDialog::vLogAnswer(button);
  }
  // A screen may return to its parent inside this call and be deleted, so top must not be used
  // after it.
  top->vFlashCallback(movieView, methodName, args, argCount);
}

void FlashScreenContainerBase::vCheckDependenciesReady() {
  if (m_bDependenciesReady || m_poMovieView == nullptr) return;
  for (int i = 0; i < eDependency_Count; ++i) {
    // Skips what was not requested or is already there. The first one still missing ends the
    // check, and eUpdate repeats it next frame.
    if ((m_uDependencyMask & (1u << i)) == 0 || !m_aoDependencies[i].IsUndefined()) continue;
    if (i == eDependency_ButtonIcons) m_poMovieView->GetVariable(&m_aoDependencies[i], kButtonIconsPath);
    if (m_aoDependencies[i].IsUndefined()) return;
  }
  // Set before the load, so the requested screen is loaded here only once per activation.
  m_bDependenciesReady = true;
  vLoadScreen(m_nRequestedScreen);
}

// The stack -----------------------------------------------------------------------------------

void FlashScreenContainerBase::CleanFlash() {
  if (m_poMovieDef != nullptr && m_poMovieDef->GetLoadDataHeap() != nullptr)
    m_poMovieDef->GetLoadDataHeap()->ReleaseCachedMem();
  if (m_poMovieView != nullptr) m_poMovieView->ForceCollectGarbage();
}

void FlashScreenContainerBase::vPushScreen(FlashScreenBase* screen, const char* movieName) {
  // Memory is given back before the new movie is loaded, when the screen it replaces has already
  // been popped.
  CleanFlash();
  // The top index may reach kMaxStackedScreens - 1. A push beyond that is dropped before either
  // the stack or the movie changes.
  if (screen == nullptr || m_nTopScreen >= kMaxStackedScreens - 1) return;
  // The screen is on the stack before the movie hears of it, so a callback made during the push
  // finds it on top.
  m_apoScreenStack[++m_nTopScreen] = screen;
  if (m_poMovieView != nullptr) m_poMovieView->Invoke("_root.vPushScreen", "%s", movieName != nullptr ? movieName : "");
}

void FlashScreenContainerBase::vPopScreen() {
  if (m_nTopScreen < 0) return;
  if (m_poMovieView != nullptr) m_poMovieView->Invoke("_root.vPopScreen", "");
  // Only the pointer goes: the screen stays alive, which lets a parent wait off the stack for its
  // child.
  m_apoScreenStack[m_nTopScreen--] = nullptr;
}

void FlashScreenContainerBase::vSetScreen(int screenId, FlashScreenBase* screen) {
  if (screenId >= 0 && screenId < kScreenTableSize) m_apoScreens[screenId] = screen;
}

void FlashScreenContainerBase::vClearScreen(int screenId, const FlashScreenBase* screen) {
  if (screenId >= 0 && screenId < kScreenTableSize && m_apoScreens[screenId] == screen) m_apoScreens[screenId] = nullptr;
}

void FlashScreenContainerBase::vDeleteAllScreens() {
  for (int i = 0; i < kScreenTableSize; ++i) {
    FlashScreenBase* screen = m_apoScreens[i];
    // The entry is emptied before the delete, so the destructor's vClearScreen finds nothing left
    // to clear.
    m_apoScreens[i] = nullptr;
    delete screen;
  }
  // The stack does not own its screens; its pointers would otherwise refer to deleted ones.
  for (FlashScreenBase*& screen : m_apoScreenStack) screen = nullptr;
  m_nTopScreen = -1;
}

void FlashScreenContainerBase::vEnableMenuPointer(bool bOn) {
  if (gScaleform != nullptr && m_poMovieView != nullptr) {
    if (bOn) gScaleform->addWiiPointer(m_poMovieView);
    else gScaleform->removeWiiPointer(m_poMovieView);
  }
  // The view's pointer, the controller's pointer and the cursor clip change together. If the
  // cursor movie is not loaded yet, vTakeDependency applies this state when it arrives.
  gController[0].setPointerOn(bOn);
  if (m_aoDependencies[eDependency_MouseCursor].IsObject())
    m_aoDependencies[eDependency_MouseCursor].SetMember("_visible", GFxValue(bOn));
}

// Events --------------------------------------------------------------------------------------

void FlashScreenContainerBase::vHandleEvent(const FlashEvent& event) {
  switch (event.eType) {
    case eFlashEvent_DialogOpen:
    case eFlashEvent_DialogClose:
    case eFlashEvent_DialogClosed:
      m_oDialog.vHandleEvent(event, m_poMovieView);
      break;
    case eFlashEvent_LoadBackground:
      if (m_poMovieView != nullptr && event.pszText1 != nullptr)
        m_poMovieView->Invoke("_root.vLoadDependencyIntoObject", "%s, %s", event.pszText1, "Background");
      break;
    case eFlashEvent_ScreenRestart:
      m_nRequestedScreen = event.nValue1;
      // Deletes every screen in the table, the sender included if it is registered, so a screen
      // must not touch its members after sending this event.
      vRestart();
      break;
    case eFlashEvent_PlaySound:
      m_oSounds.vPlay(event.nValue1);
      break;
    default:
      break;
  }
}

// The frame -----------------------------------------------------------------------------------

int FlashScreenContainerBase::eUpdate(float seconds) {
  if (m_poMovieView != nullptr) {
    m_poMovieView->Advance(seconds, 2);
    // Read after Advance, because callbacks made while the movie runs can change the stack.
    FlashScreenBase* top = poTopScreen();
    const bool bDialogBox = gpDialogSystem != nullptr && gpDialogSystem->bIsActive();
    // Either kind of dialog, the movie's own or the game's dialog system, keeps input from the
    // screen.
    if (top != nullptr && FlashDialog::m_eCurrentDialog == 0 && !bDialogBox) top->vHandleInput(seconds);
    vCheckDependenciesReady();
  }
  // Outside the view test, so a fade goes on even without a movie.
  gGame.processScreenFade();
  return 0;
}

void FlashScreenContainerBase::vDraw() {
  if (gScaleform == nullptr || m_poMovieView == nullptr) return;
  CScaleformGFx::beginRendering();
  m_poMovieView->Display();
  CScaleformGFx::endRendering();
  // Runs after the movie's rendering has ended, so what a screen draws itself lies over the movie.
  if (FlashScreenBase* top = poTopScreen()) top->vDraw();
  wiiHandleHomeButton();
}

void FlashScreenContainerBase::vDrawExclusive() {
  if (!m_bActive) return;
  float width = 640.0f, height = 480.0f;
  CMini3D::getExternalFrameBufferSize(&width, &height);
  CMini3D::clear(3);
  CMini3D::setWindow(0.0f, 0.0f, width, height);
  CMini3D::beginScene();
  vDraw();
  CPostProcessFx::render();
  if (gGameBase != nullptr) gGameBase->renderScreenSaver();
  // Drawn last in the scene, so the fade also covers the menu and the screen saver.
  gGame.renderScreenFade();
  CMini3D::endScene();
  CMini3D::toggle();
}

void FlashScreenContainerBase::vUpdateViewport() {
  float width = 0.0f, height = 0.0f;
  CMini3D::getExternalFrameBufferSize(&width, &height);
  // The four values are left, right, top and bottom: 640 by 480 is kept as 0, 640, 0, 480. An
  // unchanged size leaves the view alone.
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

void FlashScreenContainerBase::cache(bool bFrontEnd) {
  if (bFrontEnd) CMini3D::cache2DTextures();
  CTaggedTextParser::cache();
  // The game's fonts are cached by the game object with its level (they are its own).
}

// Release -------------------------------------------------------------------------------------

void FlashScreenContainerBase::vRestart() {
  // The container movie and its dependencies stay loaded; only the screens are replaced.
  vDeleteAllScreens();
  vLoadScreen(m_nRequestedScreen);
}

void FlashScreenContainerBase::vRelease() {
  // Needs the view, so it comes first. The dependency handles and the screens, which hold values
  // from inside the movie, must go before the view is released. Null tests and cleared pointers
  // allow a second call, as when the destructor follows vDeactivate.
  if (m_poMovieView != nullptr) m_poMovieView->Invoke("_root.vUnloadDependencies", "");
  for (GFxValue& dependency : m_aoDependencies) dependency.SetUndefined();
  vDeleteAllScreens();
  if (m_poExternalInterface != nullptr) m_poExternalInterface->Release();
  if (m_poMovieView != nullptr) m_poMovieView->Release();
  if (m_poMovieDef != nullptr) m_poMovieDef->Release();
  m_poExternalInterface = nullptr;
  m_poMovieView = nullptr;
  m_poMovieDef = nullptr;
  vResetValues();
}

// Forgets the screens without deleting them, so vRelease deletes them first. The movie's name is
// kept for the next activation.
void FlashScreenContainerBase::vResetValues() {
  m_nTopScreen = -1;
  m_nRequestedScreen = -1;
  m_bActive = false;
  m_uDependencyMask = 0;
  m_nDependenciesRequested = 0;
  m_nDependenciesLoaded = 0;
  m_bDependenciesReady = false;
  for (FlashScreenBase*& screen : m_apoScreens) screen = nullptr;
  for (FlashScreenBase*& screen : m_apoScreenStack) screen = nullptr;
  for (float& value : m_afViewport) value = 0.0f;
}
