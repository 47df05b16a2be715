/*
 * Keeps a handle's name and slot consistent: setting a name always drops the slot, because a slot
 * resolved for the old name would stand for another texture.
 */
#include "render/TextureStruct.h"

#include "core/Fatal.h"

#include <strings.h>

#include <cstring>

textureStruct::textureStruct() : m_nSlot(kSlotUnbound) { m_szFileName[0] = 0; }

void textureStruct::setName(const char* name) {
  if (name == nullptr) name = "";
  if (std::strlen(name) >= static_cast<size_t>(kFileNameSize)) GTFO("Texture name '%s' is too long", name);
  std::strcpy(m_szFileName, name);
  m_nSlot = kSlotUnbound;
}

bool textureStruct::isDynamicRenderTexture() const {
  return strncasecmp(m_szFileName, "renderTexture", 13) == 0 || strncasecmp(m_szFileName, "renderCubeMap", 13) == 0;
}
