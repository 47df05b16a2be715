#include "game/flow/SaveGame.h"

#include "core/Language.h"
#include "game/flow/SaveFile.h"
#include "game/ui/menus/UILocalization.h"
#include "platform/Startup.h"

#include <cstdio>
#include <cstring>

namespace {

CSaveGame s_oSaveGameManager;

// The level state a slot can hold.
const int kSlotStateBytes = 32768;

}  // namespace

CSaveGame* gSaveGameManager = &s_oSaveGameManager;

void CSaveGame::saveGame() {
  m_bOptionsOnly = false;
  ++m_nSaveRequests;
}

void CSaveGame::saveOptions() {
  m_bOptionsOnly = true;
  ++m_nSaveRequests;
}

SSlot* CSaveGame::getSlotData(int n) { return &gSaveFile.m_aoSlots[n]; }

void CSaveGame::updateTempSlotFromSaveFileSlot(int n) { gActiveSlot = gSaveFile.m_aoSlots[n]; }

void CSaveGame::updateSaveFileWithTempSlot() { gSaveFile.m_aoSlots[m_nActiveSlot] = gActiveSlot; }

void CSaveGame::storeOptions() { gSaveFile.m_aoSlots[m_nActiveSlot].m_oOptions = *gSlotOptions; }

bool CSaveGame::saveStateToSlot(int n, String& error, bool) {
  SSlot& slot = n == -1 ? gActiveSlot : gSaveFile.m_aoSlots[n];
  slot.m_oOptions = *gSlotOptions;
  if (m_bOptionsOnly) return true;
  // The level's actors and missions are not streamed yet: the state is empty.
  const int stateBytes = 0;
  if (stateBytes > kSlotStateBytes) {
    error = "Save size too big for buffer";
    return false;
  }
  if (&slot.m_oPersistentData != gPersistentData) slot.m_oPersistentData = *gPersistentData;
  slot.m_bInUse = 1;
  getDateTime(&slot.m_tmSaved);
  slot.m_nVersion = SSlot::kCurrentSaveVersion;
  return true;
}

bool CSaveGame::deleteSlot(int n) {
  m_nActiveSlot = n;
  gActiveSlot.reset(true);
  gSaveFile.m_aoSlots[n].reset(true);
  saveGame();
  return true;
}

bool CSaveGame::getSlotDisplayName(char* out, int outSize, int n) {
  if (out == nullptr || outSize <= 0) return false;
  const tm& saved = gSaveFile.m_aoSlots[n].m_tmSaved;
  const char* lead = m_bSaveEnabled ? getLocalizedString("ui_savegame_3") : "";
  const int year = (saved.tm_year + 1900) % 100;
  const bool bMonthFirst = getCurrentLanguage() == 0;
  char text[256];
  snprintf(text, sizeof text, "%s %02d/%02d/%02d - %02d:%02d:%02d", lead != nullptr ? lead : "",
           bMonthFirst ? saved.tm_mon + 1 : saved.tm_mday, bMonthFirst ? saved.tm_mday : saved.tm_mon + 1, year,
           saved.tm_hour, saved.tm_min, saved.tm_sec);
  strncpy(out, UILocalization::convertAsciiToUTF8(text), static_cast<size_t>(outSize));
  return true;
}
