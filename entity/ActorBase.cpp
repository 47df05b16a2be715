/*
 * Keeps an actor's placement in step with what depends on it: Euler angles, rotation matrix,
 * bounds, its entry in the spatial tree, and the actors attached to it or resting on it. Moves go
 * through setPos, which updates the fields, refiles the actor, then moves children by their stored
 * offsets and riders by the change; warpTo first ends the actor's own resting. Loaded properties
 * land in the fields directly, so setup checks them and rebuilds the matrix before onEnabled files
 * the actor. The rest answers collision queries in the actor's own frame, turns contacts into
 * impulses, and hands the actor to script events and display lists.
 */
#include "entity/ActorBase.h"

#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "collision/CollisionInfo.h"
#include "collision/CollisionNotify.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/Address32.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/ActorBaseNet.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/net/NetEntityClassType.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "game/flow/DamageInfo.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/text/RWBase.h"
#include "physics/Body.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/CollisionKernel.h"
#include "platform/sound/SoundEngineBase.h"
#include "render/DisplayList.h"
#include "render/DisplayListPrim.h"
#include "render/Mini3D.h"
#include "render/Model.h"
#include "render/ModelInstance.h"
#include "render/ParticleFx.h"
#include "script/EventCondition.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstring>

namespace {

const char kCreateStatusTag[] = "createStatus";
const int kAimPointBufferSize = 21;

// The synchronized properties "pos" and "orient".
class CNetCActorBasePropertyList : public CNetEntityClassType {
 public:
  // Starts at the two synchronized members; initProperties reports the two remote calls separately
  // through countRemoteCall.
  CNetCActorBasePropertyList() { m_nProperties = 2; }
};
CNetCActorBasePropertyList NetCActorBase_networkPropertyList;

// The default box stands on the actor's origin, 8 units high. The one below is centred on the
// origin, 6 units a side, and is what setupGracefully gives an actor whose set-up failed.
const CBoundingBox3D kDefaultBounds(CVector(-4.0f, 0.0f, -4.0f), CVector(4.0f, 8.0f, 4.0f));
const CBoundingBox3D kFailedSetupBounds(CVector(-3.0f, -3.0f, -3.0f), CVector(3.0f, 3.0f, 3.0f));

bool isFinite(const CEulerAngles& e) {
  return std::isfinite(e.pitch) && std::isfinite(e.heading) && std::isfinite(e.bank);
}
bool isFinite(const CMatrix& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(m.m[r][c])) return false;
  return true;
}
// All sixteen entries count, so one bad number in the rotation, the translation or the last column
// refuses the whole transform.
bool isFinite(const CXForm& x) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(x.m[r][c])) return false;
  return true;
}
// An exact test: a difference of any size counts as a change, and NaN never equals itself.
bool sameAngles(const CEulerAngles& a, const CEulerAngles& b) {
  return a.pitch == b.pitch && a.heading == b.heading && a.bank == b.bank;
}

CMatrix matrixOf(const CEulerAngles& angles) {
  CMatrix m;
  m.genMatrix(angles);
  return m;
}

// The user block of a basic callback node: the actor, then the pointer handed to it.
void actorBaseBasicDisplayListCallback(SDisplayListCallbackInfo* info) {
  // addBasicCallbackToDisplayList lays this block out. block[1] is either the caller's own pointer
  // or the address of the copy that follows the two pointers.
  void** block = static_cast<void**>(info->poNode->m_pUserData);
  static_cast<CActorBase*>(block[0])->basicDisplayListCallback(info, block[1]);
}

}  // namespace

int CActorBase::fileVersion = 8;
// -1 means not registered yet; markPositionChanged and markOrientationChanged do nothing until
// initProperties has stored the real indices.
int CActorBase::CRPC_net_warpToProxy::propertyIndex = -1;
int CActorBase::CRPC_net_enableProxy::propertyIndex = -1;
int CActorBase::CNetVar_pos::propertyIndex = -1;
int CActorBase::CNetVar_orient::propertyIndex = -1;
const char* const CActorBase::kIgnoredList =
    "CAINode|CSplinePath|CVolFog|CWayPoint|CTrigger|CLiteBulb|CSpinner|COrvantaBarrier|CBarrier|CScriptedPath|"
    "CVexlerChallenge|CProtectiveBars|CProp";

// ---- Class registration -------------------------------------------------------------------

CEntityClassType& CActorBase::registryEntry() {
  // Built on first use, so the start-up order of statics in different files does not matter, and
  // the call to the parent's registryEntry makes the parent's record exist before this one.
  static CEntityClassType type("CActorBase", nullptr, &fileVersion, 8, &CEntity::registryEntry(), sizeof(CActorBase),
                               &NetCActorBase_networkPropertyList);
  return type;
}

CEntityClassType* CActorBase::getClassType() const { return &registryEntry(); }

void CActorBase::initClass(CEntityClassTypeRegistry* registry) {
  // Properties are added only when registerClass returns true; adding them to the same record
  // again would list them twice. The script export runs either way.
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CActorBase", "CEntity", -1);
  OstrelVirtualMachine::forwardDeclareClass("CActor");
  OstrelVirtualMachine::forwardDeclareClass("CRoom");
  OstrelVirtualMachine::forwardDeclareClass("SDamageInfo");
  initClass_IMPL();
}

void CActorBase::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeCString, "Name", "name", ENTITY_MEMBER_OFFSET(CActorBase, m_name), true, kNameSize);
  type.add(P::kTypeInt, "Level Section", "levelSection", ENTITY_MEMBER_OFFSET(CActorBase, m_nLevelSection), true, 4)
      ->setFlag(P::kFlagNotWritten, true);
  type.add(P::kTypeInt, "Initially created", kCreateStatusTag, ENTITY_MEMBER_OFFSET(CActorBase, m_nCreateStatus), true,
           4);
  type.add(P::kTypeInt, "Sort Reference Point", "sortType", ENTITY_MEMBER_OFFSET(CActorBase, m_nSortType), true, 4);
  type.add(P::kTypeFloat, "Sort Bias", "sortBias", ENTITY_MEMBER_OFFSET(CActorBase, m_fSortBias), true, 4);
  type.add(P::kTypeBool, "Cast Shadows", "castShadows", ENTITY_MEMBER_OFFSET(CActorBase, m_bCastShadows), true, 1);
  type.add(P::kTypeBool, "Allow Rim Lighting on Gen2", "allowRimLighting",
           ENTITY_MEMBER_OFFSET(CActorBase, m_bAllowRimLighting), true, 1);
  type.add(P::kTypeBool, "Is Networked", "networked", ENTITY_MEMBER_OFFSET(CActorBase, m_bNetworked), true, 1);
  CEntityProperty* pos =
      type.add(P::kTypeVector, "Position (x, y, z)", "pos", ENTITY_MEMBER_OFFSET(CActorBase, m_vecWorldPosition), true, 12);
  pos->setFlag(P::kFlagSynchronized, true);
  CNetVar_pos::propertyIndex = pos->m_index;
  CEntityProperty* orient = type.add(P::kTypeEulerAngles, "Orientation (h, p, b)", "orient",
                                     ENTITY_MEMBER_OFFSET(CActorBase, m_oOrientation), true, 12);
  orient->setFlag(P::kFlagSynchronized, true);
  CNetVar_orient::propertyIndex = orient->m_index;
  CEntityProperty* warp = type.add(P::kTypeRemoteCall, "None", "CActorBase_CRPC_net_warpToProxy",
                                   ENTITY_MEMBER_OFFSET(CActorBase, m_warpToProxy), true, 12);
  warp->setFlag(P::kFlagSynchronized | P::kFlagRemoteCall, true);
  CRPC_net_warpToProxy::propertyIndex = warp->m_index;
  NetCActorBase_networkPropertyList.countRemoteCall();
  CEntityProperty* enable = type.add(P::kTypeRemoteCall, "None", "CActorBase_CRPC_net_enableProxy",
                                     ENTITY_MEMBER_OFFSET(CActorBase, m_enableProxy), true, 1);
  enable->setFlag(P::kFlagSynchronized | P::kFlagRemoteCall, true);
  CRPC_net_enableProxy::propertyIndex = enable->m_index;
  NetCActorBase_networkPropertyList.countRemoteCall();
  type.add(P::kTypeFloat, "Process radius", "processRadius", ENTITY_MEMBER_OFFSET(CActorBase, m_fProcessRadius), true,
           4);
  type.add(P::kTypeEventCommand, "onGetHurt Command", "damageFilterEvent",
           ENTITY_MEMBER_OFFSET(CActorBase, m_damageFilterEvent), true, 20);
  type.add(P::kTypeBool, "Actors can rest on me ?", "restOnActorValid",
           ENTITY_MEMBER_OFFSET(CActorBase, m_bRestOnActorValid), true, 1);
  // By index: adding properties may have moved the records the pointers above named.
  initActorBaseNetworkProperties(NetCActorBase_networkPropertyList, type,
                                 type.getPropertyByIndex(CNetVar_pos::propertyIndex),
                                 type.getPropertyByIndex(CNetVar_orient::propertyIndex));
}

