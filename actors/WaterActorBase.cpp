/*
 * Simulates a rectangular or elliptical sheet of water as a grid of heights that waves run
 * through, and lets bodies, characters and shots disturb it. Level text may fill the shadow grid
 * before setup, which checks the fields, sizes the grids and loads the textures or material. Each
 * process call moves the whole sheet up or down and, if it was recently visible, lets bodies act
 * on the water and then advances the waves. Two height grids hold the current and previous step,
 * and their difference is the surface's speed, so code that changes one grid alone gives the water
 * a push. Body positions and hit points are turned into the actor's frame before they are matched
 * to cells.
 */
#include "actors/WaterActorBase.h"

#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/CString.h"
#include "core/Heap.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "game/flow/DamageInfo.h"
#include "io/text/RWBase.h"
#include "io/text/Writer.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int CWaterActorBase::fileVersion = 21;
// Shared by all water actors: each one's simPhysicsBodiesOnWater call moves the same value on.
float CWaterActorBase::sBobbing = 0.0f;

namespace {

const int kWaterMaterialGeometryType = 1;
// getWaterHeight still answers for points this far above the bounding box, and the next constant
// does the same below it.
const float kWaterAboveTop = 5.0f;
const float kWaterBelowBottom = 20.0f;
// Added to a body's depth, so a body whose centre is up to 0.55 above the surface already counts
// as in the water.
const float kWaterDepthOffset = 0.55f;
// A body must fall faster than this to make a splash.
const float kWaterSplashSpeed = -8.0f;
const float kWaterWakeReach = 2.0f;
const float kWaterWakeStrength = 0.4f;
const float kWaterStillSpeed = 0.1f;
const int kWaterCameraPurpose = 4;
const int kWaterShotPurpose = 5;

// The grid size field a level gave, rounded; sizes of 0 or below stay as they are so that
// setup can refuse them.
bool waterGridSizeValid(int n) { return n > 0; }

}  // namespace

// ---- Registration --------------------------------------------------------------------------

CEntityClassType& CWaterActorBase::registryEntry() {
  static CEntityClassType type("CWaterActorBase", &CWaterActorBase::CreateFunc, &fileVersion, 21,
                               &CActor::registryEntry(), sizeof(CWaterActorBase), nullptr);
  return type;
}

void CWaterActorBase::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  typedef CWaterActorBase W;
  CEntityClassType& type = registryEntry();
  // The properties are added only when registerClass reports success.
  if (type.registerClass(registry)) {
    type.add(P::kTypeVector, "Size", "size", ENTITY_MEMBER_OFFSET(W, m_vecSize), true, 12);
    type.add(P::kTypeInt, "Size x (mult of 8)", "maxWaterX", ENTITY_MEMBER_OFFSET(W, m_nMaxWaterX), true, 4);
    type.add(P::kTypeInt, "Size z (mult of 8)", "maxWaterZ", ENTITY_MEMBER_OFFSET(W, m_nMaxWaterZ), true, 4);
    type.add(P::kTypeString, "Material", "materialName", ENTITY_MEMBER_OFFSET(W, m_szMaterialName), true,
             sizeof(DynamicString));
    type.add(P::kTypeInt, "Is a circle ?", "circleFlag", ENTITY_MEMBER_OFFSET(W, m_nCircleFlag), true, 4);
    type.add(P::kTypeInt, "Visible from underneath ?", "underneathFlag", ENTITY_MEMBER_OFFSET(W, m_nUnderneathFlag),
             true, 4);
    type.add(P::kTypeInt, "Ground Type", "groundType", ENTITY_MEMBER_OFFSET(W, m_nGroundType), true, 4);
    type.add(P::kTypeFloat, "Wave frequency (waterV)", "waterV", ENTITY_MEMBER_OFFSET(W, m_fWaterV), true, 4);
    type.add(P::kTypeFloat, "Wave amplitude (initRandDH)", "initRandDH", ENTITY_MEMBER_OFFSET(W, m_fInitRandDH), true,
             4);
    type.add(P::kTypeFloat, "Wave dampen", "dampen", ENTITY_MEMBER_OFFSET(W, m_fDampen), true, 4);
    type.add(P::kTypeFloat, "Calm height (calmH)", "calmH", ENTITY_MEMBER_OFFSET(W, m_fCalmH), true, 4);
    type.add(P::kTypeFloat, "Speed water is flowing", "flowSpeed", ENTITY_MEMBER_OFFSET(W, m_fFlowSpeed), true, 4);
    type.add(P::kTypeFloat, "Headind of flow", "flowHeading", ENTITY_MEMBER_OFFSET(W, m_fFlowHeading), true, 4);
    type.add(P::kTypeBool, "Render ambient only", "renderAmbientOnly", ENTITY_MEMBER_OFFSET(W, m_bRenderAmbientOnly),
             true, 1);
    type.add(P::kTypeInt, "Render mode", "basePassFlag", ENTITY_MEMBER_OFFSET(W, m_nBasePassFlag), true, 4);
    type.add(P::kTypeUnsigned, "Color", "color", ENTITY_MEMBER_OFFSET(W, m_nColor), true, 4);
    type.add(P::kTypeFloat, "Opacity", "opacity", ENTITY_MEMBER_OFFSET(W, m_fOpacity), true, 4);
    type.add(P::kTypeInt, "Is reflective?", "isReflective", ENTITY_MEMBER_OFFSET(W, m_nIsReflective), true, 4);
    type.add(P::kTypeTextureStruct, "Reflection map", "reflectionMap", ENTITY_MEMBER_OFFSET(W, m_oReflectionMap), true,
             sizeof(textureStruct));
    type.add(P::kTypeInt, "Auto-generate reflection maps", "autogenEnvMaps", ENTITY_MEMBER_OFFSET(W, m_nAutogenEnvMaps),
             true, 4);
    type.add(P::kTypeInt, "State", "state", ENTITY_MEMBER_OFFSET(W, m_nState), true, 4);
    type.add(P::kTypeFloat, "Height delta", "heightDelta", ENTITY_MEMBER_OFFSET(W, m_fHeightDelta), true, 4);
    type.add(P::kTypeFloat, "Time to move up", "timeToMoveUp", ENTITY_MEMBER_OFFSET(W, m_fTimeToMoveUp), true, 4);
    type.add(P::kTypeFloat, "Time to move down", "timeToMoveDown", ENTITY_MEMBER_OFFSET(W, m_fTimeToMoveDown), true,
             4);
    type.add(P::kTypeEventCondition, "Move up condition", "moveUpCondition", ENTITY_MEMBER_OFFSET(W, m_oMoveUpCondition),
             true, sizeof(CEventCondition));
    type.add(P::kTypeEventCondition, "Move down condition", "moveDownCondition",
             ENTITY_MEMBER_OFFSET(W, m_oMoveDownCondition), true, sizeof(CEventCondition));
    type.add(P::kTypeFloat, "Raise sequence progress", "param", ENTITY_MEMBER_OFFSET(W, m_fParam), true, 4);
  }
  OstrelVirtualMachine::exportClass("CWaterActorBase", "CActor", sizeof(CWaterActorBase));
}

