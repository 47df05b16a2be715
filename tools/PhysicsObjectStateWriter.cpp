/*
 * Flattens the state of a physics object into bytes, each wider value going through a helper that
 * shifts out its top byte first, whatever the host's byte order. Neither closing list has a count,
 * so whoever reads the record must know both sizes.
 */
#include "tools/PhysicsObjectStateWriter.h"

#include <cstring>

namespace {

void putStateWord(CBinaryWriter& out, uint32_t v) {
  out.put8(static_cast<uint8_t>(v >> 24));
  out.put8(static_cast<uint8_t>(v >> 16));
  out.put8(static_cast<uint8_t>(v >> 8));
  out.put8(static_cast<uint8_t>(v));
}

// The bits are copied, not converted: 1.0f goes out as 3F 80 00 00.
void putStateFloat(CBinaryWriter& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  putStateWord(out, v);
}

void putStateHalf(CBinaryWriter& out, uint16_t v) {
  out.put8(static_cast<uint8_t>(v >> 8));
  out.put8(static_cast<uint8_t>(v));
}

}  // namespace

Bytes writePhysicsObjectState(const SPhysObjectStateDesc& desc) {
  CBinaryWriter out;
  putStateFloat(out, desc.hitPoints);
  out.put8(desc.dieCalled);
  for (float f : desc.pos) putStateFloat(out, f);
  for (float f : desc.lastPos) putStateFloat(out, f);
  for (float f : desc.rotation) putStateFloat(out, f);
  for (float f : desc.quaternion) putStateFloat(out, f);
  for (const SPhysObjectStateComponent& c : desc.components) {
    putStateHalf(out, c.enabled);
    putStateHalf(out, c.damageState);
    putStateFloat(out, c.hitPoints);
  }
  for (uint32_t s : desc.partStatus) putStateWord(out, s);
  return out.bytes();
}
