/*
 * Builds the ten vertex layouts at compile time from short lists of attribute, offset and
 * encoding, and writes attributes into vertex memory through them. A direction or texture
 * coordinate setter looks up the attribute's encoding, converts the value, and copies it to the
 * address that vertexAttributeAt returns; a null address means nothing is written. The table is
 * constant, so the setters share no changing state and need no set-up call.
 */
#include "render/VertexDesc.h"

#include "core/math/MathUtil.h"

#include <cstring>

namespace {

struct SVertexDescPair {
  int nAttribute, nOffset, nEncoding;
};

template <size_t N>
constexpr CVertexDesc makeVertexDesc(int size, int mask, const SVertexDescPair (&pairs)[N]) {
  CVertexDesc desc{size, mask, -1, {}};
  // Every attribute is marked absent before the listed ones are filled in. The zeros left by the
  // braces above would otherwise read as present at offset 0, on top of the position.
  for (SVertexAttributeDesc& attribute : desc.m_aoAttributes) attribute = {-1, eVertexEncodingNone};
  for (const SVertexDescPair& pair : pairs) desc.m_aoAttributes[pair.nAttribute] = {pair.nOffset, pair.nEncoding};
  return desc;
}

constexpr int kPos = eVertexAttributePosition, kNormal = eVertexAttributeNormal, kUV = eVertexAttributeTexCoord0,
              kTangent = eVertexAttributeTangent0, kBinormal = eVertexAttributeBinormal0,
              kColor = eVertexAttributeColor, kLightMap = eVertexAttributeLightMap;
// Further pairs count from 1, so further(3) is 13 + 3 - 1 = 15.
constexpr int further(int n) { return eVertexAttributeFurther1 + n - 1; }

// The third number of a pair is an EVertexEncoding value. Offsets must follow the structure in the
// header: here 12 bytes of position, 12 of normal and 8 of texture coordinates make 32.
constexpr SVertexDescPair s_aoSVertexPairs[] = {{kPos, 0, 3}, {kNormal, 12, 3}, {kUV, 24, 2}};
constexpr SVertexDescPair s_aoSD3DLVertexPairs[] = {{kPos, 0, 3}, {kColor, 16, 9}, {kUV, 24, 2}};
constexpr SVertexDescPair s_aoSBoneVertexPairs[] = {
    {kPos, 4, 3},       {kNormal, 32, 3},     {kUV, 52, 2},       {kTangent, 60, 3},  {kBinormal, 72, 3},
    {further(3), 0, 7}, {further(4), 44, 8}, {further(5), 16, 4}, {further(6), 84, 2}};
constexpr SVertexDescPair s_aoSBoneVertexEditorPairs[] = {
    {kPos, 4, 3},        {kNormal, 16, 3},    {kUV, 28, 2},       {kUV + 1, 36, 2},   {kUV + 2, 44, 2},
    {kTangent, 52, 3},   {kBinormal, 64, 3},  {further(3), 0, 7}, {further(4), 76, 8}, {further(5), 84, 4},
    {further(6), 100, 2}};
// The position is listed as four floats because m_fRhw follows it at offset 12; setPos writes only
// the first three.
constexpr SVertexDescPair s_aoSD3DTLVertexPairs[] = {{kPos, 0, 4}, {kColor, 16, 9}, {kUV, 24, 2}};
constexpr SVertexDescPair s_aoSVertexStencilPairs[] = {{kPos, 0, 3}};
constexpr SVertexDescPair s_aoSVertexBasisPairs[] = {{kPos, 0, 3},       {kNormal, 12, 3},   {kUV, 24, 2},
                                                      {kTangent, 32, 3}, {kBinormal, 44, 3}, {kLightMap, 56, 2},
                                                      {kColor, 64, 9}};
// Tangents and binormals alternate as in m_aoBasis, 24 bytes per set: tangent 1 lies at 48 + 24 =
// 72 and binormal 1 at 60 + 24 = 84.
constexpr SVertexDescPair s_aoSVertexEditorPairs[] = {
    {kPos, 0, 3},          {kNormal, 12, 3},       {kUV, 24, 2},           {kUV + 1, 32, 2},
    {kUV + 2, 40, 2},      {kTangent, 48, 3},      {kTangent + 1, 72, 3},  {kTangent + 2, 96, 3},
    {kBinormal, 60, 3},    {kBinormal + 1, 84, 3}, {kBinormal + 2, 108, 3}, {kLightMap, 120, 2},
    {kColor, 128, 9},      {further(7), 132, 9},   {further(8), 136, 9},   {further(9), 140, 9}};
constexpr SVertexDescPair s_aoSBoneVertexGen2Pairs[] = {{kPos, 4, 3},       {kNormal, 32, 3},   {kUV, 52, 2},
                                                         {further(3), 0, 7}, {further(4), 44, 8}, {further(5), 16, 4}};
constexpr SVertexDescPair s_aoSParticleVertexPairs[] = {
    {kPos, 0, 3},      {kNormal, 12, 3},   {kUV, 24, 2},       {kUV + 1, 32, 2}, {kUV + 2, 40, 2},
    {kTangent, 48, 3}, {kBinormal, 60, 3}, {kLightMap, 72, 2}, {kColor, 80, 9}};

// The global pointers below pick entries by index, so the order must not change. Each size must
// equal that of its structure, since the bounds test depends on it. Only the fifth mask, 0x814,
// contains kVertexDescScreenSpace.
constexpr CVertexDesc s_aoVertexDescs[10] = {
    makeVertexDesc(32, 0x19, s_aoSVertexPairs),
    makeVertexDesc(32, 0x811, s_aoSD3DLVertexPairs),
    makeVertexDesc(60, 0x1C09A, s_aoSBoneVertexPairs),
    makeVertexDesc(112, 0x1C0FA, s_aoSBoneVertexEditorPairs),
    makeVertexDesc(32, 0x814, s_aoSD3DTLVertexPairs),
    makeVertexDesc(12, 0x1, s_aoSVertexStencilPairs),
    makeVertexDesc(68, 0xC99, s_aoSVertexBasisPairs),
    makeVertexDesc(148, 0x20FF9, s_aoSVertexEditorPairs),
    makeVertexDesc(60, 0xC01A, s_aoSBoneVertexGen2Pairs),
    makeVertexDesc(84, 0xCF9, s_aoSParticleVertexPairs),
};

// The attribute's place in the vertex when it is there and n bytes of it fit inside.
uint8_t* vertexAttributeAt(const CVertexDesc& desc, void* vertex, int attribute, int bytes) {
  const SVertexAttributeDesc& a = desc.m_aoAttributes[attribute];
  // For example, the tangent of the 60-byte bone layout is listed at offset 60; 60 + 12 exceeds
  // 60, so null is returned and setDU leaves such a vertex alone.
  if (a.nOffset < 0 || a.nOffset + bytes > desc.m_nVertexSize) return nullptr;
  return static_cast<uint8_t*>(vertex) + a.nOffset;
}

void writeVertexFloats(uint8_t* at, const float* values, int count) {
  // Copied as bytes, so the destination need not be aligned for floats.
  std::memcpy(at, values, sizeof(float) * static_cast<size_t>(count));
}

// The encoding decides both the conversion and the number of bytes that must fit. The ten layouts
// above store directions as three floats; the packed form serves only a layout that asks for it.
void setVertexDirection(const CVertexDesc& desc, void* vertex, int attribute, const CVector& v) {
  switch (desc.m_aoAttributes[attribute].nEncoding) {
    case eVertexEncodingFloat3:
      if (uint8_t* at = vertexAttributeAt(desc, vertex, attribute, 12)) {
        const float values[3] = {v.x, v.y, v.z};
        writeVertexFloats(at, values, 3);
      }
      break;
    case eVertexEncodingPackedDirection:
      if (uint8_t* at = vertexAttributeAt(desc, vertex, attribute, 4)) {
        const uint32_t packed = packVertexDirection(v);
        std::memcpy(at, &packed, 4);
      }
      break;
    default:
      break;
  }
}

void setVertexTexCoord(const CVertexDesc& desc, void* vertex, int attribute, const STexCoord& uv) {
  switch (desc.m_aoAttributes[attribute].nEncoding) {
    case eVertexEncodingFloat2:
      if (uint8_t* at = vertexAttributeAt(desc, vertex, attribute, 8)) {
        const float values[2] = {uv.u, uv.v};
        writeVertexFloats(at, values, 2);
      }
      break;
    // Both coordinates shrink to 16 bits each, so four bytes must fit instead of eight. None of
    // the ten layouts above uses this form.
    case eVertexEncodingHalf2:
      if (uint8_t* at = vertexAttributeAt(desc, vertex, attribute, 4)) {
        const uint16_t halves[2] = {floatToHalf(uv.u), floatToHalf(uv.v)};
        std::memcpy(at, halves, 4);
      }
      break;
    default:
      break;
  }
}

// Without this test a set of 3 would land on the next attribute: texture coordinate 2 + 3 is
// tangent 0, and binormal 8 + 3 is the colour.
bool isVertexSet(int set) { return set >= 0 && set < 3; }

float clampToUnit(float f) { return f < -1.0f ? -1.0f : f > 1.0f ? 1.0f : f; }

}  // namespace