// ---- Construction and destruction ---------------------------------------------------------

CActorBase::CActorBase()
    : m_nLevelSection(0),
      m_actorFlags(kFlagListedForRendering | kFlagMayProcess),
      m_nCreateStatus(kStateEnabled),
      m_nValidity(kValidityMarker),
      m_nSortType(0),
      m_fSortBias(0.0f),
      m_bCastShadows(false),
      m_bAllowRimLighting(false),
      m_bNetworked(false),
      m_vecWorldPosition(0.0f, 0.0f, 0.0f),
      m_oOrientation(0.0f, 0.0f, 0.0f),
      m_setupState(eSetupNone),
      m_processPriority(100),
      m_fProcessRadius(250.0f),
      m_bWasVisible(false),
      m_boundingSphereRadius(0.0f),
      m_worldBoundsCenter(0.0f, 0.0f, 0.0f),
      m_attachParent(nullptr),
      m_restingOn(nullptr),
      m_bspNode(-1),
      m_bspEntry(-1),
      m_bspCollider(-1),
      m_room(-1),
      m_roomCount(0),
      m_rooms(),
      m_damageFilterEvent("void <actor>_preGetHurt(@CActor actor, @SDamageInfo damage)", 8),
      m_firstAttachedChild(nullptr),
      m_nextAttachedSibling(nullptr),
      m_bRestOnActorValid(true),
      m_restPart(-1),
      m_firstRestingActor(nullptr),
      m_nextRestingActor(nullptr),
      m_bHasFilingExtraBox(false),
      m_filingRadius(0.0f),
      m_worldFilingCenter(0.0f, 0.0f, 0.0f),
      m_nextActor(nullptr),
      m_prevLink(nullptr),
      m_lastVisibleFrame(gFrameNumber - 999),
      m_lastEnabledFrame(0) {
  m_name[0] = 0;
  m_renderStats.reset();
  m_attachOffset.identity();
  m_orientationMatrix.identity();
  m_oOrientation = CEulerAngles(wrapAngle(m_oOrientation.pitch), wrapAngle(m_oOrientation.heading),
                                wrapAngle(m_oOrientation.bank));
  m_orientationMatrix = matrixOf(m_oOrientation);
  // Comes last because it reads the position and the matrix set above. m_bspNode is still -1, so
  // this does not file the half-built actor in the tree.
  setBoundingBox(kDefaultBounds);
}

// Breaks the links other objects hold to this actor before its memory goes. The loop over the
// children ends because detachMe takes the child off m_firstAttachedChild, and the riders are
// released before the actor leaves the list.
CActorBase::~CActorBase() {
  m_nValidity = 0;
  gSoundBase->unregisterActorGameObject(this);
  removeFromBsp();
  detachMe();
  while (m_firstAttachedChild) m_firstAttachedChild->detachMe();
  stopRestingOnActor();
  releaseRestingActors();
  detachFromList();
  m_nCreateStatus = kStateDeleted;
  m_setupState = eSetupNone;
  if (gHeroCount > 0 && gHeroList[0] == this) {
    gHeroList[0] = nullptr;
    gHeroCount = 0;
  }
  if (gGameBase) gGameBase->forgetActor(this);
}

void CActorBase::deleteThis() { delete this; }

void deleteActor(CActor* actor) {
  if (!actor) return;
  // The game hears of the removal while the actor is still whole; by the time the base destructor
  // calls forgetActor, the derived parts are already gone.
  if (gGameBase) gGameBase->aboutToRemoveActor(actor);
  actor->deleteThis();
}

CActor* createActorOfType(const char* className, char* error, int errorSize) {
  DynamicString message;
  CEntity* entity = gActorClassRegistry->createByClassName(className, message);
  // An entity of another kind fails the cast and is deleted below, since the caller gets null and
  // could not free it. The message is copied out after a success as well.
  CActor* actor = dynamic_cast<CActor*>(entity);
  if (entity && !actor) {
    message.printf("createActorOfType - %s is not an actor class", className ? className : "(null)");
    delete entity;
  }
  copyErrorText(message, error, errorSize);
  return actor;
}

// ---- Property text ------------------------------------------------------------------------

bool CActorBase::writeText(CWriter& writer, String& error) { return CEntity::writeText(writer, error); }

bool CActorBase::readPropertyText(const char* tag, CInStream& value, String& error) {
  if (!tag || __qev_stricmp(tag, kCreateStatusTag) != 0) return CEntity::readPropertyText(tag, value, error);
  // A value that does not parse fails the property with no message of its own.
  DynamicString parseError;
  int n;
  if (!CRWBase::readText_int(value, &n, parseError)) return false;
  // The text is a plain on or off: 1 or 5 enables, 0 or -2 disables. writePropertyText gives back
  // 1 or 0, so other values of the status word are not written under this tag.
  m_nCreateStatus = n > 0 ? kStateEnabled : kStateDisabled;
  return true;
}

bool CActorBase::writePropertyText(const char* tag, COutStream& value, String& error) {
  if (!tag || __qev_stricmp(tag, kCreateStatusTag) != 0) return CEntity::writePropertyText(tag, value, error);
  int n = isEnabled() ? 1 : 0;
  return CRWBase::writeText_int(value, &n, error);
}

uint32_t CActorBase::s_nNamingCount = 0;

void CActorBase::setName(const char* name) {
  noteNaming();
  if (!name) name = "";
  // strncpy writes no terminating zero when the name fills the space, so the last byte is set by
  // hand; longer names are cut to kNameSize - 1 characters.
  std::strncpy(m_name, name, kNameSize - 1);
  m_name[kNameSize - 1] = 0;
}

// ---- Network hooks (local paths only) -----------------------------------------------------

void CActorBase::onNetworkCreated(bool bDynamic) {
  CEntity::onNetworkCreated(bDynamic);
  m_actorFlags |= kFlagDynamic;
}

void CActorBase::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {}

void CActorBase::markPositionChanged() {
  if (CNetVar_pos::propertyIndex >= 0) setPropertyChanged(CNetVar_pos::propertyIndex);
}

void CActorBase::markOrientationChanged() {
  if (CNetVar_orient::propertyIndex >= 0) setPropertyChanged(CNetVar_orient::propertyIndex);
}

// ---- Life cycle ---------------------------------------------------------------------------

