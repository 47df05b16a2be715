// The combat character: its record, registration, set-up, frame, drawing and saved state.
// Damage and the body sphere are in BCCharacterDamage.cpp.
#include "game/actors/BCCharacter.h"

#include "core/Fatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/net/NetworkBase.h"
#include "framework/GlobalVarTable.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "physics/Body.h"
#include "physics/core/Mass.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "anim/DeformableModelInstance.h"
#include "core/math/Quat.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "world/NavMeshPathQuery.h"

#include <cstdio>
#include <new>

// Runs a fighter from registration through set-up, its frame, drawing and saving, while a state
// machine made by the derived class decides what it does. Set-up puts the fighting fields back to
// a known start, and the frame then takes input, animation, the state machine and the base
// movement in a fixed order. Weapons follow the bones only once the pose is final. The opacity,
// shadow flag and combat flags are shared state: the frame and the drawing code both read them.
// Script calls come in through small proxies that look the character up and touch the same fields.
int CBCCharacter::fileVersion = 1;

float CBCCharacter::sGVar_fGamepad_AnalogRun = 0.8f;
float CBCCharacter::sGVar_fGamepad_AnalogWalk = 0.2f;
float CBCCharacter::sGVar_fGamepad_TurnSpeedDegrees = 10800.0f;
float CBCCharacter::sGVar_fGeomLerp = 0.2f;
float CBCCharacter::sGVar_fFollowCamSpeed = 0.75f;
float CBCCharacter::sGVar_fDPADFollowCamSpeed = 1.0f;
float CBCCharacter::sGVar_fAutoCenterDelay = 5.0f;
float CBCCharacter::sGVar_fAutoCenterSpeed = 200.0f;
float CBCCharacter::sGVar_fPathOffNavGoalRadius = 20.0f;
float CBCCharacter::sGVar_fPathOffNavGoalHeightTol = 5.0f;
bool CBCCharacter::sGVar_bUseObstacleAvoidance = true;
bool CBCCharacter::sGVar_bDebugKnockBackToPoint = false;
// These are plain pointers, so a character must clear its entries before it dies; the destructor
// does this through vRemoveFromGamepadTable.
SGamepadCharacter CBCCharacter::s_aoGamepadCharacter[CBCCharacter::kGamepadCount];

namespace {

const char kBCCharacterChannel[] = "character";
const char kBCCharacterAIChannel[] = "AI";
const char kBCCharacterSplashEffect[] = "Characters\\Harvik\\Splash.lxa";

// The rest of the page "BCCharacter".
float sGVar_fAutoCenterLerp = 0.85f;
// Registered with insertBool, as the knock-back debug switch is, while the other values of the
// page use the persistent calls.
bool sGVar_bDebugPath = false;
float sGVar_fDebugPathLineRadius = 0.2f;
float sGVar_fDebugPathPointRadius = 0.5f;

// The least upward part of a floor normal that counts as ground under the shadow (a slope
// of 60 degrees).
const float kShadowGroundUp = 0.5f;

// The opacity wrapped around a transparent node's own callback.
struct SBCCharacterChainData {
  // The callback and user data the node had before wrapping, kept so that the wrapper can call on
  // to them.
  SDisplayListChainData chain;
  float fOpacity;
};

}  // namespace

// ---- Script methods ----------------------------------------------------------------------------

