// The menu system's runner: one container movie ("frontend\FrontEndContainer.swf" in the
// game) into which the screens' movies are pushed and popped like a stack, at most
// kMaxStackedScreens deep. It loads the container's dependency movies (the button-icon
// library, a background, the pointer's cursor), routes the movie's callbacks to the top
// screen, carries the menus' dialog, sounds and music, binds the kit's controller input
// and pointer to its movie while active, and advances and draws the movie.
//
// The game's own container (OrvantaScreenContainer) adds which screen an id creates and
// what the menu actions do. The menu controller owns the one container; screens call back
// into it through gMenuController.
#pragma once

#include "game/ui/menus/FlashDialog.h"
#include "game/ui/menus/FlashExternalInterfaceHandler.h"
#include "game/ui/menus/FlashSounds.h"
#include "kits/vectorui/GFxValue.h"

#include <cstdint>

struct FlashEvent;
class FlashScreenBase;
class GFxMovieDef;
class GFxMovieView;

class FlashScreenContainerBase {
 public:
  static constexpr int kMaxStackedScreens = 5;
  static constexpr int kScreenTableSize = 29;
  enum EDependency { eDependency_ButtonIcons = 0, eDependency_Background, eDependency_MouseCursor, eDependency_Count };
  static constexpr const char* kButtonIconsPath = "_level0.ButtonIcons.m_abmpButtonIcons";

  FlashScreenContainerBase();
  // Releases the movie and every screen.
  virtual ~FlashScreenContainerBase();
  FlashScreenContainerBase(const FlashScreenContainerBase&) = delete;
  FlashScreenContainerBase& operator=(const FlashScreenContainerBase&) = delete;

  virtual void vInitialize() {}
  // Starts the menus on the requested screen: sounds, menu-control mode, the movie and its
  // dependencies, controller slot 0's keys and the pointer bound to the movie. Nothing
  // without a requested screen or when already active.
  virtual void vActivate();
  // Ends them: the input unbound, every screen deleted, the movie released.
  virtual void vDeactivate();
  // One frame: the movie advances (at most 2 catch-up frames), the top screen takes its
  // input unless a dialog is open, the requested screen loads once the dependencies are
  // in; then the game's screen fade steps. Answers the menu action (0: none).
  virtual int eUpdate(float seconds);
  // The movie, then the top screen's own drawing.
  virtual void vDraw();
  // The menu events: the dialog's, the loading background, a restart and the sounds.
  virtual void vHandleEvent(const FlashEvent& event);
  // Creates and loads the screen of an id.
  virtual void vLoadScreen(int screenId) = 0;
  // The movie's calls: dependencies first, then everything to the top screen.
  virtual void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                              unsigned argCount);
  virtual bool bRenderGameBehindMenu() { return false; }
  virtual bool bSimGameBehindMenu() { return false; }
  virtual void vLoadDependencies();
  virtual void vCheckDependenciesReady();
  virtual void vRelease();
  virtual void vResetValues();
  // Replaces every screen by the requested one, staying active.
  virtual void vRestart();

  // What the menus draw with, cached with the level's assets (with false only the tagged
  // texts' images).
  void cache(bool bFrontEnd);
  // The sixth push is ignored.
  void vPushScreen(FlashScreenBase* screen, const char* movieName);
  void vPopScreen();
  void vEnableMenuPointer(bool bOn);
  void vLoad();
  void vUpdateViewport();
  // A whole frame of the menus, for the loading thread; only while active.
  void vDrawExclusive();
  // Gives the kit's cached memory back and collects the movie's garbage.
  void CleanFlash();
  // The screen on top, or null.
  FlashScreenBase* poTopScreen() const { return m_nTopScreen >= 0 ? m_apoScreenStack[m_nTopScreen] : nullptr; }
  // Screens enter the table under their id while they exist; ids outside it are not kept.
  void vSetScreen(int screenId, FlashScreenBase* screen);
  void vClearScreen(int screenId, const FlashScreenBase* screen);

  bool m_bActive;
  int32_t m_nRequestedScreen;   // -1 none
  int32_t m_nSubScreenRequest;  // -1 none
  uint32_t m_uDependencyMask;   // 1 button icons, 2 background, 4 mouse cursor
  char m_szMovieName[128];      // inside "flash"
  GFxMovieView* m_poMovieView;
  GFxMovieDef* m_poMovieDef;
  FlashExternalInterfaceHandler<FlashScreenContainerBase>* m_poExternalInterface;
  FlashDialog m_oDialog;
  FlashSounds m_oSounds;
  FlashScreenBase* m_apoScreenStack[kMaxStackedScreens];  // not owned
  int32_t m_nTopScreen;                                    // -1 empty
  float m_afViewport[4];                                   // left, width, top, height
  GFxValue m_aoDependencies[eDependency_Count];
  FlashScreenBase* m_apoScreens[kScreenTableSize];         // by id; owned
  int32_t m_nDependenciesRequested;
  int32_t m_nDependenciesLoaded;
  bool m_bDependenciesReady;

 private:
  void vDeleteAllScreens();
  void vTakeDependency(const GFxValue* args, unsigned argCount);
  void vUnbindInput();
};
