/*
 * Runs a screen that watches the first hero and can be smashed. setup loads the model, effect,
 * sound and optional collision box, then sets the may-process flag, which doubles as the record
 * that the screen still works. Each frame process restarts the idle animation if the last one
 * ended, aims the face and then advances the model. A hit and a reloaded smashed state meet in
 * vShowDestroyed, which clears that flag. Script calls walk the actor list and pass one animation
 * index to the working screens.
 */
#include "game/props/UlbrekVexlerTV.h"

#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "collision/CollisionInfo.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/DamageInfo.h"
#include "game/props/PropSupport.h"
#include "io/InStream.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

int CUlbrekVexlerTVBase::fileVersion = 1;
int CUlbrekVexlerTV::fileVersion = 1;
const char* const CUlbrekVexlerTV::kIdleAnimation = "dev_look";
float CUlbrekVexlerTV::s_fPitchMin = -90.0f;
float CUlbrekVexlerTV::s_fPitchTotal = 180.0f;
float CUlbrekVexlerTV::s_fHeadingMin = -90.0f;
float CUlbrekVexlerTV::s_fHeadingTotal = 180.0f;
float CUlbrekVexlerTV::s_fLerp = 0.4f;

namespace {

const char* const kTVModel = "objects\\vexler_tv\\vexler_tv.dfm";
const char* const kTVDeathEffect = "Objects\\VexlerTV\\VexlerTV.lxa";
const char* const kTVDeathSound = "Play_PowerBox_Death";
const char* const kTVBrokenPart = "part_smashed_dead_col";
const char* const kTVFacePart = "Object02";
const float kTVDegreesToRadians = 0.017453292f;
const float kTVBlend = 0.2f;
const unsigned long kTVGeomCategory = 0x4;
const unsigned long kTVGeomCollide = 0x10;
// Query purposes the screen answers: 0, melee 2, camera 4, shot 5 and 7.
const unsigned kTVAnsweredPurposes = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7);

float clampTV(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

void UlbrekVexlerTV_vVexlerTVPlayAnimation_proxy(void* block) {
  COstrelArguments args(block);
  vVexlerTVPlayAnimation(args.text(0));
}

void UlbrekVexlerTV_vVexlerTVPlayIdleAnimation_proxy(void*) { vVexlerTVPlayIdleAnimation(); }

}  // namespace

// ---- Registration ---------------------------------------------------------------------------

CEntityClassType& CUlbrekVexlerTVBase::registryEntry() {
  // The creator slot is null here, while CUlbrekVexlerTV passes its own create function.
  static CEntityClassType type("CUlbrekVexlerTVBase", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CUlbrekVexlerTVBase), nullptr);
  return type;
}

void CUlbrekVexlerTVBase::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CUlbrekVexlerTVBase", "CActor", -1);
}

CEntityClassType& CUlbrekVexlerTV::registryEntry() {
  static CEntityClassType type("CUlbrekVexlerTV", &CUlbrekVexlerTV::create, &fileVersion, 1,
                               &CUlbrekVexlerTVBase::registryEntry(), sizeof(CUlbrekVexlerTV), nullptr);
  return type;
}