namespace {

const char kBCCharacterClass[] = "CBCCharacter";

// Finds the script's own object at a byte offset in the argument block. The offset is 0 for a
// method returning nothing and 4 when a float result takes the first place. The callers handle a
// null result.
CBCCharacter* scriptBCCharacter(const COstrelArguments& a, int offset, const char* method) {
  return a.thisEntity<CBCCharacter>(offset, kBCCharacterClass, method);
}

void CBCCharacter_applyVelocity_proxy(void* block) {
  COstrelArguments a(block);
  CBCCharacter* character = scriptBCCharacter(a, 0, "applyVelocity");
  if (!character) return;
  if (!character->getODEBody(nullptr)) {
    REDTEXT(kBCCharacterAIChannel, "BCCharacter DOESN'T HAVE PHYSICS BODY?!?!?!?!?\n");
    return;
  }
  // The block holds the object at 0, the vector at 4 and the flag at 16, because the vector's
  // three floats take 12 bytes.
  const CVector velocity = a.vector(4);
  // Adds rather than assigns, so several calls before the extra velocity is used add up. A
  // body-relative velocity is first turned by the character's present orientation.
  character->m_vecExtraVelocity += a.flag(16) ? character->getOrientationMatrix().xformB2I(velocity) : velocity;
}

void CBCCharacter_getHealth_proxy(void* block) {
  COstrelArguments a(block);
  CBCCharacter* character = scriptBCCharacter(a, 4, "getHealth");
  // The result is written even when the character is not found; a script then reads 0, the same as
  // for a dead one.
  a.setNumber(0, character ? character->m_fHealth : 0.0f);
}

void CBCCharacter_vKnockBackToPointWithAnim_proxy(void* block) {
  COstrelArguments a(block);
  if (CBCCharacter* character = scriptBCCharacter(a, 0, "vKnockBackToPointWithAnim"))
    character->vKnockBackToPointWithAnim(a.entity<CActor>(4), a.text(8));
}

void CBCCharacter_vSetKnockBackPointAndAnim_proxy(void* block) {
  COstrelArguments a(block);
  CBCCharacter* character = scriptBCCharacter(a, 0, "vSetKnockBackPointAndAnim");
  if (!character) return;
  // The position is copied now, so the point does not follow a target that moves later. Without a
  // target the earlier point stays and just the animation changes.
  if (CActor* target = a.entity<CActor>(4)) character->m_vecKnockBackPoint = target->getWorldPosition();
  character->vSetKnockBackAnim(a.text(8));
}

}  // namespace

// ---- Registration ------------------------------------------------------------------------------

CEntityClassType& CBCCharacter::registryEntry() {
  // Abstract: only the derived classes are made.
  static CEntityClassType type(kBCCharacterClass, nullptr, &fileVersion, 1, &CCharacter::registryEntry(),
                               sizeof(CBCCharacter), nullptr);
  // The local static is built on the first call, so a derived class can name this entry as its
  // parent whatever the order in which source files are initialised.
  return type;
}

