// CVector: a point or a direction, three single-precision floats x, y, z.
//
// The frame of the whole program: +X right, +Y up, +Z forward; lengths in feet. Seen
// physically right, up and forward make a left-handed frame, but every formula here is the
// ordinary one over the coordinates, so right x up = forward. Arithmetic is plain single
// precision with no tolerance; nothing checks for NaN or infinity (isOk does, on request).
#pragma once

#include "core/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

class CVector {
 public:
  float x, y, z;

  // Leaves the components unset, like a plain float.
  CVector() {}
  constexpr CVector(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}

  void zero() { x = y = z = 0.0f; }

  CVector operator+(const CVector& o) const { return CVector(x + o.x, y + o.y, z + o.z); }
  CVector operator-(const CVector& o) const { return CVector(x - o.x, y - o.y, z - o.z); }
  CVector operator-() const { return CVector(-x, -y, -z); }
  CVector operator*(float f) const { return CVector(x * f, y * f, z * f); }
  // One reciprocal, three products; d == 0 gives infinities.
  CVector operator/(float d) const { return *this * (1.0f / d); }
  CVector& operator+=(const CVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
  CVector& operator-=(const CVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  CVector& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }

  // The dot product.
  float operator*(const CVector& o) const { return dotProduct(o); }
  float dotProduct(const CVector& o) const { return x * o.x + y * o.y + z * o.z; }
  // this x o.
  CVector crossProduct(const CVector& o) const {
    return CVector(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
  }

  float lengthSq() const { return x * x + y * y + z * z; }
  float length() const { return sqrtfWii(lengthSq()); }
  float distanceSqTo(const CVector& o) const { return (*this - o).lengthSq(); }

  // A vector whose length is not above 0 (underflow included) becomes the zero vector.
  void normalize() { setLength(1.0f); }
  void setLength(float fLength) {
    float fCurrent = length();
    if (fCurrent > 0.0f) {
      *this *= fLength / fCurrent;
    } else {
      zero();
    }
  }

  // Exact comparison of all three components.
  bool operator==(const CVector& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const CVector& o) const { return !(*this == o); }

  // False when any component is a NaN or an infinity.
  bool isOk() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

inline constexpr CVector vzero(0.0f, 0.0f, 0.0f);
inline constexpr CVector kZeroVector(0.0f, 0.0f, 0.0f);
inline constexpr CVector kMaxVector(2147483648.0f, 2147483648.0f, 2147483648.0f);
inline constexpr CVector kUnitVectorX(1.0f, 0.0f, 0.0f);
inline constexpr CVector kUnitVectorY(0.0f, 1.0f, 0.0f);
inline constexpr CVector kUnitVectorZ(0.0f, 0.0f, 1.0f);

inline float distance(const CVector& a, const CVector& b) { return (a - b).length(); }

// a + (b - a) t per component; t is not clamped.
inline CVector lerp(const CVector& a, const CVector& b, float t) { return a + (b - a) * t; }

// Files are little-endian. The byte-swap helpers turn a value read from a file into host
// order in place, so they reverse bytes only on a big-endian host; on a little-endian host
// the stored bytes already are the value.
constexpr bool kHostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Reverses the four bytes of a float unconditionally.
inline void reverseFloatBytes(float& f) {
  uint32_t nBits;
  std::memcpy(&nBits, &f, sizeof nBits);
  nBits = __builtin_bswap32(nBits);
  std::memcpy(&f, &nBits, sizeof f);
}

// Little-endian file order to host order, for n consecutive floats.
inline void swapFloatsFromFile(float* pf, int n) {
  if (kHostIsLittleEndian) return;
  for (int i = 0; i < n; ++i) reverseFloatBytes(pf[i]);
}

inline void SwapBytes(CVector& v) {
  swapFloatsFromFile(&v.x, 1);
  swapFloatsFromFile(&v.y, 1);
  swapFloatsFromFile(&v.z, 1);
}
