/*
 * Writes a geom description as 18 four-byte words (1 + 3 + 3 + 9 + 2), so the order of the calls
 * is the record's layout.
 */
#include "tools/GeomInfoWriter.h"

void putGeomInfo(CBinaryWriter& out, const SGeomInfoDesc& desc) {
  out.put32(static_cast<uint32_t>(desc.kind));
  for (float value : desc.offset) out.putFloat(value);
  for (float value : desc.size) out.putFloat(value);
  for (const auto& row : desc.rotation)
    for (float value : row) out.putFloat(value);
  out.put32(static_cast<uint32_t>(desc.groundType));
  out.put32(static_cast<uint32_t>(desc.material));
}

Bytes writeGeomInfo(const SGeomInfoDesc& desc) {
  CBinaryWriter out;
  putGeomInfo(out, desc);
  return out.bytes();
}
