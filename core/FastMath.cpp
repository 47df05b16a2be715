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

float reciprocalSqrtEstimate(float x) {
  float fExact = static_cast<float>(1.0 / std::sqrt(static_cast<double>(x)));
  uint32_t nBits;
  std::memcpy(&nBits, &fExact, sizeof nBits);
  nBits &= ~((1u << (23 - kEstimateBits)) - 1u);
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
