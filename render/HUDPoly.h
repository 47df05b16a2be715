// A screen-space quad of the HUD: position and size in screen pixels, texture coordinates
// and the texture, drawn in the device's current colour at the next 2D depth.
#pragma once

class textureStruct;

enum EPolyBlend {
  ePolyBlendNone = 0,
  ePolyBlendAlpha = 1,
};

// Texture clamping: bit 0 across, bit 1 down.
enum EClampMode {
  eClampNone = 0,
  eClampS = 1,
  eClampT = 2,
  eClampBoth = 3,
};

class CHUDPoly {
 public:
  float m_fX, m_fY;
  float m_fWidth, m_fHeight;
  float m_fS0, m_fT0, m_fS1, m_fT1;
  textureStruct* m_poTexture;  // null: untextured

  // An untextured unit quad at the origin, texture coordinates 0 to 1.
  CHUDPoly();
  virtual ~CHUDPoly() {}

  // Draws the quad with the blend and clamp modes when its size is positive; the device's
  // blend flag is as before afterwards.
  virtual void draw(EPolyBlend blend, EClampMode clamp);
};