CWaterActorBase::CWaterActorBase()
    : m_vecSize(10.0f, 2.0f, 10.0f),
      m_oMoveUpCondition("bool <actor>_shouldMoveUp(@CWaterActorBase waterActor)", 8),
      m_oMoveDownCondition("bool <actor>_shouldMoveDown(@CWaterActorBase waterActor)", 8) {
  m_szMaterialName = "church_water";
  m_oReflectionMap.setName("default_refmap.tga");
  for (int i = 0; i < kAnimationFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "water\\water%02d.tga", i);
    m_aoAnimationTextures[i].setName(name);
  }
  m_actorFlags |= kFlagVisibleAnyRoom | kFlagCollides | kFlagListedForRendering;
}

CWaterActorBase::~CWaterActorBase() { freeGrids(); releaseMaterial(); }

// Rounds up to a multiple of 8: 1 becomes 8, 10 becomes 16 and 16 stays 16. The result is kept to
// 16 bits, so the range is 1 to 65528. Rounding twice changes nothing, which lets both the level
// text and setup do it.
int CWaterActorBase::roundGridSize(int n) { return ((n + 7) & ~7) & 0xFFFF; }

// ---- Grids ---------------------------------------------------------------------------------

void CWaterActorBase::freeGrids() {
  // The column and row counts go to 0 with the grids, so that allocMemory cannot mistake the old
  // size for a live grid.
  ourFree2(m_pfHeights);
  ourFree2(m_pfPrevHeights);
  ourFree2(m_pfShadow);
  m_pfHeights = m_pfPrevHeights = m_pfShadow = nullptr;
  m_nColumns = m_nRows = 0;
}

void CWaterActorBase::releaseMaterial() {
  // The water holds one reference to its material and gives it back here; clearing the pointer
  // keeps a second call from giving it back twice.
  if (m_poMaterial) CMaterialCache::removeReference(m_poMaterial);
  m_poMaterial = nullptr;
}

void CWaterActorBase::allocMemory() {
  // A grid that already has the right size is kept, and with it the shadow values that
  // readPropertyText loaded before setup. A change of size after waterShadow was read drops those
  // values, and the shadow goes back to 1 throughout.
  if (m_nColumns == m_nMaxWaterX && m_nRows == m_nMaxWaterZ && m_pfHeights) return;
  freeGrids();
  releaseMaterial();
  const int count = m_nMaxWaterX * m_nMaxWaterZ;
  const int bytes = count * static_cast<int>(sizeof(float));
  // The two height grids are left unfilled here; setup writes them before the first wave step.
  m_pfHeights = static_cast<float*>(ourMalloc2(bytes));
  m_pfPrevHeights = static_cast<float*>(ourMalloc2(bytes));
  m_pfShadow = static_cast<float*>(ourMalloc2(bytes));
  if (!m_pfHeights || !m_pfPrevHeights || !m_pfShadow) GTFO("Out of memory allocating water");
  m_nColumns = m_nMaxWaterX;
  m_nRows = m_nMaxWaterZ;
  for (int k = 0; k < count; ++k) m_pfShadow[k] = 1.0f;
}

// Counts cells from the corner at minus half the size: with a size of 10 and 16 columns a cell is
// 0.625 wide, and a local x of 0 falls in column 8. Nothing limits the result to the grid, so
// callers must wrap, clamp or check it. The cell sizes must have been set by setup.
void CWaterActorBase::localCell(const CVector& local, int* i, int* j) const {
  *i = static_cast<int>((local.x + m_vecSize.x * 0.5f) / m_fCellWidth);
  *j = static_cast<int>((local.z + m_vecSize.z * 0.5f) / m_fCellDepth);
}

