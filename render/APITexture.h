// The render device's description of a texture as it hands it to the graphics back end.
#pragma once

struct SAPITextureFormat {
  int m_nType;      // texture type number
  int m_nWidth;
  int m_nHeight;
  int m_nMipCount;  // levels below the largest
};

struct SAPITexture {
  SAPITextureFormat m_oFormat;
  const void* m_poImage;
  const void* m_poPalette;
};
