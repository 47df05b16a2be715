// A texture slot of the set file: the renderer's texture handle (two run-time words and the
// file name) followed by the texture's format. Rooms keep their lightmap and streamed
// textures in these, lighting probes their two cube maps. The slot holds a texture when
// its name is not empty.
#pragma once

#include "platform/gx/Texture.h"
#include "render/APITexture.h"
#include "render/TextureStruct.h"

#include <cstdint>

class CInStream;
class CStrList;
class String;

// The slot as the file stores it.
struct SStreamingTextureStored {
  uint32_t anRuntimeWords[2];
  char szFileName[256];
  uint32_t anFormat[7];
};
static_assert(sizeof(SStreamingTextureStored) == 292, "a stored texture slot is 292 bytes");

struct SStreamingTexture {
  textureStruct m_oTexture;
  int32_t m_nRuntimeWord;  // the handle's second run-time word
  SAPITextureFormat m_oFormat;

  SStreamingTexture();
  void clear();
  bool isPresent() const { return m_oTexture.getName()[0] != '\0'; }
  // Reads one stored slot. The handle's run-time words are the reader's, not the file's:
  // the handle starts unbound. False with the reason when the record ends early or its
  // name has no terminator within its 256 bytes.
  bool loadBinary(CInStream& stream, String& error);
  // Caches the texture's header from the slot's format when the slot holds a texture;
  // false when that fails, its error added to the errors.
  bool cacheHeader(CStrList& errors, CStrList& warnings);
};