// ---- Level text ----------------------------------------------------------------------------

bool CWaterActorBase::readPropertyText(const char* tag, CInStream& value, String& error) {
  if (!tag) return CActor::readPropertyText(tag, value, error);
  if (__qev_stricmp(tag, "waterShadow") == 0) {
    // The grid is sized from the fields as they stand now, so the grid sizes have to come before
    // waterShadow in the level text.
    if (!waterGridSizeValid(m_nMaxWaterX) || !waterGridSizeValid(m_nMaxWaterZ)) {
      error.printf("CWaterActorBase - waterShadow given for a grid of %d x %d", m_nMaxWaterX, m_nMaxWaterZ);
      return false;
    }
    m_nMaxWaterX = roundGridSize(m_nMaxWaterX);
    m_nMaxWaterZ = roundGridSize(m_nMaxWaterZ);
    // A second waterShadow writes over the values of the first in the same grid.
    if (!m_pfShadow) allocMemory();
    const int count = m_nColumns * m_nRows;
    bool bRead = true;
    for (int k = 0; k < count && bRead; ++k) bRead = CRWBase::readText_float(value, &m_pfShadow[k], error, false);
    // Surplus numbers are counted, not refused, at this point; setup turns a count above 0 into an
    // error that names the actor. The error text of the read that ends the count is thrown away.
    float extra = 0.0f;
    DynamicString ignored;
    m_nShadowOverflow = 0;
    while (bRead && !value.eof() && CRWBase::readText_float(value, &extra, ignored, false)) ++m_nShadowOverflow;
    return bRead;
  }
  const struct {
    const char* key;
    int shift;
  } channels[] = {{"waterR", 16}, {"waterG", 8}, {"waterB", 0}};
  for (const auto& channel : channels) {
    if (__qev_stricmp(tag, channel.key) != 0) continue;
    int n = 0;
    if (!CRWBase::readText_int(value, &n, error)) return false;
    // One byte of the colour: a larger number would be cut to its low byte.
    if (n < 0 || n > 255) {
      error.printf("CWaterActorBase - %s %d is outside 0 to 255", channel.key, n);
      return false;
    }
    // Only the named channel changes: a waterG of 128 turns the colour 0x00112233 into 0x00118033.
    const uint32_t mask = 0xFFu << channel.shift;
    m_nColor = (m_nColor & ~mask) | ((static_cast<uint32_t>(n) << channel.shift) & mask);
    return true;
  }
  return CActor::readPropertyText(tag, value, error);
}

bool CWaterActorBase::writeText(CWriter& writer, String& error) {
  if (!CActor::writeText(writer, error)) return false;
  // The shadow is allocated by setup or by reading waterShadow, so a water that has had neither
  // writes no property for it.
  if (!m_pfShadow) return true;
  COutStream* out = writer.beginProperty("waterShadow", error);
  if (!out) return false;
  // One value a line, in cell order, which is the order readPropertyText fills the grid in.
  const int count = m_nColumns * m_nRows;
  for (int k = 0; k < count; ++k) {
    if (k > 0) out->write("\n", 1);
    if (!CRWBase::writeText_float(*out, &m_pfShadow[k], error)) break;
  }
  return writer.endProperty(error);
}

// ---- Set-up --------------------------------------------------------------------------------

