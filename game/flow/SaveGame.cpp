#include "game/flow/SaveGame.h"

namespace {

CSaveGame s_oSaveGameManager;

}  // namespace

CSaveGame* gSaveGameManager = &s_oSaveGameManager;

void CSaveGame::saveGame() {
  m_bOptionsOnly = false;
  ++m_nSaveRequests;
}
