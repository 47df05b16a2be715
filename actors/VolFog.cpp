/*
 * Keeps a cloud of billboards in a box and draws it in two stages. setup scatters positions and
 * phases once, and process moves the positions on frames after the fog was seen. addToDisplayList
 * then writes positions, phases and finished colours into one record in the display list's arena,
 * and displayListCallback later sorts and draws from that record, taking only the shared turn
 * tables from the class. The visibility mark set by addToDisplayList is what lets process run, so
 * a fog out of view stands still.
 */
#include "actors/VolFog.h"

#include "core/Fatal.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "effects/QuadList.h"
#include "entity/EntityClassType.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/ViewStack.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstring>

bool gRenderVolFog = true;
// One pair of tables serves all fogs; each setup writes the same values into it again.
float CVolFog::sinTable[CVolFog::kTableSize];
float CVolFog::cosTable[CVolFog::kTableSize];

int CVolFog::fileVersion = 6;

namespace {

// The per-frame copy of a fog in the display list's arena: this header, then per
// billboard its position, its phase and its colour word.
struct SVolFogRecord {
  CVolFog* poFog;
  CMaterial* poMaterial;
  textureStruct* poTexture;
  int nCount;
  float fBillboardSize;
};
// The arrays start at a fixed 32 bytes, so a field that pushed the header past that would be
// overwritten by the first position.
static_assert(sizeof(SVolFogRecord) <= 32, "the fog record's header takes 32 bytes");
const int kVolFogRecordHeader = 32;

CVector* volFogRecordPositions(SVolFogRecord* record) {
  return reinterpret_cast<CVector*>(reinterpret_cast<uint8_t*>(record) + kVolFogRecordHeader);
}
int* volFogRecordPhases(SVolFogRecord* record) {
  // Each array starts where the one before it ends, so nCount must be set before the phases or
  // colours are located.
  return reinterpret_cast<int*>(volFogRecordPositions(record) + record->nCount);
}
uint32_t* volFogRecordColors(SVolFogRecord* record) {
  return reinterpret_cast<uint32_t*>(volFogRecordPhases(record) + record->nCount);
}

// The fade box's span on one horizontal axis: inset by the drift (at most a tenth) when
// the fog drifts along it, else the whole side and a tenth of a foot more.
void volFogHorizontalFade(float size, float velocity, float* lo, float* hi) {
  if (velocity > 0.0f) {
    // With a size of 20 and a velocity of 0.5, f is 0.05 and the span is -9.5 to 9.5; from a
    // velocity of 1 upward f stays at 0.1 and the span at -9 to 9. The other branch puts the span
    // outside the box, so a billboard inside it never fades on this axis.
    const float f = std::fmin(velocity * CVolFog::kFadeVelocityRatio, 0.1f);
    *lo = -size * 0.5f * (1.0f - f);
    *hi = size * 0.5f * (1.0f - f);
  } else {
    *lo = -size * 0.5f - 0.1f;
    *hi = size * 0.5f + 0.1f;
  }
}

// The fade of a coordinate outside [lo, hi] toward the box's face at +-half.
float volFogSideFade(float x, float lo, float hi, float half) {
  // Runs from 1 at the span's edge to 0 at the face: with lo at -9 and half at 10, an x of -9.5
  // gives 0.5. A span wider than the box never gets to these divisions for a point inside the box.
  if (x < lo) return 1.0f - (x - lo) / (-half - lo);
  if (x > hi) return 1.0f - (x - hi) / (half - hi);
  return 1.0f;
}

}  // namespace

CEntityClassType& CVolFog::registryEntry() {
  static CEntityClassType type("CVolFog", &CVolFog::create, &fileVersion, 6, &CActor::registryEntry(),
                               sizeof(CVolFog), nullptr);
  return type;
}

void CVolFog::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CVolFog", "CActor", sizeof(CVolFog));
}

void VolFogGlobals::initClass() {
  OstrelVirtualMachine::exportEnumValue("EVolFogType", "eVolFogBillboard", 0);
  OstrelVirtualMachine::exportEnumValue("EVolFogType", "eVolFogPlanar", 1);
  OstrelVirtualMachine::exportEnumValue("EVolFogType", "eVolFogTypeMax", 2);
}

CVolFog::CVolFog() {
  m_szMaterialName = "volfog";
  m_oTexture.setName("volfog.tga");
  m_actorFlags |= kFlagListedForRendering;
}

CVolFog::~CVolFog() {
  // The material cache hands out no reference this fog holds: it never takes one.
  m_poMaterial = nullptr;
}

// Twenty bytes a billboard after the header, with 8 bytes to spare, rounded up to a multiple of 8:
// no billboards take 40 bytes and 50 take 1040.
int CVolFog::getRecordSize(int count) { return (kVolFogRecordHeader + count * (12 + 4 + 4) + 4 + 4 + 7) & ~7; }

