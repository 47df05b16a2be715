/*
 * Breaks a pane into a web of flat shards around the hit point and drops them. A blow, a collision
 * or a script ends in shatter, which has spider cut the web to the pane's outline and file the
 * pieces in one ring buffer shared by all panes. Each pane threads its own pieces into a falling
 * list and an edge list; process moves the falling ones and now and then lets an edge piece go,
 * until both lists are empty and the actor is disabled. Pieces are simulated in the pane's space,
 * whose origin is the middle of the bottom edge.
 */
#include "actors/Glass.h"

#include "collision/CollisionInfo.h"
#include "collision/CollisionNotify.h"
#include "core/CString.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/Character.h"
#include "game/flow/DamageInfo.h"
#include "io/text/RWBase.h"
#include "io/text/Writer.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

int CGlass::fileVersion = 23;
// One ring buffer for every pane: nextPiece is the slot to fill next and wraps at kPoolSize, so a
// new shatter can take slots whose pieces are still falling. A slot with a null m_poOwner is in no
// list.
SPiece CGlass::pieceList[CGlass::kPoolSize];
int CGlass::nextPiece = 0;
// Scratch space for spider, shared by all panes and overwritten by each shatter; nothing reads it
// once the pieces are cut.
CVector CGlass::spiderVertex[CGlass::kMaxRings][CGlass::kMaxRadials];
int CGlass::sGVar_iCount = 16;
int CGlass::sGVar_iRadialCount = 24;

namespace {

const float kGlassThickness = 0.1f;
const float kGlassFloorProbeOffset = 2.0f;
const float kGlassFloorProbeDepth = 64.0f;
const float kGlassBounceDrop = 1.5f;
const int kGlassGeomMaterial = 8;
const unsigned long kGlassCategoryBits = 4;
const unsigned long kGlassCollideBits = 0x10DF;
const int kGlassGroundType = 12;
const int kGlassObjectType = 5;

// The smash slots every pane shares: an effect and a sound play only into a free one.
LumivexHandle glassShardEffects[CGlass::kShardSlots];
HSoundInstance soundEffectArray[CGlass::kShardSlots];

// The fan tables of 3 to 6 sides, built on first use.
unsigned short glassFanTables[SPiece::kMaxSides - SPiece::kMinSides + 1][6 * (SPiece::kMaxSides - 2)];
bool glassFanTablesBuilt = false;

// Each table holds 2 * (n - 2) triangles: a fan over the front corners 0 to n - 1, then one over
// the back corners n to 2n - 1, wound the other way so that it faces backwards. For n = 4 that
// gives 0 1 2, 0 2 3, then 7 6 4, 6 5 4.
void buildGlassFanTables() {
  for (int n = SPiece::kMinSides; n <= SPiece::kMaxSides; ++n) {
    unsigned short* out = glassFanTables[n - SPiece::kMinSides];
    for (int i = 1; i <= n - 2; ++i) {
      *out++ = 0;
      *out++ = static_cast<unsigned short>(i);
      *out++ = static_cast<unsigned short>(i + 1);
    }
    for (int k = 0; k <= n - 3; ++k) {
      *out++ = static_cast<unsigned short>(2 * n - 1 - k);
      *out++ = static_cast<unsigned short>(2 * n - 2 - k);
      *out++ = static_cast<unsigned short>(n);
    }
  }
  glassFanTablesBuilt = true;
}

// One clipping pass against an axis-aligned line: inside(p) tells the kept side, the
// coordinate (0 x, 1 y) and the value give the line.
template <class Inside>
void clipGlassOutline(const SGlassOutline& source, SGlassOutline* out, int axis, float value, Inside inside) {
  // The output is emptied before the source is read, so the two must be different outlines.
  out->m_nCount = 0;
  out->m_nEdgeFlag = source.m_nEdgeFlag;
  const int n = source.m_nCount;
  for (int i = 0; i < n; ++i) {
    const CVector& a = source.m_avPoints[i];
    const CVector& b = source.m_avPoints[(i + 1) % n];
    const bool aIn = inside(a);
    const bool bIn = inside(b);
    if (aIn && out->m_nCount < SGlassOutline::kMaxPoints) out->m_avPoints[out->m_nCount++] = a;
    if (aIn != bIn && out->m_nCount < SGlassOutline::kMaxPoints) {
      const float ca = axis == 0 ? a.x : a.y;
      const float cb = axis == 0 ? b.x : b.y;
      // The ends lie on different sides of the line, so ca and cb differ and the divisor is not
      // zero. With the line at 2, ca = 1 and cb = 5, t is 0.25.
      const float t = (value - ca) / (cb - ca);
      out->m_avPoints[out->m_nCount++] = a + (b - a) * t;
      // A cut marks the outline as lying on the pane's border. Later passes carry the flag on, and
      // it decides the piece's list and how fast it ages.
      out->m_nEdgeFlag = 1;
    }
  }
}

void CGlass_shatter_proxy(void* block) {
  COstrelArguments a(block);
  if (CGlass* glass = a.thisEntity<CGlass>(0, "CGlass", "ostrel_shatter")) glass->shatter(a.vector(4));
}

void CGlass_isBroken_proxy(void* block) {
  COstrelArguments a(block);
  // The return value takes offset 0, which moves the entity to 4; the void native above has its
  // entity at 0 and its vector at 4.
  CGlass* glass = a.thisEntity<CGlass>(4, "CGlass", "isBroken");
  a.setBool(0, glass && glass->isBroken());
}

}  // namespace

