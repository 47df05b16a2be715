// Breakers as scripts see them: the script class "CBreaker" and the binding of the two
// events the level script receives under each breaker's name.
#include "world/Breaker.h"

#include "core/Address32.h"
#include "core/ScratchMemory.h"
#include "entity/ActorBase.h"
#include "game/flow/DamageInfo.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <cstddef>
#include <new>

namespace {

// The breaker a script word names: only one of the set's breakers is accepted, so a stale
// or made-up word never reaches a breaker's memory.
CBreaker* breakerScriptThis(const COstrelArguments& args, int offset, const char* message) {
  // The word is compared with the address of each breaker in the set and is never followed before
  // it matches.
  const uint32_t word = args.word(offset);
  // A zero word skips the search and ends in the exception like an unknown one.
  for (int i = 0; word != 0 && i < gPortalSet.getBreakerCount(); ++i) {
    CBreaker* breaker = gPortalSet.getBreaker(i);
    if (address32ToPointer(word) == breaker) return breaker;
  }
  // Control comes back here after the exception is raised, so every wrapper has to cope with null:
  // those with a result still write a neutral one, the others do nothing.
  OstrelVirtualMachine::nativeFunctionException(message, -10);
  return nullptr;
}

}  // namespace

// Blocks: the result first (4 bytes, or 12 for a vector; none for void), then the
// breaker, then the arguments.
void CBreaker_ostrel_getCurrentDamage(void* block) {
  COstrelArguments args(block);
  // The breaker's word stands at 4 because the 4-byte float result fills the start of the block.
  CBreaker* breaker = breakerScriptThis(args, 4, "CBreaker::getCurrentDamage - called on NULL object");
  args.setNumber(0, breaker != nullptr ? breaker->m_fCurrentDamage : 0.0f);
}

// No result, so the breaker is at 0 and the amount at 4. An amount at or above the hit points
// shows the broken pieces, but without debris, sound or the on-broken event; die gives those.
void CBreaker_ostrel_setCurrentDamage(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 0, "CBreaker::setCurrentDamage - called on NULL object");
  if (breaker != nullptr) breaker->setCurrentDamage(args.number(4));
}

// Scripts know resetState as fixIt, while the exception text uses the method's own name.
void CBreaker_ostrel_fixIt(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 0, "CBreaker::resetState - called on NULL object");
  if (breaker != nullptr) breaker->resetState();
}

// A refused breaker reads as disabled.
void CBreaker_ostrel_isEnabled(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 4, "CBreaker::getMasterEnableSwitch - called on NULL object");
  args.setBool(0, breaker != nullptr && breaker->getMasterEnableSwitch());
}

// Switching a breaker off disables the room parts of all its pieces but leaves its damage as it
// is, so switching it on again shows the same stage of damage.
void CBreaker_ostrel_enable(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 0, "CBreaker::setMasterEnableSwitch - called on NULL object");
  if (breaker != nullptr) breaker->setMasterEnableSwitch(args.flag(4));
}

// Measures from the actor's position to the centre of the breaker's box, not to its surface. The
// block holds the result at 0, the breaker at 4 and the actor at 8; a refused breaker or a null
// actor gives 0 after the exception.
void CBreaker_ostrel_getDistanceFromActor(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 4, "CBreaker::getDistanceFromActor - called on NULL object");
  float distance = 0.0f;
  if (breaker != nullptr) {
    CActorBase* actor = args.entity<CActorBase>(8);
    if (actor == nullptr)
      OstrelVirtualMachine::nativeFunctionException("CBreaker::getDistanceFromActor() called with NULL pointer", -10);
    else
      distance = (actor->getWorldPosition() - breaker->getPosAtCenter()).length();
  }
  args.setNumber(0, distance);
}

// The vector result takes 12 bytes, which moves the breaker's word to offset 12.
void CBreaker_ostrel_getPosAtCenter(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 12, "CBreaker::getPosAtCenter - called on NULL object");
  args.setVector(0, breaker != nullptr ? breaker->getPosAtCenter() : CVector(0.0f, 0.0f, 0.0f));
}

