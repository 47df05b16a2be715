/*
 * Couples an actor to a rigid body assembled from a physics definition: one body, a geom slot per
 * collision part, and status records for logical parts and components. setup() finds the
 * definition and setupDefinition() builds the simulation, with new geoms or with ones taken from
 * the object in transferGeomsFromParentDuringSetup. From then on the body moves the actor through
 * notifyBodyMoved(), while setPos() and warpTo() move the body. Impulses collect until
 * calculateFM() hands them to the step. process() runs the timers, the fade and the contact
 * sounds. Wake-ups can be queued in a static list, and createTransient() reuses recycled objects.
 */
#include "actors/PhysicsObjectBase.h"

#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/PhysicsObjectDef.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Joint.h"
#include "physics/core/PrimitiveConvex.h"
#include "platform/sound/HSound.h"
#include "render/Model.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstdio>

int CPhysicsObjectBase::fileVersion = 1;
bool CPhysicsObjectBase::wakeUpNow = true;
int CPhysicsObjectBase::wakeUpCount = 0;
CPhysicsObjectBase* CPhysicsObjectBase::wakeUpList[kWakeUpListSize];
int CPhysicsObjectBase::nextTransientID = 0;
CPhysicsObjectBase* CPhysicsObjectBase::transferGeomsFromParentDuringSetup = nullptr;

namespace {

// All collision bits except 0x20000.
const uint32_t kPhysicsObjectCollideMask = ~0x20000u;
const uint32_t kPhysicsObjectCategory = 4;
const float kPhysicsObjectNotifyThreshold = 5.0f;
// Seconds of rolling needed before the roll sound starts, and also the cap of the roll timer.
const float kRollTimerFull = 0.25f;
const float kRollMinSpin = 0.52359878f;  // pi/6 rad/s
const float kRollMaxSpin = 37.699112f;   // 12 pi rad/s
// Squared distance, so the limit is a move of 0.01 units.
const float kMovedEpsilonSq = 0.0001f;

CVector physicsObjectBodyPosition(dxBody* b) {
  const float* p = BodyGetPosition(b);
  return CVector(p[0], p[1], p[2]);
}

// Clears the accumulated force and torque as well as the velocities; otherwise a body that was
// just placed would still be pushed by what had been added before.
void physicsObjectZeroMotion(dxBody* b) {
  BodySetLinearVel(b, 0, 0, 0);
  BodySetAngularVel(b, 0, 0, 0);
  BodySetForce(b, 0, 0, 0);
  BodySetTorque(b, 0, 0, 0);
}

}  // namespace

// ---- The property record's meanings -------------------------------------------------------

float SPhysicsObjectRecordView::gibChance(const CPhysicsObjectProperties& r) { return r.gibChance; }
const char* SPhysicsObjectRecordView::gibEffectName(const CPhysicsObjectProperties& r) {
  return r.effectName1;
}
const char* SPhysicsObjectRecordView::chunkEffectName(const CPhysicsObjectProperties& r) {
  return r.effectName2;
}
// The field numbers do not follow the order of use: impact reads sound7 and chunk sound6, while
// the roll and slide stop sounds read sound4 and sound5. Going through these accessors avoids
// picking the wrong numbered field.
const HSound& SPhysicsObjectRecordView::breakSound(const CPhysicsObjectProperties& r) { return r.sound1; }
const HSound& SPhysicsObjectRecordView::slideSound(const CPhysicsObjectProperties& r) { return r.sound2; }
const HSound& SPhysicsObjectRecordView::rollSound(const CPhysicsObjectProperties& r) { return r.sound3; }
const HSound& SPhysicsObjectRecordView::impactSound(const CPhysicsObjectProperties& r) { return r.sound7; }
const HSound& SPhysicsObjectRecordView::chunkSound(const CPhysicsObjectProperties& r) { return r.sound6; }
const HSound& SPhysicsObjectRecordView::rollStopSound(const CPhysicsObjectProperties& r) { return r.sound4; }
const HSound& SPhysicsObjectRecordView::slideStopSound(const CPhysicsObjectProperties& r) { return r.sound5; }
float SPhysicsObjectRecordView::damageThreshold(const CPhysicsObjectProperties& r) { return r.limitValue; }
float SPhysicsObjectRecordView::damageScale(const CPhysicsObjectProperties& r) { return r.baseValue3; }
float SPhysicsObjectRecordView::gravityScale(const CPhysicsObjectProperties& r) { return r.gravityScale; }
float SPhysicsObjectRecordView::angularDamping(const CPhysicsObjectProperties& r) { return r.baseValue4; }
int32_t SPhysicsObjectRecordView::flags(const CPhysicsObjectProperties& r) { return r.propertyFlags; }

// ---- Class and script -----------------------------------------------------------------------

namespace {

// The offset depends on the script signature: a native that returns a value has its result at 0
// and the object at 4, while a void one has the object at 0 and its first argument at 4. The
// proxies do nothing when this gives null.
CPhysicsObjectBase* physicsObjectScriptThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CPhysicsObjectBase>(offset, "CPhysicsObjectBase", method);
}

void CPhysicsObjectBase_getHitPoints_proxy(void* block) {
  COstrelArguments args(block);
  if (CPhysicsObjectBase* o = physicsObjectScriptThis(args, 4, "getHitPoints")) args.setNumber(0, o->getHitPoints());
}

void CPhysicsObjectBase_getHitPointsPct_proxy(void* block) {
  COstrelArguments args(block);
  if (CPhysicsObjectBase* o = physicsObjectScriptThis(args, 4, "getHitPointsPct"))
    args.setNumber(0, o->getHitPointsPct());
}

