// The texture handle every textured object holds: the texture's name, which is all that
// files store, and the texture-cache slot that name resolved to.
#pragma once

class textureStruct {
 public:
  static const int kFileNameSize = 256;  // 255 characters and the terminator
  static const int kSlotUnbound = 0;
  static const int kSlotRemoved = -1;

  textureStruct();
  // Copies the name and unbinds the handle; a name of 256 characters or more is fatal
  // ("Texture name '%s' is too long").
  void setName(const char* name);
  const char* getName() const { return m_szFileName; }
  // Whether the name begins with "renderTexture" or "renderCubeMap", ignoring case.
  bool isDynamicRenderTexture() const;

  // 0 not bound yet, -1 removed from the cache, else the slot the name resolved to.
  int m_nSlot;

 private:
  char m_szFileName[kFileNameSize];
};