void CBreaker_ostrel_getName(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 4, "CBreaker::getName - called on NULL object");
  // The result is set for a refused breaker too, as an empty text.
  args.setString(0, breaker != nullptr ? breaker->getName() : "");
}

// Kills through getHurt rather than by setting the damage, so the events, debris, sound and effect
// all run. A breaker that is already broken refuses the hit and nothing happens.
void CBreaker_ostrel_die(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 0, "CBreaker::die - called on NULL object");
  if (breaker == nullptr) return;
  // The record goes to the breaker's event, whose script addresses it in 32 bits: it lives
  // in the scratch stack, not on the host's stack.
  void* memory = pushScratchMemoryFunction(static_cast<int>(sizeof(SDamageInfo)), __FILE__, __LINE__);
  // Built in place, so nothing destroys the record by itself: the destructor call and the pop
  // below must both be reached, in that order, and the pop must name the same size as the push.
  SDamageInfo* damage = new (memory) SDamageInfo;
  const CBreakerProperties& properties = breaker->m_oProperties;
  // The larger of the two passes the threshold test and also uses up the hit points. With 50 hit
  // points and a threshold of 80 the strength is 80: a strength of 50 would be ignored as too
  // weak, while 80 is accepted and the damage held at 50.
  damage->strength = properties.m_fMaxHitPoints > properties.m_fDamageThreshold ? properties.m_fMaxHitPoints
                                                                                     : properties.m_fDamageThreshold;
  breaker->getHurt(*damage);
  damage->~SDamageInfo();
  popScratchMemoryFunction(static_cast<int>(sizeof(SDamageInfo)), __FILE__, __LINE__);
}

// The script's own record is used, including its attack id, so handing over a record whose id the
// breaker saw last does nothing. That is what stops an on-get-hurt script that passes its record
// straight back.
void CBreaker_ostrel_getHurt(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 0, "CBreaker::ostrel_getHurt - called on NULL object");
  if (breaker == nullptr) return;
  SDamageInfo* damage = args.object<SDamageInfo>(4);
  // Checked here because getHurt takes a reference and reads the record at once.
  if (damage == nullptr) {
    OstrelVirtualMachine::nativeFunctionException("CBreaker::getHurt() called with NULL pointer", -10);
    return;
  }
  breaker->getHurt(*damage);
}

void CBreaker_ostrel_getHealth(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 4, "CBreaker::getHealth - called on NULL object");
  // Hit points left, in the same unit as getCurrentDamage.
  args.setNumber(0, breaker != nullptr ? breaker->getHealth() : 0.0f);
}

void CBreaker_ostrel_getHealthPct(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 4, "CBreaker::getHealthPct - called on NULL object");
  // A fraction, 1 for an undamaged breaker that has hit points and 0 for one without any.
  args.setNumber(0, breaker != nullptr ? breaker->getHealthPct() : 0.0f);
}

// The angles travel as a vector with pitch in x, heading in y and bank in z; a script has to read
// them in that order.
void CBreaker_ostrel_getOrient(void* block) {
  COstrelArguments args(block);
  CBreaker* breaker = breakerScriptThis(args, 12, "CBreaker::getOrient - called on NULL object");
  CVector orientation(0.0f, 0.0f, 0.0f);
  if (breaker != nullptr)
    orientation = CVector(breaker->m_oOrientation.pitch, breaker->m_oOrientation.heading, breaker->m_oOrientation.bank);
  args.setVector(0, orientation);
}