bool CActorBase::setup(String& error, CStrList& warnings) {
  // Level text can carry "nan", "inf" or a place far outside the world; an actor placed
  // there could never be moved, culled or hit sensibly, so its set-up fails.
  if (!isValidPosition(m_vecWorldPosition)) {
    error.printf("CActorBase::setup - %s has an invalid position %g,%g,%g", m_name, m_vecWorldPosition.x,
                 m_vecWorldPosition.y, m_vecWorldPosition.z);
    return false;
  }
  if (!isFinite(m_oOrientation)) {
    error.printf("CActorBase::setup - %s has an invalid orientation %g,%g,%g", m_name, m_oOrientation.pitch,
                 m_oOrientation.heading, m_oOrientation.bank);
    return false;
  }
  // Angles a whole turn apart mean the same, so they are brought into the range -pi to pi. The
  // change is marked only if a number differs, so an actor loaded within the range does not count
  // as changed.
  CEulerAngles wrapped(wrapAngle(m_oOrientation.pitch), wrapAngle(m_oOrientation.heading),
                       wrapAngle(m_oOrientation.bank));
  if (!sameAngles(wrapped, m_oOrientation)) {
    m_oOrientation = wrapped;
    markOrientationChanged();
  }
  // The angles may have been loaded without going through setPos, so the matrix is rebuilt from
  // them first. The centres need the matrix and have to be current before the actor is filed
  // again.
  m_orientationMatrix = matrixOf(m_oOrientation);
  updateWorldBoundsCenter();
  reinsertIntoBsp();

  // The attachment was measured with the placement of that time, so it is made again now: without
  // a tag the present relative place is kept, with one the child is put on the tag.
  if (m_attachParent) {
    // Re-attaching detaches first, which empties the tag.
    DynamicString tag;
    tag = m_attachTag;
    CActorBase* parent = m_attachParent;
    if (tag.isEmpty())
      parent->attachActor(self());
    else
      parent->attachActorToTag(self(), tag, false);
  }

  // Puts the last sighting 999 frames back, so wasVisible says no for any window shorter than
  // that.
  m_lastVisibleFrame = gFrameNumber - 999;
  m_actorFlags &= ~kFlagProcessing;
  return m_damageFilterEvent.setup(error);
}

// A failed actor gets the substitute box and returns before onEnabled, so it is not filed from
// here. eSetupDone must be set before onEnabled is called, because onEnabled files an actor in
// that state only.
bool CActorBase::setupGracefully(String& error, CStrList& warnings) {
  m_setupState = eSetupRunning;
  if (!setup(error, warnings)) {
    m_setupState = eSetupFailed;
    setBoundingBox(kFailedSetupBounds);
    return false;
  }
  m_setupState = eSetupDone;
  onEnabled(isEnabled());
  return true;
}

// For callers that cannot go on without the actor: a failure ends in GTFO with the name and the
// error text, and the warnings are dropped.
void CActorBase::setupUngracefully() {
  DynamicString error;
  CStrList warnings;
  if (!setupGracefully(error, warnings)) GTFO("Cant' setup actor %s.  %s", m_name, static_cast<const char*>(error));
}

bool CActorBase::soundIgnored() const { return isOfType(kIgnoredList); }

void CActorBase::onEnabled(bool bEnabled) {
  if (bEnabled) {
    m_nCreateStatus = kStateEnabled;
    if (!soundIgnored()) gSoundBase->registerActorGameObject(this, m_name);
  } else {
    // Processing and resting end while the status still says enabled, so the hooks called from
    // here see the actor in its old state.
    if (m_actorFlags & kFlagProcessing) stopProcessing(eStopProcessingDisabled);
    stopRestingOnActor();
    releaseRestingActors();
    if (!soundIgnored()) gSoundBase->unregisterActorGameObject(this);
    m_nCreateStatus = kStateDisabled;
  }
  // Both conditions are needed for filing. An actor enabled before its set-up is done stays out of
  // the tree until setupGracefully calls here again.
  if (isEnabled() && m_setupState == eSetupDone) {
    if (m_bspNode < 0) insertIntoBsp();
  } else {
    removeFromBsp();
  }
}

void CActorBase::enable(bool bEnable) {
  if (!gGameBase) return;
  gGameBase->enableActor(self(), bEnable);
  // The remote call's local path: for local role 1 the same change once more, which
  // changes nothing further.
  if (getLocalRole() == 1) {
    m_enableProxy.pack(bEnable);
    m_enableProxy.unpack_exec_local();
  }
}

void CActorBase::setProcessRadius(float radius) {
  // NaN compares false and is refused with the negative radii.
  if (radius >= 0.0f) m_fProcessRadius = radius;
}

// ---- The actor list -----------------------------------------------------------------------

void CActorBase::addToEndOfList(CActor** head, CActor** tail) {
  // An actor is in one list at most, so it leaves the old one first. m_prevLink holds the address
  // of the pointer that names this actor, either the list's head or the predecessor's m_nextActor,
  // so detachFromList can unlink without knowing which it is.
  detachFromList();
  if (*tail) {
    CActorBase* last = *tail;
    last->m_nextActor = self();
    m_prevLink = &last->m_nextActor;
  } else {
    *head = self();
    m_prevLink = head;
  }
  *tail = self();
  m_nextActor = nullptr;
}

void CActorBase::detachFromList() {
  // A null m_prevLink means the actor is in no list, so a second call does nothing.
  if (!m_prevLink) return;
  *m_prevLink = m_nextActor;
  if (!m_nextActor) {
    // The last actor is leaving, so the game's pointer to the end has to step back. The call comes
    // before the links are cleared, while m_prevLink still leads to the predecessor.
    if (gGameBase) gGameBase->updatePointerToLastActorInList(this);
  } else {
    static_cast<CActorBase*>(m_nextActor)->m_prevLink = m_prevLink;
  }
  m_nextActor = nullptr;
  m_prevLink = nullptr;
}

CActor* CActorBase::getPrevActorInSituation() const {
  if (!m_prevLink) return nullptr;
  // For an actor with another before it, m_prevLink is the address of that one's m_nextActor;
  // taking off the member's offset gives the start of the actor that holds it.
  uintptr_t link = reinterpret_cast<uintptr_t>(m_prevLink);
  return reinterpret_cast<CActor*>(link - ENTITY_MEMBER_OFFSET(CActorBase, m_nextActor));
}

// ---- The spatial tree ---------------------------------------------------------------------

void CActorBase::insertIntoBsp() { gPortalSet.putActorIntoBsp(this); }

void CActorBase::removeFromBsp() {
  gPortalSet.removeActorFromBsp(this);
  // -1 marks an actor that is not in the tree; reinsertIntoBsp, onEnabled and collideBitChanged go
  // by it.
  m_bspNode = -1;
  m_room = -1;
  m_roomCount = 0;
}

void CActorBase::reinsertIntoBsp() {
  // Refiles an actor already in the tree and leaves others out, so the setters can call it before
  // set-up or while the actor is disabled.
  if (m_bspNode >= 0) insertIntoBsp();
}

void CActorFlagsWord::collideBitChanged() {
  // The word is a member of an actor base only.
  CActorBase* actor = reinterpret_cast<CActorBase*>(reinterpret_cast<char*>(this) -
                                                    ENTITY_MEMBER_OFFSET(CActorBase, m_actorFlags));
  if (actor->m_bspNode >= 0) gPortalSet.actorCollideFlagChanged(actor);
}

// ---- Placement ----------------------------------------------------------------------------

float CActorBase::wrapAngle(float angle) {
  // Values from -pi to pi come back bit for bit, so setup sees no false change. The negated test
  // returns NaN unchanged as well; setup has refused it before it wraps.
  if (!(std::fabs(angle) > kPi)) return angle;
  // Shifts by pi, removes whole turns and shifts back: 1.5 pi becomes 2.5 pi, less one turn is 0.5
  // pi, less pi is -0.5 pi.
  return (angle + kPi) - kTwoPi * std::floor((angle + kPi) / kTwoPi) - kPi;
}

bool CActorBase::isValidPosition(const CVector& p) {
  return isBetween(p.x, kMaxCoordinate) && isBetween(p.y, kMaxCoordinate) && isBetween(p.z, kMaxCoordinate);
}

