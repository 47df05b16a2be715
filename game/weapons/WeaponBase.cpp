// The weapon's class record, creation and release, set-up, frame, placement on its
// owner, teams, overrides and drawing. States live in WeaponBaseStates.cpp, the windows'
// driver and melee in WeaponBaseMelee.cpp, shooting in WeaponBaseShooting.cpp, the tweak
// pages in WeaponTweaks.cpp.
#include "game/weapons/WeaponBase.h"

#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/BCCharacter.h"
#include "framework/GameBase.h"
#include "game/flow/SMTables.h"
#include "game/weapons/ShotBase.h"
#include "render/DisplayList.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

#include <cstring>

// A weapon here is an actor bound to one owner through a handle, and that handle gates nearly
// everything: placement, team, opacity and override calls first go through bValidateOwner and do
// nothing when the caller is not the owner. poCreate takes an instance from the recycler or the
// class registry, runs setup to wipe what an earlier owner left, enables it and only then binds
// the owner, team and attachment names. Each frame process moves the weapon to its attachment
// point, then runs the state machine, then the animation. vRelease unbinds it and returns it to
// the recycler if poCreate marked it dynamic.
int CWeaponBase::fileVersion = 1;

namespace {

const char* const kWeaponChannelCharacter = "character";
const char* const kWeaponChannelAI = "ai";

// The display-list flag of a transparent node.
const int kWeaponDrawTransparent = 0x2;

}  // namespace

// ---- Class ---------------------------------------------------------------------------------

CEntityClassType& CWeaponBase::registryEntry() {
  // Built on the first call, which in turn calls CActor's registryEntry, so the parent record
  // exists first whatever order the classes register in.
  static CEntityClassType type("CWeaponBase", nullptr, &fileVersion, 1, &CActor::registryEntry(), sizeof(CWeaponBase),
                               nullptr);
  return type;
}

void CWeaponBase::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CWeaponBase", "CActor", sizeof(CWeaponBase));
  for (int n = 0; n < eWeaponTweakPage_Count; ++n) vSetupTweakPage(n, s_aoWeaponTweakPageDef[n]);
}

CWeaponBase::CWeaponBase()
    : m_eTweakPage(static_cast<EWeaponTweakPage>(0)),
      m_nWeaponFlags(0),
      m_fMeleeDamageMultiplier(1.0f),
      m_fShootDamageMultiplier(1.0f),
      m_eMeleeDamageTypeOverride(eDamageNone),
      m_eShootDamageTypeOverride(eDamageNone),
      m_mTeam(0),
      m_szVFXImpactOverride(nullptr),
      m_nAttackOnceId(0),
      m_nVFX(0),
      m_fMeleeRadiusOverride(0.0f),
      m_fShootTimer(0.0f),
      m_vecShootDirectionOverride(0.0f, 0.0f, 0.0f),
      m_poGeom(nullptr),
      m_fGroundTime(0.0f),
      m_eDropShape(0),
      m_eLocation(static_cast<EWeaponLocation>(0)),
      m_poSM(new SM_Weapon),
      m_szShotClass(nullptr),
      m_szAnimIdle(nullptr),
      m_szAnimWindUp(nullptr),
      m_szAnimShoot(nullptr),
      m_szAnimShootEnd(nullptr),
      m_szVFXMuzzleFlash(nullptr),
      m_szMuzzleBone(nullptr),
      m_szVFXMuzzle(nullptr),
      m_szVFXImpact(nullptr),
      m_szSndHit(nullptr),
      m_eAnimationSet(0),
      m_poBody(nullptr),
      m_bContact(false),
      m_fOpacity(1.0f),
      m_nWindowVictimCount(0) {
  m_oCollisionInfo.setDefaults();
  // An empty first character means no name was given; the placement code tests it before any tag
  // or bone lookup.
  m_szTag[0] = m_szBone[0] = m_szMeleeRange[0] = m_szShootRange[0] = '\0';
  // The state machine gets its data here but not its owner pointer, which setup assigns. The
  // destructor deletes it.
  m_poSM->vInitData();
}

CWeaponBase::~CWeaponBase() {
  delete m_poSM;
  m_poSM = nullptr;
  vVFXKill(m_nVFX);
  vDestroyBody();
  vDestroyGeom();
  m_oSndHit = 0;
  m_hActor_Owner = CEntityHandle<CActor>();
  m_hForcedDamageActor = CEntityHandle<CActor>();
  m_oCollisionInfo.setDefaults();
}

// The state machine is a separate heap block that no sizeof of the weapon would count, so it is
// added by hand.
int CWeaponBase::getMemorySizeInBytes() { return CActor::getMemorySizeInBytes() + static_cast<int>(sizeof(SM_Weapon)); }