// ---- Clipping ------------------------------------------------------------------------------

void SGlassOutline::clipLeft(const SGlassOutline& source, float value) {
  clipGlassOutline(source, this, 0, value, [value](const CVector& p) { return p.x >= value; });
}

void SGlassOutline::clipRight(const SGlassOutline& source, float value) {
  clipGlassOutline(source, this, 0, value, [value](const CVector& p) { return p.x <= value; });
}

void SGlassOutline::clipTop(const SGlassOutline& source, float value) {
  clipGlassOutline(source, this, 1, value, [value](const CVector& p) { return p.y <= value; });
}

void SGlassOutline::clipBot(const SGlassOutline& source, float value) {
  clipGlassOutline(source, this, 1, value, [value](const CVector& p) { return p.y >= value; });
}

// ---- Pieces --------------------------------------------------------------------------------

void SPiece::clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

const unsigned short* SPiece::fanIndices(int sides) {
  if (sides < kMinSides || sides > kMaxSides) return nullptr;
  if (!glassFanTablesBuilt) buildGlassFanTables();
  return glassFanTables[sides - kMinSides];
}

// Takes a clipped outline in pane space. The count must be above 0, since the centre is the mean
// of the corners. The world centre at creation is kept so that process can tell how far the piece
// has dropped.
void SPiece::push(const SGlassOutline& source, const CGlass& owner) {
  clear();
  m_nVertexCount = source.m_nCount;
  m_nEdgeFlag = source.m_nEdgeFlag;
  CVector sum(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < m_nVertexCount; ++i) {
    m_avOutline[i] = source.m_avPoints[i];
    sum = sum + source.m_avPoints[i];
  }
  m_vecCentre = sum * (1.0f / static_cast<float>(m_nVertexCount));
  m_vecCreationCentre = owner.getWorldPosition() + owner.getOrientationMatrix().xformB2I(m_vecCentre);
}

// Needs push first and at least three corners, as the normal comes from the first two edges.
// Positions are stored relative to the centre so that the piece spins about it, while texture
// coordinates follow the place in the whole pane, which keeps the image continuous across shards.
// On a 4 by 4 pane the corner (-1, 1) gets u = (-1 + 2) / 4 = 0.25 and v = 1 - 1 / 4 = 0.75.
void SPiece::computeVertexList(const CVector& glassSize) {
  const int n = m_nVertexCount;
  CVector normal = (m_avOutline[1] - m_avOutline[0]).crossProduct(m_avOutline[2] - m_avOutline[1]);
  const float length = normal.length();
  normal = length > 0.0f ? normal * (1.0f / length) : CVector(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < n; ++i) {
    const CVector& p = m_avOutline[i];
    SVertexBasis& front = m_aoVertices[i];
    std::memset(static_cast<void*>(&front), 0, sizeof(front));
    front.m_vPosition = p - m_vecCentre;
    front.m_vNormal = normal;
    front.m_fU = (p.x + glassSize.x * 0.5f) / glassSize.x;
    front.m_fV = 1.0f - p.y / glassSize.y;
    front.m_vTangent = CVector(1.0f, 0.0f, 0.0f);
    front.m_vBinormal = CVector(0.0f, 1.0f, 0.0f);
    SVertexBasis& back = m_aoVertices[n + i];
    back = front;
    back.m_vNormal = normal * -1.0f;
    back.m_vTangent = CVector(-1.0f, 0.0f, 0.0f);
    back.m_vBinormal = CVector(0.0f, -1.0f, 0.0f);
  }
}

