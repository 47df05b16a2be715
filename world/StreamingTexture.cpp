/*
 * Fills a texture slot from its stored record, then has the renderer cache the header from the
 * name and format kept there. Loading therefore comes before caching, and a slot with an empty
 * name counts as cached without reaching the renderer.
 */
#include "world/StreamingTexture.h"

#include "core/StrList.h"
#include "core/String.h"
#include "render/Mini3D.h"
#include "io/FixBytes.h"

#include <cstring>

SStreamingTexture::SStreamingTexture() { clear(); }

void SStreamingTexture::clear() {
  m_oTexture = textureStruct();
  m_nRuntimeWord = 0;
  std::memset(&m_oFormat, 0, sizeof m_oFormat);
}

bool SStreamingTexture::loadBinary(CInStream& stream, String& error) {
  // The members are set only after every read has succeeded, so a failed load leaves the slot
  // cleared, not half filled.
  clear();
  uint32_t words[2];
  char name[sizeof(SStreamingTextureStored::szFileName)];
  // The handle's words are taken as stored, without a swap, and then not used: a slot
  // number from a file would name a cache entry this run never made.
  if (stream.read(words, sizeof words) != static_cast<int>(sizeof words) ||
      stream.read(name, sizeof name) != static_cast<int>(sizeof name)) {
    error = "The file ends inside a texture record";
    return false;
  }
  // At most 255 characters pass, as the terminator must lie within the field.
  if (std::memchr(name, '\0', sizeof name) == nullptr) {
    error = "A texture name in the file has no end";
    return false;
  }
  int32_t format[7];
  for (int32_t& value : format) {
    if (!readBinary(stream, &value)) {
      error = "The file ends inside a texture record";
      return false;
    }
  }
  m_oTexture.setName(name);
  m_oFormat.m_nType = format[0];
  m_oFormat.m_nWidth = format[1];
  m_oFormat.m_nHeight = format[2];
  m_oFormat.m_nTransparency = format[3];
  m_oFormat.m_nMipCount = format[4];
  // Copies the bits, where a cast would convert the number: 0x3F800000 must become 1.0, not
  // 1065353216.0.
  std::memcpy(&m_oFormat.m_fCarried, &format[5], sizeof(float));
  m_oFormat.m_nCarried = static_cast<uint32_t>(format[6]);
  return true;
}

bool SStreamingTexture::cacheHeader(CStrList& errors, CStrList& warnings) {
  if (!isPresent()) return true;
  DynamicString error;
  if (CMini3D::cacheTextureHeader(&m_oFormat, &m_oTexture, error, warnings)) return true;
  errors.add(error);
  return false;
}