void CPhysicsObjectBase_wakeUp_proxy(void* block) {
  COstrelArguments args(block);
  if (CPhysicsObjectBase* o = physicsObjectScriptThis(args, 0, "wakeUp")) o->wakeUp();
}

void CPhysicsObjectBase_lockInPlace_proxy(void* block) {
  COstrelArguments args(block);
  if (CPhysicsObjectBase* o = physicsObjectScriptThis(args, 0, "lockInPlace")) o->lockInPlace(args.flag(4));
}

// Block: return, object, joint description.
void CPhysicsObjectBase_addJoint_proxy(void* block) {
  COstrelArguments args(block);
  CPhysicsObjectBase* o = physicsObjectScriptThis(args, 4, "addJoint");
  if (!o) return;
  const SJointData* data = args.object<SJointData>(8);
  args.setPointer(0, o->addJoint(data));
}

void CPhysicsObjectBase_removeJoint_proxy(void* block) {
  COstrelArguments args(block);
  CPhysicsObjectBase* o = physicsObjectScriptThis(args, 0, "removeJoint");
  if (o) o->removeJoint(static_cast<dxJoint*>(OstrelVirtualMachine::resolveAddress(args.word(4), 4)));
}

void CPhysicsObjectBase_removeAllJoints_proxy(void* block) {
  COstrelArguments args(block);
  if (CPhysicsObjectBase* o = physicsObjectScriptThis(args, 0, "removeAllJoints")) o->removeAllJoints();
}

}  // namespace

CEntityClassType& CPhysicsObjectBase::registryEntry() {
  // The null second argument stands where a class such as CMirrorGizmo passes its create function,
  // so this entry offers no factory and serves as a base for others.
  static CEntityClassType type("CPhysicsObjectBase", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CPhysicsObjectBase), nullptr);
  return type;
}

void CPhysicsObjectBase::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) initProperties(type);
  OstrelVirtualMachine::exportClass("CPhysicsObjectBase", "CActor", sizeof(CPhysicsObjectBase));
  static const SOstrelNativeExport natives[] = {
      {"float getHitPoints()", CPhysicsObjectBase_getHitPoints_proxy},
      {"@Joint addJoint(@SJointData jointData)", CPhysicsObjectBase_addJoint_proxy},
      {"void removeJoint(@Joint joint)", CPhysicsObjectBase_removeJoint_proxy},
      {"void removeAllJoints()", CPhysicsObjectBase_removeAllJoints_proxy},
      {"float getHitPointsPct()", CPhysicsObjectBase_getHitPointsPct_proxy},
      {"void wakeUp()", CPhysicsObjectBase_wakeUp_proxy},
      {"void lockInPlace(bool lock)", CPhysicsObjectBase_lockInPlace_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CPhysicsObjectBase", natives);
}

// ---- Life cycle ------------------------------------------------------------------------------

void CPhysicsObjectBase::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeString, "Definition", "definitionName", ENTITY_MEMBER_OFFSET(CPhysicsObjectBase, m_szDefinitionName),
           true, 4);
  type.add(P::kTypeBool, "Should we go transparent", "goTransparent",
           ENTITY_MEMBER_OFFSET(CPhysicsObjectBase, m_bGoTransparent), true, 1);
  type.add(P::kTypeBool, "Render in far shadow map", "renderInFarShadowMap",
           ENTITY_MEMBER_OFFSET(CPhysicsObjectBase, m_bRenderInFarShadowMap), true, 1);
  type.add(P::kTypeBool, "Should we block Line of sight", "blockLineOfSight",
           ENTITY_MEMBER_OFFSET(CPhysicsObjectBase, m_bBlockLineOfSight), true, 1);
  type.add(P::kTypeEventCommand, "On break event", "breakEvent",
           ENTITY_MEMBER_OFFSET(CPhysicsObjectBase, m_oBreakEvent), true, 20);
  // The replicated movement: network data only, never in the level text.
  CEntityProperty* movement =
      type.add(P::kTypeNetData, "NULL", "MovementData", ENTITY_MEMBER_OFFSET(CPhysicsObjectBase, m_oMovementData), true,
               static_cast<int>(sizeof(CNetVar_MovementData)));
  movement->setFlag(P::kFlagSynchronized | P::kFlagNotWritten, true);
  // The index is known once the property has been added, and is kept in a static so that the
  // movement data can be found by it.
  CNetVar_MovementData::propertyIndex = movement->m_index;
}

CPhysicsObjectBase::CPhysicsObjectBase()
    : m_poDefinition(nullptr), m_poBody(nullptr), m_oBreakEvent("void <actor>_onBreak(@CPhysicsObject obj)", 4),
      m_bDieCalled(false), m_fNetTimer(0.0f) {
  // destroyJoint() tells a used slot from a free one by null, so the slots must be cleared before
  // anything can call it.
  for (dxJoint*& j : m_apoJoints) j = nullptr;
  m_fAccumulatedDamage = 0.0f;
  setDefaults();
  m_oMovementData = CNetVar_MovementData{};
  m_oLastSentMovement = CNetVar_MovementData{};
}

CPhysicsObjectBase::~CPhysicsObjectBase() {
  freeSimulation();
  // The entry is set to null instead of being removed, which keeps the count and the other entries
  // in place; flushWakeUps() skips nulls. Without this the list would keep a pointer to a
  // destroyed object.
  for (int i = 0; i < wakeUpCount; ++i)
    if (wakeUpList[i] == this) wakeUpList[i] = nullptr;
  if (transferGeomsFromParentDuringSetup == this) transferGeomsFromParentDuringSetup = nullptr;
}