// Both centres depend on the position, the matrix and the boxes, so a change to any of these must
// be followed by this call, and after it by reinsertIntoBsp.
void CActorBase::updateWorldBoundsCenter() {
  CVector centre = (m_localBounds.min + m_localBounds.max) * 0.5f;
  m_worldBoundsCenter = m_vecWorldPosition + m_orientationMatrix.xformB2I(centre);
  CVector filingCentre = (m_filingBounds.min + m_filingBounds.max) * 0.5f;
  m_worldFilingCenter = m_vecWorldPosition + m_orientationMatrix.xformB2I(filingCentre);
}

void CActorBase::updateFilingBounds() {
  m_filingBounds = m_localBounds;
  if (m_bHasFilingExtraBox) m_filingBounds.add(m_filingExtraBox);
  // Half the diagonal, so a sphere of this radius about the filing centre encloses the box at any
  // rotation.
  m_filingRadius = 0.5f * (m_filingBounds.max - m_filingBounds.min).length();
}

void CActorBase::getLocalToWorld(CXForm& transform) const {
  // Built from the Euler angles, not from m_orientationMatrix. Code that changes one must keep the
  // other equal, or attached actors get another rotation than the actor's own.
  transform.setupLocalToParent(m_vecWorldPosition, m_oOrientation);
}

// Either pointer may be null, which leaves that part alone. The old placement is kept because
// riders are moved by the difference between old and new.
void CActorBase::setPos(const CVector* position, const CMatrix* rotation) {
  CVector oldPosition = m_vecWorldPosition;
  CMatrix oldRotation = m_orientationMatrix;
  // A bad rotation is dropped, but a position given with it still applies.
  if (rotation && !isFinite(*rotation)) {
    REDTEXT("Actor", "CActorBase::setPos - %s refused a rotation that is not finite", m_name);
    rotation = nullptr;
  }
  if (position) {
    CVector newPosition = *position;
    // The limits are tested so that NaN fails them too.
    if (!isValidPosition(newPosition)) {
      if (!getODEBody(nullptr))
        GTFO("\n**WARNING**\nActor %s tried to move to invalid position %g,%g,%g actor pos %g,%g,%g\n\n", m_name,
             newPosition.x, newPosition.y, newPosition.z, m_vecWorldPosition.x, m_vecWorldPosition.y,
             m_vecWorldPosition.z);
      // Park a body that flew off below the world.
      newPosition = m_vecWorldPosition;
      // Reached with a physics body; without one the invalid move ended in GTFO above. x and z
      // stay at the last valid place and y becomes -3000 plus 1000 times the random draw, unless
      // the actor is already below -1000, where it stays.
      if (newPosition.y >= -1000.0f) newPosition.y = -3000.0f + 1000.0f * fRandUnit();
    }
    if (newPosition != m_vecWorldPosition) {
      markPositionChanged();
      m_vecWorldPosition = newPosition;
    }
    // With a rotation to come, the centres and the tree wait for the block below, so the actor is
    // filed once with both parts new.
    if (!rotation) {
      updateWorldBoundsCenter();
      reinsertIntoBsp();
    }
  }
  if (rotation) {
    m_orientationMatrix = *rotation;
    CEulerAngles angles = rotation->extractPBH();
    if (!sameAngles(angles, m_oOrientation)) {
      markOrientationChanged();
      m_oOrientation = angles;
    }
    updateWorldBoundsCenter();
    reinsertIntoBsp();
  }
  // Both fields must be final here: children are placed from getLocalToWorld, riders by the step
  // from the old placement. A child's warpTo comes back to setPos when its place changes, so the
  // move runs on down the attachments.
  positionAttachedActors();
  notifyActorsRestingOnMeThatIMoved(oldPosition, oldRotation);
}

// The actor's own resting ends even when position and rotation turn out equal. setPos gets just
// the parts that differ, so an unchanged rotation is not turned into angles again.
void CActorBase::warpTo(const CVector& position, const CMatrix& rotation, bool bFlag) {
  // Packed for a transport to send; there is none, so nothing more happens with it.
  if (getLocalRole() == 0) m_warpToProxy.pack(position, rotation);
  stopRestingOnActor();
  bool bRotationDiffers = !(rotation == m_orientationMatrix);
  if (position != m_vecWorldPosition)
    setPos(&position, bRotationDiffers ? &rotation : nullptr);
  else if (bRotationDiffers)
    setPos(nullptr, &rotation);
}

void CActorBase::setPosEulerAngles(const CVector* position, const CEulerAngles* angles) {
  if (!angles) {
    setPos(position, nullptr);
    return;
  }
  CMatrix rotation = matrixOf(*angles);
  // setPos stores angles extracted from the matrix, and several triples give one matrix. The test
  // below also confirms that setPos took the rotation: after a refusal the matrices do not compare
  // equal and the old angles stay.
  setPos(position, &rotation);
  // Keep the caller's angles rather than the ones the matrix gives back.
  if (m_orientationMatrix == rotation && !sameAngles(m_oOrientation, *angles)) {
    m_oOrientation = *angles;
    markOrientationChanged();
  }
}

void CActorBase::warpToEulerAngles(const CVector& position, const CEulerAngles& angles) {
  CMatrix rotation = matrixOf(angles);
  // Handles the angles as setPosEulerAngles does, but warpTo also makes the actor leave its
  // carrier.
  warpTo(position, rotation, false);
  if (m_orientationMatrix == rotation && !sameAngles(m_oOrientation, angles)) {
    m_oOrientation = angles;
    markOrientationChanged();
  }
}

void CActorBase::warpToActor(CActor* destination) {
  if (!destination) {
    OstrelVirtualMachine::nativeFunctionException("CActor::warpToActor - passed a NULL destActor", -10);
    return;
  }
  warpToEulerAngles(destination->getWorldPosition(), destination->getOrientation());
}

namespace {

// Widens [lo, hi] evenly on both sides to at least the extent.
void widenAxis(float& lo, float& hi, float extent) {
  // A flat axis from 1 to 1 with extent 0.01 becomes 0.995 to 1.005. An inverted one from 1 to -1
  // has a current extent of -2, grows by 1.005 on both sides and ends as -0.005 to 0.005, so its
  // order is put right too.
  float current = hi - lo;
  if (!(current < extent)) return;
  float grow = (extent - current) * 0.5f;
  lo -= grow;
  hi += grow;
}

bool sameBox(const CBoundingBox3D& a, const CBoundingBox3D& b) {
  return a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z && a.max.x == b.max.x &&
         a.max.y == b.max.y && a.max.z == b.max.z;
}

}  // namespace

void CActorBase::setBoundingBox(const CBoundingBox3D& box) {
  const float kMinExtent = 0.01f;
  m_localBounds = box;
  widenAxis(m_localBounds.min.x, m_localBounds.max.x, kMinExtent);
  widenAxis(m_localBounds.min.y, m_localBounds.max.y, kMinExtent);
  widenAxis(m_localBounds.min.z, m_localBounds.max.z, kMinExtent);
  // A box of 8 by 8 by 8 has a diagonal of 13.86, so the radius is 6.93. The calls below depend on
  // each other in this order: filing box, centres, tree.
  m_boundingSphereRadius = 0.5f * (m_localBounds.max - m_localBounds.min).length();
  updateFilingBounds();
  updateWorldBoundsCenter();
  reinsertIntoBsp();
}

void CActorBase::setFilingExtraBox(const CBoundingBox3D& box) {
  // A box turned inside out (an empty one, or corrupt numbers) would shrink the filing box
  // below the bounds; it is refused and the bounds alone file the actor.
  if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z) ||
      !isValidPosition(box.min) || !isValidPosition(box.max)) {
    REDTEXT("Actor", "CActorBase::setFilingExtraBox - %s refused a box that is not valid", m_name);
    clearFilingExtraBox();
    return;
  }
  // Setting the same box again costs no refiling, so a caller may repeat it every frame.
  if (m_bHasFilingExtraBox && sameBox(m_filingExtraBox, box)) return;
  m_bHasFilingExtraBox = true;
  m_filingExtraBox = box;
  updateFilingBounds();
  updateWorldBoundsCenter();
  reinsertIntoBsp();
}

