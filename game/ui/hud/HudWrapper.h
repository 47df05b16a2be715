// The owner of the Flash HUD container and the one door through which every HUD event
// enters the HUD. The overlay creates it, holds it and forwards its life-cycle calls.
#pragma once

#include "game/ui/hud/FlashEvent.h"

class CStrList;
class FlashHudContainerBase;
class String;

class HudWrapper {
 public:
  // Becomes gHud and creates the game's container.
  HudWrapper();
  ~HudWrapper();
  HudWrapper(const HudWrapper&) = delete;
  HudWrapper& operator=(const HudWrapper&) = delete;

  // Registers "Rendering" / "Render HUD" and initialises the container (a new one after
  // kill).
  void init();
  // Deletes the container; events sent afterwards are dropped.
  void kill();
  // The container's load of its movie; true without a container.
  bool cache(String& error, CStrList& warnings);
  // The container's game-loop start: the HUD loads and shows.
  void setupElements();
  void process(float seconds);
  // Draws the Flash HUD unless "Render HUD" is off.
  void render();
  // The container's pause (true) or stop (false).
  void releaseAssets(bool bPause);
  void processViewDependent() {}
  // Every control receives the event; nothing once the container is gone.
  void vHandleEvent(const FlashEvent& event);

  FlashHudContainerBase* m_poContainer;  // owned
};

// The last wrapper constructed.
extern HudWrapper* gHud;
// "Render HUD" under "Rendering": when false the Flash HUD is updated but not drawn.
extern bool gRenderHUD;
