/*
 * Stores the extra data of a scripted path's keys and answers a walker's questions about them. The
 * base line path manages the key records and calls back into initKey and killKey here, while
 * readKeyProperty and writeKey carry each key to and from text and leave the rest to the base. The
 * accessors look a key up by index and fall back to a fixed value when there is none. The event
 * methods pack their arguments into 32-bit words and call the bound script function.
 */
#include "game/actors/ScriptedPath.h"

#include "core/Address32.h"
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "script/OstrelVirtualMachine.h"

#include <new>
#include <strings.h>

int CScriptedPath::fileVersion = 2;
const char* const CScriptedPath::kEmptyText = "< empty >";

namespace {

const char* const kArrivedPrototype = "void <actor>_OnArrivedAtKey(int nKey, @CActor poUser)";
const char* const kExitedPrototype = "void <actor>_OnExitedKey(int nKey, @CActor poUser)";
const char* const kCompletedPrototype = "void <actor>_OnPathCompleted(@CActor poUser, bool bCompleted)";
// Two 4-byte script arguments: a key index and an actor address, or an actor address and a flag
// widened to a full word. The blocks built by the event methods must keep this size.
const int kPathEventArgumentBytes = 8;
const float kDefaultArriveRadius = 5.0f;
const float kOutsideKeyRadius = 1.0f;

// A key text read or about to be written: "< empty >" stands for nothing.
void emptyThePlaceholder(DynamicString& text) {
  if (strcasecmp(text, CScriptedPath::kEmptyText) == 0) text = "";
}

// The placeholder is replaced right after reading, so a key holds an empty text and the accessors
// do not hand out "< empty >" as an animation name.
bool readKeyText(CReader& reader, const char* name, DynamicString* text, String& error) {
  if (!reader.read_String(name, text, error)) return false;
  emptyThePlaceholder(*text);
  return true;
}

// The member pointer lets four accessors share one null check. Null means there is no such key,
// while an empty text means a key without that animation. The pointer leads into the key's own
// string, so it should not be kept past a change to the key.
const char* textOrNull(const CScriptedPath::SScriptedKey* key, DynamicString CScriptedPath::SScriptedKey::*text) {
  return key ? static_cast<const char*>(key->*text) : nullptr;
}

}  // namespace

CEntityClassType& CScriptedPath::registryEntry() {
  static CEntityClassType type("CScriptedPath", &CScriptedPath::CreateFunc, &fileVersion, 2,
                               &CLinePath::registryEntry(), sizeof(CScriptedPath), nullptr);
  return type;
}

void CScriptedPath::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  // Every entry gives the member's offset and, last, its size in bytes, so changing a member's
  // type means changing its line as well: the int takes 4 and the bool below takes 1.
  type.add(P::kTypeInt, "Path Loop Type", "m_ePathType", ENTITY_MEMBER_OFFSET(CScriptedPath, m_ePathType), true, 4);
  type.add(P::kTypeUnsigned, "Awareness Flags", "m_mAwarenessFlags",
           ENTITY_MEMBER_OFFSET(CScriptedPath, m_mAwarenessFlags), true, 4);
  type.add(P::kTypeInt, "Initial Path Direction", "m_eInitialDirection",
           ENTITY_MEMBER_OFFSET(CScriptedPath, m_eInitialDirection), true, 4);
  type.add(P::kTypeInt, "Start at Key (-1 = random)", "m_nInitialKey",
           ENTITY_MEMBER_OFFSET(CScriptedPath, m_nInitialKey), true, 4);
  type.add(P::kTypeBool, "Snap to the start key", "m_bSnapToStartKey",
           ENTITY_MEMBER_OFFSET(CScriptedPath, m_bSnapToStartKey), true, 1);
  type.add(P::kTypeString, "Model file", "m_szDfmForAnimLookup",
           ENTITY_MEMBER_OFFSET(CScriptedPath, m_szDfmForAnimLookup), true, sizeof(DynamicString));
  type.add(P::kTypeEventCommand, "OnPathCompeted Command", "m_oEventCommand_OnPathCompleted",
           ENTITY_MEMBER_OFFSET(CScriptedPath, m_oEventCommand_OnPathCompleted), true, sizeof(CEventCommand));
}

void CScriptedPath::initClass(CEntityClassTypeRegistry* registry) {
  // Properties are added only when registerClass reports success; the export to the script machine
  // happens either way.
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CScriptedPath", "CLinePath", -1);
}

// The base is told the size of the larger key record, since it stores the keys. The cast in
// getScriptedKey relies on every record having this type.
CScriptedPath::CScriptedPath()
    : CLinePath(static_cast<int>(sizeof(SScriptedKey))),
      m_oEventCommand_OnPathCompleted(kCompletedPrototype, kPathEventArgumentBytes) {}

CScriptedPath::~CScriptedPath() {
  // The keys are killed here, while this class's killKey still answers for them.
  setKeyCount(0);
}

