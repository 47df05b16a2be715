#include "core/FastMath.h"

#include <cmath>

const int32_t OneAsInteger = 0x3F800000;
const int32_t kSqrShift = OneAsInteger >> 1;
const int32_t kInvShift = OneAsInteger + kSqrShift;

namespace {

// Significant bits of the console's reciprocal-square-root estimate, which this stands in
// for so that results are the same on every host: the exact 1 / sqrt(x) (double precision
// is correctly rounded everywhere) with its mantissa cut to the estimate's width.
const int kEstimateBits = 12;

const uint32_t kEstimateCut = (1u << (23 - kEstimateBits)) - 1u;
// How far the single-precision quotient of the single-precision root may lie from the
// exact reciprocal rounded once, in units of the last place (it lies within two).
const uint32_t kQuickSlack = 4;

float reciprocalSqrtEstimate(float x) {
  // The quick quotient cuts to the same estimate unless it lies so near a cut that the
  // exact value may lie on its other side; only then is the exact value worked out.
  float fQuick = 1.0f / std::sqrt(x);
  uint32_t nBits;
  std::memcpy(&nBits, &fQuick, sizeof nBits);
  if ((nBits & kEstimateCut) - kQuickSlack > kEstimateCut - 2 * kQuickSlack) {
    float fExact = static_cast<float>(1.0 / std::sqrt(static_cast<double>(x)));
    std::memcpy(&nBits, &fExact, sizeof nBits);
  }
  nBits &= ~kEstimateCut;
  float fEstimate;
  std::memcpy(&fEstimate, &nBits, sizeof fEstimate);
  return fEstimate;
}

}  // namespace

float sqrtfWii(float x) {
  if (x <= 0.0f) return 0.0f;
  // The refinement would compute infinity * 0 here; the root of infinity is infinity.
  if (std::isinf(x)) return x;
  float y0 = reciprocalSqrtEstimate(x);
  // (x * y0) * y0 in this order: y0 * y0 overflows for the smallest denormals.
  float y1 = (3.0f - x * y0 * y0) * (y0 * 0.5f);
  return x * y1;
}

void initFloat() {}

void killFloat() {}