// ---- Creation and release --------------------------------------------------------------------

void CWeaponBase::vCopyName(char* out, const char* name, const char* what) {
  // A null name clears the field, so a recycled weapon whose new owner passes no tag or bone holds
  // an empty string.
  if (name == nullptr) {
    out[0] = '\0';
    return;
  }
  const size_t length = strlen(name);
  // The longest name that fits has kNameSize - 1 characters, as the terminator takes the last
  // byte. A longer one is dropped whole, not cut, since a shortened name could match a different
  // bone or tag.
  if (length >= static_cast<size_t>(kNameSize)) {
    // A recycled weapon must not keep the name its last owner gave it.
    REDTEXT(kWeaponChannelCharacter, "CWeaponBase::poCreate: %s name of %d characters too long (max %d)\n", what,
            static_cast<int>(length), kNameSize - 1);
    out[0] = '\0';
    return;
  }
  // The extra byte copies the terminator.
  memcpy(out, name, length + 1);
}

// Returns null, after logging the reason, when the owner, game, registry or class name is missing,
// when the class is not a weapon, or when setup fails. A tag, bone or range name that can't be
// used does not fail creation.
CWeaponBase* CWeaponBase::poCreate(CActor* poOwner, const char* szClass, EWeaponLocation eLocation, const char* szTag,
                                   const char* szBone, const char* szMeleeRange, const char* szShootRange) {
  if (poOwner == nullptr) {
    REDTEXT(kWeaponChannelAI, "CWeaponBase::poCreate: poOwner NULL\n");
    return nullptr;
  }
  if (gGameBase == nullptr || gActorClassRegistry == nullptr || szClass == nullptr) {
    REDTEXT(kWeaponChannelAI, "CWeaponBase::poCreate:: %s\n", "no game or no class");
    return nullptr;
  }
  // A released weapon of the same class is reused if there is one; the registry builds a new one
  // otherwise, and only that new one is added to the game's actor list below.
  CActor* actor = gGameBase->getActorFromTransientRecycler(szClass);
  if (actor == nullptr) {
    DynamicString error;
    CEntity* entity = gActorClassRegistry->createByClassName(szClass, error);
    // The cast gives null both for a failed creation and for an entity that is no actor. Only the
    // second leaves an object to delete and needs its own message, hence the inner test.
    actor = dynamic_cast<CActor*>(entity);
    if (actor == nullptr) {
      if (entity != nullptr) {
        error.printf("%s is not an actor class", szClass);
        delete entity;
      }
      REDTEXT(kWeaponChannelAI, "CWeaponBase::poCreate:: %s\n", static_cast<const char*>(error));
      return nullptr;
    }
    gGameBase->addActorToList(actor);
  }
  CWeaponBase* weapon = dynamic_cast<CWeaponBase*>(actor);
  DynamicString error;
  CStrList warnings;
  if (weapon == nullptr) error.printf("%s is not a weapon class", szClass);
  // The null test comes first so that setupGracefully is never called on an actor that failed the
  // weapon cast; both failures share the clean-up below.
  if (weapon == nullptr || !weapon->setupGracefully(error, warnings)) {
    deleteActor(actor);
    // The set-up's reason names its file; which weapon and whose it was are said here.
    REDTEXT(kWeaponChannelAI, "CWeaponBase::poCreate: Can't set up actor.  %s (weapon %s of %s)\n",
            static_cast<const char*>(error), szClass, poOwner->getName());
    return nullptr;
  }
  // vRelease tests this flag to decide whether the weapon goes to the transient recycler.
  weapon->setActorFlags(weapon->getActorFlags() | kFlagDynamic);
  if (szBone != nullptr) {
    CDeformableModelInstance* model = poOwner->getDFMInstancePtr();
    const CSkeleton* skeleton = model != nullptr && model->getModelPtr() != nullptr ? model->getSkeletonPtr() : nullptr;
    // A bone the owner's skeleton lacks is turned into null, which vCopyName stores as empty, so
    // placement skips the bone instead of searching for it in vain every frame.
    if (skeleton == nullptr || skeleton->findBoneByName(szBone) < 0) szBone = nullptr;
  }
  gGameBase->enableActor(weapon, true);
  // Must precede bValidateOwner, which compares its argument with this handle.
  weapon->m_hActor_Owner = CEntityHandle<CActor>(poOwner);
  if (weapon->bValidateOwner(poOwner)) {
    const uint32_t team = poOwner->getGameActorFlags() & c_mGameActorFlag_AllTeams;
    // The owner's team bits replace the weapon's and its other flags stay. This has to follow
    // setup, which clears the team bits.
    weapon->m_mGameActorFlags = (weapon->m_mGameActorFlags & ~static_cast<uint32_t>(c_mGameActorFlag_AllTeams)) | team;
    // The base team is kept apart from the live flags so that vClearOverrides can restore it after
    // a team override.
    weapon->m_mTeam = static_cast<int>(team);
    weapon->m_eLocation = eLocation;
    vCopyName(weapon->m_szTag, szTag, "tag");
    vCopyName(weapon->m_szBone, szBone, "bone");
    vCopyName(weapon->m_szMeleeRange, szMeleeRange, "melee range");
    vCopyName(weapon->m_szShootRange, szShootRange, "shoot range");
  }
  // Placed at once, so the weapon does not sit at its previous position until its first process.
  const CVector point = weapon->vecGetAttachmentPoint();
  weapon->setPos(&point, nullptr);
  return weapon;
}