bool CScriptedPath::setup(String& error, CStrList& warnings) {
  // The line path has already taken the path out of drawing, collision and processing.
  if (!CLinePath::setup(error, warnings)) return false;
  return m_oEventCommand_OnPathCompleted.setup(error);
}

void CScriptedPath::process(float dt) { REDTEXT("skeleton", "CScriptedPath:: process shouldn't be called. \n"); }

// ---- Keys ----

void CScriptedPath::initKey(void* record) const { vInitKey(new (record) SScriptedKey); }

// The strings and events must already be live objects here, which initKey ensures by constructing
// the record in place before calling this. A new key has an arrival radius of 5 and a movement
// scale of 1, so it leaves the walker's speed as it is.
void CScriptedPath::vInitKey(SLineKey* lineKey) const {
  SScriptedKey* key = static_cast<SScriptedKey*>(lineKey);
  key->oArrivedEvent.setPrototype(kArrivedPrototype, kPathEventArgumentBytes);
  key->oExitedEvent.setPrototype(kExitedPrototype, kPathEventArgumentBytes);
  key->oArrivedEvent.setData("");
  key->oExitedEvent.setData("");
  key->fArriveRadius = kDefaultArriveRadius;
  key->szLoopAnim = "";
  key->fLoopAnimTimer = 0.0f;
  key->szOneShotAnimOnEnter = "";
  key->szOneShotAnimOnExit = "";
  key->szEnterMovementAnim = "";
  key->bOrientToKey = false;
  key->fMovementScale = 1.0f;
  CLinePath::vInitKey(key);
}

// Records are constructed in place, so no delete ends them and the events' destructors are called
// by hand. Afterwards the record must not be used until initKey has built it again.
void CScriptedPath::killKey(void* record) const {
  SScriptedKey* key = static_cast<SScriptedKey*>(record);
  key->oArrivedEvent.~CEventCommand();
  key->oExitedEvent.~CEventCommand();
  key->szLoopAnim.empty();
  key->szOneShotAnimOnEnter.empty();
  key->szOneShotAnimOnExit.empty();
  key->szEnterMovementAnim.empty();
  CLinePath::killKey(record);
}

// Names are compared without regard to case, and one that matches none of these goes on to the
// line path, as does an index without a key. The names must agree with those in writeKey, or a
// saved value would not find its way back.
bool CScriptedPath::readKeyProperty(int index, const char* name, CReader& reader, String& error) {
  SScriptedKey* key = getScriptedKey(index);
  if (!key) return CLinePath::readKeyProperty(index, name, reader, error);
  if (strcasecmp(name, "OnArrivedAtKeyEvent") == 0) return reader.read_CEventCommand(name, &key->oArrivedEvent, error);
  if (strcasecmp(name, "OnExitedKeyEvent") == 0) return reader.read_CEventCommand(name, &key->oExitedEvent, error);
  if (strcasecmp(name, "ArriveRadius") == 0) return reader.read_float(name, &key->fArriveRadius, error, false);
  if (strcasecmp(name, "LoopAnim") == 0) return readKeyText(reader, name, &key->szLoopAnim, error);
  if (strcasecmp(name, "LoopAnimTimer") == 0) return reader.read_float(name, &key->fLoopAnimTimer, error, false);
  if (strcasecmp(name, "OneShotanimOnEnter") == 0) return readKeyText(reader, name, &key->szOneShotAnimOnEnter, error);
  if (strcasecmp(name, "OneShotanimOnExit") == 0) return readKeyText(reader, name, &key->szOneShotAnimOnExit, error);
  if (strcasecmp(name, "EnterMovementAnim") == 0) return readKeyText(reader, name, &key->szEnterMovementAnim, error);
  if (strcasecmp(name, "OrientToKey") == 0) return reader.read_bool(name, &key->bOrientToKey, error);
  if (strcasecmp(name, "ScaleMovementSpeed") == 0) return reader.read_float(name, &key->fMovementScale, error, false);
  return CLinePath::readKeyProperty(index, name, reader, error);
}

