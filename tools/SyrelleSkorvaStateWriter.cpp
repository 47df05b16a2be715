/*
 * Writes a 10-byte state record, then shortens it if truncateTo is below 10; a larger value
 * changes nothing.
 */
#include "tools/SyrelleSkorvaStateWriter.h"

Bytes writeSyrelleSkorvaState(const SSyrelleSkorvaStateDesc& desc) {
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(desc.phase));
  out.putFloat(desc.health);
  out.put8(desc.enabled);
  out.put8(desc.done);
  Bytes bytes = out.bytes();
  if (desc.truncateTo >= 0 && static_cast<size_t>(desc.truncateTo) < bytes.size()) bytes.resize(desc.truncateTo);
  return bytes;
}