// Resets the per-life state, both for a new object and for one that createTransient() takes from
// the recycler. The body, geoms and joints are not touched here; freeSimulation() releases those.
// A new field that must not carry over from an earlier life belongs here or in createTransient().
void CPhysicsObjectBase::setDefaults() {
  m_nCreateStatus = kStateEnabled;
  m_fDisplayRoll = 0.0f;
  m_fFadeAlpha = 1.0f;
  m_bGoTransparent = true;
  m_bRenderInFarShadowMap = false;
  m_bBlockLineOfSight = false;
  m_fDeathTimer = 0.0f;
  m_oImpactSoundInstance.release();
  m_oSlideSoundInstance.release();
  m_oRollSoundInstance.release();
  m_oRollStopSoundInstance.release();
  m_oSlideStopSoundInstance.release();
  m_nLockFlags = 0;
  m_nRollingGeomIndex = -1;
  m_fRollTimer = 0.0f;
  m_fImpactTimer = 0.0f;
  m_nContactState = 0;
  m_vecPendingImpulse = kZeroVector;
  m_vecPendingAngularImpulse = kZeroVector;
  m_vecBodyCog = kZeroVector;
  m_nCollideMask = kPhysicsObjectCollideMask;
  m_nCollideCategory = kPhysicsObjectCategory;
  m_fHitPoints = 0.0f;
}

void CPhysicsObjectBase::destroyJoint(int slot) {
  if (!m_apoJoints[slot]) return;
  JointDestroy(m_apoJoints[slot]);
  m_apoJoints[slot] = nullptr;
}

// Releases all the object owns in the simulation, joints first while the body they connect is
// still there. Pointers are nulled and arrays emptied, so a repeated call finds nothing to do;
// setupDefinition() and the destructor both rely on that.
void CPhysicsObjectBase::freeSimulation() {
  for (int i = 0; i < kMaxJoints; ++i) destroyJoint(i);
  if (m_poBody) {
    BodyDestroy(m_poBody);
    m_poBody = nullptr;
  }
  // A slot can be null because a chunk took the geom over or because enableBodyAndGeoms()
  // destroyed it.
  for (int i = 0; i < m_apoChildGeoms.n(); ++i)
    if (m_apoChildGeoms[i]) GeomDestroy(m_apoChildGeoms[i]);
  m_apoChildGeoms.n(0);
  m_aComponentStatus.n(0);
  m_aLogicalPartStatus.n(0);
}

// Gives null when there is no definition, no file, or an index outside the file's records. Callers
// have to test for that and go on without sounds, damping or contact notification.
const CPhysicsObjectProperties* CPhysicsObjectBase::getProperties() const {
  if (!m_poDefinition || !m_poDefinition->file) return nullptr;
  const int index = m_poDefinition->propertiesIndex;
  if (index < 0 || index >= m_poDefinition->file->getPropertiesCount()) return nullptr;
  return &m_poDefinition->file->getProperties(index);
}

float CPhysicsObjectBase::getHitPointsPct() const {
  // Written as a negated comparison so that a NaN also ends in 0. The result is a fraction, not a
  // percentage: 50 hit points of 200 give 0.25.
  if (!m_poDefinition || !(m_poDefinition->defValue > 0.0f)) return 0.0f;
  return m_fHitPoints / m_poDefinition->defValue;
}

// ---- Set-up ----------------------------------------------------------------------------------

bool CPhysicsObjectBase::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // A definition name takes precedence and is looked up anew. With an empty name the definition
  // already assigned is kept, which is how createTransient() passes its own.
  if (!m_szDefinitionName.isEmpty()) {
    m_poDefinition = getPhysicsObjectDefinition(m_szDefinitionName, error, warnings);
    if (!m_poDefinition) return false;
  }
  if (!m_poDefinition) {
    error.printf("CPhysicsObjectBase::setup - '%s' has no physics definition", getName());
    return false;
  }
  m_actorFlags |= kFlagCollides;
  if (!setupDefinition(error)) return false;
  if (!m_oBreakEvent.setup(error)) return false;
  // This must follow setupDefinition(), since needsToProcess() looks at the rolling geom chosen
  // there.
  if (needsToProcess()) m_actorFlags |= kFlagMayProcess;
  else m_actorFlags &= ~kFlagMayProcess;
  // The object starts at rest; wakeUp() is what brings the body into the simulation.
  if (m_poBody) BodyDisable(m_poBody);
  m_fNetTimer = 0.0f;
  return true;
}

// Gives -1 for a null geom and for shapes that do not roll. The searches for the largest radius
// start at 0, so such a geom is never picked.
float CPhysicsObjectBase::rollingRadius(dxGeom* geom) {
  if (!geom) return -1.0f;
  switch (GeomGetClass(geom)) {
    case dSphereClass:
      return GeomSphereGetRadius(geom);
    case dCapsuleClass: {
      float radius = 0.0f, length = 0.0f;
      GeomCapsuleGetParams(geom, &radius, &length);
      return radius;
    }
    case dCylinderClass: {
      float radius = 0.0f, length = 0.0f;
      dxGeom* hull = nullptr;
      GeomCylinderGetParams(geom, &radius, &length, &hull);
      return radius;
    }
    default:
      return -1.0f;
  }
}