bool CVolFog::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (!CMini3D::cacheTexture(&m_oTexture, error, warnings)) return false;
  // A fog whose billboards could never be copied into the display list's arena would end
  // the game the first time it is seen.
  if (m_nBillboardCount < 0 || m_nBillboardCount > (CDisplayList::kArenaSize - getRecordSize(0)) / 20) {
    // The count is tested by division, not by passing it to getRecordSize, so that a huge count
    // cannot overflow the multiplication there.
    error.printf("CVolFog::setup - %s: %d billboards do not fit the display list", getName(), m_nBillboardCount);
    return false;
  }
  m_avecPositions.n(m_nBillboardCount);
  m_anPhases.n(m_nBillboardCount);
  for (int i = 0; i < m_nBillboardCount; ++i) {
    // The box is centred on the actor in x and z but rises from it in y: x runs from minus half
    // the width to plus half, y from 0 to the height.
    const float x = -m_vecSize.x * 0.5f + fRandUnit() * m_vecSize.x;
    const float y = fRandUnit() * m_vecSize.y;
    const float z = -m_vecSize.z * 0.5f + fRandUnit() * m_vecSize.z;
    m_avecPositions[i] = CVector(x, y, z);
    // decodePhase needs a phase that is not negative, or its table index would fall below 0.
    m_anPhases[i] = iRand(0, 65535);
  }
  for (int i = 0; i < kTableSize; ++i) {
    // The 32 entries cover one full circle in steps of 11.25 degrees.
    const float angle = 6.2831853f * static_cast<float>(i) / kTableSize;
    sinTable[i] = std::sin(angle);
    cosTable[i] = std::cos(angle);
  }
  setBoundingBox(CBoundingBox3D(CVector(-m_vecSize.x * 0.5f, -0.1f, -m_vecSize.z * 0.5f),
                                CVector(m_vecSize.x * 0.5f, m_vecSize.y + 0.1f, m_vecSize.z * 0.5f)));
  // Without a fade-in time the state is left as it is, which by default means fully shown.
  if (m_fFadeInTime > 0.0f) {
    m_nState = 0;
    m_fTimer = m_fFadeInTime;
  }
  // The fade box is derived here only, so a later change of size or drift does not reach it.
  computeFadeBox();
  m_actorFlags |= kFlagMayProcess;
  return true;
}

void CVolFog::computeFadeBox() {
  volFogHorizontalFade(m_vecSize.x, m_vecDriftVelocity.x, &m_oFadeBox.min.x, &m_oFadeBox.max.x);
  volFogHorizontalFade(m_vecSize.z, m_vecDriftVelocity.z, &m_oFadeBox.min.z, &m_oFadeBox.max.z);
  // For a height of 10, an upward drift of 0.5 gives a fade box from 0.5 to 9.5, while a still fog
  // gets 1 to 9. Unlike the sides, the top and bottom fade even without drift.
  if (m_vecDriftVelocity.y > 0.0f) {
    const float f = std::fmin(m_vecDriftVelocity.y * kFadeVelocityRatio, 0.1f);
    m_oFadeBox.min.y = m_vecSize.y * f;
    m_oFadeBox.max.y = m_vecSize.y * (1.0f - f);
  } else {
    m_oFadeBox.min.y = 0.1f * m_vecSize.y;
    m_oFadeBox.max.y = 0.9f * m_vecSize.y;
  }
}

void CVolFog::process(float dt) {
  // The fade-in timer stops too while the fog is out of view, so a fog first seen late still fades
  // in from the start.
  if (!wasVisible(1)) return;
  if (m_nState == 0) {
    m_fTimer -= dt;
    if (m_fTimer <= 0.0f) {
      m_fTimer = 0.0f;
      m_nState = 1;
    }
  }
  const CVector step = m_vecDriftVelocity * dt;
  const CVector half(m_vecSize.x * 0.5f, m_vecSize.y, m_vecSize.z * 0.5f);
  for (int i = 0; i < m_avecPositions.n(); ++i) {
    CVector& p = m_avecPositions[i];
    // Wrapping moves a billboard by one whole side: in a box 20 wide, an x of 10.3 becomes -9.7.
    // This brings it back inside only while a frame's step is shorter than the side.
    p = p + step;
    if (p.x > half.x) p.x -= m_vecSize.x;
    if (p.x < -half.x) p.x += m_vecSize.x;
    if (p.y > m_vecSize.y) p.y -= m_vecSize.y;
    if (p.y < 0.0f) p.y += m_vecSize.y;
    if (p.z > half.z) p.z -= m_vecSize.z;
    if (p.z < -half.z) p.z += m_vecSize.z;
  }
}

