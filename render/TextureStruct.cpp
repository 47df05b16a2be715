#include "render/TextureStruct.h"

#include <cstdio>

textureStruct::textureStruct() { m_szFileName[0] = 0; }

void textureStruct::setName(const char* name) {
  std::snprintf(m_szFileName, sizeof m_szFileName, "%s", name ? name : "");
}