// Builds the body, geoms and status arrays from the definition. When a parent is set, the object
// is a chunk: it creates no geoms but takes those of the broken components. The broken marks are
// read from the definition, not from the parent object, so a chunk must be set up while the marks
// of its own break still stand.
bool CPhysicsObjectBase::setupDefinition(String& error) {
  CPhysicsObjectBase* parent = transferGeomsFromParentDuringSetup;
  // Clearing first lets the method run again on an object that already has a simulation, such as a
  // recycled one.
  freeSimulation();
  const CPhysicsObjectDefinition& def = *m_poDefinition;
  if (def.collisionParts.n() == 0) {
    error.printf("Object '%s' doesn't have any geoms.  For now, we require every chunk to have a collision part",
                 static_cast<const char*>(def.name));
    return false;
  }
  const CPhysicsObjectProperties* record = getProperties();
  m_fAccumulatedDamage = 0.0f;
  m_poBody = BodyCreate(gPhysics->m_poWorld);
  BodySetActor(m_poBody, this);
  // The body keeps a raw pointer to this object for its callbacks, so it must not outlive the
  // object; the destructor sees to that through freeSimulation().
  BodySetNotifyContext(m_poBody, this);
  // Without a property record the body falls under normal gravity, scale 1.
  BodySetGravityScale(m_poBody, record ? SPhysicsObjectRecordView::gravityScale(*record) : 1.0f);
  BodySetNotifyMovedCallback(m_poBody, bodyMovedCallback);
  BodySetDerivativeCallback(m_poBody, derivativeCallback);
  if (record && (SPhysicsObjectRecordView::flags(*record) & SPhysicsObjectRecordView::kFlagBodyFlag))
    m_poBody->m_nFlags |= 0x100;

  m_vecBodyCog = kZeroVector;
  const int nParts = def.collisionParts.n();
  // Slot i belongs to collision part i of the definition for the object's whole life, and parts
  // without a geom keep a null. updateMassDistribution() and enableBodyAndGeoms() index both
  // arrays with the same number, so the array must not be compacted.
  m_apoChildGeoms.n(nParts);
  for (int i = 0; i < nParts; ++i) m_apoChildGeoms[i] = nullptr;
  // Any negative index means that there is no rolling geom; the value is not told apart from -1.
  m_nRollingGeomIndex = -2;
  float bestRadius = 0.0f;
  const bool bRollSound = record && SPhysicsObjectRecordView::rollSound(*record);
  for (int i = 0; i < nParts; ++i) {
    const CPhysicsObjectCollisionPart& part = def.collisionParts[i];
    const int logical = part.logicalPartIndex;
    // The component is reached through the logical part. It stays -1 when the part has no valid
    // logical index or its logical part belongs to no component, and a chunk then skips the part.
    int component = -1;
    if (logical >= 0 && logical < def.logicalParts.n() &&
        def.logicalParts[logical].kind != CPhysicsObjectLogicalPart::kNoComponent)
      component = def.logicalParts[logical].componentIndex;
    if (parent) {
      // A chunk takes over the geoms of the components the parent's pass broke off.
      if (component < 0 || component >= def.components.n() || def.components[component].status != kMarkBroken ||
          i >= parent->m_apoChildGeoms.n())
        continue;
      m_apoChildGeoms[i] = parent->m_apoChildGeoms[i];
      // Ownership moves with the geom: if the parent's slot were not cleared, both objects would
      // destroy it.
      parent->m_apoChildGeoms[i] = nullptr;
      if (m_apoChildGeoms[i]) GeomSetBody(m_apoChildGeoms[i], m_poBody);
      continue;
    }
    char geomError[kGeomErrorTextSize] = "";
    dxGeom* geom = part.geom.createGeom(gPhysics->m_poSpace, m_nCollideCategory, m_nCollideMask, geomError);
    if (!geom) {
      char partName[32];
      std::snprintf(partName, sizeof(partName), "%d", i);
      const char* modelName = "";
      if (def.file && part.modelIndex >= 0 && part.modelIndex < def.file->getModelCount())
        modelName = def.file->getModel(part.modelIndex).name;
      error.printf("Error creating geom for collision part %s in model %s.  %s", partName, modelName, geomError);
      return false;
    }
    if (bRollSound) {
      const float radius = rollingRadius(geom);
      // The largest rolling radius wins, so of two spheres with radii 0.3 and 0.5 the second one
      // is used for the roll sound.
      if (radius > bestRadius) {
        bestRadius = radius;
        m_nRollingGeomIndex = i;
      }
    }
    part.geom.createTransform(geom);
    GeomSetBody(geom, m_poBody);
    m_apoChildGeoms[i] = geom;
  }

  m_aLogicalPartStatus.n(def.logicalParts.n());
  for (int i = 0; i < def.logicalParts.n(); ++i)
    m_aLogicalPartStatus[i] = static_cast<uint32_t>(def.logicalParts[i].partFlags) & ~kPartHidden;
  m_aComponentStatus.n(def.components.n());
  m_fHitPoints = 0.0f;
  for (int i = 0; i < def.components.n(); ++i) {
    SComponentStatus& s = m_aComponentStatus[i];
    s.damageState = 0;
    // A chunk starts with the broken components alone; the others stay with the object it came
    // from and count as disabled, with no hit points.
    if (parent && def.components[i].status != kMarkBroken) {
      s.enabled = 0;
      s.hitPoints = 0.0f;
      continue;
    }
    s.enabled = 1;
    s.hitPoints = def.components[i].hitPoints;
    // The total is the sum over the enabled components. With components of 30 and 20 a whole
    // object starts at 50, and a chunk made of the second one starts at 20.
    m_fHitPoints += s.hitPoints;
  }
  setupContactNotify();
  updatePartStatus();
  // The mass is summed over the part status filled above, so this has to come after it. It also
  // places the body at the actor's position.
  updateMassDistribution();
  physicsObjectZeroMotion(m_poBody);
  m_vecPendingImpulse = kZeroVector;
  m_vecPendingAngularImpulse = kZeroVector;
  return true;
}