void CBCCharacter::initClass(CEntityClassTypeRegistry* registry) {
  // The combat character adds no properties: registering copies the character's.
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass(kBCCharacterClass, "CCharacter", sizeof(CBCCharacter));
  // Without a tweak table the values simply keep their defaults. The table is given the variables'
  // addresses, so they must have static lifetime.
  if (gGVars) {
    const char* page = "BCCharacter";
    const EUnitDimension none = eUnitDimensionNone;
    gGVars->insertPersistentFloat(page, "Follow Cam Speed", &sGVar_fFollowCamSpeed, 0.0f, 1.0f, 0.05f, none);
    gGVars->insertPersistentFloat(page, "DPAD Follow Cam Speed", &sGVar_fDPADFollowCamSpeed, 0.0f, 2.0f, 0.05f, none);
    gGVars->insertPersistentFloat(page, "Auto Center Delay", &sGVar_fAutoCenterDelay, 0.0f, 10.0f, 0.1f, none);
    gGVars->insertPersistentFloat(page, "Auto Center Speed", &sGVar_fAutoCenterSpeed, 0.0f, 720.0f, 10.0f, none);
    gGVars->insertPersistentFloat(page, "Auto Center Lerp", &sGVar_fAutoCenterLerp, 0.0f, 1.0f, 0.01f, none);
    gGVars->insertBool(page, "DebugPath", &sGVar_bDebugPath);
    gGVars->insertPersistentFloat(page, "DebugPathLineRadius", &sGVar_fDebugPathLineRadius, 0.0f, 5.0f, 0.1f, none);
    gGVars->insertPersistentFloat(page, "DebugPathPointRadius", &sGVar_fDebugPathPointRadius, 0.0f, 5.0f, 0.1f, none);
    gGVars->insertPersistentFloat(page, "Gamepad_AnalogRun", &sGVar_fGamepad_AnalogRun, 0.0f, 1.0f, 0.05f, none);
    gGVars->insertPersistentFloat(page, "Gamepad_AnalogWalk", &sGVar_fGamepad_AnalogWalk, 0.0f, 1.0f, 0.05f, none);
    gGVars->insertPersistentFloat(page, "Gamepad_TurnSpeed", &sGVar_fGamepad_TurnSpeedDegrees, 0.0f, 10800.0f, 20.0f,
                                  none);
    gGVars->insertPersistentFloat(page, "GeomLerp", &sGVar_fGeomLerp, 0.0f, 1.0f, 0.01f, none);
    gGVars->insertPersistentFloat(page, "Path_OffNavGoalRadius", &sGVar_fPathOffNavGoalRadius, 0.0f, 50.0f, 0.1f,
                                  none);
    gGVars->insertPersistentFloat(page, "Path_OffNavGoalHeightTol", &sGVar_fPathOffNavGoalHeightTol, 0.0f, 50.0f,
                                  0.1f, none);
    gGVars->insertPersistentBool(page, "Path_Use Obstacle Avoidance", &sGVar_bUseObstacleAvoidance);
    gGVars->insertBool(page, "Debug Knockback to point.", &sGVar_bDebugKnockBackToPoint);
  }
  CGameModelInstance::vSetupTweaks();
  // Each signature must agree with the offsets its proxy reads: adding a result or changing a
  // parameter moves everything behind it.
  const SOstrelNativeExport natives[] = {
      {"void applyVelocity(vector iVel, bool bBodyRelative)", CBCCharacter_applyVelocity_proxy},
      {"float getHealth()", CBCCharacter_getHealth_proxy},
      {"void vKnockBackToPointWithAnim(@CActor pKnockBackToActor, string szKnockBackAnimation)",
       CBCCharacter_vKnockBackToPointWithAnim_proxy},
      {"void vSetKnockBackPointAndAnim(@CActor pKnockBackToActor, string szKnockBackAnimation)",
       CBCCharacter_vSetKnockBackPointAndAnim_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kBCCharacterClass, natives);
}

// ---- Construction and destruction --------------------------------------------------------------

CBCCharacter::CBCCharacter() {
  m_fCapsuleRadius = 2.5f;
  m_fCapsuleHeight = 6.0f;
  // Searches start unbounded, with the navigation mesh's tolerances.
  m_poPathQuery = new (std::nothrow) SNavMeshPathQuery;
}

CBCCharacter::~CBCCharacter() {
  // Comes first so that no controller entry points at a character that is being taken apart.
  vRemoveFromGamepadTable();
  delete m_poSM;
  // Nulled so that a state query made later in the destruction finds no machine and answers false.
  m_poSM = nullptr;
  destroyBodyGeom();
  destroyMasterSyncGeom();
  delete m_poPathQuery;
  m_poPathQuery = nullptr;
  m_oShadow.release();
}

int CBCCharacter::getMemorySizeInBytes() {
  return CCharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(SNavMeshPathQuery));
}

void CBCCharacter::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CCharacter::createNetworkEntity(mode, owner);
}

void CBCCharacter::vRemoveFromGamepadTable() {
  for (SGamepadCharacter& entry : s_aoGamepadCharacter) {
    // The search goes on after a match, so a character held by more than one controller leaves
    // every entry.
    if (entry.poCharacter != this) continue;
    entry.poCharacter = nullptr;
    m_bGamepadControlLost = true;
  }
}

// ---- Set-up ------------------------------------------------------------------------------------