bool SPiece::process(float dt, float shatterFront) {
  // A piece that the spreading front has not reached hangs still and does not age; true keeps it
  // in the list.
  if (m_fDistFromImpact > shatterFront) return true;
  if (m_fLife <= 0.0f) return false;
  // Border pieces age at full speed and the others at half, so an inner piece lasts twice as long.
  m_fLife -= m_nEdgeFlag ? dt : 0.5f * dt;
  m_vecVelocity = m_vecVelocity + m_vecAcceleration * dt;
  m_vecCentre = m_vecCentre + m_vecVelocity * dt;
  m_oAngles = CEulerAngles(m_oAngles.pitch + m_oSpin.pitch * dt, m_oAngles.heading + m_oSpin.heading * dt,
                           m_oAngles.bank + m_oSpin.bank * dt);
  CGlass& owner = *m_poOwner;
  float lowest = 0.0f;
  for (int i = 0; i < m_nVertexCount; ++i) {
    // The front corners are enough, because the back ones share their positions.
    const float y = owner.pieceToWorld(*this, m_aoVertices[i].m_vPosition).y;
    if (i == 0 || y < lowest) lowest = y;
  }
  const float floor = owner.getShardFloorHeight();
  if (lowest < floor) {
    const float lift = floor - lowest;
    // The lift is a world height, so it is turned into pane space before it is added to the
    // centre.
    m_vecCentre = m_vecCentre + owner.getOrientationMatrix().xformI2B(CVector(0.0f, lift, 0.0f));
    const CVector worldCentre = owner.pieceToWorld(*this, CVector(0.0f, 0.0f, 0.0f));
    // A drop of more than 1.5 smashes the piece, a shorter one bounces it. Created at height 3, it
    // smashes with its centre at 1 (a drop of 2) and bounces with it at 2 (a drop of 1). The
    // zeroed life takes effect on the next call, which returns false so that the owner unlinks the
    // piece.
    if (m_vecCreationCentre.y - worldCentre.y > kGlassBounceDrop) {
      owner.smashAt(worldCentre);
      m_fLife = 0.0f;
    } else {
      m_vecVelocity = m_vecVelocity * -0.5f;
      m_oSpin = CEulerAngles(m_oSpin.pitch * -0.75f, m_oSpin.heading * -0.75f, m_oSpin.bank * -0.75f);
    }
  }
  return true;
}

void SPiece::render(float opacity) {
  const unsigned short* indices = fanIndices(m_nVertexCount);
  if (!indices) GTFO("CPiece::render - Can't render %d sides", m_nVertexCount);
  // The remaining life scales the opacity, so a piece fades as it ages. This comes before the loop
  // that copies the device colour into the vertices.
  CMini3D::setOpacity(opacity * m_fLife);
  // Tangent-basis vertices are drawn in their own colour, alpha included, not in the device's
  // constant colour: they carry it, or the piece ignores its opacity and fade.
  for (int i = 0; i < 2 * m_nVertexCount; ++i) m_aoVertices[i].m_nDiffuse = CMini3D::constantColorARGB;
  CMini3D::instance(m_oAngles, m_vecCentre);
  CMini3D::polyList(m_aoVertices, 2 * m_nVertexCount, indices, 2 * (m_nVertexCount - 2));
  CMini3D::instanceRestore();
}

// ---- Registration --------------------------------------------------------------------------

CEntityClassType& CGlass::registryEntry() {
  static CEntityClassType type("CGlass", &CGlass::CreateFunc, &fileVersion, 23, &CActor::registryEntry(),
                               sizeof(CGlass), nullptr);
  return type;
}