// Contacts are reported just for objects that can use them, which means a damage scale above zero
// or an impact, slide or roll sound. The actor and context are set either way, since a geom taken
// from a parent would still point to that parent.
void CPhysicsObjectBase::setupContactNotify() {
  const CPhysicsObjectProperties* r = getProperties();
  const bool bOn = r && (SPhysicsObjectRecordView::damageScale(*r) > 0.0f || SPhysicsObjectRecordView::impactSound(*r) ||
                         SPhysicsObjectRecordView::slideSound(*r) || SPhysicsObjectRecordView::rollSound(*r));
  for (int i = 0; i < m_apoChildGeoms.n(); ++i) {
    dxGeom* g = m_apoChildGeoms[i];
    if (!g) continue;
    GeomSetActor(g, this);
    GeomSetNotifyContext(g, this);
    GeomSetNotifyContactCallback(g, bOn ? &CActorBase::standardActorODEContactNotify : nullptr);
    GeomSetNotifyContactThreshold(g, bOn ? kPhysicsObjectNotifyThreshold : 0.0f);
  }
}

// Sums the mass of the remaining parts and moves the body's origin to their common centre, because
// the physics engine expects the centre of mass there. The geoms are shifted the opposite way so
// that they stay put relative to the actor. For two parts of equal mass centred at x = 0 and x = 2
// the centre is x = 1, and a geom with offset 2 ends up at 1 from the body.
void CPhysicsObjectBase::updateMassDistribution() {
  if (!m_poDefinition || !m_poBody) return;
  const CPhysicsObjectDefinition& def = *m_poDefinition;
  Mass total;
  MassSetZero(&total);
  for (int i = 0; i < def.logicalParts.n() && i < m_aLogicalPartStatus.n(); ++i) {
    const uint32_t s = m_aLogicalPartStatus[i];
    // A part with status 0, or one removed or hidden, adds no mass.
    if (s == 0 || (s & (kPartRemoved | kPartHidden))) continue;
    MassAdd(&total, &def.logicalParts[i].mass);
  }
  // With no mass left the body keeps its former mass, centre and position; a body without mass
  // can't be simulated.
  if (!(total.mass > 0.0f)) return;
  m_vecBodyCog = CVector(total.centre[0], total.centre[1], total.centre[2]);
  MassTranslate(&total, -total.centre[0], -total.centre[1], -total.centre[2]);
  BodySetMass(m_poBody, &total);
  for (int i = 0; i < m_apoChildGeoms.n(); ++i) {
    dxGeom* g = m_apoChildGeoms[i];
    if (!g || !GeomIsTransformed(g)) continue;
    const CVector offset = def.collisionParts[i].geom.m_vOffset - m_vecBodyCog;
    GeomSetTransformPosition(g, offset.x, offset.y, offset.z);
  }
  // The body's origin has just changed, so the body is moved to match while the actor stays where
  // it is.
  positionBody();
}

void CPhysicsObjectBase::positionBody() {
  if (!m_poBody) return;
  // The body sits at the centre of mass, not at the actor's origin. An unrotated actor at (10, 0,
  // 0) with its centre at (1, 0, 0) has its body at (11, 0, 0). notifyBodyMoved() does the
  // reverse, and the two must stay in agreement.
  const CVector p = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecBodyCog);
  BodySetPosition(m_poBody, p.x, p.y, p.z);
  float R[12];
  matrixToBodyRotation(m_orientationMatrix, R);
  BodySetRotation(m_poBody, R);
}

// Brings the body and geoms in line with the enabled state, the attachment, the lock flags and the
// part status. A disabled or attached object has its body locked and its geoms switched off. The
// rolling geom is chosen again on each call, since the former one may be gone or disabled.
void CPhysicsObjectBase::enableBodyAndGeoms() {
  const bool bMayCollide = isEnabled() && getAttachParent() == nullptr;
  if (m_poBody) {
    if (bMayCollide && m_nLockFlags == 0) BodyUnlock(m_poBody);
    else BodyLock(m_poBody);
  }
  const CPhysicsObjectProperties* r = getProperties();
  const bool bRollSound = r && SPhysicsObjectRecordView::rollSound(*r);
  m_nRollingGeomIndex = -1;
  float bestRadius = 0.0f;
  if (m_poDefinition) {
    for (int i = 0; i < m_apoChildGeoms.n(); ++i) {
      const int logical = m_poDefinition->collisionParts[i].logicalPartIndex;
      // A collision part without a valid logical part counts as status 0, and so its geom is
      // destroyed below.
      const uint32_t s = (logical >= 0 && logical < m_aLogicalPartStatus.n()) ? m_aLogicalPartStatus[logical] : 0;
      dxGeom* g = m_apoChildGeoms[i];
      if (s == 0 || (s & kPartRemoved)) {
        // Destroying is final: a removed part does not get its geom back until setupDefinition()
        // runs again. Parts that are merely not colliding are disabled and can return.
        if (g) GeomDestroy(g);
        m_apoChildGeoms[i] = nullptr;
      } else if (g && bMayCollide && (s & kPartCollides)) {
        GeomEnable(g);
        if (bRollSound) {
          const float radius = rollingRadius(g);
          if (radius > bestRadius) {
            bestRadius = radius;
            m_nRollingGeomIndex = i;
          }
        }
      } else if (g) {
        GeomDisable(g);
      }
    }
  }
  // The last geom able to roll is gone while the roll sound still plays, so the stop sound is
  // started here; processRollSound() returns early without a rolling geom.
  if (bRollSound && m_nRollingGeomIndex < 0 && m_oRollSoundInstance.isActive()) {
    SPhysicsObjectRecordView::rollStopSound(*r).start(this);
    m_fRollTimer = 0.0f;
  }
}

