// The render device's table of special render textures (render targets of the views). The
// game fills it before the back end makes the textures: its own fixed entries first (slot 0
// the water's refraction), then what the render gizmo managers reserve.
#pragma once

const int kMaxSpecialTextures = 64;

struct SSpecialTextureTable {
  int m_nCount;
  int m_anWidth[kMaxSpecialTextures];
  int m_anHeight[kMaxSpecialTextures];
  int m_anKind[kMaxSpecialTextures];
  int m_anCounters[5];  // reset whenever the back end makes the textures anew
  int m_nCubeMapCount;  // render cube maps (at most 16)
};

extern SSpecialTextureTable gSpecialTextures;
