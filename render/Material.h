// Materials: how a mesh is drawn. This is the least form the render context's draw loops
// need: the two words that classify a material as opaque or transparent, whether it is
// cached, and making it current. The material file, its textures, the cache and the
// complete selection grow here.
#pragma once

#include <cstdint>

class CMaterialGen2;

class CMaterialBase {
 public:
  virtual ~CMaterialBase() {}
  virtual CMaterialGen2* getAsMaterialGen2() { return nullptr; }
};

class CMaterialGen2 : public CMaterialBase {
 public:
  static constexpr int kNameSize = 256;

  uint32_t m_nCachedFlag = 0;  // select refuses a material whose word is 0
  char m_szName[kNameSize] = {};
  int m_nBlendMode = 0;  // 0 opaque, 1 blended with an alpha reference, 8 by vertex alpha
  int m_nBlendType = 0;  // frame-buffer blend: 0 the saved one, 1 to 4 fixed blends
  float m_fMaxSpecularPower = 128.0f;

  CMaterialGen2* getAsMaterialGen2() override { return this; }
  // 8 (transparent) when the blend type is 1, 2 or 3, else the blend mode; the display
  // list and the mesh passes sort by it.
  int getBlendClass() const { return m_nBlendType >= 1 && m_nBlendType <= 3 ? 8 : m_nBlendMode; }
  // Makes the material current on the render device. Fatal for a material that is not
  // cached.
  void select();
  // The material itself when its blend mode is not 0, otherwise the stock black material.
  void selectTransparent();
};

class CMaterial : public CMaterialGen2 {};

// The material selected last; resets of the material states and the texture cache clear
// it.
extern CMaterialGen2* gLastMaterial;