void CActorBase::clearFilingExtraBox() {
  if (!m_bHasFilingExtraBox) return;
  m_bHasFilingExtraBox = false;
  updateFilingBounds();
  updateWorldBoundsCenter();
  reinsertIntoBsp();
}

float CActorBase::getFloorHeight() {
  const float kRayLength = 100.0f;
  CCollisionInfo info;
  info.m_nPurpose = CCollisionInfo::kQueryFloorRay;
  // Otherwise the ray could hit the very actor it starts from.
  info.ignoreActor(self());
  CVector start = m_vecWorldPosition + CVector(0.0f, 2.0f, 0.0f);
  info.setupRay(start, start - CVector(0.0f, kRayLength, 0.0f));
  if (gPortalSet.collisionDetection(info) && info.getResultCount() > 0) return start.y - kRayLength * info.m_fT;
  return start.y - kRayLength;
}

CVector CActorBase::getInertialVelocity() {
  // An attached actor moves with its parent, so the parent's velocity at this point counts,
  // whatever body the actor has itself. The parent asks its own parent in the same way.
  if (m_attachParent) return m_attachParent->getPointVelocity(m_vecWorldPosition);
  dxBody* body = getODEBody(nullptr);
  if (!body) return kZeroVector;
  const float* v = BodyGetLinearVel(body);
  return CVector(v[0], v[1], v[2]);
}

CVector CActorBase::getAngularVelocity() {
  // All points of a rigid assembly turn at the same rate, so the parent's value is passed on
  // unchanged.
  if (m_attachParent) return m_attachParent->getAngularVelocity();
  dxBody* body = getODEBody(nullptr);
  if (!body) return kZeroVector;
  const float* w = BodyGetAngularVel(body);
  return CVector(w[0], w[1], w[2]);
}

CVector CActorBase::getPointVelocity(const CVector& point) {
  CVector linear = getInertialVelocity();
  CVector angular = getAngularVelocity();
  // Adds the speed that comes from turning: at 2 radians per second, a point 3 units from the axis
  // gains 6 units per second at right angles to the arm.
  return linear + angular.crossProduct(point - m_vecWorldPosition);
}

float CActorBase::getMass() {
  dxBody* body = getODEBody(nullptr);
  // 0 stands for no body; computeCollisionResponse takes no impulse for a mass of 0.
  if (!body) return 0.0f;
  Mass mass;
  BodyGetMass(body, &mass);
  return mass.mass;
}

// The middle of the box in body space, whatever the spread of the mass.
CVector CActorBase::getBodyCog() { return (m_localBounds.min + m_localBounds.max) * 0.5f; }

CVector CActorBase::getLookAtPoint() { return m_vecWorldPosition + CVector(0.0f, 0.25f, 0.0f); }

CVector CActorBase::getFocusPoint() { return m_worldBoundsCenter; }

CVector CActorBase::getWTargetPos() {
  // getAimPointList is told no capacity, so what it writes must fit in kAimPointBufferSize
  // entries. Its first point is in body space and is turned into the world; with no points the
  // centre of the bounds serves.
  CVector points[kAimPointBufferSize];
  if (getAimPointList(points) >= 1) return m_vecWorldPosition + m_orientationMatrix.xformB2I(points[0]);
  return m_worldBoundsCenter;
}

int CActorBase::getObstacleBoxCount(CBoundingBox3D* boxes, int capacity) {
  // The count is 1 even with no room to write, so a caller can ask with a null array first.
  if (boxes && capacity > 0) boxes[0] = m_localBounds;
  return 1;
}

// A red cross of size 2 at each aim point, as the list gives it, drawn at once through the
// render device in the current model space.
void CActorBase::debugAimPoints() {
  CVector points[kAimPointBufferSize];
  const int count = getAimPointList(points);
  for (int i = 0; i < count && i < kAimPointBufferSize; ++i) gEd.draw3DCross(points[i], 2.0f, 0xFFFF0000u);
}

// ---- Collision and damage -----------------------------------------------------------------

bool CActorBase::collideWithMe(CCollisionInfo& info) {
  if (info.m_nPurpose != CCollisionInfo::kQueryActorBox) return false;
  return collideWithMyBoundingBox(info);
}

bool CActorBase::collideWithMyBoundingBox(CCollisionInfo& info) {
  // The query is copied into the actor's frame, where the box lies along the axes, and a hit is
  // carried back to the caller's frame. After a miss nothing is carried back.
  CScratchCollisionInfo local;
  info.instance(m_vecWorldPosition, m_orientationMatrix, local.get());
  if (!local->intersectBox(m_localBounds)) return false;
  info.instanceRestore(m_vecWorldPosition, m_orientationMatrix, local.get());
  return true;
}

bool CActorBase::collideWithMyModelCollisionMeshes(CCollisionInfo& info, const CModelInstance& instance) {
  {
    // One cheap test against the bounds can spare the loop over the parts. This scratch query ends
    // with the block, before the loop makes one per part.
    CScratchCollisionInfo local;
    info.instance(m_vecWorldPosition, m_orientationMatrix, local.get());
    if (local->trivialRejectBox(m_localBounds)) return false;
  }
  const CModel* model = instance.getModelPtr();
  if (model == nullptr) return false;
  CXForm bodyToWorld;
  getLocalToWorld(bodyToWorld);
  bool bHit = false;
  // Collision parts are numbered behind the drawn ones: with 5 render parts and 2 collision parts
  // they are parts 5 and 6.
  const int first = model->getRenderPartCount();
  for (int c = 0; c < model->collisionPartCount; ++c) {
    const int part = first + c;
    if (!instance.getPartStatus(part)) continue;
    // The part's frame in the world: the part placed in the actor, the actor in the world.
    const CXForm partToWorld = model->getPartToWorldMatrix(part, instance.getCurrentFrame()) * bodyToWorld;
    const CVector position = partToWorld.extractTrans();
    CMatrix orientation;
    partToWorld.extractDirMatrix_L2P(orientation);
    CScratchCollisionInfo local;
    info.instance(position, orientation, local.get());
    if (!local->intersectCollisionMesh(model->getCollisionPart(part))) continue;
    info.instanceRestore(position, orientation, local.get());
    bHit = true;
    // A query content with any hit ends at the first; others go on, as a later part may lie
    // nearer.
    if (info.m_bAnyHit) return true;
  }
  return bHit;
}