const CVertexDesc* kSVertexDesc = &s_aoVertexDescs[0];
const CVertexDesc* kSD3DLVertexDesc = &s_aoVertexDescs[1];
const CVertexDesc* kSBoneVertexDesc = &s_aoVertexDescs[2];
const CVertexDesc* kSBoneVertexEditorDesc = &s_aoVertexDescs[3];
const CVertexDesc* kSD3DTLVertexDesc = &s_aoVertexDescs[4];
const CVertexDesc* kSVertexStencilDesc = &s_aoVertexDescs[5];
const CVertexDesc* kSVertexBasisDesc = &s_aoVertexDescs[6];
const CVertexDesc* kSVertexEditorDesc = &s_aoVertexDescs[7];
const CVertexDesc* kSBoneVertexGen2Desc = &s_aoVertexDescs[8];
const CVertexDesc* kSParticleVertexDesc = &s_aoVertexDescs[9];

// For (0, -1, 0.5), y becomes -1023, which masked to 11 bits is 1025, and z becomes 255.5, cut to
// 255. The result is 1025 << 11 | 255 << 22 = 0x3FE00800. The masks keep the sign bits of a
// negative component out of its neighbours.
uint32_t packVertexDirection(const CVector& direction) {
  const int x = static_cast<int>(clampToUnit(direction.x) * 1023.0f);
  const int y = static_cast<int>(clampToUnit(direction.y) * 1023.0f);
  const int z = static_cast<int>(clampToUnit(direction.z) * 511.0f);
  return (static_cast<uint32_t>(x) & 0x7FFu) | (static_cast<uint32_t>(y) & 0x7FFu) << 11 |
         (static_cast<uint32_t>(z) & 0x3FFu) << 22;
}

