/*
 * Runs a spot in the level that characters use one at a time, and reports that use to level
 * scripts. The state ties it together: release sets it to resting or free, process counts the rest
 * down, and isAvailable refuses while it is not free. The same availability test decides whether a
 * nearby hero sees the context text, which setup must have looked up first. The animation names
 * travel in a text block of their own, written ahead of the actor's text and read back key by key.
 */
#include "game/ai/AINode.h"

#include "core/Address32.h"
#include "core/CString.h"
#include "core/DialogDatabaseEntry.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "game/ui/hud/Overlay.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "script/OstrelVirtualMachine.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <new>

int CAINode::fileVersion = 11;

namespace {

const char* const kAnimationBlockName = "Animation_list";
// Another character this close to the node keeps it from being used.
const float kNodeClearanceSq = 4.0f * 4.0f;
// A hero this close is told of the node (a debug mark), this close sees its text.
const float kHeroNoticeSq = 243.0f;
// Both hero limits are compared with squared distances: 81 means 9 units, and 243 about 15.6.
const float kHeroContextSq = 81.0f;
const int kMaxCharacterTable = 128;

const int kAnimationKeySize = 48;

// Writer and reader both build their keys here, for example "animationNames_6_3" for the last
// name. Changing the format would stop existing level text from being read.
void animationNameKey(char (&key)[kAnimationKeySize], int animation, int name) {
  std::snprintf(key, sizeof key, "animationNames_%d_%d", animation, name);
}

bool isHero(const CActor* actor) {
  for (int i = 0; i < gHeroCount; ++i)
    if (gHeroList[i] == actor) return true;
  return false;
}

}  // namespace

// The type is built on the first call, and its arguments are evaluated before it, so the parent's
// entry exists by then whatever the order of start-up.
CEntityClassType& CAINode::registryEntry() {
  static CEntityClassType type("CAINode", &CAINode::CreateFunc, &fileVersion, 11, &CActor::registryEntry(),
                               sizeof(CAINode), nullptr);
  return type;
}

void CAINode::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // Properties are added only when registerClass returns true, while the script export below runs
  // either way. Each property is tied to a member by offset and size, so changing a member's type
  // means changing its line here too.
  if (type.registerClass(registry)) {
    type.add(P::kTypeFloat, "Idle time", "idleTime", ENTITY_MEMBER_OFFSET(CAINode, idleTime), true, 4);
    type.add(P::kTypeString, "Allowed classes", "allowedClasses", ENTITY_MEMBER_OFFSET(CAINode, allowedClasses), true,
             sizeof(DynamicString));
    type.add(P::kTypeString, "Actor name wildcard", "filterBaseName", ENTITY_MEMBER_OFFSET(CAINode, filterBaseName),
             true, sizeof(DynamicString));
    type.add(P::kTypeBool, "Hero can use me", "heroCanUseMeFlag", ENTITY_MEMBER_OFFSET(CAINode, heroCanUseMeFlag), true,
             1);
    type.add(P::kTypeString, "Context text display", "contextDisplayTag",
             ENTITY_MEMBER_OFFSET(CAINode, contextDisplayTag), true, sizeof(DynamicString));
    type.add(P::kTypeEventCommand, "Arrival Event", "arrivalEvent", ENTITY_MEMBER_OFFSET(CAINode, arrivalEvent), true,
             sizeof(CEventCommand));
    type.add(P::kTypeEventCommand, "Completion Event", "completionEvent",
             ENTITY_MEMBER_OFFSET(CAINode, completionEvent), true, sizeof(CEventCommand));
    type.add(P::kTypeEventCommand, "En Route Event", "enRouteEvent", ENTITY_MEMBER_OFFSET(CAINode, enRouteEvent), true,
             sizeof(CEventCommand));
    type.add(P::kTypeEventCommand, "Animation Signal Event", "animationSignalEvent",
             ENTITY_MEMBER_OFFSET(CAINode, animationSignalEvent), true, sizeof(CEventCommand));
  }
  OstrelVirtualMachine::exportClass("CAINode", "CActor", -1);
}

// Returns null when memory runs out, instead of throwing.
CEntity* CAINode::CreateFunc() { return new (std::nothrow) CAINode; }