float CVolFog::getFadeFactor() const {
  // The timer counts down, so with 1.5 left of 2 seconds the factor is 0.25. The test of the
  // fade-in time also keeps the division away from zero.
  if (m_nState == 0 && m_fFadeInTime > 0.0f) return 1.0f - m_fTimer / m_fFadeInTime;
  return 1.0f;
}

// The fade scales the three colour channels as well as the alpha, while closeness to a face scales
// the alpha alone. With the default alpha of 0.05, white, fully shown and well inside the fade
// box, 255 * 0.05 is 12.75, cut to 12, and the word is 0x0CFFFFFF.
uint32_t CVolFog::getBillboardColor(const CVector& position, float fade) const {
  const uint32_t red = static_cast<uint32_t>(static_cast<int>(fade * static_cast<float>((m_nColor >> 16) & 0xFF)));
  const uint32_t green = static_cast<uint32_t>(static_cast<int>(fade * static_cast<float>((m_nColor >> 8) & 0xFF)));
  const uint32_t blue = static_cast<uint32_t>(static_cast<int>(fade * static_cast<float>(m_nColor & 0xFF)));
  float a = m_fAlpha * fade;
  a *= volFogSideFade(position.x, m_oFadeBox.min.x, m_oFadeBox.max.x, m_vecSize.x * 0.5f);
  a *= volFogSideFade(position.z, m_oFadeBox.min.z, m_oFadeBox.max.z, m_vecSize.z * 0.5f);
  // The alpha falls in a straight line to 0 at the floor and, on the next line, at the ceiling, so
  // a billboard has faded out when process wraps it to the other end.
  if (position.y < m_oFadeBox.min.y) a *= position.y / m_oFadeBox.min.y;
  if (position.y > m_oFadeBox.max.y) a *= 1.0f - (position.y - m_oFadeBox.max.y) / (m_vecSize.y - m_oFadeBox.max.y);
  // A billboard exactly on a face can come out a hair below zero.
  a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
  const uint32_t alpha = static_cast<uint32_t>(255.0f * a) << 24;
  if (fade == 0.0f) return alpha;
  return alpha | red << 16 | green << 8 | blue;
}

CDisplayListNode* CVolFog::addToDisplayList(CDisplayList& displayList) {
  if (!gRenderVolFog) return nullptr;
  // Each way out from here on must call instanceRestore, or the fog's transform would stay in
  // force for what is added next.
  displayList.instance(getWorldPosition(), getOrientationMatrix());
  const int flags = displayList.checkBox(getBoundingBox(), 0x42);
  const int count = m_avecPositions.n();
  const int bytes = getRecordSize(count);
  // Whatever else the frame put in the arena, a fog that does not fit skips the frame.
  if ((flags & 0x2) == 0 || displayList.m_nUserDataUsed + bytes > CDisplayList::kArenaSize) {
    displayList.instanceRestore();
    return nullptr;
  }
  // This mark is what wasVisible tests in process; without it the fog would neither drift nor fade
  // in.
  setLastVisibleFrame(gFrameNumber);
  SVolFogRecord* record = static_cast<SVolFogRecord*>(displayList.allocUserData(bytes));
  CDisplayListNode* node =
      displayList.addNodeNoTrivialReject(getBoundingBox(), &CVolFog::displayListCallback, flags, this, 0, record);
  if (node != nullptr) {
    vNoteAct(eActShowed);
    node->m_fPriority = 1000.0f;
    record->poFog = this;
    record->poMaterial = nullptr;
    record->poTexture = &m_oTexture;
    record->nCount = count;
    record->fBillboardSize = m_fBillboardSize;
    const float fade = getFadeFactor();
    CVector* positions = volFogRecordPositions(record);
    int* phases = volFogRecordPhases(record);
    uint32_t* colors = volFogRecordColors(record);
    // The callback reorders these copies when it sorts, so the fog's own arrays keep their order.
    for (int i = 0; i < count; ++i) {
      positions[i] = m_avecPositions[i];
      phases[i] = m_anPhases[i];
      colors[i] = getBillboardColor(m_avecPositions[i], fade);
    }
  }
  displayList.instanceRestore();
  // Null is returned even when a node was added, so the result does not tell a caller whether the
  // fog will be drawn.
  return nullptr;
}

// A phase of 22 has bit 0 clear and bit 1 set, so only the up axis flips, and 22 / 4 gives entry
// 5, a turn of 56.25 degrees.
void CVolFog::decodePhase(int phase, int* tableIndex, float* flipX, float* flipY) {
  *flipX = (phase & 1) != 0 ? -1.0f : 1.0f;
  *flipY = (phase & 2) != 0 ? -1.0f : 1.0f;
  *tableIndex = (phase / 4) % kTableSize;
}