void CGlass::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // The properties are added only when registerClass returns true; the tweaks and script exports
  // further down run on each call.
  if (type.registerClass(registry)) {
    type.add(P::kTypeString, "Material (GEN3)", "materialName", ENTITY_MEMBER_OFFSET(CGlass, m_szMaterialName), true,
             sizeof(DynamicString));
    type.add(P::kTypeTextureStruct, "Texture (GEN2)", "glassTexture", ENTITY_MEMBER_OFFSET(CGlass, m_oGlassTexture),
             true, sizeof(textureStruct));
    type.add(P::kTypeTextureStruct, "Reflection map (GEN2)", "reflectionMap",
             ENTITY_MEMBER_OFFSET(CGlass, m_oReflectionMap), true, sizeof(textureStruct));
    type.add(P::kTypeFloat, "Opacity (GEN2)", "opacity", ENTITY_MEMBER_OFFSET(CGlass, m_fOpacity), true, 4);
    type.add(P::kTypeInt, "Ring Count", "iRingCount", ENTITY_MEMBER_OFFSET(CGlass, m_iRingCount), true, 4);
    type.add(P::kTypeInt, "Radial Count", "iRadialCount", ENTITY_MEMBER_OFFSET(CGlass, m_iRadialCount), true, 4);
    type.add(P::kTypeInt, "Shattered ?", "shattered", ENTITY_MEMBER_OFFSET(CGlass, m_nShattered), true, 4);
    type.add(P::kTypeInt, "Am I a mirror", "mirrorFlag", ENTITY_MEMBER_OFFSET(CGlass, m_nMirrorFlag), true, 4);
    type.add(P::kTypeEventCondition, "Allow shatter condition", "breakableCondition",
             ENTITY_MEMBER_OFFSET(CGlass, m_oBreakableCondition), true, sizeof(CEventCondition));
    type.add(P::kTypeEventCommand, "Event to raise when broken", "eventToRaiseWhenBroken",
             ENTITY_MEMBER_OFFSET(CGlass, m_oEventToRaiseWhenBroken), true, sizeof(CEventCommand));
    type.add(P::kTypeInt, "Reflect in editor", "reflectInEditor", ENTITY_MEMBER_OFFSET(CGlass, m_nReflectInEditor),
             true, 4);
    type.add(P::kTypeString, "Shard break effect", "shardFxName", ENTITY_MEMBER_OFFSET(CGlass, m_szShardFxName), true,
             sizeof(DynamicString));
    type.add(P::kTypeString, "Break sound", "breakWavName", ENTITY_MEMBER_OFFSET(CGlass, m_szBreakWavName), true,
             sizeof(DynamicString));
    type.add(P::kTypeInt, "Characters break me while moving", "breakOnCharCollision",
             ENTITY_MEMBER_OFFSET(CGlass, m_nBreakOnCharCollision), true, 4);
    type.add(P::kTypeInt, "Obstacle Type", "obsType", ENTITY_MEMBER_OFFSET(CGlass, m_nObstacleType), true, 4);
  }
  if (gGVars) {
    gGVars->insertPersistentInt("Glass", "Ring Count", &sGVar_iCount, 1, kMaxRings, 1);
    gGVars->insertPersistentInt("Glass", "Radial Count", &sGVar_iRadialCount, 1, kMaxRadials, 1);
  }
  OstrelVirtualMachine::exportClass("CGlass", "CActor", sizeof(CGlass));
  const SOstrelNativeExport natives[] = {
      {"void shatter(Vector wShatterPos)", CGlass_shatter_proxy},
      {"bool isBroken()", CGlass_isBroken_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CGlass", natives);
}

// The web counts are copied from the tweaks here, so a changed tweak reaches panes constructed
// afterwards, not those that already exist. Level data may replace both counts, and setup clamps
// them.
CGlass::CGlass()
    : m_vecGlassSize(4.0f, 4.0f, kGlassThickness),
      m_iRingCount(sGVar_iCount),
      m_iRadialCount(sGVar_iRadialCount),
      m_oBreakableCondition("bool <actor>_testIsBreakable(@CGlass glass)", 8),
      m_oEventToRaiseWhenBroken("void <actor>_onBroken(@CGlass glass)", 4) {
  m_szMaterialName = "Glass";
  m_oGlassTexture.setName("REDSPARK.tga");
  m_oReflectionMap.setName("reflect.tga");
  m_oBreakableCondition.setData("true");
}

CGlass::~CGlass() {
  freeMemory();
  // Pieces of this pane must never be handed back to it once it is gone.
  for (SPiece& piece : pieceList)
    if (piece.m_poOwner == this) piece.clear();
}

// ---- Level text ----------------------------------------------------------------------------

bool CGlass::readPropertyText(const char* tag, CInStream& value, String& error) {
  if (tag && __qev_stricmp(tag, "glassSize") == 0) {
    CVector size;
    if (!CRWBase::readText_CVector(value, &size, error)) return false;
    // A pane without width or height is never hit, so it can never break.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) {
      error.printf("glassSize %g, %g: a pane needs a width and a height above 0", static_cast<double>(size.x),
                   static_cast<double>(size.y));
      return false;
    }
    // The depth read here does not last: setup overwrites it with kGlassThickness.
    m_vecGlassSize = size;
    return true;
  }
  return CActor::readPropertyText(tag, value, error);
}

bool CGlass::writeText(CWriter& writer, String& error) {
  return CActor::writeText(writer, error) && writer.write_CVector("glassSize", &m_vecGlassSize, error);
}

// ---- Set-up --------------------------------------------------------------------------------

void CGlass::clearPool() {
  for (SPiece& piece : pieceList) {
    if (piece.m_poOwner) {
      piece.m_poOwner->m_poFallingList = nullptr;
      piece.m_poOwner->m_poEdgeList = nullptr;
    }
    piece.clear();
  }
  nextPiece = 0;
}

