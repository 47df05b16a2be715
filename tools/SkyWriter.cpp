/*
 * Serialises a sky description into one byte block in a fixed order: the count, the layers, then
 * the moon and group values after the last layer. A layer's kind number decides which fields
 * follow it, so a reader must branch on the same kinds to find where the next layer starts.
 */
#include "tools/SkyWriter.h"

namespace {

void putSkyFloats(CBinaryWriter& out, const float* values, int count) {
  for (int i = 0; i < count; ++i) out.putFloat(values[i]);
}

}  // namespace

Bytes writeSkyBlock(const SSkyBlockDesc& desc) {
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(desc.countOverride >= 0 ? desc.countOverride : int(desc.layers.size())));
  for (const SSkyLayerDesc& l : desc.layers) {
    out.put32(static_cast<uint32_t>(l.kind));
    // A kind outside 1 to 5 leaves just its 4-byte number in the block; after kind 7, say, the
    // next layer follows at once.
    if (l.kind < 1 || l.kind > 5) continue;
    out.putFixedText(l.texture, 256);
    out.putFixedText(l.material, 256);
    out.putFloat(l.opacity);
    out.putFloat(l.fogAmount);
    switch (l.kind) {
      case 1:
        putSkyFloats(out, l.position, 3);
        out.putFixedText(l.model, 128);
        putSkyFloats(out, l.spin, 6);
        break;
      case 2:
        putSkyFloats(out, l.spin, 6);
        putSkyFloats(out, l.rotating, 7);
        putSkyFloats(out, l.size, 2);
        break;
      case 3:
        putSkyFloats(out, l.spin, 6);
        putSkyFloats(out, l.translating, 7);
        out.putFloat(l.fadeDistance);
        putSkyFloats(out, l.size, 2);
        break;
      case 4: out.put32(static_cast<uint32_t>(l.stars)); break;
      case 5:
        out.putFixedText(l.model, 128);
        putSkyFloats(out, l.spin, 6);
        putSkyFloats(out, l.translating, 7);
        break;
    }
  }
  putSkyFloats(out, desc.moonDir, 3);
  for (int c : desc.moonColor) out.put32(static_cast<uint32_t>(c));
  for (int g : desc.groups) out.put32(static_cast<uint32_t>(g));
  return out.bytes();
}