void CUlbrekVexlerTV::vSetupTweaks() {
  if (!gGVars) return;
  const char* const page = "UlbrekVexlerTV";
  gGVars->insertPersistentFloat(page, "PitchMin", &s_fPitchMin, -90.0f, 90.0f, 2.0f, eUnitDimensionNone);
  // The totals start at 1 rather than 0 because vAim divides by them.
  gGVars->insertPersistentFloat(page, "PitchTotal", &s_fPitchTotal, 1.0f, 180.0f, 2.0f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "HeadingMin", &s_fHeadingMin, -90.0f, 90.0f, 2.0f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "HeadingTotal", &s_fHeadingTotal, 1.0f, 180.0f, 2.0f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Lerp", &s_fLerp, 0.01f, 1.0f, 0.01f, eUnitDimensionNone);
}

void CUlbrekVexlerTV::initClass(CEntityClassTypeRegistry* registry) {
  // Properties are added only when registerClass returns true; the tweak page and the script
  // export below run on each call.
  if (registryEntry().registerClass(registry)) {
    typedef CEntityProperty P;
    registryEntry().add(P::kTypeEventCommand, "DeathEvent", "m_oEventCommand_Death",
                        ENTITY_MEMBER_OFFSET(CUlbrekVexlerTV, m_oEventCommand_Death), true, sizeof(CEventCommand));
    registryEntry().add(P::kTypeBool, "Create collision geom.", "m_bCreateGeom",
                        ENTITY_MEMBER_OFFSET(CUlbrekVexlerTV, m_bCreateGeom), true, 1);
  }
  vSetupTweaks();
  OstrelVirtualMachine::exportClass("CUlbrekVexlerTV", "CUlbrekVexlerTVBase", -1);
}

void UlbrekVexlerTVGlobalFunctions::initClass() {
  static const SOstrelNativeExport natives[] = {
      {"void vVexlerTVPlayAnimation(string szAnimation)", UlbrekVexlerTV_vVexlerTVPlayAnimation_proxy},
      {"void vVexlerTVPlayIdleAnimation()", UlbrekVexlerTV_vVexlerTVPlayIdleAnimation_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(nullptr, natives);
}

// ---- Life cycle -----------------------------------------------------------------------------

CUlbrekVexlerTV::CUlbrekVexlerTV()
    : m_oEventCommand_Death("void <actor>_onDeath(@CActor poActor)", 4),
      m_bCreateGeom(false),
      m_bDieFromLoadState(false),
      m_poGeom(nullptr) {
  // Every screen gets the same model, which is why vVexlerTVPlayAnimation can look an index up on
  // one skeleton and use it on the others.
  m_oModelInstance.setModelName(kTVModel);
}

CUlbrekVexlerTV::~CUlbrekVexlerTV() { vDestroyGeom(); }

// Clearing the pointer makes a second call harmless, so both setup and the destructor can call
// this whether or not a box exists.
void CUlbrekVexlerTV::vDestroyGeom() {
  if (m_poGeom) GeomDestroy(m_poGeom);
  m_poGeom = nullptr;
}

bool CUlbrekVexlerTV::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // The model has to be ready before the steps below, which read its bounding box, switch its
  // parts and start its idle animation.
  if (!m_oModelInstance.setup(this, error, warnings)) return false;
  if (const CBoundingBox3D* box = m_oModelInstance.getGoodBoundingBox()) setBoundingBox(*box);
  m_oModelInstance.setPoser(this);
  CGameModelInstance::vPart_Enable(&m_oModelInstance, kTVBrokenPart, false);
  CGameModelInstance::vPart_Enable(&m_oModelInstance, kTVFacePart, true);
  if (!gFx.cacheEffect(kTVDeathEffect, error, warnings)) return false;
  m_hDeathSound.cache(kTVDeathSound);
  // A screen without a valid death event is still accepted; only a valid event that fails its own
  // setup stops the screen.
  if (isPropEventValid(m_oEventCommand_Death) && !m_oEventCommand_Death.setup(error)) return false;
  // Setup drops any pending smash, so loadState has to run after it for a saved smashed state to
  // take effect.
  m_bDieFromLoadState = false;
  // Setting kFlagMayProcess is what makes bDestroyed return false, so a screen that is set up
  // again counts as working.
  setActorFlags(getActorFlags() | kFlagListedForRendering | kFlagCollides | kFlagMayProcess);
  vSetGameActorFlagShieldTarget(true);
  vPlayIdle();

  // The old box goes first, so repeated setups do not leave one behind in the physics space, even
  // when m_bCreateGeom is now off.
  vDestroyGeom();
  if (m_bCreateGeom) {
    if (!gPhysics || !gPhysics->m_poSpace) {
      error = "CUlbrekVexlerTV::setup - no physics space for the collision geom";
      return false;
    }
    // The box takes its edge lengths from the bounds set earlier in setup: bounds from -1 to 1 on
    // x give a width of 2.
    const CVector size = getBoundingBox().max - getBoundingBox().min;
    m_poGeom = CreateBox(gPhysics->m_poSpace, size.x, size.y, size.z);
    if (!m_poGeom) {
      error = "CUlbrekVexlerTV::setup - cannot create the collision geom";
      return false;
    }
    GeomSetCategoryBits(m_poGeom, kTVGeomCategory);
    GeomSetActor(m_poGeom, this);
    GeomSetMaterial(m_poGeom, eGeomMaterialDefault);
    GeomSetCollideBits(m_poGeom, kTVGeomCollide);
    GeomSetPosition(m_poGeom, m_vecWorldPosition.x, m_vecWorldPosition.y, m_vecWorldPosition.z);
    float rotation[12];
    matrixToBodyRotation(getOrientationMatrix(), rotation);
    GeomSetRotation(m_poGeom, rotation);
  }
  return true;
}

void CUlbrekVexlerTV::vPlayIdle() {
  m_oModelInstance.bAnimation_PlayByName(kIdleAnimation, 0, true, kTVBlend, 0.0f, true, 1.0f, -1);
}

void CUlbrekVexlerTV::vPlayAnimationIndex(int index) {
  m_oModelInstance.bAnimation_PlayByIndex(index, 0, true, kTVBlend, 0.0f, 1.0f, -1);
}

// ---- Frame ----------------------------------------------------------------------------------

void CUlbrekVexlerTV::process(float dt) {
  // loadState only leaves this request; it is carried out here, once. The death event is raised
  // again, but the effect and sound that getHurt plays are left out.
  if (m_bDieFromLoadState) {
    m_bDieFromLoadState = false;
    if (!bDestroyed()) {
      vShowDestroyed();
      callEventCommandPassingThis(m_oEventCommand_Death);
    }
    return;
  }
  // A script animation therefore lasts until channel 0 finishes, after which the screen falls back
  // to idle by itself.
  if (m_oModelInstance.bAnimation_Complete(0, false)) vPlayIdle();
  // The pitch and heading values are written before the animation advances by dt.
  vAim();
  m_oModelInstance.vAnimation_Process(dt);
}

void CUlbrekVexlerTV::vAim() {
  CActor* hero = gHeroList[0];
  if (!hero) return;
  // Both angles are later taken relative to the screen's own orientation, so a screen placed at
  // any heading has the same limits around its front.
  const CEulerAngles facing = delta2Orient(hero->getBoundsCenter() - m_vecWorldPosition);
  const float pitchMin = s_fPitchMin * kTVDegreesToRadians;
  const float pitchTotal = s_fPitchTotal * kTVDegreesToRadians;
  const float headingMin = s_fHeadingMin * kTVDegreesToRadians;
  const float headingTotal = s_fHeadingTotal * kTVDegreesToRadians;
  // The difference is wrapped before clamping so the short way round is used: 170 degrees against
  // -170 gives 340, which wraps to -20.
  const float dPitch = clampTV(wrapPi(facing.pitch - m_oOrientation.pitch), pitchMin, pitchMin + pitchTotal);
  const float dHeading =
      clampTV(wrapPi(facing.heading - m_oOrientation.heading), headingMin, headingMin + headingTotal);
  // Maps the clamped angle onto -1 to 1. With the default limits, 45 degrees gives -1 + 2 * 135 /
  // 180 = 0.5, and 120 degrees is first clamped to 90 and gives 1.
  const float targets[2] = {-1.0f + 2.0f * (dPitch - pitchMin) / pitchTotal,
                            -1.0f + 2.0f * (dHeading - headingMin) / headingTotal};
  const char* const names[2] = {"pitch", "heading"};
  for (int i = 0; i < 2; ++i) {
    const float current = m_oModelInstance.fAnimation_GetValueByName(names[i]);
    // Closes a fraction of the gap per call: with a lerp of 0.4 and a target of 0.5, a value of 0
    // becomes 0.2, then 0.32. A lerp of 1 would jump straight to the target.
    m_oModelInstance.vAnimation_SetValueByName(names[i], current + s_fLerp * (targets[i] - current));
  }
}

CDisplayListNode* CUlbrekVexlerTV::addToDisplayList(CDisplayList& displayList) {
  // This exit comes before instance(), which has to be matched by the instanceRestore() below.
  if (!m_oModelInstance.getModelPtr()) return nullptr;
  instance(displayList);
  CDisplayListNode* node = addDfmInstanceToDisplayList(displayList, &m_oModelInstance, this, nullptr, nullptr, nullptr);
  if (node) setLastVisibleFrame(gFrameNumber);
  displayList.instanceRestore();
  return node;
}

bool CUlbrekVexlerTV::collideWithMe(CCollisionInfo& info) {
  const int purpose = info.m_nPurpose;
  // The range test comes first because a shift by a negative count is undefined. The mask is 1 + 4
  // + 16 + 32 + 128 = 181, so purpose 5 (32) passes and purpose 3 (8) does not.
  if (purpose < 0 || purpose > 7 || (kTVAnsweredPurposes & (1u << purpose)) == 0) return false;
  return collideWithMyBoundingBox(info);
}

// ---- Destruction ----------------------------------------------------------------------------

bool CUlbrekVexlerTV::bReportState(String& state) const {
  state.printf("%s", bDestroyed() ? "smashed" : "watching");
  return true;
}

bool CUlbrekVexlerTV::getHurt(SDamageInfo& damage) {
  // Further hits are accepted but change nothing: damageTaken is left alone, and the effect, sound
  // and event do not repeat.
  if (bDestroyed()) return true;
  damage.damageTaken = true;
  vVFXPlayAndForget(kTVDeathEffect, m_vecWorldPosition, m_oOrientation);
  vSoundPlayAndForget(m_hDeathSound);
  // The flag is cleared before the event goes out, so a script that hurts the screen again from
  // its handler stops at the test above, and one that asks for its state reads "smashed".
  vShowDestroyed();
  vNoteAct(eActTriggered);
  callEventCommandPassingThis(m_oEventCommand_Death);
  return true;
}

void CUlbrekVexlerTV::vShowDestroyed() {
  CGameModelInstance::vPart_Enable(&m_oModelInstance, kTVBrokenPart, true);
  CGameModelInstance::vPart_Enable(&m_oModelInstance, kTVFacePart, false);
  // This is the line that makes bDestroyed true; the rest of the method only changes how the
  // screen looks and is targeted.
  setActorFlags(getActorFlags() & ~static_cast<uint32_t>(kFlagMayProcess));
  vSetGameActorFlagShieldTarget(false);
}

// ---- Saved state ----------------------------------------------------------------------------

int CUlbrekVexlerTV::getSaveStateSize() { return CActor::getSaveStateSize() + 1; }

void CUlbrekVexlerTV::saveState(COutStream& stream) {
  propWriteBool(stream, bDestroyed());
  CActor::saveState(stream);
}

bool CUlbrekVexlerTV::loadState(CInStream& stream, String& error) {
  // Read in the order saveState wrote it. The model is not touched here; process acts on the flag.
  if (!propReadBool(stream, m_bDieFromLoadState)) {
    error = "CUlbrekVexlerTV::loadState: error reading m_bDieFromLoadState";
    return false;
  }
  return CActor::loadState(stream, error);
}

// ---- Script functions -----------------------------------------------------------------------

void vVexlerTVPlayAnimation(const char* szAnimation) {
  if (!gGameBase || !szAnimation) return;
  int index = -1;
  for (CActor* a = gGameBase->m_pFirstActor; a; a = a->getNextActor()) {
    CUlbrekVexlerTV* tv = dynamic_cast<CUlbrekVexlerTV*>(a);
    if (!tv || tv->bDestroyed()) continue;
    // The lookup happens once, on the first working screen. With three screens and the first one
    // smashed, the second does the lookup and the third reuses its index.
    if (index < 0) {
      const CSkeleton* skeleton = tv->poGetGameModelInstance()->getSkeletonPtr();
      index = skeleton ? skeleton->findAnimationByName(szAnimation) : -1;
      if (index < 0) return;
    }
    tv->vPlayAnimationIndex(index);
  }
}

// Goes through the same lookup, so smashed screens are skipped here too.
void vVexlerTVPlayIdleAnimation() { vVexlerTVPlayAnimation(CUlbrekVexlerTV::kIdleAnimation); }