bool CWaterActorBase::setup(String& error, CStrList& warnings) {
  // This check has to come before the rounding, which can turn a negative size into a large
  // positive one: -9 would become 65528.
  if (!waterGridSizeValid(m_nMaxWaterX) || !waterGridSizeValid(m_nMaxWaterZ)) {
    error.printf("CWaterActorBase::setup - grid size %d x %d must be above 0 (%s)", m_nMaxWaterX, m_nMaxWaterZ,
                 getName());
    return false;
  }
  // The range test relies on down being the lowest and moving down the highest of the state
  // values. process ends the game on a state it does not know.
  if (m_nState < eWaterDown || m_nState > eWaterMovingDown) {
    error.printf("CWaterActorBase::setup - Bad state %d (%s)", m_nState, getName());
    return false;
  }
  if (m_nShadowOverflow > 0) {
    error.printf("CWaterActorBase::setup - %d waterShadow entries beyond the %d x %d grid (%s)", m_nShadowOverflow,
                 m_nColumns, m_nRows, getName());
    return false;
  }
  m_nMaxWaterX = roundGridSize(m_nMaxWaterX);
  m_nMaxWaterZ = roundGridSize(m_nMaxWaterZ);
  if (!CActor::setup(error, warnings)) return false;
  // The level places the water where its progress says it is, so the lowered height is worked back
  // from that: at y 10 with a height delta of 4 and a progress of 0.5, the base is 8, and process
  // gets 8 + 4 * 0.5 = 10 again.
  m_fBaseHeight = m_vecWorldPosition.y - m_fHeightDelta * m_fParam;
  allocMemory();
  const int count = m_nColumns * m_nRows;
  // Equal values in both grids mean that the surface starts without any speed.
  for (int k = 0; k < count; ++k) m_pfHeights[k] = m_pfPrevHeights[k] = m_fCalmH;
  // Each inner cell gets a random height within m_fInitRandDH of calm, from 0.9 up to 1.1 for a
  // calm height of 1 and a spread of 0.1. The border is left calm, as waveStep holds it there.
  if (m_fInitRandDH != 0.0f) {
    for (int j = 1; j < m_nRows - 1; ++j) {
      for (int i = 1; i < m_nColumns - 1; ++i) {
        const float h = m_fCalmH - m_fInitRandDH + fRandUnit() * 2.0f * m_fInitRandDH;
        m_pfHeights[cellIndex(i, j)] = m_pfPrevHeights[cellIndex(i, j)] = h;
      }
    }
  }
  // localCell and makeWake divide by these, so they must be set before any point is matched to a
  // cell.
  m_fCellWidth = m_vecSize.x / static_cast<float>(m_nColumns);
  m_fCellDepth = m_vecSize.z / static_cast<float>(m_nRows);
  // The box reaches equally far above and below the actor, by half the water's height or by the
  // starting ripple if that is larger.
  const float d = std::fmax(m_fInitRandDH, m_vecSize.y * 0.5f);
  setBoundingBox(CBoundingBox3D(CVector(-m_vecSize.x * 0.5f, -d, -m_vecSize.z * 0.5f),
                                CVector(m_vecSize.x * 0.5f, d, m_vecSize.z * 0.5f)));
  if (!m_oMoveUpCondition.setup(error) || !m_oMoveDownCondition.setup(error)) return false;
  if (m_nBasePassFlag == 1) {
    for (textureStruct& frame : m_aoAnimationTextures)
      if (!CMini3D::cacheTexture(&frame, error, warnings)) return false;
  }
  if (m_nIsReflective && !CMini3D::cacheTexture(&m_oReflectionMap, error, warnings)) return false;
  m_nTextureFrame = 0;
  if ((m_nBasePassFlag == 2 || m_nBasePassFlag == 3) && m_szMaterialName[0]) {
    // allocMemory lets go of the material only when it builds new grids, so a repeated setup at
    // the same size needs this call to avoid keeping a second reference.
    releaseMaterial();
    m_poMaterial = CMaterialCache::loadByName(m_szMaterialName, kWaterMaterialGeometryType, error);
    // If caching fails the pointer stays set, and the destructor gives the reference back.
    if (!m_poMaterial || !m_poMaterial->cache(error, warnings)) return false;
  }
  return true;
}

// ---- Per frame -----------------------------------------------------------------------------

void CWaterActorBase::process(float dt) {
  if (++m_nTextureFrame > kMaxTextureFrame) m_nTextureFrame = 0;
  // Both conditions are asked on each call, whatever the state. The down condition is asked
  // second, so it wins when both hold.
  if (callEventConditionPassingThis(m_oMoveUpCondition) > 0) m_nState = eWaterMovingUp;
  if (callEventConditionPassingThis(m_oMoveDownCondition) > 0) m_nState = eWaterMovingDown;
  switch (m_nState) {
    case eWaterDown:
      // A resting state sets the progress on each call, whatever value the level gave it.
      m_fParam = 0.0f;
      break;
    case eWaterMovingUp:
      // With a time of 4 and a dt of 0.1 the progress grows by 0.025 a call, so a full rise takes
      // about 40 calls. A time of 0 with a dt above 0 gives infinity, which the clamp turns into
      // arrival in one call.
      m_fParam += dt / m_fTimeToMoveUp;
      if (m_fParam > 1.0f) {
        m_fParam = 1.0f;
        m_nState = eWaterUp;
      }
      break;
    case eWaterUp:
      m_fParam = 1.0f;
      break;
    case eWaterMovingDown:
      m_fParam -= dt / m_fTimeToMoveDown;
      if (m_fParam < 0.0f) {
        m_fParam = 0.0f;
        m_nState = eWaterDown;
      }
      break;
    default:
      GTFO("CWaterActorBase::process - Bad state");
  }
  // Only the height is driven from here; x and z stay where the actor is. The height is worked out
  // afresh from the base each time, so no rounding error builds up.
  const CVector position(m_vecWorldPosition.x, m_fBaseHeight + m_fHeightDelta * m_fParam, m_vecWorldPosition.z);
  setPos(&position, nullptr);
  if (wasVisible(1) && m_pfHeights) {
    // Bodies go before the wave step, because they leave their pushes in the two height grids and
    // waveStep carries them on in the same frame.
    simPhysicsBodiesOnWater(dt);
    waveStep(dt);
    // Its surface runs its waves: the actor stays, the water moves.
    vNoteAct(eActMoved);
    // Stored after the step, so that the next waveStep can scale the surface's speed by the ratio
    // of the two time steps.
    m_fPrevTimeStep = dt;
  }
}