void CVolFog::sortBackToFront(int count, float* depths, CVector* positions, int* phases, uint32_t* colors) {
  // After pass i, slot i holds the largest depth left: 3, 9, 5 becomes 9, 3, 5 and then 9, 5, 3.
  // The work grows with the square of the count, 1225 comparisons for 50 billboards.
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      if (!(depths[i] < depths[j])) continue;
      std::swap(depths[i], depths[j]);
      std::swap(positions[i], positions[j]);
      std::swap(phases[i], phases[j]);
      std::swap(colors[i], colors[j]);
    }
}

void CVolFog::displayListCallback(SDisplayListCallbackInfo* info) {
  if (info->poScene != nullptr && info->poScene->m_pMirrorGizmo != nullptr) return;
  SVolFogRecord* record = static_cast<SVolFogRecord*>(info->poNode->m_pUserData);
  const int count = record->nCount;
  if (count <= 0) return;
  const CXForm& view = CMini3D::vptr->m_oViewMatrix;
  // The matrix is applied to box-frame positions below, so its first two columns are the camera's
  // right and up axes in that frame. Dividing by their length takes out any scale before the
  // billboard size is put in.
  CVector right(view.m[0][0], view.m[1][0], view.m[2][0]);
  CVector up(view.m[0][1], view.m[1][1], view.m[2][1]);
  right = right * (record->fBillboardSize / right.length());
  up = up * (record->fBillboardSize / up.length());
  CVector* positions = volFogRecordPositions(record);
  int* phases = volFogRecordPhases(record);
  uint32_t* colors = volFogRecordColors(record);

  const int depthBytes = count * static_cast<int>(sizeof(float));
  float* depths = static_cast<float*>(pushScratchMemoryFunction(depthBytes, __FILE__, __LINE__));
  for (int i = 0; i < count; ++i) {
    const CVector& p = positions[i];
    depths[i] = p.x * view.m[0][2] + p.y * view.m[1][2] + p.z * view.m[2][2] + view.m[3][2];
  }
  sortBackToFront(count, depths, positions, phases, colors);
  // The depths serve the sort alone. The pop must give the same byte count as the push.
  popScratchMemoryFunction(depthBytes, __FILE__, __LINE__);

  CSaveCullMode savedCull;
  CSaveFogEnable savedFog;
  CSaveDestBlend savedDestBlend;
  CSaveMultiTextureBlend savedBlend;
  CSavePolyType savedPolyType;
  // This flag is put back by hand on the last line, so a return added in between would leave
  // blending on for later draws.
  const int savedBlendFlag = CMini3D::blendFlag;
  // The defaults come first, since the calls after them change single states on top.
  CMini3D::setDefaultMaterialStates();
  CMini3D::texture(record->poTexture, 0);
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
  CMini3D::setTextureTransform(nullptr, 0);
  CMini3D::setTextureClamp(3, 0);
  CMini3D::setAlphaRef(0);
  CMini3D::blendFlag = 1;
  CMini3D::setDestBlend(0);
  CMini3D::setFogEnable(0);
  CMini3D::setCullMode(2);
  CMini3D::setPolyType(0x40);

  CQuadBuilder3 quads(count);
  for (int i = 0; i < count; ++i) {
    int k;
    float sx, sy;
    decodePhase(phases[i], &k, &sx, &sy);
    const float s = sinTable[k], c = cosTable[k];
    // A flip mirrors the corner positions while the texture coordinates stay with their corners. A
    // single flip also reverses the quad's winding, so a cull mode that dropped one winding would
    // lose part of the billboards.
    const CVector r = right * sx, u = up * sy;
    const CVector& p = positions[i];
    // The buffer holds corner 3 first: the four corners in drawing order.
    quads.position(3, p + r - u);
    // The corners lie at distance 1 from the texture's centre and the quad's edges at 0.707, which
    // is the texture's half diagonal. The whole texture therefore fits in the quad at any turn,
    // and coordinates run outside 0 to 1, as far as -0.207 and 1.207 with no turn.
    quads.uv(3, 0.5f + 0.707f * (s + c), 0.5f + 0.707f * (s - c));
    quads.position(2, p - r - u);
    quads.uv(2, 0.5f - 0.707f * (c - s), 0.5f - 0.707f * (s + c));
    quads.position(1, p - r + u);
    quads.uv(1, 0.5f - 0.707f * (c + s), 0.5f + 0.707f * (c - s));
    quads.position(0, p + r + u);
    quads.uv(0, 0.5f + 0.707f * (c - s), 0.5f + 0.707f * (s + c));
    for (int corner = 0; corner < 4; ++corner) quads.color(corner, colors[i]);
    quads.end(kQuadEndKeep);
  }
  quads.allDone();
  CMini3D::blendFlag = savedBlendFlag;
}

int CVolFog::getMemorySizeInBytes() {
  return CActor::getMemorySizeInBytes() + m_avecPositions.n() * static_cast<int>(sizeof(CVector)) +
         m_anPhases.n() * static_cast<int>(sizeof(int));
}
