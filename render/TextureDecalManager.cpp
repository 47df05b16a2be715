/*
 * Defines the shared decal manager, whose kill() empties a group's head and unlinks its decals
 * without freeing them.
 */
#include "render/TextureDecalManager.h"

CTextureDecalManager ourTextureDecalManager;
CTextureDecalManager* gTextureDecalManager = &ourTextureDecalManager;

void CTextureDecalManager::kill(int group) {
  const int index = static_cast<uint16_t>(group);
  // A group beyond the heads would read past them.
  if (index == 0 || index > kGroupCount) return;
  STextureDecal* decal = m_apGroupHeads[index - 1];
  m_apGroupHeads[index - 1] = nullptr;
  while (decal) {
    // The next decal is read before its link is cleared.
    STextureDecal* next = decal->m_poNextInGroup;
    decal->m_nGroup = 0;
    decal->m_poNextInGroup = nullptr;
    decal = next;
  }
}