void CWaterActorBase::waveStep(float dt) {
  if (!m_pfHeights || dt <= 0.0f) return;
  // The grids trade places, and the oldest one is overwritten with the new heights. Its old value
  // is still needed, but only for the cell being written, so working in place is sound; neighbours
  // are read from h.
  float* next = m_pfPrevHeights;
  const float* h = m_pfHeights;
  m_pfPrevHeights = m_pfHeights;
  m_pfHeights = next;
  const int cols = m_nColumns, rows = m_nRows;
  // The border is held at calm height, and the inner loop leaves it out, so the four neighbour
  // reads stay inside the grid.
  for (int i = 0; i < cols; ++i) next[cellIndex(i, 0)] = next[cellIndex(i, rows - 1)] = m_fCalmH;
  for (int j = 0; j < rows; ++j) next[cellIndex(0, j)] = next[cellIndex(cols - 1, j)] = m_fCalmH;
  // With a wave speed of 2, a dt of 0.05 and a calm height of 1, speed is 0.1 and c is 0.01, the
  // share of the neighbours' difference that a step takes up.
  const float speed = m_fWaterV * dt / m_fCalmH;
  const float c = speed * speed;
  // Stretches the last movement to the new step length: after a step of 0.02, one of 0.04 carries
  // the surface twice as far. The first step has nothing to compare with and uses 1.
  const float r = m_fPrevTimeStep > 0.0f ? dt / m_fPrevTimeStep : 1.0f;
  const float k = m_fDampen * dt;
  // A trough can sink at most half the water's height below calm.
  const float floor = m_fCalmH - m_vecSize.y * 0.5f;
  for (int j = 1; j < rows - 1; ++j) {
    for (int i = 1; i < cols - 1; ++i) {
      const int n = cellIndex(i, j);
      const float here = h[n];
      const float laplacian = h[n + 1] + h[n - 1] + h[n + cols] + h[n - cols] - 4.0f * here;
      float value = here + r * (here - next[n]) + c * laplacian;
      // Damping acts only beyond the starting ripple, so small waves go on while large ones die
      // down. With calm at 1, a spread of 0.1 and k at 0.05, a height of 1.3 becomes 1.285, and
      // one of 1.05 is left alone.
      if (std::fabs(value - m_fCalmH) > m_fInitRandDH) value -= (value - m_fCalmH) * k;
      next[n] = std::fmax(value, floor);
    }
  }
}

bool CWaterActorBase::getWaterHeight(const CVector& point, float* out) {
  // Works in the actor's frame, so a turned water is tested along its own sides. The near edges
  // belong to the water and the far edges do not. Heights are accepted from 20 below the bounding
  // box to 5 above it, so that a sunken or hovering point still gets an answer.
  const CVector local = m_orientationMatrix.xformI2B(point - m_vecWorldPosition);
  const float x = local.x + m_vecSize.x * 0.5f, z = local.z + m_vecSize.z * 0.5f;
  if (x < 0.0f || x >= m_vecSize.x || z < 0.0f || z >= m_vecSize.z) return false;
  if (local.y > m_localBounds.max.y + kWaterAboveTop || local.y < m_localBounds.min.y - kWaterBelowBottom) return false;
  // A null out asks only whether the point is over the water.
  if (out) {
    // Before the grids exist the surface is taken as flat at the actor's height.
    if (!m_pfHeights) {
      *out = m_vecWorldPosition.y;
      return true;
    }
    // The calm height is the zero level of the grid: an actor at y 5 with a calm height of 1 and a
    // cell at 1.2 gives a surface at 5.2.
    int i = 0, j = 0;
    localCell(local, &i, &j);
    *out = m_vecWorldPosition.y + m_pfHeights[cellIndex(wrapColumn(i), wrapRow(j))] - m_fCalmH;
  }
  return true;
}

// ---- Bodies --------------------------------------------------------------------------------

float CWaterActorBase::bodyVolume(dxBody* body) {
  // Looks at the first shape alone, so the body must have one; simPhysicsBodiesOnWater skips
  // bodies without any.
  dxGeom* g = body->m_poFirstGeom;
  float radius = 0.0f, length = 0.0f;
  switch (GeomGetClass(g)) {
    case dSphereClass:
      radius = GeomSphereGetRadius(g);
      return 4.188789f * radius * radius * radius;
    case dBoxClass: {
      float sides[3];
      GeomBoxGetLengths(g, sides);
      return sides[0] * sides[1] * sides[2];
    }
    case dCapsuleClass:
      GeomCapsuleGetParams(g, &radius, &length);
      // A cylinder plus the two half spheres at its ends: radius 1 and length 2 give about 10.47.
      return kPi * radius * radius * (length + 1.333333f * radius);
    case dCylinderClass: {
      dxGeom* hull = nullptr;
      GeomCylinderGetParams(g, &radius, &length, &hull);
      return kPi * radius * radius * length;
    }
    case dConvexClass:
      // A hull is taken to fill 70 percent of its world-aligned box, so the result changes as the
      // body turns.
      return 0.7f * (g->m_aabb[1] - g->m_aabb[0]) * (g->m_aabb[3] - g->m_aabb[2]) * (g->m_aabb[5] - g->m_aabb[4]);
    default:
      // Other shapes count as one unit of volume, which makes their density equal to their mass.
      return 1.0f;
  }
}