bool CBCCharacter::setup(String& error, CStrList& warnings) {
  m_fCapsuleRadius = fGetTweak_CollisionRadius();
  m_fCapsuleHeight = fGetTweak_CylinderTop();
  // The radius must stay below half the height, or nothing is left between the two round ends.
  // With a height of 6, a radius of 3 is reported and becomes 2.94. The base tweaks, both 0, also
  // take this branch and leave the radius 0. The correction precedes the base set-up, which thus
  // finds the final sizes.
  if (m_fCapsuleRadius >= 0.5f * m_fCapsuleHeight) {
    REDTEXT(kBCCharacterChannel, "CBCCharacter::setup: 'Collision Radius' >= half 'Cylinder Top' for actor %s\n",
            getName());
    m_fCapsuleRadius = 0.49f * m_fCapsuleHeight;
  }
  // Each failing step returns at once, so after a false result the fields reset further down still
  // hold their old values.
  if (!CCharacter::setup(error, warnings)) return false;
  if (!m_modelInstance.setup(this, error, warnings)) return false;
  m_oShadow.cache(error, warnings);
  if (!gFx.cacheEffect(kBCCharacterSplashEffect, error, warnings)) return false;
  if (!setupVoiceOver(error, warnings)) return false;
  vGeom_Setup();
  m_bOnTightrope = false;
  m_fMoveSpeed = 0.0f;
  m_fHealthMax = fGetTweak_HealthMax();
  // Health starts full. A class that leaves the maximum tweak at 0 is not alive from the start,
  // since bAlive needs more than 0.
  m_fHealth = m_fHealthMax;
  m_mGameActorFlags |= c_mGameActorFlag_Platform;
  m_nLocalPlayerIndex = 0;
  m_vecAimOffsets = kZeroVector;
  // The handles are emptied so that a character set up again does not remember actors from its
  // earlier life.
  m_hLastAttacker = CEntityHandle<CActor>();
  m_hLastHurtWeapon = CEntityHandle<CActor>();
  m_hEventActor = CEntityHandle<CActor>();
  m_hTargetActor = CEntityHandle<CActor>();
  m_nHurtReaction = -1;
  m_poDirectionalCamPath = nullptr;
  m_eSavedPhysicsMode = 0;
  m_nCombatFlags = 0;
  m_fOpacity = 1.0f;
  m_eLastHurtType = eDamageNone;
  // Until a script names a target, the knock-back point is where the character stands.
  m_vecKnockBackPoint = getWorldPosition();
  m_szKnockBackAnim = nullptr;
  vWeaponDestroy();
  vRemoveFromGamepadTable();
  // A missing machine does not fail set-up, but such a character refuses every event in
  // bProcessEvent.
  if (m_poSM) {
    if (!m_poSM->setup(error, warnings)) return false;
    m_poSM->m_pOwner = this;
  }
  m_bSkipDisplayOnce = true;
  m_modelInstance.vAnimation_SetLookupArray(m_paoAnimationLookup, m_nAnimationLookupCount);
  // Played after the lookup array is handed over, because the animation is chosen by its number in
  // that array. The default of -1, and 0 too, start nothing.
  if (m_eInitialAnimation > 0) m_modelInstance.bAnimation_PlayByEnum(m_eInitialAnimation, 0, false, 0.0f, 0.0f, true, 1.0f, -3);
  return true;
}

bool CBCCharacter::setupVoiceOver(String& error, CStrList& warnings) {
  // The live table is cleared first and set again only after caching succeeds, so a failure leaves
  // no half-cached table in use. Having no source table counts as success.
  m_paoVoiceOver = nullptr;
  m_nVoiceOverCount = 0;
  m_hVoiceOverSound.stop();
  if (!m_paoVoiceOverSource || m_nVoiceOverSourceCount < 1) return true;
  if (!bVoiceOver_Cache(m_paoVoiceOverSource, m_nVoiceOverSourceCount, error, warnings)) return false;
  m_paoVoiceOver = m_paoVoiceOverSource;
  m_nVoiceOverCount = m_nVoiceOverSourceCount;
  return true;
}

// ---- Frame -------------------------------------------------------------------------------------

void CBCCharacter::process(float dt) {
  // Refreshed first, so that the test below acts on this frame's flag and clears the root
  // displacement before later steps can use it.
  vUpdateImmovableFlag();
  if (m_nCombatFlags & kCombatFlagImmovable) m_modelInstance.m_canceledMovement = kZeroVector;
  if (m_poBody) {
    const float mass = fGetMass();
    // The weight comes from virtual calls and may change during play, so it is compared every
    // frame, but the body is written only on a difference. MassAdjust scales the inertia along
    // with the mass, keeping the body's mass distribution.
    if (BodyGetMassValue(m_poBody) != mass) {
      Mass bodyMass;
      BodyGetMass(m_poBody, &bodyMass);
      MassAdjust(&bodyMass, mass);
      BodySetMass(m_poBody, &bodyMass);
    }
  }
  // Input is read before the state machine runs, so the states react to this frame's stick and
  // buttons rather than the last frame's.
  vGamepadUpdate(dt);
  vCalculateViewPos(dt);
  if ((m_nCombatFlags & kCombatFlagCounterable) && bHeldWeaponStopsCounter())
    m_nCombatFlags &= ~kCombatFlagCounterable;
  m_modelInstance.process(dt);
  // Runs after the animation has advanced and before the base movement, so what a state decides
  // can still affect this frame's move. Weapon overrides follow it because the state may just have
  // changed.
  if (m_poSM) m_poSM->vUpdate(dt);
  vDetermineWeaponOverrides();
  vMasterSyncGeomUpdate(dt);
  CCharacter::process(dt);
  if (m_bShadowEnabled) vPlaceShadow();
  vGeom_Process_AnimRange(true);
}

