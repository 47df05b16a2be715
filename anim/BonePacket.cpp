/*
 * Reads the stored header of a skinned render packet and decides whether the packet is drawn for a
 * given set of shown parts. The stream is read strictly in order, with the base class's header
 * last, and the first failure stops the reading with a message. The loadHeader without an error
 * argument wraps the other and makes that message fatal.
 */
#include "anim/BonePacket.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "io/InStream.h"

CBonePacket::CBonePacket() : m_materialIndex(0), m_partCount(0), m_hidingPartCount(0), m_paletteIndex(-1) {
  m_nType = kRenderPacketSkinned;
  for (int i = 0; i < kMaxParts; ++i) m_parts[i] = m_hidingParts[i] = 0;
}

void CBonePacket::loadHeader(CInStream& stream) {
  DynamicString error;
  if (!loadHeader(stream, error)) GTFO("%s", static_cast<const char*>(error));
}

namespace {

// A count and that many 16-bit parts; a count above the list's room is refused before
// anything is stored past it.
bool readBonePacketParts(CInStream& stream, int32_t& count, int16_t* parts, const char* what, String& error) {
  if (!readBinary(stream, &count)) {
    error.printf("CBonePacket::loadHeader - the %s ends early", what);
    return false;
  }
  if (count < 0 || count > CBonePacket::kMaxParts) {
    error.printf("CBonePacket::loadHeader - %d %s, at most %d", count, what, CBonePacket::kMaxParts);
    // The refused number is already in the caller's count, so it is cleared to keep loops over the
    // list inside the array.
    count = 0;
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (!readBinary(stream, &parts[i])) {
      error.printf("CBonePacket::loadHeader - the %s ends early", what);
      count = 0;
      return false;
    }
  }
  return true;
}

}  // namespace

bool CBonePacket::loadHeader(CInStream& stream, String& error) {
  uint32_t version = 0;
  const bool bVersionRead = readBinary(stream, &version);
  // A version that was read but is wrong gets its own message; a missing one is reported below as
  // a short header.
  if (bVersionRead && version != static_cast<uint32_t>(kVersion)) {
    error.printf("CBonePacket::loadHeader - Bad version %d must be %d", static_cast<int>(version), kVersion);
    return false;
  }
  if (!bVersionRead || !readBinary(stream, &m_materialIndex) || !readBinary(stream, &m_paletteIndex)) {
    error = "CBonePacket::loadHeader - the header ends early";
    return false;
  }
  return readBonePacketParts(stream, m_partCount, m_parts, "parts", error) &&
         readBonePacketParts(stream, m_hidingPartCount, m_hidingParts, "hiding parts", error) &&
         CRenderPacket::loadHeader(stream, error);
}

// Hiding parts win: with parts 2 and 5 and hiding part 7, showing 5 selects the packet, but
// showing 5 and 7 does not. The caller must supply a flag for every listed part.
bool CBonePacket::isSelected(const bool* partStatus) const {
  for (int i = 0; i < m_hidingPartCount; ++i)
    if (partStatus[m_hidingParts[i]]) return false;
  for (int i = 0; i < m_partCount; ++i)
    if (partStatus[m_parts[i]]) return true;
  return false;
}