// The class is exported before its functions and variables, which are added under its name.
// SDamageInfo is declared ahead of the table because the signature of ostrel_getHurt mentions it.
void CBreaker::initClass() {
  const char* name = "CBreaker";
  OstrelVirtualMachine::exportClass(name, nullptr, -1);
  OstrelVirtualMachine::forwardDeclareClass("SDamageInfo");
  // Each signature must agree with the offsets its function reads. For getDistanceFromActor the
  // float result puts the breaker at 4 and the actor at 8; changing a result type or an argument
  // here means changing those offsets too.
  static const SOstrelNativeExport natives[] = {
      {"float getCurrentDamage()", CBreaker_ostrel_getCurrentDamage},
      {"void setCurrentDamage(float amount)", CBreaker_ostrel_setCurrentDamage},
      {"void fixIt()", CBreaker_ostrel_fixIt},
      {"bool isEnabled()", CBreaker_ostrel_isEnabled},
      {"void enable(bool flag)", CBreaker_ostrel_enable},
      {"float getDistanceFromActor(@CActor a)", CBreaker_ostrel_getDistanceFromActor},
      {"vector getPosAtCenter()", CBreaker_ostrel_getPosAtCenter},
      {"string getName()", CBreaker_ostrel_getName},
      {"void die()", CBreaker_ostrel_die},
      {"void ostrel_getHurt(@SDamageInfo info)", CBreaker_ostrel_getHurt},
      {"float getHealth()", CBreaker_ostrel_getHealth},
      {"float getHealthPct()", CBreaker_ostrel_getHealthPct},
      {"vector getOrient()", CBreaker_ostrel_getOrient},
  };
  OstrelVirtualMachine::exportNativeFunctions(name, natives);
  // The members live in the breaker's properties; both classes have virtual functions, so
  // their layout is the compiler's, which offsetof reads as it stands.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  const int properties = static_cast<int>(offsetof(CBreaker, m_oProperties));
  // These offsets count from the start of the properties, so the offset of m_oProperties inside
  // the breaker is added to each at the export below.
  const int maxHitPoints = static_cast<int>(offsetof(CBreakerProperties, m_fMaxHitPoints));
  const int damageThreshold = static_cast<int>(offsetof(CBreakerProperties, m_fDamageThreshold));
  const int weightInLbs = static_cast<int>(offsetof(CBreakerProperties, m_fWeightInLbs));
#pragma GCC diagnostic pop
  // Exported as a place in memory with a type, so the member must stay a float. Access by offset
  // runs no breaker method: the damage level is not worked out anew until the next damage call.
  OstrelVirtualMachine::exportMemberVariable(name, "float maxHitPoints", properties + maxHitPoints);
  OstrelVirtualMachine::exportMemberVariable(name, "float damageThreshold", properties + damageThreshold);
  OstrelVirtualMachine::exportMemberVariable(name, "float weightInLbs", properties + weightInLbs);
}

// Sets up both events of every breaker and goes on after a failure, so errors gathers all the
// faults of the set. The result is false if any setup failed; warnings alone leave it true.
bool CPortalSet::setupEvents(String& errors, CStrList& warnings) {
  bool ok = true;
  // The events come from the set's file; a set built in memory has no name and no file.
  DynamicString where;
  if (m_szSetName[0] != '\0') where.printf(" (in %s\\%s.bst)", kSetFolder, m_szSetName);
  for (int i = 0; i < m_nBreakerCount; ++i) {
    CBreaker& breaker = m_aoBreakers[i];
    // The order of this table is the order of the messages for one breaker: onBroken before
    // onGetHurt.
    const struct {
      CEventCommand* poEvent;
      const char* szTag;
    } events[2] = {{&breaker.m_oProperties.m_oOnBrokenEvent, "onBroken"},
                   {&breaker.m_oProperties.m_oOnGetHurtEvent, "onGetHurt"}};
    for (const auto& bound : events) {
      CEventCommand* event = bound.poEvent;
      DynamicString error;
      if (event->setup(error)) {
        DynamicString owner;
        owner.printf("Breaker '%s': ", breaker.getName());
        // A setup that succeeds can still name a function that is missing, which is reported as a
        // warning with the breaker and the set file.
        event->warnOfMissingFunction(owner, bound.szTag, where, warnings);
        continue;
      }
      DynamicString line;
      // The line break goes in front, and only when errors already holds text, so the list neither
      // begins nor ends with an empty line. Each line is the breaker's name, a tab and the reason.
      line.printf("%s%s\t%s", errors.isEmpty() ? "" : "\n", breaker.getName(), static_cast<const char*>(error));
      errors += line;
      ok = false;
    }
  }
  return ok;
}
