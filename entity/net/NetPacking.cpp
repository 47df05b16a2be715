/*
 * Floats cross the wire as two-byte halves, losing precision on the way.
 */
#include "entity/net/NetPacking.h"

#include "core/math/MathUtil.h"

void CNetPacker::putHalf(float value) { put16(floatToHalf(value)); }

float CNetUnpacker::getHalf() { return halfToFloat(get16()); }