// Raises the water ahead of a moving character and lowers it behind. The first pass sums the
// weights on each side and the second shares out a fixed amount by them, so the rise and the fall
// asked for are equal whatever the cell size. At speed 5 and a dt of 0.02 that amount is 0.4 * 5 *
// 0.02 = 0.04 on each side. Both bottom and velocity must be in the water's own frame.
void CWaterActorBase::makeWake(const CVector& bottom, const CVector& velocity, float dt) {
  const float s = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  if (s <= kWaterStillSpeed) return;
  const float dx = velocity.x / s, dz = velocity.z / s;
  // The wake's centre lies half a unit in front of the character.
  const float wx = bottom.x + 0.5f * dx + m_vecSize.x * 0.5f;
  const float wz = bottom.z + 0.5f * dz + m_vecSize.z * 0.5f;
  const int ci = static_cast<int>(wx / m_fCellWidth), cj = static_cast<int>(wz / m_fCellDepth);
  // With cells 0.625 wide, 2 / 0.625 is 3.2, cut to 3, plus 1: four cells to each side. The loops
  // are not clipped, so near an edge addHeight is given cells outside the grid.
  const int reachI = static_cast<int>(kWaterWakeReach / m_fCellWidth) + 1;
  const int reachJ = static_cast<int>(kWaterWakeReach / m_fCellDepth) + 1;
  float ahead = 0.0f, behind = 0.0f;
  for (int pass = 0; pass < 2; ++pass) {
    for (int j = cj - reachJ; j <= cj + reachJ; ++j) {
      for (int i = ci - reachI; i <= ci + reachI; ++i) {
        const float ox = static_cast<float>(i) * m_fCellWidth - wx, oz = static_cast<float>(j) * m_fCellDepth - wz;
        const float dist = std::sqrt(ox * ox + oz * oz);
        const float a = ox * dx + oz * dz;
        // The weight is 0 on the line across the direction of travel, where rise turns into fall,
        // and full from half a unit off that line. With distance it stays full up to 0.75 and
        // reaches 0 at 2.
        const float weight =
            std::fmin(2.0f * std::fabs(a), 1.0f) * std::fmax(std::fmin(0.8f * (kWaterWakeReach - dist), 1.0f), 0.0f);
        if (pass == 0) {
          (a > 0.0f ? ahead : behind) += weight;
          continue;
        }
        const float push = weight * kWaterWakeStrength * s * dt;
        if (a > 0.0f && ahead > 0.0f) addHeight(i, j, push / ahead);
        if (a <= 0.0f && behind > 0.0f) addHeight(i, j, -push / behind);
      }
    }
  }
}

// The bobbing draw comes first, once a call, from the engine's one seed that the glass, the
// wind and the fog share: the order of draws within a frame is part of the behaviour.
void CWaterActorBase::simPhysicsBodiesOnWater(float dt) {
  // A random walk pulled back to 0: each call adds at most 0.006 either way, and at a dt of 1/30
  // takes off 15 percent of the old value.
  sBobbing += 0.15f * ((-0.04f + 0.08f * fRandUnit()) - 30.0f * dt * sBobbing);
  if (!gPhysics || !gPhysics->m_poWorld || dt <= 0.0f) return;
  dxWorld* world = gPhysics->m_poWorld;
  // Held up while the body list is walked. The loop leaves a body with continue, never with
  // return, so that the count is lowered again after it.
  ++world->m_nLockDepth;
  int floated = 0;
  for (dxBody* body = world->m_poFirstBody; body; body = body->m_poNext) {
    if ((body->m_nFlags & BODY_DISABLED) || !body->m_poFirstGeom) continue;
    // Entry 2 of a shape's box is its lower y. The lowest over all the body's shapes is where the
    // body first touches the water.
    float lowest = body->m_poFirstGeom->m_aabb[2];
    for (dxGeom* g = body->m_poFirstGeom; g; g = g->m_poBodyNext) lowest = std::fmin(lowest, g->m_aabb[2]);
    const CVector bottomWorld(body->m_vecPosition[0], lowest, body->m_vecPosition[2]);
    const CVector bottom = m_orientationMatrix.xformI2B(bottomWorld - m_vecWorldPosition);
    // In height only the top is tested, so a body deep under the surface goes on as well.
    if (bottom.x < m_localBounds.min.x || bottom.x > m_localBounds.max.x || bottom.z < m_localBounds.min.z ||
        bottom.z > m_localBounds.max.z || bottom.y > m_localBounds.max.y)
      continue;
    int ci = 0, cj = 0;
    localCell(bottom, &ci, &cj);
    const CVector velocity(body->m_vecLinearVel[0], body->m_vecLinearVel[1], body->m_vecLinearVel[2]);
    // Characters do not float: a moving one leaves a wake, a still one rocks the four cells
    // diagonal to its own, and neither gets a force here.
    if (body->m_poActor && dynamic_cast<CCharacter*>(body->m_poActor)) {
      const CVector local = m_orientationMatrix.xformI2B(velocity);
      if (std::sqrt(local.x * local.x + local.z * local.z) > kWaterStillSpeed) {
        makeWake(bottom, local, dt);
      } else {
        for (int dj = -1; dj <= 1; dj += 2)
          for (int di = -1; di <= 1; di += 2) addHeight(ci + di, cj + dj, sBobbing);
      }
      continue;
    }
    const float mass = body->m_mass.mass;
    const float volume = bodyVolume(body);
    // A volume close to zero would blow up the quotient, so the mass stands in for the density.
    const float density = volume > 0.000001f ? mass / volume : mass;
    // Lift goes to bodies that are light for their size or very light outright: a mass of 0.01 in
    // a volume of 200 has a density of 0.00005 and passes. The rest are only slowed by the water.
    const bool bBuoyant = floated <= kMaxBuoyantBodies && (density < 0.0001f || mass < 0.002f);
    CVector force(0.0f, 0.0f, 0.0f), torque(0.0f, 0.0f, 0.0f);
    // Still water is assumed, with a flow of 0 on both axes. The 1.0 and dt go to parameters that
    // makeBodyFloat leaves unnamed and unused.
    if (makeBodyFloat(body, 1.0f, kWaterDepthOffset, &force, &torque, bBuoyant, dt, 0.0f, 0.0f)) {
      ++floated;
      if (force.lengthSq() > 0.0f) BodyAddExternalForce(body, force.x, force.y, force.z);
      if (torque.lengthSq() > 0.0f) BodyAddExternalTorque(body, torque.x, torque.y, torque.z);
    }
    const float* geomPosition = GeomGetPosition(body->m_poFirstGeom);
    if (velocity.y < kWaterSplashSpeed && geomPosition) {
      const CVector geomLocal =
          m_orientationMatrix.xformI2B(CVector(geomPosition[0], geomPosition[1], geomPosition[2]) - m_vecWorldPosition);
      // A splash is made while the body's lowest point is under the top of the bounding box and
      // its first shape's position still above it. Raising the previous height makes the cell look
      // as if it were sinking: a fall at 10 adds a downward speed of 4, capped at 7. A cell
      // already sinking at 2 or more is left alone, so the push does not pile up over frames.
      const int cell = cellIndex(wrapColumn(ci), wrapRow(cj));
      if (geomLocal.y > m_localBounds.max.y && (m_pfHeights[cell] - m_pfPrevHeights[cell]) / dt > -2.0f)
        m_pfPrevHeights[cell] -= dt * std::fmax(0.4f * velocity.y, -7.0f);
    }
  }
  --world->m_nLockDepth;
  if (floated > 0) vNoteAct(eActHeld);
}