bool CGlass::setup(String& error, CStrList& warnings) {
  m_vecGlassSize.z = kGlassThickness;
  if (!CActor::setup(error, warnings)) return false;
  // The web has 32 rings of 48 radials; level data is not held to the tweaks' ranges.
  if (m_iRingCount < 1) m_iRingCount = 1;
  if (m_iRingCount > kMaxRings) m_iRingCount = kMaxRings;
  if (m_iRadialCount < 1) m_iRadialCount = 1;
  if (m_iRadialCount > kMaxRadials) m_iRadialCount = kMaxRadials;
  const float w = m_vecGlassSize.x, h = m_vecGlassSize.y, t = m_vecGlassSize.z;
  // With the origin at the middle of the bottom edge, a 4 by 4 pane spans x from -2 to 2 and y
  // from 0 to 4.
  setBoundingBox(CBoundingBox3D(CVector(-w * 0.5f, 0.0f, -t * 0.5f), CVector(w * 0.5f, h, t * 0.5f)));
  m_poFallingList = m_poEdgeList = nullptr;
  clearPool();
  if (m_szShardFxName[0] && !gFx.cacheEffect(m_szShardFxName, error, warnings)) return false;
  for (int i = 0; i < kShardSlots; ++i) {
    glassShardEffects[i] = 0;
    soundEffectArray[i] = HSoundInstance();
  }
  m_oLocalTimeFactor.reset();
  m_oLocalTimeFactor.setObjType(static_cast<ETimeFactorObjectType>(kGlassObjectType));
  // Destroys the geom of an earlier set-up before a new one is made, or the old box would stay in
  // the physics space.
  freeMemory();
  if (gPhysics && gPhysics->m_poSpace) {
    m_poGeom = CreateBox(gPhysics->m_poSpace, w + 0.01f, h + 0.01f, t + 0.01f);
    GeomSetMaterial(m_poGeom, static_cast<EGeomMaterial>(kGlassGeomMaterial));
    GeomSetCategoryBits(m_poGeom, kGlassCategoryBits);
    GeomSetCollideBits(m_poGeom, kGlassCollideBits);
    GeomSetGroundType(m_poGeom, kGlassGroundType);
    GeomEnable(m_poGeom);
    placeGeom();
    GeomSetActor(m_poGeom, this);
    GeomSetNotifyContext(m_poGeom, this);
    GeomSetNotifyContactCallback(m_poGeom, &CActorBase::standardActorODEContactNotify);
    GeomSetNotifyContactThreshold(m_poGeom, 0.0f);
  }
  if (!m_oBreakableCondition.setup(error) || !m_oEventToRaiseWhenBroken.setup(error)) return false;
  m_oBreakSound.cache(m_szBreakWavName);
  m_oShardSound.cache("glass/break");
  if (__qev_stricmp(m_oGlassTexture.getName(), "HEADLITE.RAW") == 0) m_oGlassTexture.setName("REDSPARK.tga");
  if (m_oGlassTexture.getName()[0]) {
    if (!CMini3D::cacheTexture(&m_oGlassTexture, error, warnings)) return false;
  } else {
    warnings.add(FastString("No Gen2 texture provided for actor %s.", getName()));
  }
  if (m_oReflectionMap.getName()[0]) {
    if (!CMini3D::cacheTexture(&m_oReflectionMap, error, warnings)) return false;
  } else {
    warnings.add(FastString("No Gen2 reflection map texture provided for actor %s.", getName()));
  }
  // An intact pane needs no work per frame; shatter sets the process flag when there are pieces to
  // move.
  m_actorFlags &= ~kFlagMayProcess;
  m_actorFlags |= kFlagListedForRendering | kFlagCollides;
  return true;
}

// Runs from the destructor and from each set-up. The pointers are nulled after release, so a
// repeated call does nothing.
void CGlass::freeMemory() {
  if (m_poGeom) {
    GeomDestroy(m_poGeom);
    m_poGeom = nullptr;
  }
  if (m_poMaterial) {
    CMaterialCache::removeReference(m_poMaterial);
    m_poMaterial = nullptr;
  }
}

void CGlass::placeGeom() {
  if (!m_poGeom) return;
  // The geom is placed by its centre but the actor by its bottom edge, hence the half height: an
  // upright pane 4 high at y = 10 has its geom at y = 12.
  const CVector centre = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(0.0f, m_vecGlassSize.y * 0.5f, 0.0f));
  GeomSetPosition(m_poGeom, centre.x, centre.y, centre.z);
  float rotation[12];
  matrixToBodyRotation(m_orientationMatrix, rotation);
  GeomSetRotation(m_poGeom, rotation);
}

void CGlass::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  if (!m_poGeom) return;
  if (bEnabled)
    GeomEnable(m_poGeom);
  else
    GeomDisable(m_poGeom);
}

// The geom follows the actor: placeGeom reads the stored position and matrix, so the base call has
// to come first.
void CGlass::setPos(const CVector* position, const CMatrix* rotation) {
  CActor::setPos(position, rotation);
  placeGeom();
}

// ---- Shattering ----------------------------------------------------------------------------

float CGlass::findFloor() const {
  // Casts one ray down on each side of the pane, 2 units off its plane, and keeps the lower floor,
  // since shards may land on either side. A side whose ray misses counts as kNoFloor. A ray from y
  // = 10 that hits at fraction 0.125 gives 10 - 64 * 0.125 = 2.
  float floor = 0.0f;
  for (int side = 0; side < 2; ++side) {
    const float offset = side == 0 ? kGlassFloorProbeOffset : -kGlassFloorProbeOffset;
    const CVector start = m_vecWorldPosition + m_orientationMatrix.xformZB2I(offset);
    CCollisionInfo query;
    query.setDefaults();
    query.setupRay(start, start - CVector(0.0f, kGlassFloorProbeDepth, 0.0f));
    query.m_nPurpose = CCollisionInfo::kQueryFloorRay;
    float height = kNoFloor;
    if (gPortalSet.collisionDetection(query)) height = start.y - kGlassFloorProbeDepth * query.m_fT;
    floor = side == 0 ? height : std::fmin(floor, height);
  }
  return floor;
}