// The number after each signature matches its parameter block: 8 bytes for two 4-byte script
// words, 12 for three. A new parameter means changing the signature, the number and the block in
// the notify method together.
CAINode::CAINode()
    : arrivalEvent("void <actor>_onArrival(@CAINode aiNode, @CCharacter triggerActor)", 8),
      completionEvent("void <actor>_onCompletion(@CAINode aiNode, @CCharacter triggerActor)", 8),
      enRouteEvent("void <actor>_enRoute(@CAINode aiNode, @CCharacter triggerActor)", 8),
      animationSignalEvent("void <actor>_animationSignal(@CAINode aiNode, @CCharacter triggerActor, String text)",
                           12) {
  // By default a CCharacter of whatever name may use the node, and -1 marks an animation entry as
  // empty.
  allowedClasses = "CCharacter";
  filterBaseName = "*";
  for (int& animation : m_anAnimation) animation = -1;
}

CAINode::~CAINode() {}

bool CAINode::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Changed after the base set-up has run, so that these flags and the box below are the ones that
  // stand.
  m_actorFlags &= ~(kFlagListedForRendering | kFlagCollides);
  setBoundingBox(CBoundingBox3D(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 1.0f, 0.5f)));
  // The chain stops at the first event that fails, so the error text is that event's.
  if (!arrivalEvent.setup(error) || !completionEvent.setup(error) || !enRouteEvent.setup(error) ||
      !animationSignalEvent.setup(error))
    return false;
  // Cleared first, so a repeated set-up with an empty or unknown tag does not keep the earlier
  // entry.
  m_poContextEntry = nullptr;
  if (!contextDisplayTag.isEmpty()) {
    m_poContextEntry = OstrelVirtualMachine::findDialogEntryByTag(contextDisplayTag);
    if (!m_poContextEntry) {
      FastString warning("%s - Undefined context display tag '%s'", getName(),
                         static_cast<const char*>(contextDisplayTag));
      warnings.add(warning);
    }
  }
  return true;
}

// An idle time of 5 at 0.1 a step rests for about 50 calls. The rest is handled before the
// proximity check, so a node that comes free can show its text in the same call.
void CAINode::process(float dt) {
  if (m_nState == eStateResting) {
    m_fRestTimer -= dt;
    if (m_fRestTimer <= 0.0f) {
      m_fRestTimer = 0.0f;
      m_nState = eStateFree;
    }
  }
  processProximity();
}

bool CAINode::isAvailable(CCharacter* character) {
  if (!character || m_nState != eStateFree) return false;
  // A hero let through here skips the class and name tests, but still needs a free node and clear
  // space around it.
  const bool bHeroPasses = heroCanUseMeFlag && isHero(character);
  if (!bHeroPasses) {
    const char* classes = allowedClasses;
    // A lone "*" is tested here because isOfType expects a class name, not a pattern.
    if (!(classes[0] == '*' && classes[1] == 0) && !character->isOfType(classes)) return false;
    const char* pattern = filterBaseName;
    if (!(pattern[0] == '*' && pattern[1] == 0) && !simplePatternMatch(pattern, character->getName(), false))
      return false;
  }
  // Without the game object there is no character table to search, so the space counts as clear.
  if (!gGameBase) return true;
  const int count = gGameBase->getCharacterCount() < kMaxCharacterTable ? gGameBase->getCharacterCount()
                                                                         : kMaxCharacterTable;
  for (int i = 0; i < count; ++i) {
    CActor* other = gGameBase->getCharacter(i);
    // The asking character is skipped; otherwise it would block itself on coming within 4 units.
    // Another character at exactly 4 units does not block.
    if (!other || other == character) continue;
    if (other->getWorldPosition().distanceSqTo(getWorldPosition()) < kNodeClearanceSq) return false;
  }
  return true;
}

void CAINode::processProximity() {
  if (!heroCanUseMeFlag || !gGameBase) return;
  const int count = gGameBase->getCharacterCount() < kMaxCharacterTable ? gGameBase->getCharacterCount()
                                                                         : kMaxCharacterTable;
  for (int i = 0; i < count; ++i) {
    CCharacter* hero = dynamic_cast<CCharacter*>(gGameBase->getCharacter(i));
    // Going through isAvailable means a resting node, or another character standing close to it,
    // also keeps the text away.
    if (!hero || !isHero(hero) || !isAvailable(hero)) continue;
    const float distanceSq = hero->getWorldPosition().distanceSqTo(getWorldPosition());
    if (distanceSq > kHeroNoticeSq) continue;
    // This repeats on each call while the hero stays in range, not just when he steps into it.
    if (distanceSq <= kHeroContextSq && m_poContextEntry && gOverlay) {
      gOverlay->displayMessage(1, m_poContextEntry->text, -1.0f);
      // Its context text handed to the HUD for the hero near it: the node's job as his.
      vNoteAct(eActTriggered);
    }
    // The node's marker for a hero near it is debug drawing, shown like the rest of it only
    // when its switch is on: a bright green ball stood beside the hero in play.
    if (sGVarDebugAINodeStage)
      gEd.queueSphere(getWorldPosition() + CVector(0.0f, 4.0f, 0.0f), 1.0f, 4, 0xff00ff00u, 1, getName());
  }
}