// ---- Body coupling ---------------------------------------------------------------------------

void CPhysicsObjectBase::bodyMovedCallback(void* context) {
  static_cast<CPhysicsObjectBase*>(context)->notifyBodyMoved();
}

void CPhysicsObjectBase::derivativeCallback(void* context, float* force, float* torque, float dt) {
  // The engine may call without a force array, and then there is nothing to fill in.
  if (force) static_cast<CPhysicsObjectBase*>(context)->calculateFM(force, torque, dt);
}

void CPhysicsObjectBase::notifyBodyMoved() {
  if (!m_poBody) return;
  const CMatrix R = bodyRotationToMatrix(BodyGetRotation(m_poBody));
  const CVector position = physicsObjectBodyPosition(m_poBody) - R.xformB2I(m_vecBodyCog);
  // The distance is taken from the last accepted position, not from the last step, so a slow creep
  // is still picked up once it adds up to 0.01 units. A change of rotation counts however small it
  // is.
  if (position.distanceSqTo(m_vecWorldPosition) < kMovedEpsilonSq && R == m_orientationMatrix) return;
  // The base version is called on purpose: this class's own setPos() would write the position
  // straight back into the body that has just reported it.
  CActorBase::setPos(&position, &R);
  // A body at rest is not processed: its moves are seen here.
  vNoteMotion();
  // An object resting on nothing may not be processed at all, so falling below the limit turns
  // processing on, and process() then calls die().
  if (m_vecWorldPosition.y < kFallHeight) m_actorFlags |= kFlagMayProcess | kFlagAlwaysProcess;
}

void CPhysicsObjectBase::setPos(const CVector* position, const CMatrix* rotation) {
  CActorBase::setPos(position, rotation);
  if (m_poBody) positionBody();
}

// Unlike setPos(), which leaves the velocity alone, a warp also stops the body and drops the
// impulses that are still waiting.
void CPhysicsObjectBase::warpTo(const CVector& position, const CMatrix& rotation) {
  CActorBase::warpTo(position, rotation, false);
  if (m_poBody) {
    positionBody();
    physicsObjectZeroMotion(m_poBody);
  }
  m_vecPendingImpulse = kZeroVector;
  m_vecPendingAngularImpulse = kZeroVector;
}

// Adds to the pending impulses, so several hits between two steps combine. Without a point, or
// with a coordinate at or beyond kNoPointCoordinate, the push is purely linear.
void CPhysicsObjectBase::receiveImpulseForce(const CVector& impulse, const CVector* point) {
  m_vecPendingImpulse += impulse;
  if (point && std::fabs(point->x) < kNoPointCoordinate && std::fabs(point->y) < kNoPointCoordinate &&
      std::fabs(point->z) < kNoPointCoordinate) {
    const CVector c = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecBodyCog);
    // The lever arm runs from the centre of mass to the point hit. An impulse of (0, 0, 2) applied
    // one unit along x from the centre gives an angular impulse of (0, -2, 0).
    m_vecPendingAngularImpulse += (*point - c).crossProduct(impulse);
  }
  // A sleeping body would not be stepped, and the impulse would stay pending.
  wakeUp();
}

void CPhysicsObjectBase::calculateFM(float* force, float* torque, float dt) {
  if (dt > 0.0f) {
    // Dividing by the step length makes the force deliver exactly the stored impulse over one
    // step: an impulse of 6 with a step of 0.02 becomes a force of 300.
    force[0] = m_vecPendingImpulse.x / dt;
    force[1] = m_vecPendingImpulse.y / dt;
    force[2] = m_vecPendingImpulse.z / dt;
    torque[0] = m_vecPendingAngularImpulse.x / dt;
    torque[1] = m_vecPendingAngularImpulse.y / dt;
    torque[2] = m_vecPendingAngularImpulse.z / dt;
  }
  // Cleared here so that an impulse acts in a single step and not in the following ones too.
  m_vecPendingImpulse = kZeroVector;
  m_vecPendingAngularImpulse = kZeroVector;
  const CPhysicsObjectProperties* r = getProperties();
  if (m_poBody && r) BodyAngularVelDamp(m_poBody, SPhysicsObjectRecordView::angularDamping(*r), dt);
}

bool CPhysicsObjectBase::getTagToBodyMatrix(const char* tag, CXForm* transform) {
  if (!m_poDefinition || !m_poDefinition->file) return false;
  CPhysicsFile& file = *m_poDefinition->file;
  for (int i = 0; i < file.getModelCount(); ++i) {
    CModel* model = file.getModel(i).model;
    // The first model in file order that knows the tag decides.
    if (model && model->getTagToBodyMatrix(tag, transform, 0.0f)) return true;
  }
  return false;
}

void CPhysicsObjectBase::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  // The base call comes first, because the enabled state read here must already be the new one.
  // The same order holds for attachNotify() and detachMe() with the attach parent.
  enableBodyAndGeoms();
}

void CPhysicsObjectBase::attachNotify() {
  CActor::attachNotify();
  enableBodyAndGeoms();
}

void CPhysicsObjectBase::detachMe() {
  CActor::detachMe();
  enableBodyAndGeoms();
}