namespace {

// A result of a skinned model's query in the actor's frame: the part it hit in the part
// index. False when the query has no slot to give.
bool recordSkeletalModelHit(CCollisionInfo& local, float t, const CVector& point, const CVector& normal) {
  local.updateIntersectT(t);
  SCollisionResult* slot = local.nextResult(t);
  if (slot == nullptr) {
    REDTEXT("General", "CActorBase::collideWithMySkeletalModel() Invalid intersection point.\n");
    return false;
  }
  slot->m_context = local.m_context;
  // The part number is a static of CDeformableModel left by the query just made, so a hit has to
  // be recorded before another skinned model is queried.
  slot->m_context.m_entity.m_nIndex2 = CDeformableModel::intersectedPart;
  slot->m_vecPoint = point;
  slot->m_vecNormal = normal;
  slot->m_fT = t;
  return true;
}

bool skeletalModelRayHit(CCollisionInfo& local, CDeformableModelInstance& instance) {
  const SCollisionRay& ray = local.getRay();
  const float t = instance.approxRayTrace(&ray.m_vecStart, &ray.m_vecDelta);
  // t is a fraction of the ray: below 0 counts as no hit, above 1 lies past the end, and a t not
  // below m_fT is no nearer than the hit already held.
  if (t < 0.0f || t > 1.0f || t >= local.m_fT) return false;
  return recordSkeletalModelHit(local, t, ray.m_vecStart + ray.m_vecDelta * t, CDeformableModel::intersectionNormal);
}

bool skeletalModelSphereHit(CCollisionInfo& local, CDeformableModelInstance& instance) {
  const SCollisionSphere& sphere = local.getSphere();
  if (!(sphere.m_fRadius > 0.0f)) return false;
  CVector closest;
  // Dividing by the radius, tested above 0 first, puts the result on the same 0 to 1 scale as a
  // ray's: radius 2 with the surface 1.5 away gives 0.75, and above 1 the sphere does not touch.
  const float d = instance.approxFindDistanceToPoint(sphere.m_vecOrg, &closest) / sphere.m_fRadius;
  if (d >= local.m_fT || d > 1.0f) return false;
  float length = 0.0f;
  // The normal runs from the closest point toward the sphere's centre.
  return recordSkeletalModelHit(local, d, closest, collisionDirection(sphere.m_vecOrg - closest, length));
}

// Each shown part's box placed on its bone, as twelve triangles.
bool skeletalModelPartBoxesHit(CCollisionInfo& local, CDeformableModelInstance& instance) {
  const CDeformableModel* model = instance.getModelPtr();
  bool bHit = false;
  for (int p = 0; p < model->getPartCount(); ++p) {
    if (!instance.getPartStatus(p)) continue;
    const SDeformableModelPart& part = *model->part(p);
    CXForm canonicalToBody;
    canonicalToBody.identity();
    instance.getBoneCanonicalToBodyMatrix(part.m_bone, &canonicalToBody);
    CVector corners[8];
    CBoundingBox3D bounds;
    bounds.setToEmpty();
    // The corners are moved one by one because the bone can turn the box. The upright box around
    // them serves just the quick rejection; the triangles give the real answer.
    for (int i = 0; i < 8; ++i) {
      corners[i] = part.m_box.corner(i) * canonicalToBody;
      bounds.add(corners[i]);
    }
    if (local.trivialRejectBox(bounds)) continue;
    // The results copy the context: they carry the part in its part index.
    const int callerPart = local.m_context.m_entity.m_nIndex2;
    local.m_context.m_entity.m_nIndex2 = p;
    const bool bPartHit = local.intersectBoxTriangles(corners);
    // Put back after a miss as well, so the caller's context is as it was before the next part.
    local.m_context.m_entity.m_nIndex2 = callerPart;
    if (!bPartHit) continue;
    bHit = true;
    if (local.m_bAnyHit) return true;
  }
  return bHit;
}

}  // namespace

bool CActorBase::collideWithMySkeletalModel(CCollisionInfo& info, CDeformableModelInstance& instance) {
  if (instance.getModelPtr() == nullptr) return collideWithMyBoundingBox(info);
  CScratchCollisionInfo local;
  info.instance(m_vecWorldPosition, m_orientationMatrix, local.get());
  if (local->trivialRejectBox(*instance.getGoodBoundingBox())) return false;
  bool bHit;
  // Rays and spheres use the model's own approximate queries; other shapes are tested against the
  // boxes of the shown parts.
  switch (local->getPrimitiveType()) {
    case kPrimRay:
      bHit = skeletalModelRayHit(*local, instance);
      break;
    case kPrimSphere:
      bHit = skeletalModelSphereHit(*local, instance);
      break;
    default:
      bHit = skeletalModelPartBoxesHit(*local, instance);
      break;
  }
  if (bHit) info.instanceRestore(m_vecWorldPosition, m_orientationMatrix, local.get());
  return bHit;
}

int CActorBase::collisionNotify(int count, SCollisionNotify* notifications) {
  for (int i = 0; i < count; ++i) {
    SCollisionNotify& notify = notifications[i];
    // A notification without the response flag pushes nothing here but still goes to
    // convertCollisionToDamage below.
    if (!notify.m_nFlags[SCollisionNotify::kFlagResponse]) continue;
    CVector impulse;
    if (computeCollisionResponse(notify, &impulse)) receiveImpulseForce(impulse, &notify.m_result.m_vecPoint);
  }
  return convertCollisionToDamage(count, notifications);
}

bool CActorBase::computeCollisionResponse(const SCollisionNotify& notify, CVector* impulse) {
  const float kMinSpeed = 0.0001f;
  const float kMinApproachSpeed = 0.05f;
  float invMass;
  if (dxBody* body = getODEBody(nullptr)) {
    invMass = computeInvEffectiveMass(body, notify.m_result);
  } else {
    float mass = getMass();
    if (!(mass > 0.0f)) return false;
    invMass = 1.0f / mass;
  }
  // Two bodies that cannot move (both inverse masses 0) take no impulse rather than an
  // infinite one.
  const float invMassSum = notify.m_fInvEffectiveMass + invMass;
  if (!(invMassSum > 0.0f)) return false;
  const CVector& normal = notify.m_result.m_vecNormal;
  const CVector relative = notify.m_vecPointVelocity - getPointVelocity(notify.m_result.m_vecPoint);
  CVector direction;
  float approachSpeed;
  // With no normal the push follows the relative motion: direction is set against it, and since
  // the impulse runs against direction, this actor is carried along with the partner.
  if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) {
    float speed = relative.length();
    if (!(speed >= kMinSpeed)) return false;
    direction = relative * (-1.0f / speed);
    approachSpeed = speed;
  } else {
    direction = normal;
    // The sign takes a normal that points from this actor toward the partner, so a partner closing
    // in gives a negative product. Closing at 4 with restitution 0.5 gives 6; with inverse masses
    // of 0.5 and 0.5 the impulse is 6 / 1 against the normal, away from the partner.
    approachSpeed = -relative.dotProduct(direction);
  }
  approachSpeed *= 1.0f + notify.m_fRestitution;
  // Also turns away partners moving apart, whose approach speed is negative, and NaN.
  if (!(approachSpeed >= kMinApproachSpeed)) return false;
  *impulse = direction * (-approachSpeed / invMassSum);
  return true;
}

bool CActorBase::convertDamageToCollision(SDamageInfo& damage) {
  if (!damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue]) return false;
  if (gGameBase) gGameBase->queueCollisionNotify(damage.collisionNotify);
  return true;
}

void CActorBase::standardActorODEContactNotify(void* geomUserValue, const dxJointContactGroup* group) {
  CActor* actor = static_cast<CActor*>(geomUserValue);
  if (!actor || !group || !gGameBase) return;
  // The actor may be either geom of the pair; a group that holds it in neither place is dropped.
  const bool bFirst = GeomGetActor(group->m_apoGeom[0]) == actor;
  if (!bFirst && GeomGetActor(group->m_apoGeom[1]) != actor) return;
  dxGeom* other = group->m_apoGeom[bFirst ? 1 : 0];
  dxBody* otherBody = GeomGetBody(other);
  for (int i = 0; i < group->m_nCount; ++i) {
    const dxJointContact* joint = group->m_apoContacts[i];
    const ContactGeom& contact = joint->contact;
    const CVector normal(contact.normal[0], contact.normal[1], contact.normal[2]);
    SCollisionNotify notify;
    SCollisionResult& result = notify.m_result;
    notify.setActor(actor);
    notify.m_partner.m_poActor = GeomGetActor(other);
    result.m_vecPoint = CVector(contact.pos[0], contact.pos[1], contact.pos[2]);
    // The normal points from the second geom into the first: it must point into this actor.
    result.m_vecNormal = bFirst ? -normal : normal;
    // Queuing takes the partner body's velocity at the point.
    result.m_context.m_poGeom = other;
    // Reads the point and normal stored above, so it has to come after them. A partner without a
    // body cannot move: its inverse mass is 0 and this actor takes the whole change of speed.
    notify.m_fInvEffectiveMass = otherBody ? computeInvEffectiveMass(otherBody, result) : 0.0f;
    result.m_context.m_nSurface = joint->surface.mode;
    // Left off so that collisionNotify adds no impulse of its own to a contact that already has a
    // physics joint.
    notify.m_nFlags[SCollisionNotify::kFlagResponse] = 0;
    notify.m_nFlags[SCollisionNotify::kFlagQueue] = notify.m_nFlags[SCollisionNotify::kFlagValid] = 1;
    gGameBase->queueCollisionNotify(notify);
  }
}

