// make_save_flash <flash folder> <slot> <current level> <highest level completed>
// Puts into the flash memory stand-in at the folder a save file whose slot (0 to 2) was
// used: the player stands at the current level with the levels up to the highest one
// completed (-1 for none). The other slots are empty. The run command starts the sample
// disc on such a memory, so the front end offers a used slot and the level select.
#include "platform/storage/NAND.h"
#include "platform/storage/StorageDevice.h"
#include "sdk/nand/NANDHost.h"
#include "tools/GameSaveWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s <flash folder> <slot> <current level> <highest level completed>\n", argv[0]);
    return 2;
  }
  const int slotIndex = atoi(argv[2]);
  if (slotIndex < 0 || slotIndex > 2) {
    fprintf(stderr, "%s: the slot is 0, 1 or 2\n", argv[0]);
    return 2;
  }
  SGameSaveSlot used;
  used.bInUse = true;
  used.currentLevel = atoi(argv[3]);
  used.maxLevelCompleted = atoi(argv[4]);
  // 1 January 2026, 12:00:00.
  used.date = {0, 0, 12, 1, 0, 126, 4, 0};
  std::vector<SGameSaveSlot> slots(3);
  slots[static_cast<size_t>(slotIndex)] = used;
  const Bytes image = writeGameSaveFile(slots);
  NANDHostSetRoot(argv[1]);
  SConsoleFileInfo info;
  memset(&info, 0, sizeof info);
  snprintf(info.m_szFileName, sizeof info.m_szFileName, "%s", "GAME7.SAV");
  info.m_nSize = static_cast<int>(image.size());
  SConsoleFileIcon icon;
  memset(icon.m_abData, 0, sizeof icon.m_abData);
  const int result = createStorageDeviceFileBegin(0, info, icon, image.data());
  if (result != 0) {
    fprintf(stderr, "%s: the save file could not be written (%d)\n", argv[0], result);
    return 1;
  }
  return 0;
}