// The owner handle is cleared first, so from here on owner-gated calls are refused. A weapon
// without the dynamic flag is disabled but not offered to the recycler.
void CWeaponBase::vRelease() {
  m_hActor_Owner = CEntityHandle<CActor>();
  detachMe();
  if (gGameBase != nullptr) {
    gGameBase->enableActor(this, false);
    if (getActorFlags() & kFlagDynamic) gGameBase->addActorToTransientRecycler(this);
  }
  vVFXKill(m_nVFX);
}

void CWeaponBase::vDestroy(CActor*) { vRelease(); }

void CWeaponBase::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  if (bEnabled) return;
  // Being disabled drops the owner whichever path led here, not just vRelease, along with the body
  // and geometry.
  m_hActor_Owner = CEntityHandle<CActor>();
  vDestroyBody();
  vDestroyGeom();
}

// ---- Set-up and frame --------------------------------------------------------------------------

bool CWeaponBase::setup(String& error, CStrList& warnings) {
  // Runs for new and recycled weapons alike, so it must reset every per-owner value as well as
  // load resources. Returning false makes poCreate delete the actor.
  if (!CActor::setup(error, warnings)) return false;
  // A weapon may have no model; it then skips the model's set-up and, further down, loses its
  // rendering flag.
  if (m_oGameModelInstance.getModelName()[0] != '\0') {
    if (!m_oGameModelInstance.setup(this, error, warnings)) return false;
    setBoundingBox(getBoundingBox());
  }
  const char* const effects[] = {m_szVFXImpact, m_szVFXMuzzleFlash, m_szVFXMuzzle};
  for (const char* effect : effects)
    if (effect != nullptr && !gFx.cacheEffect(effect, error, warnings)) return false;
  // A shot class that can't be cached fails the weapon here, before it is enabled.
  if (m_szShotClass != nullptr && !CShotBase::bCreateTempAndCache(error, warnings, m_szShotClass)) return false;
  if (m_szSndHit != nullptr) m_oSndHit.cache(m_szSndHit, true);
  // Neutral values for the next owner. Without them a weapon whose last owner set a melee
  // multiplier of 2 would still deal double damage in new hands.
  m_hForcedDamageActor = CEntityHandle<CActor>();
  m_fOpacity = 1.0f;
  m_mTeam = 0;
  m_fMeleeRadiusOverride = 0.0f;
  m_eMeleeDamageTypeOverride = eDamageNone;
  m_eShootDamageTypeOverride = eDamageNone;
  m_fMeleeDamageMultiplier = 1.0f;
  m_fShootDamageMultiplier = 1.0f;
  m_nWeaponFlags = 0;
  m_mGameActorFlags &= ~static_cast<uint32_t>(c_mGameActorFlag_AllTeams);
  m_szVFXImpactOverride = nullptr;
  m_nWindowVictimCount = 0;
  vDestroyBody();
  vDestroyGeom();
  // kFlagAlwaysProcess lasts only until the first process, which clears it; kFlagMayProcess stays.
  uint32_t flags = getActorFlags() | kFlagMayProcess | kFlagAlwaysProcess;
  if (m_oGameModelInstance.getModelPtr() != nullptr) {
    flags |= kFlagListedForRendering;
    if (m_szAnimIdle != nullptr) m_oGameModelInstance.bAnimation_PlayByName(m_szAnimIdle, 0, false, 0.0f, 0.0f, false, 1.0f, -3);
  } else {
    // Cleared explicitly because the flags start from the actor's current ones, which may still
    // have the bit set.
    flags &= ~static_cast<uint32_t>(kFlagListedForRendering);
  }
  setActorFlags(flags);
  if (m_poSM != nullptr) {
    if (!m_poSM->setup(error, warnings)) return false;
    // The states reach their weapon through this pointer, so it has to be set before process first
    // calls vUpdate.
    m_poSM->m_pOwner = this;
  }
  return true;
}