namespace {

bool callsNothing(const CEventBase& event) { return event.bindsNoFunction(); }

}  // namespace

// The record's address goes to the script only when a filter is bound: callers often keep the
// record on their stack, which a script word cannot address.
bool CActorBase::getHurt(SDamageInfo& damage) {
  if (isEnabled() && !callsNothing(m_damageFilterEvent)) {
    // The words follow the event's declared parameters, actor then damage. The filter gets the
    // record's address, so it can change the damage in place before the caller goes on with it.
    uint32_t block[2] = {pointerToAddress32(this), pointerToAddress32(&damage)};
    m_damageFilterEvent.call(block, sizeof(block), nullptr);
  }
  return true;
}

// ---- Script events ------------------------------------------------------------------------

void CActorBase::callEventCommandPassingThis(const CEventCommand& command) {
  if (callsNothing(command)) return;
  uint32_t block[1] = {pointerToAddress32(this)};
  command.call(block, sizeof(block), nullptr);
}

int CActorBase::callEventConditionPassingThis(const CEventCondition& condition) {
  if (callsNothing(condition)) return 0;
  // The first word takes the condition's answer, the second is its argument. The result is 0 with
  // nothing bound, -1 when the call fails, and the script's value otherwise.
  uint32_t block[2] = {0, pointerToAddress32(this)};
  if (!condition.call(block, sizeof(block), nullptr)) return -1;
  return static_cast<int>(block[0]);
}

// ---- Models and effects -------------------------------------------------------------------

// A static model answers first; a skinned model blends the tag over all its channels.
bool CActorBase::getTagToBodyMatrix(const char* tag, CXForm* transform) {
  // An actor with a static model instance does not fall through to the skinned one, even if the
  // tag or the model is missing.
  if (CModelInstance* instance = getModelInstancePtr())
    return instance->getModelPtr() != nullptr && instance->getTagToBodyMatrix(tag, transform);
  const CDeformableModelInstance* skinned = getDFMInstancePtr();
  return skinned != nullptr && skinned->getModelPtr() != nullptr && skinned->getTagToBodyMatrix(tag, transform, nullptr, -1);
}

bool CActorBase::getTagToWorldMatrix(const char* tag, CXForm* transform) {
  // Transforms apply from left to right here: transform first takes tag to body, then is
  // multiplied by body to world.
  if (!transform || !getTagToBodyMatrix(tag, transform)) return false;
  CXForm localToWorld;
  getLocalToWorld(localToWorld);
  *transform = *transform * localToWorld;
  return true;
}

// The effect follows the actor by the addresses of its position and rotation matrix, so
// every later move carries it along without the actor telling it.
int CActorBase::startTrackedEffect(const char* effectName) {
  const LumivexHandle handle = gFx.startEffect(effectName, 0, true);
  gFx.setEffectPositionAndOrientation(handle, m_vecWorldPosition, m_orientationMatrix);
  gFx.attachEffectPositionAndOrientation(handle, &m_vecWorldPosition, &m_orientationMatrix);
  return static_cast<int>(handle);
}

// ---- Attachments --------------------------------------------------------------------------

void CActorBase::prepareChildForAttach(CActorBase* child) {
  // The child leaves its carrier and old parent before the test. Walking up from this actor finds
  // the child if it is an ancestor or the actor itself; such a loop would make
  // positionAttachedActors run round without end.
  child->stopRestingOnActor();
  child->detachMe();
  for (const CActorBase* ancestor = this; ancestor; ancestor = ancestor->m_attachParent)
    if (ancestor == child) GTFO("CActorBase::attachActor - circular involving '%s' and '%s'", m_name, child->m_name);
}

void CActorBase::linkChild(CActorBase* child, const char* tag) {
  // The child must already be detached, since its old links are overwritten here. It goes to the
  // front, so the latest child is the first to be moved.
  child->m_attachParent = this;
  child->m_attachTag = tag;
  child->m_nextAttachedSibling = m_firstAttachedChild;
  m_firstAttachedChild = child;
}

void CActorBase::attachActor(CActor* childActor) {
  if (!childActor) return;
  CActorBase* child = childActor;
  prepareChildForAttach(child);
  linkChild(child, "");
  CXForm parentToLocal;
  parentToLocal.setupParentToLocal(m_vecWorldPosition, m_oOrientation);
  CXForm childToWorld;
  child->getLocalToWorld(childToWorld);
  // Keeps the child where it stands by expressing its placement in the parent's space. A parent at
  // x 10 and a child at 12 give an offset of 2; when the parent goes to 20 the child goes to 22.
  child->m_attachOffset = childToWorld * parentToLocal;
  child->dropInvalidAttachOffset();
  child->attachNotify();
}

void CActorBase::dropInvalidAttachOffset() {
  // An offset that is not finite would send the child to no place at every move of its
  // parent: it is invalid, and the child follows the parent's own origin instead.
  if (isFinite(m_attachOffset)) return;
  REDTEXT("Actor", "CActorBase::attachActor - '%s' got an invalid attach offset; it follows its parent's origin", m_name);
  m_attachOffset.identity();
}

void CActorBase::attachActorToTag(CActor* childActor, const char* tag, bool bKeepRelativePlacement) {
  if (!childActor) return;
  CActorBase* child = childActor;
  prepareChildForAttach(child);
  // Stands if the tag is not found: the child is still linked below and, while the tag stays
  // missing, goes to the parent's origin at the parent's next move.
  child->m_attachOffset.identity();
  CXForm tagToBody;
  if (getTagToBodyMatrix(tag, &tagToBody)) {
    // A scale in the tag would otherwise end up in the offset and in the child's placement.
    tagToBody.noScale();
    if (bKeepRelativePlacement) {
      CXForm bodyToTag;
      invertMatrix3x4(&bodyToTag.m[0][0], &tagToBody.m[0][0]);
      CXForm parentToLocal;
      parentToLocal.setupParentToLocal(m_vecWorldPosition, m_oOrientation);
      CXForm childToWorld;
      child->getLocalToWorld(childToWorld);
      // From left to right: child to world, world to parent, parent to tag.
      // attachParentMovedNotify multiplies the offset by the tag and the parent again, so the
      // child stays in place.
      child->m_attachOffset = childToWorld * parentToLocal * bodyToTag;
      child->dropInvalidAttachOffset();
    } else {
      CXForm localToWorld;
      getLocalToWorld(localToWorld);
      CXForm tagToWorld = tagToBody * localToWorld;
      CVector position = tagToWorld.extractTrans();
      CMatrix rotation;
      tagToWorld.extractDirMatrix_L2P(rotation);
      // A tag that gives no finite place leaves the child where it is.
      if (isFinite(tagToWorld) && isValidPosition(position)) child->setPos(&position, &rotation);
    }
  }
  // Has to follow prepareChildForAttach, whose detachMe empties the tag.
  linkChild(child, tag ? tag : "");
  child->attachNotify();
}

void CActorBase::attachToActor(CActor* parent) {
  if (!parent) {
    detachMe();
    return;
  }
  static_cast<CActorBase*>(parent)->attachActor(self());
}

void CActorBase::detachMe() {
  if (!m_attachParent) {
    m_attachTag = "";
    return;
  }
  CActorBase* parent = m_attachParent;
  // The parent is told while the child is still linked and its tag is still set.
  parent->detachNotify(self());
  m_attachParent = nullptr;
  m_attachTag = "";
  // Unlink with the old next sibling before clearing it, so the later siblings stay.
  CActorBase** link = &parent->m_firstAttachedChild;
  while (*link != this) {
    if (!*link) GTFO("Attach list corruption detected detaching '%s'", m_name);
    link = &(*link)->m_nextAttachedSibling;
  }
  *link = m_nextAttachedSibling;
  m_nextAttachedSibling = nullptr;
}