void CBCCharacter::vPlaceShadow() {
  const CVector& centre = getBoundsCenter();
  // The small lift keeps the shadow from lying in the same plane as the floor and flickering.
  const float floor = getFloorHeight() + 0.1f;
  // With a floor at 2 and the body's centre at 5, the shadow goes to 2.1 with a distance of 2.9. A
  // wall's normal has an upward part near 0 and fails the first test; a floor above the centre
  // fails the second.
  if (m_vecFloorNormal.y >= kShadowGroundUp && floor <= centre.y)
    m_oShadow.setPos(CVector(centre.x, floor, centre.z), m_vecFloorNormal, centre.y - floor);
  else
    m_oShadow.snapToGround(centre);
  // The shadow fades together with the body.
  m_oShadow.m_fMaxOpacity = m_fOpacity;
}

void CBCCharacter::processPresentationPostPose(float dt) {
  // The base step must come first: attached actors and weapons are placed from the bones it leaves
  // behind.
  CCharacter::processPresentationPostPose(dt);
  positionAttachedActors();
  vMoveWeaponsToBones();
}

// ---- Drawing -----------------------------------------------------------------------------------

void CBCCharacter::vChainDataCallBack(SDisplayListCallbackInfo* info) {
  const SBCCharacterChainData* data = static_cast<const SBCCharacterChainData*>(info->poNode->m_pUserData);
  float alpha, red, green, blue;
  CMini3D::getARGB(&alpha, &red, &green, &blue);
  CMini3D::setOpacity(data->fOpacity);
  data->chain.chain(info);
  CMini3D::setOpacity(alpha);
}

void CBCCharacter::vChainOpacity(CDisplayList& displayList, CDisplayListNode* node, float fOpacity) {
  // The memory belongs to the display list, so nothing here frees it.
  SBCCharacterChainData* data =
      static_cast<SBCCharacterChainData*>(displayList.allocUserData(static_cast<int>(sizeof(SBCCharacterChainData))));
  // The old callback must be saved before it is replaced below; otherwise the wrapper would chain
  // to itself without end.
  data->chain.pfnCallback = node->m_pfnCallback;
  data->chain.pUserData = node->m_pUserData;
  data->fOpacity = fOpacity;
  node->m_pfnCallback = vChainDataCallBack;
  node->m_pUserData = data;
}

CDisplayListNode* CBCCharacter::addToDisplayList(CDisplayList& displayList) {
  if (m_bSkipDisplayOnce) {
    m_bSkipDisplayOnce = false;
    return nullptr;
  }
  // Returning here also leaves the last visible frame unchanged, so a character without a model,
  // or seen from inside, does not count as visible.
  if (!*m_modelInstance.getModelName() || bSeenFromInside(displayList)) return nullptr;
  // Paired with instanceRestore below; a return added between the two would leave the list's
  // instance state changed.
  instance(displayList);
  uint32_t flags = m_modelInstance.getDisplayListFlags();
  // The flag is set or cleared outright, whatever the model asked for. At opacity 0.5 the node is
  // transparent and gets the opacity wrapper; at 1 it gets neither.
  if (m_fOpacity < 1.0f)
    flags |= kNodeTransparent;
  else
    flags &= ~kNodeTransparent;
  const SDeformableModelRenderOptions options;
  CDisplayListNode* node = m_modelInstance.addToDisplayListNoTrivialReject(displayList, flags, this, options);
  if (node && m_fOpacity < 1.0f) vChainOpacity(displayList, node, m_fOpacity);
  displayList.instanceRestore();
  if (node) {
    if (m_bShadowEnabled) {
      // Both caster flags are cleared so that the character does not throw a model shadow on top
      // of the blob.
      node->m_nFlags &= ~(kNodeShadowCaster | kNodeCheapShadowCaster);
      m_oShadow.addToDisplayList(displayList);
    } else if (getCastShadows()) {
      node->m_nFlags |= kNodeShadowCaster;
    }
    setLastVisibleFrame(gFrameNumber);
  }
  return node;
}

// ---- Saved state -------------------------------------------------------------------------------