// Works out the water's force and torque on a body without applying them. The result tells whether
// the body is in the water, and can be true with both at zero. The flow arguments are the water's
// own speed in x and z, against which the sideways drag is measured.
bool CWaterActorBase::makeBodyFloat(dxBody* body, float, float depthOffset, CVector* force, CVector* torque,
                                    bool bBuoyant, float, float flowX, float flowZ) {
  *force = CVector(0.0f, 0.0f, 0.0f);
  *torque = CVector(0.0f, 0.0f, 0.0f);
  const CVector position(body->m_vecPosition[0], body->m_vecPosition[1], body->m_vecPosition[2]);
  float height = 0.0f;
  if (!getWaterHeight(position, &height)) return false;
  float depth = height - position.y + depthOffset;
  if (depth <= 0.0f) return false;
  // Without lift the depth term drops out and the vertical force is only a brake on the body's
  // speed.
  if (!bBuoyant) depth = 0.0f;
  const float m = body->m_mass.mass;
  const CVector v(body->m_vecLinearVel[0], body->m_vecLinearVel[1], body->m_vecLinearVel[2]);
  const CVector w(body->m_vecAngularVel[0], body->m_vecAngularVel[1], body->m_vecAngularVel[2]);
  const float speedSq = v.lengthSq();
  // Drag against the motion that grows with the square of the speed. Its y part is replaced two
  // lines on.
  CVector f = speedSq > 0.0f ? v * (-0.01f * m * std::sqrt(speedSq)) : CVector(0.0f, 0.0f, 0.0f);
  depth = std::fmin(depth, 1.0f);
  // Lift grows with depth up to a depth of 1, and the speed term damps the bobbing: at a depth of
  // 0.25 and sinking at 2, the force is 16 + 16 = 32 times the mass. A body settles where the lift
  // balances its weight.
  f.y = m * (64.0f * depth - 8.0f * v.y);
  const float ux = v.x - flowX, uz = v.z - flowZ;
  const float uSq = ux * ux + uz * uz;
  // Sideways drag sets in only above a speed of about 1 relative to the flow: at 3 it is 0.2 * 8 =
  // 1.6 times the mass, well below the cap of 90.
  if (uSq > 1.1f) {
    const float u = std::sqrt(uSq);
    const float drag = m * std::fmin(0.2f * (uSq - 1.0f), 30.0f * u);
    f.x -= ux / u * drag;
    f.z -= uz / u * drag;
  }
  const float wSq = w.lengthSq();
  // Resistance to turning is 0.05 for slow spin and grows above a squared speed of 4.2: at 9 it is
  // 0.05 + 0.05 = 0.1, and the excess of 5 is what the last test looks at.
  float k = 0.05f;
  float angular = wSq;
  if (wSq > 4.2f) {
    const float wLength = std::sqrt(wSq);
    k += std::fmin(0.01f * (wSq - 4.0f), 10.0f * wLength);
    angular = wSq - 4.0f;
  }
  CVector t(0.0f, 0.0f, 0.0f);
  // The torque uses the direction of the spin, with k carrying its strength, and a body that does
  // not turn has no direction to divide out.
  if (wSq > 0.0f) {
    const CVector wHat = m_orientationMatrix.xformI2B(w * (1.0f / std::sqrt(wSq)));
    const float* I = body->m_mass.inertia;
    t = m_orientationMatrix.xformB2I(CVector(I[0] * wHat.x, I[5] * wHat.y, I[10] * wHat.z)) * -k;
  }
  // Small forces on a body that is nearly at rest are held back, leaving both outputs at zero. A
  // force counts as small when it would accelerate the body by no more than 1.
  if (body->m_fAutoDisableTimer >= 1.0f || f.lengthSq() > m * m || angular > 0.1f) {
    *force = f;
    *torque = t;
  }
  return true;
}