// Runs once per pane, as m_nShattered turns later calls away. The order matters: the floor is
// measured before any piece can fall, and process, which the flags switch on here, finds the lists
// already filled by spider.
void CGlass::shatter(const CVector& worldPoint) {
  if (m_nShattered) return;
  // The pane bursts into its pieces.
  vNoteAct(eActBlew);
  callEventCommandPassingThis(m_oEventToRaiseWhenBroken);
  m_fFloorHeight = findFloor();
  m_nShattered = 1;
  if (m_poGeom) {
    // The island is activated while the geom is still enabled and still has its collide bits; only
    // then is the pane taken out of the collision.
    if (gPhysics) gPhysics->activateIsland(m_poGeom);
    GeomSetCollideBits(m_poGeom, 0);
    GeomDisable(m_poGeom);
  }
  m_actorFlags &= ~kFlagCollides;
  m_actorFlags |= kFlagMayProcess;
  m_nObstacleType = 0;
  // The hit point goes from world space into pane space, where the web is laid out.
  spider(m_orientationMatrix.xformI2B(worldPoint - m_vecWorldPosition));
  m_oBreakSoundInstance = m_oBreakSound.start(m_vecWorldPosition);
  m_fEdgeReleaseTimer = kEdgeReleaseDelay;
  // Each resting actor is told that its support is gone. One that is still first in line after the
  // notification is detached here, since the loop would otherwise meet the same actor again and
  // never end.
  while (CActorBase* resting = getFirstRestingActor()) {
    SRestingOnActorNotify notify;
    notify.m_nKind = SRestingOnActorNotify::eStopResting;
    notify.m_vecPosition = m_vecWorldPosition;
    notify.m_oRotation = m_orientationMatrix;
    resting->restingOnActorNotify(notify);
    if (getFirstRestingActor() == resting) resting->stopRestingOnActor();
  }
}

// Every draw comes from the engine's one seed, shared with the water, the wind and the fog:
// per web point the angle's then the radius's, then per piece its spin, speed and gravity.
// That order is part of the behaviour (a seeded run replays the same shatter), so keep it.
void CGlass::spider(const CVector& impact) {
  const int rings = m_iRingCount, radials = m_iRadialCount;
  // The web's radius is the pane's diagonal, so that it spans the pane wherever the hit lands;
  // what lies outside is clipped away. A pane of 4 by 4 by 0.1 gives about 5.66, or rings about
  // 0.35 wide with 16 of them.
  const float R = m_vecGlassSize.length();
  const float step = 2.0f * kPi / static_cast<float>(radials);
  for (int r = 0; r < rings; ++r) {
    // Each ring is turned one degree further than the one inside it.
    const float ringStart = static_cast<float>(r) * 0.017453294f;
    for (int j = 0; j < radials; ++j) {
      const float u1 = fRandUnit();
      const float u2 = fRandUnit();
      // The angle strays by up to half a step either way and the radius by up to an eighth of a
      // ring width, so neighbouring points keep their order and cells do not fold over. With 24
      // radials the step is 15 degrees and the stray at most 7.5.
      const float angle = ringStart + static_cast<float>(j) * step + (-kPi / static_cast<float>(radials) + u1 * step);
      const float ringWidth = R / static_cast<float>(rings);
      const float radius = R * static_cast<float>(r + 1) / static_cast<float>(rings) +
                           (-ringWidth / 8.0f + u2 * ringWidth / 4.0f);
      spiderVertex[r][j] = CVector(impact.x + std::cos(angle) * radius, impact.y + std::sin(angle) * radius, 0.0f);
    }
  }
  const float halfWidth = m_vecGlassSize.x * 0.5f, height = m_vecGlassSize.y;
  const CVector centre(impact.x, impact.y, 0.0f);
  for (int r = 0; r < rings; ++r) {
    for (int j = 0; j < radials; ++j) {
      // The last radial joins up with the first, which closes the ring.
      const int next = (j + 1) % radials;
      SGlassOutline cell;
      // The innermost ring consists of triangles that meet at the hit point; the others are
      // four-sided cells between two rings.
      if (r == 0) {
        cell.m_nCount = 3;
        cell.m_avPoints[0] = centre;
        cell.m_avPoints[1] = spiderVertex[0][j];
        cell.m_avPoints[2] = spiderVertex[0][next];
      } else {
        cell.m_nCount = 4;
        cell.m_avPoints[0] = spiderVertex[r - 1][j];
        cell.m_avPoints[1] = spiderVertex[r][j];
        cell.m_avPoints[2] = spiderVertex[r][next];
        cell.m_avPoints[3] = spiderVertex[r - 1][next];
      }
      // Two outlines take turns as source and output, because a pass cannot clip in place. The
      // final result is in b.
      SGlassOutline a, b;
      a.clipRight(cell, halfWidth);
      b.clipTop(a, height);
      a.clipLeft(b, -halfWidth);
      b.clipBot(a, 0.0f);
      // Cells wholly outside the pane come out with no corners, and counts without a fan table
      // cannot be drawn. Skipping here also protects push and computeVertexList, which need three
      // corners, and takes no random draws.
      if (b.m_nCount < SPiece::kMinSides || b.m_nCount > SPiece::kMaxSides) continue;
      SPiece piece;
      piece.push(b, *this);
      piece.computeVertexList(m_vecGlassSize);
      const CVector away = impact - piece.m_vecCentre;
      piece.m_fDistFromImpact = away.length();
      const CEulerAngles direction = delta2Orient(away);
      const float spin = 2.0f + 2.0f * fRandUnit();
      piece.m_oSpin = CEulerAngles(direction.pitch * spin, direction.heading * spin, direction.bank * spin);
      // Pieces fly away from the hit and towards the pane's positive z; the fixed 1 in z also
      // keeps the length above zero. A centre 1 unit to the side gives the direction (0.71, 0,
      // 0.71), and a draw of 0.5 a speed of 6, so about 4.24 along each axis.
      CVector out(piece.m_vecCentre.x - impact.x, piece.m_vecCentre.y - impact.y, 1.0f);
      const float length = out.length();
      out = length > 0.0f ? out * (1.0f / length) : CVector(0.0f, 0.0f, 0.0f);
      piece.m_vecVelocity = out * (4.0f + 4.0f * fRandUnit());
      const float gravity = 31.0f + 2.0f * fRandUnit();
      // Gravity points down in the world and is turned into pane space, where the pieces move, so
      // the shards of a tilted pane still fall straight down.
      piece.m_vecAcceleration = m_orientationMatrix.xformI2B(CVector(0.0f, -gravity, 0.0f));
      piece.m_fLife = SPiece::kStartLife;
      takePoolSlot(piece);
    }
  }
}