int CBCCharacter::getSaveStateSize() { return kSaveStateSize; }

void CBCCharacter::saveState(COutStream& stream) {
  const uint8_t bCreated = isEnabled() ? 1 : 0;
  stream.write(&bCreated, 1);
}

bool CBCCharacter::loadState(CInStream& stream, String& error) {
  uint8_t bCreated = 0;
  if (stream.read(&bCreated, 1) != 1) {
    error = "CBCCharacter::loadState - error reading bCreated";
    return false;
  }
  // Only 0 and 1 are ever saved: anything else is a damaged save, refused before it
  // changes the actor.
  if (bCreated > 1) {
    error.printf("CBCCharacter::loadState - bad bCreated %d", static_cast<int>(bCreated));
    return false;
  }
  // Only the status is stored; onEnabled is not called from here.
  m_nCreateStatus = bCreated ? kStateEnabled : kStateDisabled;
  return true;
}

// ---- Physics reads ----------------------------------------------------------------------------

// The body's motion of the last step is read back every frame (a networked game moves its
// characters itself).
bool CBCCharacter::shouldUpdateSimFromLastFrame() { return !gMultiplayer; }

bool CBCCharacter::shouldAddGravity() {
  // Off the line path the base class decides. On it, the listed states merely hand the question
  // back to the base, and any other state, or having no machine, means no gravity.
  if (!m_bOnTightrope) return CCharacter::shouldAddGravity();
  // On a line path only the states that leave it fall.
  static const EState kFallingStates[] = {S_ROLLFORWARD,    S_FALL,        S_POLESWING,         S_POLESWINGREVERSE,
                                          S_SHIELDCLIMB,    S_JUMPTOPOLESWING, S_JUMPTOSHIELDCLIMB};
  for (EState state : kFallingStates)
    if (bInState(state)) return CCharacter::shouldAddGravity();
  return false;
}

// The weapon slots live in BCCharacterWeapons.cpp.

// ---- Small operations --------------------------------------------------------------------------

float CBCCharacter::fGetMass() { return CPhysics::convertLbsToMass(fGetWeight()); }
// Resets the scale so that one state's turn rate does not carry over into the next.
void CBCCharacter::vPreSetupState() { m_fTurnRateScale = 1.0f; }
bool CBCCharacter::isOnGround() { return isTouchingFloor() || isOnTopOfAnotherGeom() || m_bOnTightrope; }

bool CBCCharacter::bProcessEvent(EEvent eEvent, CActor* poActor) {
  // The machine receives only the event number, so the actor is stored before dispatch for the
  // states to read. A null actor replaces the previous one as well.
  m_hEventActor = CEntityHandle<CActor>(poActor);
  if (!m_poSM) {
    REDTEXT(kBCCharacterChannel, "CBCCharacter::bProcessEvent: %s has no state machine\n", getName());
    return false;
  }
  return m_poSM->bProcessEvent(eEvent);
}

bool CBCCharacter::bBeingCountered() { return bInState(S_COUNTERED); }
bool CBCCharacter::bInState(EState eState) const { return m_poSM && m_poSM->m_eCurrentState == eState; }

bool CBCCharacter::bValidGameActorFlag(CActor* poActor, unsigned int nFlag) {
  return poActor && poActor->bGetGameActorFlag(static_cast<int>(nFlag));
}

void CBCCharacter::vPush(CVector vecDir, float fAmount) {
  // Old pushes fade instead of being replaced: three quarters of the old direction and three
  // tenths of the old amount remain. Pushes of 10 in a row give 10, 13 and 13.9 and level off near
  // 14.3; a repeated direction grows towards four times its length.
  m_vecPush = m_vecPush * 0.75f + vecDir;
  m_fPush = fAmount + 0.3f * m_fPush;
}

void CBCCharacter::vApplyCanceledRotation() {
  // Allows a half turn, the largest heading change there can be, so that the allowance does not
  // cut short the alignment below.
  m_fTurnAllowance = kPi;
  CEulerAngles target = getOrientation();
  // Only the heading of the held-back rotation is used; its pitch and roll are dropped.
  target.heading += quat2euler_L2P(m_modelInstance.m_canceledRotation).heading;
  rotateToAlign(target);
  // Cleared once used, so that a second call does not turn the character again by the same amount.
  m_modelInstance.m_canceledRotation.identity();
}
