/*
 * Fills, numbers and exports the damage record that attackers hand to their victims. Construction
 * and reset both draw a new attack id from the one global counter, while the weapon and the
 * attacker are kept as 32-bit words and turned back into actors by an entity lookup on each read.
 * The team rule is a pure function on flag bits and touches no record. initClass describes the
 * same memory layout to the script machine, so the struct, the static_assert and the export table
 * have to change together.
 */
#include "game/flow/DamageInfo.h"

#include "core/Address32.h"
#include "game/actors/Actor.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>
#include <new>

int32_t nextAttackId = 0;

// Scripts compiled for the record address its members at these positions (32-bit words).
static_assert(offsetof(SDamageInfo, damageType) == 4 && offsetof(SDamageInfo, strength) == 8 &&
                  offsetof(SDamageInfo, continuousStrength) == 12 && offsetof(SDamageInfo, wSourceOfDamage) == 16 &&
                  offsetof(SDamageInfo, weapon) == 28 && offsetof(SDamageInfo, whoFired) == 32 &&
                  offsetof(SDamageInfo, continuousDamageTime) == 36 && offsetof(SDamageInfo, damageWhoFired) == 40,
              "SDamageInfo keeps the script positions of its members");

namespace {

const char kDamageInfoClassName[] = "SDamageInfo";

// The cast gives null both when the lookup finds nothing and when the entity found is not an
// actor, so callers have one case to test.
CActor* damageActorOfWord(uint32_t word) { return dynamic_cast<CActor*>(findEntityByReference(word)); }

}  // namespace

// continuousDamageTime is set here because reset leaves it alone; without this a new record would
// start with an undefined value.
SDamageInfo::SDamageInfo() : continuousDamageTime(0.0f) { reset(); }

// Reusing a record for another attack needs this call: with the old id, a victim could take the
// new attack for a repeat of the last one.
void SDamageInfo::reset() {
  attackId = getNextAttackId();
  damageType = eDamageGeneric;
  strength = 0.0f;
  continuousStrength = 0.0f;
  wSourceOfDamage = CVector(0.0f, 0.0f, 0.0f);
  weapon = 0;
  whoFired = 0;
  damageWhoFired = 0;
  damageTaken = false;
  characterHit = false;
  collisionNotify.reset();
  // These come after the notify's own reset, so the two flags end at 0 whatever that reset leaves
  // in them.
  collisionNotify.m_nFlags[SCollisionNotify::kFlagResponse] = 0;
  collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 0;
}

CActor* SDamageInfo::getWeapon() const { return damageActorOfWord(weapon); }
CActor* SDamageInfo::getWhoFired() const { return damageActorOfWord(whoFired); }
void SDamageInfo::setWeapon(CActor* actor) { weapon = actor ? pointerToAddress32(actor) : 0u; }
void SDamageInfo::setWhoFired(CActor* actor) { whoFired = actor ? pointerToAddress32(actor) : 0u; }

int32_t SDamageInfo::getNextAttackId() {
  // Unsigned arithmetic: the counter wraps from the largest id to the most negative.
  nextAttackId = static_cast<int32_t>(static_cast<uint32_t>(nextAttackId) + 1u);
  // The sum is 0 only after -1, and the id then handed out is 1.
  if (nextAttackId == 0) nextAttackId = 1;
  return nextAttackId;
}

// Worked on bits: an attacker on 0x2 gets allowed = 0x6 & ~0x2 = 0x4, so a victim on 0x4 is hurt
// and one on 0x2 is not; friendly fire adds 0x2 back and both are. A victim on both teams is hurt
// if either bit is allowed. bFriendlyFire is not consulted when bFriendlyFireOnly is set.
bool bDamageTeamRuleAllows(uint32_t victimFlags, uint32_t attackerFlags, bool bFriendlyFire, bool bFriendlyFireOnly) {
  const uint32_t victimTeams = victimFlags & c_mGameActorFlag_AllTeams;
  if (victimTeams == 0) return true;
  const uint32_t attackerTeams = attackerFlags & c_mGameActorFlag_AllTeams;
  uint32_t allowed;
  if (bFriendlyFireOnly)
    allowed = attackerTeams;
  else
    allowed = (c_mGameActorFlag_AllTeams & ~attackerTeams) | (bFriendlyFire ? attackerTeams : 0u);
  return (allowed & victimTeams) != 0;
}

// The class is declared before its functions and members, which refer to it by name. The size
// given covers the whole record, including the parts that scripts get no name for, such as
// attackId and collisionNotify.
void SDamageInfo::initClass() {
  OstrelVirtualMachine::exportClass(kDamageInfoClassName, nullptr, static_cast<int>(sizeof(SDamageInfo)));
  OstrelVirtualMachine::exportEnum("EDamageType");
  OstrelVirtualMachine::exportNativeFunction(kDamageInfoClassName, "void constructor()", SDamageInfo_constructor_proxy);
  OstrelVirtualMachine::exportNativeFunction(kDamageInfoClassName, "void destructor()", SDamageInfo_destructor_proxy);
  struct SMember {
    const char* szDeclaration;
    size_t nOffset;
  } const members[] = {
      {"EDamageType damageType", offsetof(SDamageInfo, damageType)},
      {"float strength", offsetof(SDamageInfo, strength)},
      {"float continuousStrength", offsetof(SDamageInfo, continuousStrength)},
      {"vector wSourceOfDamage", offsetof(SDamageInfo, wSourceOfDamage)},
      {"@CActor weapon", offsetof(SDamageInfo, weapon)},
      {"@CActor whoFired", offsetof(SDamageInfo, whoFired)},
      {"float continuousDamageTime", offsetof(SDamageInfo, continuousDamageTime)},
      {"bool damageWhoFired", offsetof(SDamageInfo, damageWhoFired)},
  };
  for (const SMember& m : members)
    OstrelVirtualMachine::exportMemberVariable(kDamageInfoClassName, m.szDeclaration, static_cast<int>(m.nOffset));
}

// Placement new builds the record in the memory the script passes as its object, so nothing is
// allocated. Like any other construction, it uses up one attack id.
void SDamageInfo_constructor_proxy(void* block) {
  SDamageInfo* record = COstrelArguments(block).object<SDamageInfo>(0);
  // A record must sit on its own alignment: the notify inside it holds pointers.
  if (record && reinterpret_cast<uintptr_t>(record) % alignof(SDamageInfo) == 0) new (record) SDamageInfo;
}

// Exported to pair with the constructor; it leaves the record's memory as it is.
void SDamageInfo_destructor_proxy(void*) {}