// Takes the next slot of the ring, whoever holds it. A slot still in use is first unlinked from
// its owner, which may be this same pane, because overwriting m_poNext would cut that owner's
// list. The copy then goes to the head of the edge or falling list.
void CGlass::takePoolSlot(const SPiece& piece) {
  SPiece& slot = pieceList[nextPiece];
  nextPiece = (nextPiece + 1) % kPoolSize;
  if (slot.m_poOwner) slot.m_poOwner->removePiece(&slot);
  slot = piece;
  slot.m_poOwner = this;
  SPiece*& head = slot.m_nEdgeFlag ? m_poEdgeList : m_poFallingList;
  slot.m_poNext = head;
  head = &slot;
}

// Searches both lists, since the edge flag does not tell where a piece is: releaseEdgePiece moves
// border pieces to the falling list with the flag still set. The piece must be in one of them.
void CGlass::removePiece(SPiece* piece) {
  for (SPiece** list : {&m_poFallingList, &m_poEdgeList}) {
    for (SPiece** link = list; *link; link = &(*link)->m_poNext) {
      if (*link == piece) {
        *link = piece->m_poNext;
        piece->m_poNext = nullptr;
        return;
      }
    }
  }
  GTFO("CGlass::removePiece - Can't find it and shouldn't get here");
}

// Turns the point by the piece's own angles, adds the piece's centre in pane space, then applies
// the pane's orientation and position. A zero local point therefore gives the piece's world
// centre.
CVector CGlass::pieceToWorld(const SPiece& piece, const CVector& local) const {
  CMatrix rotation;
  rotation.genMatrix(piece.m_oAngles);
  return m_vecWorldPosition + m_orientationMatrix.xformB2I(piece.m_vecCentre + rotation.xformB2I(local));
}

// Uses the first slot whose effect is no longer active. When all are busy, neither effect nor
// sound is started, which bounds what a large shatter can play at once. An empty effect name also
// silences the sound.
void CGlass::smashAt(const CVector& worldPoint) {
  if (!m_szShardFxName[0]) return;
  for (LumivexHandle& effect : glassShardEffects) {
    if (effect && gFx.isEffectActive(effect)) continue;
    effect = gFx.startEffect(m_szShardFxName, 0, false);
    if (effect) {
      gFx.setEffectPositionAndOrientation(effect, worldPoint, CEulerAngles(0.0f, 0.0f, 0.0f));
      gFx.setEffectDuration(effect, 0.1f);
    }
    // Sounds have slots of their own, so one may be missing although an effect was started; it is
    // placed at the pane, not at the shard.
    for (HSoundInstance& sound : soundEffectArray) {
      if (sound.isPlaying()) continue;
      m_oShardSound.startNotified(m_vecWorldPosition, sound);
      break;
    }
    return;
  }
}