void CWeaponBase::process(float dt) {
  setActorFlags(getActorFlags() & ~static_cast<uint32_t>(kFlagAlwaysProcess));
  // Placement comes before the state update so that states work from this frame's position. With
  // no owner the weapon stays where it is, but its states and animation still run.
  if (CActor* owner = m_hActor_Owner.ptr()) vMoveToBonePosition(owner);
  if (m_poSM != nullptr) m_poSM->vUpdate(dt);
  m_oGameModelInstance.vAnimation_Process(dt);
}

// ---- Owner and placement ---------------------------------------------------------------------

bool CWeaponBase::bValidateOwner(const CActor* poOwner) const {
  if (poOwner == nullptr) {
    REDTEXT(kWeaponChannelCharacter, "CWeaponBase::bValidateOwner: poOwner NULL\n");
    return false;
  }
  const CActor* owner = m_hActor_Owner.ptr();
  if (owner == nullptr) {
    REDTEXT(kWeaponChannelCharacter, "CWeaponBase::bValidateOwner: m_hActor_Owner NULL\n");
    return false;
  }
  if (owner != poOwner) {
    REDTEXT(kWeaponChannelCharacter, "CWeaponBase::bValidateOwner: not owner\n");
    return false;
  }
  return true;
}

// Tries the tag on the owner's game model, then the bone on its deformable model, and falls back
// to the weapon's own position. A name that fails to resolve just moves on to the next choice, so
// a point is always returned.
CVector CWeaponBase::vecGetAttachmentPoint() const {
  CActor* owner = m_hActor_Owner.ptr();
  if (m_szTag[0] != '\0' && owner != nullptr) {
    if (const CGameModelInstance* model = owner->poGetGameModelInstance()) {
      CVector point;
      if (model->bTag_GetWorldPos(m_szTag, point)) return point;
    }
  }
  if (m_szBone[0] != '\0' && owner != nullptr) {
    const CDeformableModelInstance* model = owner->getDFMInstancePtr();
    if (model != nullptr && model->hasSkeleton()) {
      const int bone = model->getSkeletonPtr()->findBoneByName(m_szBone);
      if (bone >= 0)
        return model->getCanonicalToWorldTransform(bone, owner->getWorldPosition(), owner->getOrientationMatrix())
            .extractTrans();
    }
  }
  return getWorldPosition();
}

void CWeaponBase::vMoveToBonePosition(const CActor* poOwner) {
  if (!bValidateOwner(poOwner)) return;
  // An attached weapon is left alone here, so this does not compete with its attach parent over
  // position.
  if (getAttachParent() != nullptr) return;
  const CVector point = vecGetAttachmentPoint();
  // The current orientation is the default, kept when neither the tag nor the bone yields one.
  CEulerAngles angles = getOrientation();
  CActor* owner = m_hActor_Owner.ptr();
  if (const CGameModelInstance* model = owner->poGetGameModelInstance()) {
    CEulerAngles tagAngles;
    if (m_szTag[0] != '\0' && model->bTag_GetWorldOrient(m_szTag, tagAngles)) {
      angles = tagAngles;
    } else if (m_szBone[0] != '\0') {
      const int bone = model->nBone_GetIndex(m_szBone);
      if (bone >= 0) angles = model->oBone_GetOrient(bone, CGameModelInstance::eAxisPBH);
    }
  }
  setPosEulerAngles(&point, &angles);
}

// Changes the base team as well as the live flags, so the new team survives vClearOverrides,
// unlike one set by vOverrideSet_Team.
void CWeaponBase::vSetTeam(CActor* poOwner, int team) {
  if (!bValidateOwner(poOwner)) return;
  const uint32_t bits = static_cast<uint32_t>(team) & c_mGameActorFlag_AllTeams;
  m_mGameActorFlags = (m_mGameActorFlags & ~static_cast<uint32_t>(c_mGameActorFlag_AllTeams)) | bits;
  m_mTeam = static_cast<int>(bits);
}

void CWeaponBase::vSetOpacity(const CActor* poOwner, float opacity) {
  if (!bValidateOwner(poOwner)) return;
  // Held to 0..1: 1.5 becomes 1 and -0.2 becomes 0. Anything under 1 makes addToDisplayList draw
  // the weapon as transparent.
  m_fOpacity = opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
}

// ---- Per-owner overrides ---------------------------------------------------------------------

