// Fast square roots.
//
// sqrtfWii is the square root most code takes: a reciprocal-square-root estimate of 12
// significant bits refined by one Newton-Raphson step, so its result is within a few units
// in the last place of the exact root. It is exactly 0 for every x <= 0 (-0.0 included),
// NaN for NaN and +infinity for +infinity.
//
// Two rougher tricks work on the float's bits with the constants below, for code that only
// needs a rough value: fastSqrtBits (x >= 0) and fastInvSqrtBits (x > 0). They are exact at
// even powers of two; elsewhere the square root is within 6.1% and the reciprocal within
// 8.9% (relative) for normal x.
#pragma once

#include <cstdint>
#include <cstring>

// The bits of 1.0f, half of them (arithmetic shift) and their sum. Constant-initialised, so
// they hold before any static initialiser runs.
extern const int32_t OneAsInteger;  // 0x3F800000
extern const int32_t kSqrShift;     // 0x1FC00000
extern const int32_t kInvShift;     // 0x5F400000

float sqrtfWii(float x);

// Set-up and shut-down hooks of the low-level systems; nothing to do on this platform.
void initFloat();
void killFloat();

// The float whose bits are (bits of x >> 1) + kSqrShift: a rough square root of x >= 0.
inline float fastSqrtBits(float x) {
  int32_t nBits;
  std::memcpy(&nBits, &x, sizeof nBits);
  nBits = (nBits >> 1) + kSqrShift;
  float fResult;
  std::memcpy(&fResult, &nBits, sizeof fResult);
  return fResult;
}

// The float whose bits are kInvShift - (bits of x >> 1): a rough 1 / sqrt(x) for x > 0.
inline float fastInvSqrtBits(float x) {
  int32_t nBits;
  std::memcpy(&nBits, &x, sizeof nBits);
  nBits = kInvShift - (nBits >> 1);
  float fResult;
  std::memcpy(&fResult, &nBits, sizeof fResult);
  return fResult;
}