// ---- Per frame -----------------------------------------------------------------------------

void CGlass::releaseEdgePiece() {
  // The next release is due in 0.1 to 0.25 seconds, and the timer is set again even when no edge
  // piece is left.
  m_fEdgeReleaseTimer = 0.1f + 0.15f * fRandUnit();
  SPiece* piece = m_poEdgeList;
  if (!piece) return;
  // The head is the piece filed last, and spider works from the hit outwards, so the outer rings
  // tend to go first.
  m_poEdgeList = piece->m_poNext;
  piece->m_poNext = m_poFallingList;
  m_poFallingList = piece;
  // The push away from the hit is removed within the pane's plane while z is kept, so the piece
  // drops out of the frame instead of shooting sideways. It then spins about one axis only, by up
  // to a full turn per second either way.
  piece->m_vecVelocity.x = piece->m_vecVelocity.y = 0.0f;
  piece->m_oSpin = CEulerAngles(0.0f, 0.0f, -2.0f * kPi + 4.0f * kPi * fRandUnit());
}

void CGlass::process(float dt) {
  // The passed step is replaced by the pane's own time factor, so the shards follow local time.
  dt = m_oLocalTimeFactor.getDt();
  // The front spreads 20 units per second and sets the pieces off from the hit outwards: one 10
  // units farther out starts half a second later. It stops growing past 1000.
  if (m_fShatterFront < 1000.0f) m_fShatterFront += 20.0f * dt;
  const float w = m_vecGlassSize.x, h = m_vecGlassSize.y, t = m_vecGlassSize.z;
  // The bounds are rebuilt each frame from the pane itself and the centres of the falling pieces.
  // Edge pieces need no entry, as they have not moved.
  CBoundingBox3D box(CVector(-w * 0.5f, 0.0f, -t * 0.5f), CVector(w * 0.5f, h, t * 0.5f));
  // Walking by link instead of by piece lets a finished one be cut out without tracking its
  // predecessor.
  for (SPiece** link = &m_poFallingList; *link;) {
    SPiece* piece = *link;
    box.add(piece->m_vecCentre);
    if (piece->process(dt, m_fShatterFront)) {
      link = &piece->m_poNext;
      continue;
    }
    *link = piece->m_poNext;
    piece->m_poNext = nullptr;
    // Without an owner the slot is free: takePoolSlot then reuses it without calling removePiece,
    // which would not find the piece in any list.
    piece->m_poOwner = nullptr;
  }
  setBoundingBox(box);
  m_fEdgeReleaseTimer -= dt;
  if (m_fEdgeReleaseTimer < 0.0f) releaseEdgePiece();
  // With both lists empty there is nothing left to move, so the actor switches itself off.
  if (!m_poFallingList && !m_poEdgeList && gGameBase) gGameBase->enableActor(this, false);
}

// ---- Queries and damage --------------------------------------------------------------------

bool CGlass::collideWithMe(CCollisionInfo& info) {
  // A broken pane is hit by nothing. Otherwise the purpose decides: 1 never hits, 12 hits only
  // when the obstacle type is 1, and 4 and the rest test the bounds.
  if (m_nShattered) return false;
  switch (info.m_nPurpose) {
    case 1:
      return false;
    case 4:
      return collideWithMyBoundingBox(info);
    case 12:
      return m_nObstacleType == 1 && collideWithMyBoundingBox(info);
    default: {
      // The glass surface is set just for the length of the test and put back to 0 afterwards, hit
      // or not.
      info.m_context.m_nSurface = kGlassGroundType;
      const bool hit = collideWithMyBoundingBox(info);
      info.m_context.m_nSurface = 0;
      return hit;
    }
  }
}

// The damage counts as taken, and true is returned, even when the pane is already broken or its
// condition forbids breaking.
bool CGlass::getHurt(SDamageInfo& damage) {
  damage.damageTaken = true;
  if (!m_nShattered && conditionHolds()) shatter(damage.collisionNotify.m_result.m_vecPoint);
  return true;
}

// The first contact that qualifies breaks the pane and ends the loop. Characters are passed over
// unless m_nBreakOnCharCollision is set, while a contact without an actor does break it. With a
// character first and a crate second and the flag at 0, the pane shatters at the crate's contact
// point.
int CGlass::convertCollisionToDamage(int count, SCollisionNotify* notifications) {
  if (m_nShattered || !conditionHolds()) return 0;
  for (int i = 0; i < count && !m_nShattered; ++i) {
    CActor* other = notifications[i].m_partner.m_poActor;
    if (other && dynamic_cast<CCharacter*>(other) && !m_nBreakOnCharCollision) continue;
    shatter(notifications[i].m_result.m_vecPoint);
  }
  return m_nShattered ? 1 : 0;
}