void CWeaponBase::vOverrideSet_MeleeDamageTypeOverride(const CActor* poOwner, EDamageType e) {
  if (bValidateOwner(poOwner)) m_eMeleeDamageTypeOverride = e;
}

void CWeaponBase::vOverrideSet_MeleeDamageMultiplier(const CActor* poOwner, float fMultiplier) {
  if (!bValidateOwner(poOwner)) return;
  // A negative multiplier is logged and treated as 0, so -0.5 gives no damage rather than healing.
  if (fMultiplier < 0.0f) {
    REDTEXT(kWeaponChannelCharacter, "CWeaponBase::vOverrideSet_MeleeDamageMultiplier: fMultiplier OOB");
    fMultiplier = 0.0f;
  }
  m_fMeleeDamageMultiplier = fMultiplier;
}

void CWeaponBase::vOverrideSet_MeleeRadius(const CActor* poOwner, float radius) {
  if (bValidateOwner(poOwner)) m_fMeleeRadiusOverride = radius;
}

void CWeaponBase::vOverrideSet_ShootDirection(const CActor* poOwner, CVector direction) {
  if (!bValidateOwner(poOwner)) return;
  direction.normalize();
  m_vecShootDirectionOverride = direction;
  // The flag, not the vector, says that an override is active; vClearOverrides drops the flag and
  // leaves the vector as it was.
  m_nWeaponFlags |= kFlagShootDirection;
}

void CWeaponBase::vOverrideSet_ClearDamageAfterFirstHit(const CActor* poOwner, bool clear) {
  if (!bValidateOwner(poOwner)) return;
  // Two bits hold three cases: no override, override to clear, and override not to clear. The set
  // bit is therefore raised even when clear is false.
  m_nWeaponFlags |= kFlagClearOverrideSet;
  if (clear)
    m_nWeaponFlags |= kFlagClearOverrideValue;
  else
    m_nWeaponFlags &= ~kFlagClearOverrideValue;
}

void CWeaponBase::vOverrideSet_Team(const CActor* poOwner, int team) {
  if (!bValidateOwner(poOwner)) return;
  // Touches only the live flags; m_mTeam keeps the base team for vClearOverrides.
  m_mGameActorFlags = (m_mGameActorFlags & ~static_cast<uint32_t>(c_mGameActorFlag_AllTeams)) | static_cast<uint32_t>(team);
}

void CWeaponBase::vOverrideSet_MeleeHitVFX(const CActor* poOwner, const char* name) {
  if (bValidateOwner(poOwner)) m_szVFXImpactOverride = name;
}

void CWeaponBase::vClearOverrides(const CActor* poOwner) {
  if (!bValidateOwner(poOwner)) return;
  m_eMeleeDamageTypeOverride = eDamageNone;
  m_eShootDamageTypeOverride = eDamageNone;
  m_fMeleeDamageMultiplier = 1.0f;
  m_fShootDamageMultiplier = 1.0f;
  m_nWeaponFlags &= ~(kFlagShootDirection | kFlagClearOverrideSet | kFlagClearOverrideValue);
  // Rebuilds the team bits from m_mTeam, undoing a team override while keeping the other actor
  // flags.
  m_mGameActorFlags = (m_mGameActorFlags & ~static_cast<uint32_t>(c_mGameActorFlag_AllTeams)) |
                      (static_cast<uint32_t>(m_mTeam) & c_mGameActorFlag_AllTeams);
  m_szVFXImpactOverride = nullptr;
}

// ---- Drawing -----------------------------------------------------------------------------------

CDisplayListNode* CWeaponBase::addToDisplayList(CDisplayList& displayList) {
  // Paired with instanceRestore below; a return added between the two would leave the display
  // list's instance state unrestored.
  instance(displayList);
  int flags = m_oGameModelInstance.getDisplayListFlags();
  // The bit is forced both ways, so a weapon back at full opacity loses it even if the model's own
  // flags carry it.
  if (m_fOpacity < 1.0f)
    flags |= kWeaponDrawTransparent;
  else
    flags &= ~kWeaponDrawTransparent;
  SDeformableModelRenderOptions options;
  // Without a model the node is null, the opacity step is skipped and the caller gets null, but
  // the instance is still restored.
  CDisplayListNode* node = m_oGameModelInstance.getModelPtr() != nullptr
                               ? m_oGameModelInstance.addToDisplayListNoTrivialReject(displayList, flags, this, options)
                               : nullptr;
  // The same chain as a fading combat character's.
  if (m_fOpacity < 1.0f && node != nullptr) CBCCharacter::vChainOpacity(displayList, node, m_fOpacity);
  displayList.instanceRestore();
  return node;
}
