// The base of every HUD control: a small movie loaded into one _level of the HUD
// container's movie, driven by one object of a derived class. The base holds what every
// control shares: its movie's names, its place in the container's list and in the movie,
// the handle to its root clip, its active flag and the HUD-wide show and hide events.
//
// The container sets m_nLevel, m_poMovieView, m_poContainer and m_poNextControl, then
// calls vLoadControl, vShow while active, vUpdate each frame while active, and
// vHandleEvent for every HUD event.
#pragma once

#include "game/ui/hud/FlashEvent.h"
#include "kits/vectorui/GFxValue.h"

class FlashHudContainerBase;
class GFxMovieView;

class FlashControlBase {
 public:
  static const int kAssetNameSize = 128;
  static const int kRootPathSize = 256;

  // A fresh control: no clip, no movie, empty names, active, not exempt.
  FlashControlBase();
  // vRelease; the control's own destructor has removed its files from the asset cache.
  virtual ~FlashControlBase();
  FlashControlBase(const FlashControlBase&) = delete;
  FlashControlBase& operator=(const FlashControlBase&) = delete;

  // Finds the control's clips in the HUD movie; nothing without a movie view.
  virtual void vLoadControl() = 0;
  virtual void vShow() = 0;
  virtual void vHide() = 0;
  // Per-frame work while active (seconds).
  virtual void vUpdate(float seconds) = 0;
  // Releases the root clip handle and forgets the movie view.
  virtual void vUnloadControl();
  // The HUD-wide ids 31, 32, 37 and 38; a control with ids of its own handles them first
  // and then calls this.
  virtual void vHandleEvent(const FlashEvent& event);
  virtual void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                              unsigned argCount) {}
  virtual void vPreFlashDraw() {}
  virtual void vPostFlashDraw() {}
  // The movie name the container passes to the HUD movie.
  virtual const char* pszGetFlashAssetName() const { return m_szFlashAssetName; }
  // Empty names, level 0, no movie, container or next control, active, not exempt.
  virtual void vResetValues();
  // vUnloadControl, then vResetValues: the control is as freshly constructed.
  virtual void vRelease();

  // Copies the two names (cut to their buffers) and sets the active flag.
  void vInitValues(const char* gameAssetName, const char* flashAssetName, bool bShowOnLoad);
  // Adds or removes a file of the kit's asset cache, when the kit glue exists.
  static void vCacheAsset(const char* fileName);
  static void vUncacheAsset(const char* fileName);
  // Reads "_level<n>.<instance>" of the movie into the root clip, when a movie view is set
  // and the root clip is still undefined; false without a root clip afterwards.
  bool bFindRootClip(const char* instanceName);
  // Sets only the visible flag of the root clip.
  void vSetRootVisible(bool bVisible);
  // Sends a HUD event of the control's own to every control of its container (this one
  // included) before returning; before the control is loaded, through the game's wrapper.
  void vPostHudEvent(const FlashEvent& event);

  GFxValue m_oRootClip;
  bool m_bExemptFromHudHide;
  int m_nLevel;
  GFxMovieView* m_poMovieView;  // the container's movie; not owned
  FlashHudContainerBase* m_poContainer;
  FlashControlBase* m_poNextControl;
  char m_szGameAssetName[kAssetNameSize];
  char m_szFlashAssetName[kAssetNameSize];
  bool m_bActive;
  char m_szRootPath[kRootPathSize];
};