bool CScriptedPath::writeKey(int index, CWriter& writer, String& error) {
  SScriptedKey* key = getScriptedKey(index);
  if (!key) return CLinePath::writeKey(index, writer, error);
  // The placeholder is cleared in the key itself, not in a copy, so writing can change the live
  // key: a text of "< Empty >" is an empty text from then on.
  for (DynamicString* text : {&key->szLoopAnim, &key->szOneShotAnimOnEnter, &key->szOneShotAnimOnExit,
                              &key->szEnterMovementAnim})
    emptyThePlaceholder(*text);
  // The chain ends at the first write that fails. The order differs from the tests in
  // readKeyProperty, which does no harm because each value is found by its name.
  return writer.write_CEventCommand("OnArrivedAtKeyEvent", &key->oArrivedEvent, error) &&
         writer.write_CEventCommand("OnExitedKeyEvent", &key->oExitedEvent, error) &&
         writer.write_String("LoopAnim", &key->szLoopAnim, error) &&
         writer.write_float("LoopAnimTimer", &key->fLoopAnimTimer, error) &&
         writer.write_String("OneShotanimOnEnter", &key->szOneShotAnimOnEnter, error) &&
         writer.write_String("OneShotanimOnExit", &key->szOneShotAnimOnExit, error) &&
         writer.write_String("EnterMovementAnim", &key->szEnterMovementAnim, error) &&
         writer.write_bool("OrientToKey", &key->bOrientToKey, error) &&
         writer.write_float("ArriveRadius", &key->fArriveRadius, error) &&
         writer.write_float("ScaleMovementSpeed", &key->fMovementScale, error) &&
         CLinePath::writeKey(index, writer, error);
}

// ---- Accessors ----

float CScriptedPath::fGetKeyRadius(int key) const {
  const SScriptedKey* k = getScriptedKey(key);
  // An index outside the keys gives 1, not 0, so a distance test against the result can still be
  // met.
  return k ? k->fArriveRadius : kOutsideKeyRadius;
}

const char* CScriptedPath::szGetLoopingAnim(int key) const {
  return textOrNull(getScriptedKey(key), &SScriptedKey::szLoopAnim);
}

float CScriptedPath::fGetLoopingAnimTimer(int key) const {
  const SScriptedKey* k = getScriptedKey(key);
  // The timer falls back to 0, which is also what a new key holds, so the result alone does not
  // tell whether the key exists.
  return k ? k->fLoopAnimTimer : 0.0f;
}

const char* CScriptedPath::szOneShotAnimOnEnter(int key) const {
  return textOrNull(getScriptedKey(key), &SScriptedKey::szOneShotAnimOnEnter);
}

const char* CScriptedPath::szOneShotAnimOnExit(int key) const {
  return textOrNull(getScriptedKey(key), &SScriptedKey::szOneShotAnimOnExit);
}

const char* CScriptedPath::szEnterMovementAnim(int key) const {
  return textOrNull(getScriptedKey(key), &SScriptedKey::szEnterMovementAnim);
}

bool CScriptedPath::bShouldOrientToKey(int key) const {
  const SScriptedKey* k = getScriptedKey(key);
  return k && k->bOrientToKey;
}

float CScriptedPath::fGetMovementScalar(int key) const {
  const SScriptedKey* k = getScriptedKey(key);
  // The fallback of 0 differs from a new key's 1: a speed multiplied by it comes to nothing, so
  // callers should pass an index that exists.
  return k ? k->fMovementScale : 0.0f;
}

int CScriptedPath::nGetInitialKey() const {
  // With five keys last is 4: a setting of 2 gives 2, a setting of 9 gives 4, and -1 asks iRand
  // for a number from 0 to 4. A negative setting draws again on every call, so a caller that needs
  // the same key later must keep the result. A path without keys also gives 0, which is then no
  // valid index.
  const int last = m_nKeyCount - 1;
  if (m_nInitialKey < 0) return last > 0 ? iRand(0, last) : 0;
  return m_nInitialKey < last ? m_nInitialKey : (last > 0 ? last : 0);
}

// ---- Events ----

void CScriptedPath::fireKeyEvent(const CEventCommand& event, int key, CActor* user) const {
  if (event.bindsNoFunction()) return;
  // The words follow the order of the key prototypes, key first and then user. The actor goes as a
  // 32-bit address because a script argument is one 4-byte word here.
  uint32_t block[2] = {static_cast<uint32_t>(key), pointerToAddress32(user)};
  event.call(block, sizeof(block), nullptr);
}

void CScriptedPath::vFireArrivedAtEvent(int key, CActor* user) const {
  // An index outside the keys finds no record and is passed over silently, with no call and no
  // error.
  if (const SScriptedKey* k = getScriptedKey(key)) fireKeyEvent(k->oArrivedEvent, key, user);
}

void CScriptedPath::vFireExitEvent(int key, CActor* user) const {
  if (const SScriptedKey* k = getScriptedKey(key)) fireKeyEvent(k->oExitedEvent, key, user);
}

bool CScriptedPath::bFireLeavePathEvent(CActor* user, bool bCompleted) const {
  if (m_oEventCommand_OnPathCompleted.bindsNoFunction()) return false;
  // Here the user comes first, unlike in the key events, because the completed prototype lists it
  // first; swapped, the script would take the flag for an actor.
  uint32_t block[2] = {pointerToAddress32(user), bCompleted ? 1u : 0u};
  m_oEventCommand_OnPathCompleted.call(block, sizeof(block), nullptr);
  // True says that a function was bound and the call was made; the outcome of the call itself is
  // not looked at.
  return true;
}