void CActorBase::positionAttachedActors() {
  if (!m_firstAttachedChild) return;
  CXForm localToWorld;
  getLocalToWorld(localToWorld);
  for (CActorBase* child = m_firstAttachedChild; child; child = child->m_nextAttachedSibling)
    child->attachParentMovedNotify(localToWorld);
}

void CActorBase::attachParentMovedNotify(const CXForm& parentTransform) {
  CXForm world = m_attachOffset * parentTransform;
  CXForm tagToBody;
  // The tag is looked up again at each move of the parent, so the child follows a tag that has
  // shifted since. If it cannot be found, the offset applies to the parent's origin.
  if (!m_attachTag.isEmpty() && m_attachParent && m_attachParent->getTagToBodyMatrix(m_attachTag, &tagToBody)) {
    tagToBody.noScale();
    world = m_attachOffset * tagToBody * parentTransform;
  }
  CVector position = world.extractTrans();
  CMatrix rotation;
  if (isValidPosition(position) && isFinite(world)) {
    world.extractDirMatrix_L2P(rotation);
  } else {
    // An unusable place becomes the world's origin; handing an invalid position to setPos would
    // end in GTFO for an actor without a body.
    position = kZeroVector;
    rotation.identity();
  }
  warpTo(position, rotation, false);
}

// ---- Resting ------------------------------------------------------------------------------

void CActorBase::restOnActor(CActor* carrierActor, int part) {
  CActorBase* carrier = carrierActor;
  // Attached actors follow their parent and do not rest. Resting again on the same carrier returns
  // early, so m_restPart keeps its first value.
  if (!carrier || carrier == this || m_attachParent || m_restingOn == carrier) return;
  stopRestingOnActor();
  m_restingOn = carrier;
  m_restPart = part;
  m_nextRestingActor = carrier->m_firstRestingActor;
  carrier->m_firstRestingActor = this;
}

void CActorBase::stopRestingOnActor() {
  if (m_restingOn) {
    // The list is linked one way, so the pointer that names this actor is searched from the
    // carrier's head and bent past it.
    for (CActorBase** link = &m_restingOn->m_firstRestingActor; *link; link = &(*link)->m_nextRestingActor) {
      if (*link == this) {
        *link = m_nextRestingActor;
        break;
      }
    }
  }
  m_restingOn = nullptr;
  m_nextRestingActor = nullptr;
}

void CActorBase::restingOnActorNotify(SRestingOnActorNotify& notify) {
  if (notify.m_nKind == SRestingOnActorNotify::eStopResting)
    stopRestingOnActor();
  else if (notify.m_nKind == SRestingOnActorNotify::eMoved)
    warpTo(notify.m_vecPosition, notify.m_oRotation, false);
}

void CActorBase::releaseRestingActors() {
  while (CActorBase* resting = m_firstRestingActor) {
    SRestingOnActorNotify notify;
    notify.m_nKind = SRestingOnActorNotify::eStopResting;
    notify.m_vecPosition = kZeroVector;
    notify.m_oRotation.identity();
    resting->restingOnActorNotify(notify);
    // Does nothing if the notification already ended the resting. If it did not, this takes the
    // actor off the list, so the loop comes to an end.
    resting->stopRestingOnActor();
  }
}

void CActorBase::notifyActorsRestingOnMeThatIMoved(const CVector& oldPosition, const CMatrix& oldRotation) {
  if (!m_firstRestingActor) return;
  // A carrier that may not be rested on drops its riders at its next placement, even one that
  // changes nothing.
  if (!m_bRestOnActorValid) {
    releaseRestingActors();
    return;
  }
  if (oldPosition == m_vecWorldPosition && oldRotation == m_orientationMatrix) return;
  CXForm oldLocalToWorld;
  oldLocalToWorld.setupLocalToParent(oldPosition, oldRotation);
  CXForm oldWorldToLocal;
  invertMatrix3x4(&oldWorldToLocal.m[0][0], &oldLocalToWorld.m[0][0]);
  CXForm newLocalToWorld;
  newLocalToWorld.setupLocalToParent(m_vecWorldPosition, m_orientationMatrix);
  // Old world to carrier, then carrier to new world, is the step the carrier made: when it goes
  // from x 5 to 8, a rider at 6 becomes 1 in the carrier's space and then 9. A turn of the carrier
  // swings the riders round in the same way.
  CXForm delta = oldWorldToLocal * newLocalToWorld;
  // A warped actor stops resting and leaves the list: take the next one first.
  CActorBase* next;
  for (CActorBase* resting = m_firstRestingActor; resting; resting = next) {
    next = resting->m_nextRestingActor;
    CXForm restingToWorld;
    restingToWorld.setupLocalToParent(resting->m_vecWorldPosition, resting->m_orientationMatrix);
    CXForm moved = restingToWorld * delta;
    SRestingOnActorNotify notify;
    notify.m_nKind = SRestingOnActorNotify::eMoved;
    notify.m_vecPosition = moved.extractTrans();
    moved.extractDirMatrix_L2P(notify.m_oRotation);
    resting->restingOnActorNotify(notify);
  }
}

// ---- Display ------------------------------------------------------------------------------

void CActorBase::instance(CDisplayList& displayList) const {
  displayList.instance(m_vecWorldPosition, m_orientationMatrix);
}

void CActorBase::instance() const {
  // The position goes in as the origin and the instance gets a zero offset, so the translation is
  // not applied twice. A call to instanceRestore has to follow.
  CMini3D::setOrigin(m_vecWorldPosition);
  CMini3D::instance(m_orientationMatrix, kZeroVector, false);
}

void CActorBase::instanceRestore() const { CMini3D::instanceRestore(); }

CDisplayListNode* CActorBase::addBasicCallbackToDisplayList(CDisplayList& displayList, int flags, int userSize,
                                                            void* userData, bool bTriviallyReject) {
  const int kDrawnFlags = 0x1 | 0x2 | 0x4 | 0x800;
  instance(displayList);
  if (bTriviallyReject) {
    // checkBox hands back the flags to go on with. If no bit of kDrawnFlags is left, no node is
    // made, but the instance set above must still be taken back.
    flags = displayList.checkBox(m_localBounds, flags);
    if (!(flags & kDrawnFlags)) {
      displayList.instanceRestore();
      return nullptr;
    }
  }
  int copySize = userSize > 0 ? userSize : 0;
  // Room for two pointers and then the copied data: with 8-byte pointers and a userSize of 12, 28
  // bytes.
  void** block = static_cast<void**>(displayList.allocUserData(2 * static_cast<int>(sizeof(void*)) + copySize));
  block[0] = this;
  // Without a size the pointer itself is passed on, so what it points to must still exist when the
  // callback runs.
  block[1] = userData;
  if (copySize > 0) {
    block[1] = block + 2;
    if (userData) std::memcpy(block + 2, userData, copySize);
  }
  CDisplayListNode* node =
      displayList.addNodeNoTrivialReject(m_localBounds, actorBaseBasicDisplayListCallback, flags, this, 0, block);
  displayList.instanceRestore();
  return node;
}

void CActorBase::addMyBoxToDisplayList(CDisplayList& displayList, unsigned color) {
  CDisplayListPrim_BoxSolid3D box;
  // The defaults come first, as they could overwrite the fields set below. The box carries its own
  // position and rotation, so no instance is set around it.
  box.setDefaults();
  box.m_nKind = kDisplayPrimBoxSolid3D;
  box.m_oBox = m_localBounds;
  box.m_vPosition = m_vecWorldPosition;
  box.m_oOrientation = m_orientationMatrix;
  box.m_nColor = color;
  displayList.addPrim3D(box);
}

// An actor last seen at frame 100 and asked about at 103 gives true for a window of 3 and false
// for 2.
bool CActorBase::wasVisible(int frames) const { return m_lastVisibleFrame >= gFrameNumber - frames; }
