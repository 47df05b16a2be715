// Texture decals, kept in lists by decal group (1 to 256). Nothing in this program makes
// decals yet; the manager exists so that what is destroyed can detach its group's decals.
#pragma once

#include <cstdint>

struct STextureDecal {
  int m_nGroup = 0;  // 0: none
  STextureDecal* m_poNextInGroup = nullptr;
};

class CTextureDecalManager {
 public:
  static constexpr int kGroupCount = 256;

  // Detaches every decal of the group (taken as an unsigned 16-bit number); group 0, and a
  // group above 256, do nothing.
  void kill(int group);

  STextureDecal* m_apGroupHeads[kGroupCount] = {};  // group n at n - 1
  int m_nDecalCount = 0;
  int m_nNextDecal = 0;
};

extern CTextureDecalManager ourTextureDecalManager;
extern CTextureDecalManager* gTextureDecalManager;