void CPhysicsObjectBase::stopProcessing(EStopProcessingReason reason) {
  CActor::stopProcessing(reason);
  // process() no longer advances the fade, so an object stopped halfway would otherwise stay
  // partly transparent.
  m_fFadeAlpha = 1.0f;
  if (const CPhysicsObjectProperties* r = getProperties()) {
    SPhysicsObjectRecordView::rollStopSound(*r).start(this);
    SPhysicsObjectRecordView::slideStopSound(*r).start(this);
  }
}

void CPhysicsObjectBase::lockInPlace(bool bLock) {
  if (bLock) {
    if (m_poBody) BodyLock(m_poBody);
    // The flag makes the lock last: enableBodyAndGeoms() unlocks the body whenever no lock flag is
    // set, for example after the object is disabled and enabled again.
    m_nLockFlags |= kLockScript;
  } else {
    if (m_poBody) BodyUnlock(m_poBody);
    m_nLockFlags &= ~kLockScript;
  }
}

// ---- Process ---------------------------------------------------------------------------------

bool CPhysicsObjectBase::needsToProcess() {
  return m_nRollingGeomIndex >= 0 || m_fDeathTimer > 0.0f || m_fFadeAlpha < 1.0f || m_nContactState == 2 ||
         m_fImpactTimer > 0.0f;
}

void CPhysicsObjectBase::startSoundAt(const HSound& sound, const CVector& position, HSoundInstance* instance) {
  if (!sound) return;
  // Passing an instance lets the caller follow the sound later and ask whether it is still active;
  // without one the sound is just started.
  if (instance) sound.startNotified(position, *instance, this);
  else sound.start(position, this);
}

void CPhysicsObjectBase::processSlideSound() {
  const CPhysicsObjectProperties* r = getProperties();
  if (!r || !SPhysicsObjectRecordView::slideSound(*r)) return;
  // Contact state 2 is sliding. The sound starts once and then follows the object; when the
  // sliding ends, the stop sound is started unless it is already playing.
  if (m_nContactState == 2) {
    if (!m_oSlideSoundInstance.isActive())
      startSoundAt(SPhysicsObjectRecordView::slideSound(*r), m_vecWorldPosition, &m_oSlideSoundInstance);
    else
      m_oSlideSoundInstance.setPosition(m_vecWorldPosition);
  } else if (m_oSlideSoundInstance.isActive()) {
    if (!m_oSlideStopSoundInstance.isActive())
      startSoundAt(SPhysicsObjectRecordView::slideStopSound(*r), m_vecWorldPosition, &m_oSlideStopSoundInstance);
    if (!needsToProcess()) m_actorFlags &= ~kFlagMayProcess;
  }
}

void CPhysicsObjectBase::processRollSound(float dt) {
  const CPhysicsObjectProperties* r = getProperties();
  if (!r || m_nRollingGeomIndex < 0 || m_nRollingGeomIndex >= m_apoChildGeoms.n()) return;
  dxGeom* g = m_apoChildGeoms[m_nRollingGeomIndex];
  float w = 0.0f;
  // Contact state 1 is rolling; in any other state the timer runs down.
  if (m_nContactState != 1) {
    m_fRollTimer -= dt;
  } else {
    CVector local = kZeroVector;
    if (m_poBody) {
      const float* a = BodyGetAngularVel(m_poBody);
      // The spin is turned into the object's own axes, because a cylinder is judged by its local y
      // axis and a capsule by its local z axis. Tumbling end over end therefore does not count as
      // rolling for these two.
      local = m_orientationMatrix.xformI2B(CVector(a[0], a[1], a[2]));
    }
    const int shape = g ? GeomGetClass(g) : -1;
    if (shape == dCylinderClass) w = local.y;
    else if (shape == dCapsuleClass) w = local.z;
    else w = local.x + local.y + local.z;
    if (std::fabs(w) < kRollMinSpin) m_fRollTimer -= dt;
    else if (m_fRollTimer < 0.0f) m_fRollTimer = dt;
    else m_fRollTimer += dt;
  }
  if (m_oRollSoundInstance.isActive() && m_fRollTimer <= 0.0f) {
    if (!m_oRollStopSoundInstance.isActive())
      startSoundAt(SPhysicsObjectRecordView::rollStopSound(*r), m_vecWorldPosition, &m_oRollStopSoundInstance);
  } else if (m_fRollTimer >= kRollTimerFull) {
    // The cap limits how long the sound outlasts the rolling: after any length of roll the timer
    // needs 0.25 seconds to reach zero. With steps of 0.1 it goes 0.1, 0.2, 0.3 and is cut to 0.25
    // on the third frame, when the sound starts.
    m_fRollTimer = kRollTimerFull;
    if (!m_oRollSoundInstance.isActive()) {
      startSoundAt(SPhysicsObjectRecordView::rollSound(*r), m_vecWorldPosition, &m_oRollSoundInstance);
    } else {
      // Maps the spin linearly to the pitch: 0.85 at the minimum spin and 1.15 at the maximum.
      const float frequency = 0.85f + (std::fabs(w) - kRollMinSpin) / (kRollMaxSpin - kRollMinSpin) * 0.3f;
      const float radius = rollingRadius(g) > 0.0f ? rollingRadius(g) : 1.0f;
      // The volume follows the surface speed, spin times radius: 0.2 gives 0.1, 3.1 gives 0.55 and
      // 6.0 gives 1.0.
      const float volume = 0.1f + (std::fabs(w * radius) - 0.2f) / 5.8f * 0.9f;
      m_oRollSoundInstance.setPosition(m_vecWorldPosition);
      m_oRollSoundInstance.setFrequency(frequency);
      m_oRollSoundInstance.setVolume(volume);
    }
  }
}

