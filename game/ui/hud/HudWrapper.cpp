/*
 * Owns the HUD container and passes the game's calls on to it. The container exists from
 * construction until kill, and init makes a new one after that; in between, calls do nothing.
 */
#include "game/ui/hud/HudWrapper.h"

#include "framework/GlobalVarTable.h"
#include "game/ui/hud/OrvantaHudContainer.h"

HudWrapper* gHud = nullptr;
bool gRenderHUD = true;

HudWrapper::HudWrapper() : m_poContainer(new OrvantaHudContainer) { gHud = this; }

HudWrapper::~HudWrapper() {
  kill();
  // Leaves the pointer alone if a later wrapper has taken it over.
  if (gHud == this) gHud = nullptr;
}

void HudWrapper::init() {
  // A game started again after kill gets a container again.
  if (m_poContainer == nullptr) m_poContainer = new OrvantaHudContainer;
  if (gGVars != nullptr) gGVars->insertBool("Rendering", "Render HUD", &gRenderHUD);
  m_poContainer->vInitialize();
}

void HudWrapper::kill() {
  delete m_poContainer;
  // Cleared so that a second kill, such as the destructor's, deletes nothing.
  m_poContainer = nullptr;
}

bool HudWrapper::cache(String& error, CStrList& warnings) {
  // Having no container counts as success.
  return m_poContainer == nullptr || m_poContainer->cache(error, warnings);
}

void HudWrapper::setupElements() {
  if (m_poContainer != nullptr) m_poContainer->vOnGameLoopStart();
}

void HudWrapper::process(float seconds) {
  if (m_poContainer != nullptr) m_poContainer->vUpdate(seconds);
}

void HudWrapper::render() {
  // The flag stops only the drawing; process keeps updating the container.
  if (gRenderHUD && m_poContainer != nullptr) m_poContainer->vDraw();
}

void HudWrapper::releaseAssets(bool bPause) {
  if (m_poContainer == nullptr) return;
  if (bPause) m_poContainer->vOnGameLoopPause();
  else m_poContainer->vOnGameLoopStop();
}

void HudWrapper::vHandleEvent(const FlashEvent& event) {
  // Senders reach the HUD at any time of the game's life; after kill there is nobody.
  if (m_poContainer != nullptr) m_poContainer->vHandleEvent(event);
}
