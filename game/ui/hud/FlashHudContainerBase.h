// The HUD container: owns the Flash HUD's movie and the list of its controls. It loads
// the movie, asks it for the shared button-icon library and then for each control's movie
// in its _level, counts the movie's "control_loaded" callbacks, lets the controls find
// their clips and show themselves, advances and draws the movie every frame, passes every
// HUD event to every control in list order, and releases everything when the game loop
// stops or pauses. The HUD wrapper is its only owner and caller.
//
// Load states: 0 nothing loaded; 1 movie created, library requested; 2 every control
// requested, counting "control_loaded"; 3 every control in its level, button icons set;
// 4 every control ran vLoadControl; 6 running.
#pragma once

#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/FlashExternalInterfaceHandler.h"
#include "kits/vectorui/GFxValue.h"

class CStrList;
class FlashControlBase;
class GFxMovieDef;
class GFxMovieView;
class String;

class FlashHudContainerBase {
 public:
  enum ELoadState {
    eLoadState_None = 0,
    eLoadState_LibraryRequested = 1,
    eLoadState_ControlsRequested = 2,
    eLoadState_ControlsInLevels = 3,
    eLoadState_ControlsLoaded = 4,
    eLoadState_Running = 6,
  };
  static const int kMovieNameSize = 128;
  // vOnGameLoopStart steps the movie at most this many times waiting for state 6; a movie
  // that never reports its controls leaves the HUD without them instead of hanging.
  static const int kMaxLoadSteps = 600;

  FlashHudContainerBase();
  // vRelease.
  virtual ~FlashHudContainerBase();
  FlashHudContainerBase(const FlashHudContainerBase&) = delete;
  FlashHudContainerBase& operator=(const FlashHudContainerBase&) = delete;

  // State 0, the controls created, initialised.
  virtual void vInitialize();
  // The movie advances by the seconds divided by the cheat time factor, then the load
  // steps or the active controls' updates of the state.
  virtual void vUpdate(float seconds);
  // The movie between the glue's rendering bracket, with the controls' hooks around it;
  // only with the glue, a movie and a started game loop.
  virtual void vDraw();
  // Every control receives the event, in list order, synchronously.
  virtual void vHandleEvent(const FlashEvent& event);
  // Loads the movie; true whatever happened (the reasons go to the error text).
  virtual bool cache(String& error, CStrList& warnings);
  virtual void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                              unsigned argCount);
  virtual void vInitializeControls() {}
  // Deletes every control; the list is empty.
  virtual void vReleaseControls();
  virtual void vRelease();
  virtual void vResetValues();

  // Loads and creates the movie, installs the callbacks and requests the library (state
  // 1). Refused with a reason without the glue or when a movie is held already.
  void vLoadMovie(String& error, CStrList& warnings);
  // Takes the control (owned from now on) onto the tail of the list.
  void vAddControl(FlashControlBase* control);
  // Binds the tags of the player's buttons to their icons.
  void vSetUpButtonIcons();
  // Loads the movie when needed, binds input, and runs the load to state 6 before the
  // first frame of the game loop.
  void vOnGameLoopStart();
  // The controls stay and are reloaded into the next movie.
  void vOnGameLoopPause();
  // The controls are deleted; the next load creates them anew.
  void vOnGameLoopStop();
  void vUpdateViewport();
  void vUpdateControls(float seconds);

  bool m_bInitialised;
  char m_szMovieName[kMovieNameSize];  // relative to "flash"
  GFxMovieView* m_poMovieView;
  FlashControlBase* m_poFirstControl;
  GFxMovieDef* m_poMovieDef;
  FlashExternalInterfaceHandler<FlashHudContainerBase>* m_poExternalInterface;
  GFxValue m_oButtonIcons;
  int m_eLoadState;
  int m_nControlCount;
  int m_nControlsLoaded;
  bool m_bGameLoopStarted;
  float m_afViewport[4];  // left, width, top, height

 private:
  void vReleaseMovie();
};
