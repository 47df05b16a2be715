// make_save_flash <flash folder> <slot> <current level> <highest level completed>
// make_save_flash <flash folder> cut
// Puts into the flash memory stand-in at the folder a save file whose slot (0 to 2) was
// used: the player stands at the current level with the levels up to the highest one
// completed (-1 for none). The other slots are empty. The run command starts the sample
// disc on such a memory, so the front end offers a used slot and the level select.
// With "cut" the file holds only the first bytes of such a save, as a write cut off early
// leaves it: the game cannot read it and offers to delete it.
#include "platform/storage/NAND.h"
#include "platform/storage/StorageDevice.h"
#include "sdk/nand/NANDHost.h"
#include "tools/GameSaveWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// What a save cut off early leaves: its first bytes.
const int kCutSaveBytes = 100;

}  // namespace

int main(int argc, char** argv) {
  const bool bCut = argc == 3 && strcmp(argv[2], "cut") == 0;
  if (argc != 5 && !bCut) {
    fprintf(stderr, "usage: %s <flash folder> <slot> <current level> <highest level completed>\n", argv[0]);
    fprintf(stderr, "       %s <flash folder> cut\n", argv[0]);
    return 2;
  }
  const int slotIndex = bCut ? 0 : atoi(argv[2]);
  if (slotIndex < 0 || slotIndex > 2) {
    fprintf(stderr, "%s: the slot is 0, 1 or 2\n", argv[0]);
    return 2;
  }
  SGameSaveSlot used;
  used.bInUse = true;
  used.currentLevel = bCut ? 0 : atoi(argv[3]);
  used.maxLevelCompleted = bCut ? -1 : atoi(argv[4]);
  // 1 January 2026, 12:00:00.
  used.date = {0, 0, 12, 1, 0, 126, 4, 0};
  std::vector<SGameSaveSlot> slots(3);
  slots[static_cast<size_t>(slotIndex)] = used;
  const Bytes image = writeGameSaveFile(slots);
  NANDHostSetRoot(argv[1]);
  SConsoleFileInfo info;
  memset(&info, 0, sizeof info);
  snprintf(info.m_szFileName, sizeof info.m_szFileName, "%s", "GAME7.SAV");
  info.m_nSize = bCut ? kCutSaveBytes : static_cast<int>(image.size());
  SConsoleFileIcon icon;
  memset(icon.m_abData, 0, sizeof icon.m_abData);
  const int result = createStorageDeviceFileBegin(0, info, icon, image.data());
  if (result != 0) {
    fprintf(stderr, "%s: the save file could not be written (%d)\n", argv[0], result);
    return 1;
  }
  return 0;
}