// Steps through all seven entries whatever m_nAnimationCount says, going from index 6 back to 0.
// Empty entries come back as -1, so the caller must be ready for that.
int CAINode::getNextAni() {
  const int animation = m_anAnimation[m_nAnimationCursor];
  m_nAnimationCursor = (m_nAnimationCursor + 1) % kAnimationCount;
  return animation;
}

void CAINode::completionNotify(CCharacter* character) {
  if (completionEvent.bindsNoFunction()) return;
  // Script words hold addresses below 4 GiB, which a stack block is not.
  static uint32_t s_anBlock[2];
  // The block is shared by all nodes, so both words are filled in again before each call.
  s_anBlock[0] = pointerToAddress32(this);
  s_anBlock[1] = pointerToAddress32(character);
  completionEvent.call(s_anBlock, sizeof(s_anBlock), nullptr);
}

void CAINode::animationSignalNotify(CCharacter* character, const char* text) {
  if (!text || animationSignalEvent.bindsNoFunction()) return;
  static uint32_t s_anBlock[3];
  s_anBlock[0] = pointerToAddress32(this);
  s_anBlock[1] = pointerToAddress32(character);
  // The slot is static and may hold what an earlier call left, so it is zeroed before assignString
  // takes it over. The string must last through the event call and is released only after it.
  s_anBlock[2] = 0;
  OstrelVirtualMachine::assignString(&s_anBlock[2], text);
  animationSignalEvent.call(s_anBlock, sizeof(s_anBlock), nullptr);
  OstrelVirtualMachine::releaseString(&s_anBlock[2]);
}

// With an idle time of 0 a completed use still rests until the next process call, which finds the
// timer run out and frees the node.
void CAINode::release(bool bCompleted) {
  m_nState = bCompleted ? eStateResting : eStateFree;
  m_fRestTimer = bCompleted ? idleTime : 0.0f;
}

// The forward step turns with the node, but the 4 units of height are added in world space, so a
// tilted node still raises the point straight up.
CVector CAINode::getLookAtPoint() {
  return getWorldPosition() + getOrientationMatrix().xformB2I(CVector(0.0f, 0.0f, 2.0f)) + CVector(0.0f, 4.0f, 0.0f);
}

// ---- Level text ----

bool CAINode::writeText(CWriter& writer, String& error) {
  if (!writer.beginBlock(kAnimationBlockName, error)) return false;
  int count = m_nAnimationCount;
  if (!writer.write_int("numAnis", &count, error)) return false;
  // All 28 names are written, seven entries of four, whatever the count, because readBlockText
  // asks for every one of them in this order.
  for (int i = 0; i < kAnimationCount; ++i)
    for (int j = 0; j < kNamesPerAnimation; ++j) {
      char key[kAnimationKeySize];
      animationNameKey(key, i, j);
      if (!writer.write_String(key, &m_aszAnimationNames[i][j], error)) return false;
    }
  return writer.endBlock(error) && CActor::writeText(writer, error);
}

bool CAINode::readBlockText(const char* blockName, CReader& reader, String& error) {
  // Ignoring case matters here: the block is written as "Animation_list", with a small l, and
  // compared with a capital one.
  if (!blockName || strcasecmp(blockName, "Animation_List") != 0) return CActor::readBlockText(blockName, reader, error);
  if (!reader.beginBlock(blockName, error)) return false;
  int count = 0;
  if (!reader.read_int("numAnis", &count, error)) return false;
  // The count comes from outside: a character indexes the seven entries with it.
  if (count < 0 || count > kAnimationCount) {
    error.printf("%s - Invalid animation count %d", getName(), count);
    return false;
  }
  // Stored only once it has passed the check, so a bad count leaves the old one in place. A name
  // that fails to read later does not undo the count or the names already read.
  m_nAnimationCount = count;
  for (int i = 0; i < kAnimationCount; ++i)
    for (int j = 0; j < kNamesPerAnimation; ++j) {
      char key[kAnimationKeySize];
      animationNameKey(key, i, j);
      if (!reader.read_String(key, &m_aszAnimationNames[i][j], error)) return false;
    }
  return reader.endBlock(error);
}
