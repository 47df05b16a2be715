// The combat character's nine weapon slots: weapons created into them by preset or by
// class name, dropped, destroyed and queried, their per-owner overrides cleared each frame,
// the melee strikes of a body location, and the weapons moved to their bones after posing.
#include "game/actors/BCCharacter.h"

#include "core/Fatal.h"
#include "game/weapons/WeaponBase.h"

namespace {

const char* const kWeaponSlotChannel = "character";

// What a body location passes to a new weapon (null for none).
struct SWeaponLocationNames {
  const char* szTag;
  const char* szBone;
  const char* szMeleeRange;
  const char* szShootRange;
};

// Indexed directly by the location's value, so the rows must stay in enum order. The assert below
// checks only the number of rows: two swapped rows would still compile and give a weapon the wrong
// bone and move names. Elbows and knees have a bone and a melee name but no tag.
const SWeaponLocationNames kWeaponLocationNames[] = {
    {nullptr, nullptr, nullptr, nullptr},           // none
    {"l_hand", "d_l_hand", "punchL", nullptr},      // left hand
    {"r_hand", "d_r_hand", "punchR", "autoShoot"},  // right hand
    {"l_foot", "d_l_foot", "kickL", nullptr},       // left foot
    {"r_foot", "d_r_foot", "kickR", nullptr},       // right foot
    {nullptr, nullptr, nullptr, nullptr},           // body
    {nullptr, nullptr, nullptr, nullptr},           // thrown body
    {nullptr, nullptr, nullptr, nullptr},           // extra
    {nullptr, "d_l_forearm", "elbowL", nullptr},    // left elbow
    {nullptr, "d_r_forearm", "elbowR", nullptr},    // right elbow
    {nullptr, "d_l_calf", "kneeL", nullptr},        // left knee
    {nullptr, "d_r_calf", "kneeR", nullptr},        // right knee
};
static_assert(sizeof(kWeaponLocationNames) / sizeof(kWeaponLocationNames[0]) == eWeaponLocation_RightKnee + 1,
              "one row per body location");

// The weapon classes of the presets 1-3 (by their registered names).
const char* const kWeaponPresetClasses[] = {nullptr, "CLuger", "CMP40", "CAdvancedRifle"};

}  // namespace

// Turns the two enums into the strings that CWeaponBase::poCreate works from: the preset selects
// the class name, the location its row of four names. Preset 1 in the right hand, for example,
// asks for CLuger with r_hand, d_r_hand, punchR and autoShoot. None returns null silently, while a
// value outside the presets also writes a warning.
CWeaponBase* poWeaponCreate(CActor* poOwner, EWeaponPreset ePreset, EWeaponLocation eLocation) {
  if (ePreset == eWeaponPreset_None) return nullptr;
  if (ePreset < eWeaponPreset_None || ePreset > eWeaponPreset_AdvancedRifle) {
    REDTEXT(kWeaponSlotChannel, "poWeaponCreate: eWeaponPreset %d unhandled", static_cast<int>(ePreset));
    return nullptr;
  }
  static const SWeaponLocationNames kNoNames = {nullptr, nullptr, nullptr, nullptr};
  // An unknown location is not refused: creation goes ahead with four null names, and the location
  // value is passed on unchanged. The test has to come before the table is indexed.
  const bool bKnown = eLocation >= eWeaponLocation_None && eLocation <= eWeaponLocation_RightKnee;
  const SWeaponLocationNames& names = bKnown ? kWeaponLocationNames[eLocation] : kNoNames;
  return CWeaponBase::poCreate(poOwner, kWeaponPresetClasses[ePreset], eLocation, names.szTag, names.szBone,
                               names.szMeleeRange, names.szShootRange);
}

// ---- Adding, dropping, destroying ---------------------------------------------------------------

namespace {

// The first empty slot, or -1 (after the warning) when all are full.
int nFindEmptyWeaponSlot(const CEntityHandle<CWeaponBase>* slots) {
  for (int n = 0; n < CBCCharacter::kWeaponSlotCount; ++n)
    if (slots[n].ptr() == nullptr) return n;
  REDTEXT(kWeaponSlotChannel, "CBCCharacter::poAddWeapon: no available slot\n");
  return -1;
}

}  // namespace

CWeaponBase* CBCCharacter::poAddWeapon(EWeaponPreset ePreset, EWeaponLocation eLocation) {
  // The slot is found before the weapon is created, so a full character never ends up with a new
  // weapon that no slot holds.
  const int slot = nFindEmptyWeaponSlot(m_ahWeapon);
  if (slot < 0) return nullptr;
  // A failed creation stores a handle to null, which leaves the slot empty for the next call.
  // vWeaponAdded runs only for a real weapon, and after the slot is filled, so it can already find
  // the weapon there.
  m_ahWeapon[slot] = CEntityHandle<CWeaponBase>(poWeaponCreate(this, ePreset, eLocation));
  if (m_ahWeapon[slot].ptr() != nullptr) vWeaponAdded();
  return m_ahWeapon[slot].ptr();
}

