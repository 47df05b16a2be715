// The game's save file GAME7.SAV as the blocking load takes it: the image read into the
// three slots (the input is the file's start; missing bytes are zeros), each slot
// checked, and every slot that holds a state restored into a level without actors.
#include "framework/GameBase.h"
#include "game/flow/MissionSystem.h"
#include "game/flow/SaveFile.h"
#include "game/flow/SaveGame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class CSaveSlotsFuzzGame : public CGameBase {
 public:
  void simulate() override {}
  void gameLoop() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> s_image(SSaveFile::kStoredSize);
  std::fill(s_image.begin(), s_image.end(), 0);
  if (size > s_image.size()) size = s_image.size();
  if (size > 0) std::memcpy(s_image.data(), data, size);
  gSaveFile.vReadStored(s_image.data());
  CGameBase* previous = gGameBase;
  static CSaveSlotsFuzzGame* s_poGame = new CSaveSlotsFuzzGame;
  gGameBase = s_poGame;
  for (int i = 0; i < SSaveFile::kSlotCount; ++i) {
    SSlot* slot = gSaveGameManager->getSlotData(i);
    slot->m_bDamaged = slot->bCheck() ? 0 : 1;
    DynamicString error;
    gSaveGameManager->loadStateFromSlot(i, error);
    char name[64];
    gSaveGameManager->getSlotDisplayName(name, sizeof name, i);
  }
  gGameBase = previous;
  gMissionSystem->resetAllMissions();
  for (SSlot& slot : gSaveFile.m_aoSlots) slot.reset(true);
  return 0;
}
