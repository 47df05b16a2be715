// The render device's table of special render textures (render targets of the views).
#pragma once

const int kMaxSpecialTextures = 14;

struct SSpecialTextureTable {
  int m_nCount;
  int m_anWidth[kMaxSpecialTextures];
  int m_anHeight[kMaxSpecialTextures];
  int m_anCounters[5];  // reset whenever the back end makes the textures anew
  int m_nCubeMapCount;  // render cube maps (at most 16)
};

extern SSpecialTextureTable gSpecialTextures;