// ---- Queries and damage --------------------------------------------------------------------

bool CWaterActorBase::collideWithMe(CCollisionInfo& info) {
  // Written before any test, so the surface type is set even when the query misses.
  info.m_context.m_nSurface = m_nGroundType;
  if (info.m_nPurpose == kWaterCameraPurpose || info.m_nPurpose == kWaterShotPurpose)
    return collideWithVisibleWater(info);
  // Purposes other than these three pass through the water.
  if (info.m_nPurpose == CCollisionInfo::kQueryActorBox) return collideWithMyBoundingBox(info);
  return false;
}

bool CWaterActorBase::collideWithVisibleWater(CCollisionInfo& info) {
  CScratchCollisionInfo local;
  info.instance(m_vecWorldPosition, m_orientationMatrix, local.get());
  CBoundingBox3D box = m_localBounds;
  // Brings the top of the box down close to the surface: for a water 4 high whose box reaches 2
  // up, 1.5 comes off and the top lies at 0.5. A water no more than 1 high keeps its box.
  box.max.y -= std::fmax(0.0f, m_vecSize.y * 0.5f - 0.5f);
  if (!local->intersectBox(box)) return false;
  // The hit point is scaled by the half sizes, so the circle becomes an ellipse when the sides
  // differ, and a hit in a corner outside it is a miss.
  if (m_nCircleFlag && local->getResultCount() > 0) {
    const CVector& p = local->getResult()->m_vecPoint;
    const float ex = p.x / (m_vecSize.x * 0.5f), ez = p.z / (m_vecSize.z * 0.5f);
    if (ex * ex + ez * ez > 1.0f) return false;
  }
  // The hit is found in the scratch info; the misses above return before this hands it to the
  // caller's info.
  info.instanceRestore(m_vecWorldPosition, m_orientationMatrix, local.get());
  return true;
}

bool CWaterActorBase::getHurt(SDamageInfo& damage) {
  // Set before the checks, so the damage counts as taken even when the result is false.
  damage.damageTaken = true;
  if (!CActor::getHurt(damage) || !m_pfHeights) return false;
  const CVector local = m_orientationMatrix.xformI2B(damage.collisionNotify.m_result.m_vecPoint - m_vecWorldPosition);
  const float x = local.x + m_vecSize.x * 0.5f, z = local.z + m_vecSize.z * 0.5f;
  // Here the far edges count as water, so localCell can give an index one past the last cell; the
  // clamps below take care of that.
  if (!(x > 0.0f && x <= m_vecSize.x && z > 0.0f && z <= m_vecSize.z)) return false;
  if (m_nCircleFlag) {
    const float ex = local.x / (m_vecSize.x * 0.5f), ez = local.z / (m_vecSize.z * 0.5f);
    if (ex * ex + ez * ez > 1.0f) return false;
  }
  int ix = 0, iz = 0;
  localCell(local, &ix, &iz);
  if (ix > m_nColumns - 1) ix = m_nColumns - 1;
  if (iz > m_nRows - 1) iz = m_nRows - 1;
  // A strength of 10 gives 3, and from 20 upward a single hit gives 6; continuous damage is added
  // without a cap.
  const float m = 0.3f * std::fmin(damage.strength, 20.0f) + damage.continuousStrength;
  // The divisions below need a time step above 0, so a thirtieth of a second is used when the game
  // has none.
  const float dt = gGameBase && gGameBase->m_fDt > 0.0f ? gGameBase->m_fDt : 1.0f / 30.0f;
  const int cell = cellIndex(ix, iz);
  const float s = (m_pfHeights[cell] - m_pfPrevHeights[cell]) / dt;
  // The hit cell gets an upward speed p between m and 2m, and q adds a random part between minus
  // and plus half of m.
  float p = m + m * fRandUnit();
  const float q = -0.5f * m + m * fRandUnit();
  // Keeps repeated hits from piling up speed: with m at 3, a cell already rising at 4 and a p of
  // 5, p is cut to 2 so that the sum is 6.
  if (s + p > 2.0f * m) p = 2.0f * m - s;
  // Only the current grid changes, so the next waveStep takes the added height as upward speed.
  m_pfHeights[cell] += (p + q) * dt;
  for (int dj = -1; dj <= 1; ++dj) {
    for (int di = -1; di <= 1; ++di) {
      const int i = ix + di, j = iz + dj;
      if ((di == 0 && dj == 0) || i < 0 || j < 0 || i >= m_nColumns || j >= m_nRows) continue;
      // The four side neighbours get only the random part and the diagonal ones half of the hit
      // cell's push, which makes the splash uneven. Neighbours beyond the grid are skipped.
      m_pfHeights[cellIndex(i, j)] += (di == 0 || dj == 0) ? q * dt : 0.5f * (p + q) * dt;
    }
  }
  return true;
}