CWeaponBase* CBCCharacter::poAddWeapon(const char* szClass, EWeaponLocation eLocation, const char* szTag,
                                       const char* szBone, const char* szMeleeRange, const char* szShootRange) {
  const int slot = nFindEmptyWeaponSlot(m_ahWeapon);
  if (slot < 0) return nullptr;
  m_ahWeapon[slot] = CEntityHandle<CWeaponBase>(
      CWeaponBase::poCreate(this, szClass, eLocation, szTag, szBone, szMeleeRange, szShootRange));
  if (m_ahWeapon[slot].ptr() != nullptr) vWeaponAdded();
  return m_ahWeapon[slot].ptr();
}

bool CBCCharacter::bWeaponDrop(int nSlot, CVector vecVelocity) {
  // poGetWeapon answers null for a bad index as well as for an empty slot, so nSlot is known to be
  // in range when the array is indexed below. A weapon that refuses the drop stays in its slot.
  CWeaponBase* weapon = poGetWeapon(nSlot);
  if (weapon == nullptr || !weapon->bDrop(this, vecVelocity)) return false;
  m_ahWeapon[nSlot] = CEntityHandle<CWeaponBase>();
  return true;
}

void CBCCharacter::vWeaponDestroy() {
  for (CEntityHandle<CWeaponBase>& slot : m_ahWeapon) {
    // The weapon is destroyed while the slot still holds it; the handle is cleared afterwards, for
    // empty slots too.
    if (CWeaponBase* weapon = slot.ptr()) weapon->vDestroy(this);
    slot = CEntityHandle<CWeaponBase>();
  }
}

// ---- Queries ----------------------------------------------------------------------------------

CWeaponBase* CBCCharacter::poGetWeapon(int nSlot) {
  if (nSlot < 0 || nSlot >= kWeaponSlotCount) return nullptr;
  return m_ahWeapon[nSlot].ptr();
}

bool CBCCharacter::bHasWeapon_Melee() {
  for (const CEntityHandle<CWeaponBase>& slot : m_ahWeapon)
    if (const CWeaponBase* weapon = slot.ptr())
      if (weapon->poGetTweaks()->m_bMelee) return true;
  return false;
}

bool CBCCharacter::bHasWeapon_Shoot() {
  for (const CEntityHandle<CWeaponBase>& slot : m_ahWeapon)
    if (const CWeaponBase* weapon = slot.ptr())
      if (weapon->poGetTweaks()->m_bShoot) return true;
  return false;
}

// The lowest occupied slot decides, not the most recent weapon: with weapons in slots 2 and 5,
// slot 2's set is returned. No weapon gives 0.
int CBCCharacter::eGetWeaponAnimationSet() {
  for (const CEntityHandle<CWeaponBase>& slot : m_ahWeapon)
    if (const CWeaponBase* weapon = slot.ptr()) return weapon->nGetAnimationSet();
  return 0;
}

bool CBCCharacter::bHeldWeaponStopsCounter() {
  for (const CEntityHandle<CWeaponBase>& slot : m_ahWeapon)
    if (const CWeaponBase* weapon = slot.ptr())
      if (weapon->bGetWeaponFlag(CWeaponBase::kFlagInMeleeRange)) return true;
  return false;
}

// ---- The frame ----------------------------------------------------------------------------------

void CBCCharacter::vDetermineWeaponOverrides() {
  for (const CEntityHandle<CWeaponBase>& slot : m_ahWeapon)
    if (CWeaponBase* weapon = slot.ptr()) weapon->vClearOverrides(this);
}

// Each held weapon at the location strikes, so two weapons on the same hand both attack. The
// counterable flag is cleared once a matching weapon has been asked to strike, whatever the
// outcome; a location without a weapon leaves it as it was.
void CBCCharacter::vMelee(EWeaponLocation eLocation) {
  for (const CEntityHandle<CWeaponBase>& slot : m_ahWeapon) {
    CWeaponBase* weapon = slot.ptr();
    if (weapon == nullptr || weapon->eGetLocation() != eLocation) continue;
    weapon->bAttackOnce_Melee(this);
    m_nCombatFlags &= ~kCombatFlagCounterable;
  }
}

void CBCCharacter::vMoveWeaponsToBones() {
  for (const CEntityHandle<CWeaponBase>& slot : m_ahWeapon)
    if (CWeaponBase* weapon = slot.ptr()) weapon->vMoveToBonePosition(this);
}