void CPhysicsObjectBase::process(float dt) {
  if (m_vecWorldPosition.y < kFallHeight && !m_bDieCalled) die();
  if (m_fDeathTimer > 0.0f) {
    m_fDeathTimer -= dt;
    // The m_bDieCalled test also covers an object that the fall check above has already sent to
    // die().
    if (m_fDeathTimer <= 0.0f && !m_bDieCalled) die();
  }
  if (m_fFadeAlpha < 1.0f) {
    // The alpha rises by one per second, so a fade from 0 takes one second.
    m_fFadeAlpha += dt;
    if (m_fFadeAlpha > 1.0f) {
      m_fFadeAlpha = 1.0f;
      if (!needsToProcess()) m_actorFlags &= ~kFlagMayProcess;
    }
  }
  processSlideSound();
  processRollSound(dt);
  m_fImpactTimer -= dt;
  if (!needsToProcess()) {
    m_actorFlags &= ~kFlagMayProcess;
    // Stops the timer from running ever further below zero once nothing else keeps the object
    // processed.
    m_fImpactTimer = 0.0f;
  }
  // Reset last, after the sounds and needsToProcess() have read it. Contacts have to report the
  // state again before the next frame, and a frame without a report counts as no contact.
  m_nContactState = 0;
}

// ---- Wake-ups and transients -----------------------------------------------------------------

void CPhysicsObjectBase::wakeUp() {
  if (!m_poBody) return;
  if (BodyIsEnabled(m_poBody) && !BodyIsLocked(m_poBody)) return;
  // While wakeUpNow is false, requests are queued until flushWakeUps(). When the list is full the
  // wake-up is not lost but happens at once.
  if (!wakeUpNow && wakeUpCount < kWakeUpListSize) {
    wakeUpList[wakeUpCount++] = this;
    return;
  }
  // Wakes the whole island, so that the bodies connected to this one take part as well.
  gPhysics->activateIsland(m_poBody);
}

void CPhysicsObjectBase::flushWakeUps() {
  // Direct wake-ups are switched back on before the loop, so nothing is added to the list while it
  // is being worked through.
  wakeUpNow = true;
  for (int i = 0; i < wakeUpCount; ++i) {
    CPhysicsObjectBase* o = wakeUpList[i];
    // The state is tested again because an earlier entry may have woken this body with its island,
    // or the object may be in the list twice.
    if (o && o->m_poBody && (!BodyIsEnabled(o->m_poBody) || BodyIsLocked(o->m_poBody)))
      gPhysics->activateIsland(o->m_poBody);
  }
  wakeUpCount = 0;
}

// Follows the chain of broken-off pieces back to the first object: for a piece C broken from B,
// itself broken from A, the result is A. The walk ends early at a handle that no longer leads to
// an object, and an object that was never part of another returns itself.
const CPhysicsObjectBase* CPhysicsObjectBase::poWhole() const {
  // A piece of a piece of a piece is as deep as breaking goes; the bound only guards the walk.
  const int kDeepest = 8;
  const CPhysicsObjectBase* whole = this;
  for (int depth = 0; depth < kDeepest; ++depth) {
    const CPhysicsObjectBase* from = whole->m_hBrokenFrom.ptr();
    if (from == nullptr) break;
    whole = from;
  }
  return whole;
}

void CPhysicsObjectBase::addToTransientRecycler() {
  if ((m_actorFlags & kFlagDynamic) && gGameBase) gGameBase->addActorToTransientRecycler(this);
}

// Supplies an object for a definition at run time, from the recycler if it has one of the class
// and newly created otherwise. Returns null when no actor of a suitable class can be had. An
// object taken from the recycler is reset here, since it still carries the state of its last use.
CPhysicsObjectBase* CPhysicsObjectBase::createTransient(CPhysicsObjectDefinition* definition,
                                                        const CVector& position, const CMatrix& rotation,
                                                        const char* className) {
  if (!className) className = "CPhysicsObject";
  CActor* actor = gGameBase ? gGameBase->getActorFromTransientRecycler(className) : nullptr;
  const bool bNew = actor == nullptr;
  if (bNew) {
    char error[128] = "";
    actor = createActorOfType(className, error, sizeof(error));
  }
  CPhysicsObjectBase* object = dynamic_cast<CPhysicsObjectBase*>(actor);
  if (!object) {
    // Nothing is left behind: a new actor of the wrong class is deleted again, a recycled
    // one goes back.
    if (actor && bNew) actor->deleteThis();
    else if (actor && gGameBase) gGameBase->addActorToTransientRecycler(actor);
    return nullptr;
  }
  object->setDefaults();
  object->m_bDieCalled = false;
  object->m_hBrokenFrom = CEntityHandle<CPhysicsObjectBase>();
  // The empty name makes setup() keep the definition assigned on the next line; a name left from
  // earlier use would replace it.
  object->m_szDefinitionName = "";
  object->m_poDefinition = definition;
  // A recycled actor keeps the name it was given when new, so naming and adding to the actor list
  // happen once. The counter makes the names run TPO0, TPO1 and so on.
  if (bNew) {
    char name[CActorBase::kNameSize];
    std::snprintf(name, sizeof(name), "TPO%d", nextTransientID++);
    object->setName(name);
    if (gGameBase) gGameBase->addActorToList(object);
  }
  object->m_actorFlags |= kFlagDynamic;
  // The position is set before the set-up because the new body is placed from the actor's
  // position.
  object->setPos(&position, &rotation);
  object->setupUngracefully();
  object->m_actorFlags |= kFlagDynamic;
  // setup() leaves the body disabled, so without this call the new object would hang where it was
  // created until something else woke it.
  object->wakeUp();
  return object;
}
