// A skinned render packet of a deformable model: the render packet itself (its skin
// records bind each vertex to slots of a bone palette), the material slot it draws with,
// the model parts it belongs to and the parts whose showing hides it, and the bone palette
// loaded before it is drawn. The render context draws lists of them as render-packet lists.
#pragma once

#include "render/RenderPacket.h"

#include <cstdint>

class CInStream;
class String;

class CBonePacket : public CRenderPacket {
 public:
  static const int kVersion = 6;
  // Each part list holds at most this many parts.
  static const int kMaxParts = 12;

  CBonePacket();

  // The stored header: version (6), material slot, palette, the part list and the hiding
  // part list (each a count and 16-bit parts), then the render packet's header. A wrong
  // version is fatal ("CBonePacket::loadHeader - Bad version %d must be %d"), as is
  // anything the recoverable form refuses.
  void loadHeader(CInStream& stream);
  // The same, false with the reason: a wrong version, a header cut short, a part list of
  // more than kMaxParts entries, or a render-packet header the packet refuses. Indices are
  // checked against the model by its loader.
  bool loadHeader(CInStream& stream, String& error);
  // Drawn for this part status (one flag per model part): some part of m_parts shown and
  // none of m_hidingParts; never for a packet without parts.
  bool isSelected(const bool* partStatus) const;

  int32_t m_materialIndex;
  int32_t m_partCount;
  int16_t m_parts[kMaxParts];
  int32_t m_hidingPartCount;
  int16_t m_hidingParts[kMaxParts];
  int32_t m_paletteIndex;  // -1: no palette of its own
};