void CVertexDesc::setPos(void* vertex, const CVector& position) const {
  // Goes by offset and size alone, not by encoding, which lets it serve both three-float and
  // four-float positions. In the latter the fourth float is left for the caller to fill.
  if (uint8_t* at = vertexAttributeAt(*this, vertex, eVertexAttributePosition, 12)) {
    const float values[3] = {position.x, position.y, position.z};
    writeVertexFloats(at, values, 3);
  }
}

void CVertexDesc::setNormal(void* vertex, const CVector& normal) const {
  setVertexDirection(*this, vertex, eVertexAttributeNormal, normal);
}

void CVertexDesc::setUV(void* vertex, int set, const STexCoord& uv) const {
  if (isVertexSet(set)) setVertexTexCoord(*this, vertex, eVertexAttributeTexCoord0 + set, uv);
}

void CVertexDesc::setUVLM(void* vertex, const STexCoord& uv) const {
  setVertexTexCoord(*this, vertex, eVertexAttributeLightMap, uv);
}

void CVertexDesc::setDU(void* vertex, int set, const CVector& tangent) const {
  if (isVertexSet(set)) setVertexDirection(*this, vertex, eVertexAttributeTangent0 + set, tangent);
}

void CVertexDesc::setDV(void* vertex, int set, const CVector& binormal) const {
  if (isVertexSet(set)) setVertexDirection(*this, vertex, eVertexAttributeBinormal0 + set, binormal);
}

void CVertexDesc::setColor(void* vertex, uint32_t colour) const {
  // The colour is stored unconverted; here too only the offset and size are checked.
  if (uint8_t* at = vertexAttributeAt(*this, vertex, eVertexAttributeColor, 4)) std::memcpy(at, &colour, 4);
}

void initVertexDescs() {}
