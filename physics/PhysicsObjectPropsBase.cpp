/*
 * Reads, resets and caches the shared start of a property record. loadBinary fills the numbers and
 * names straight from the stream, with each name going through readPhysicsName on a stack buffer
 * before it is stored. cache then turns the names into loaded effects and sound handles, so it has
 * to run after loadBinary; an empty name is skipped and a failed lookup becomes a warning.
 */
#include "physics/PhysicsObjectPropsBase.h"

#include "core/StrList.h"
#include "io/FixBytes.h"
#include "render/ParticleFx.h"

#include <initializer_list>

bool readPhysicsName(CInStream& stream, char (&name)[kPhysicsNameSize], bool bPadded) {
  int length = 0;
  for (;;) {
    const int c = stream.getChar();
    // The length test comes before the store, so 255 characters plus the zero byte just fit, while
    // a name with no zero in its first 256 bytes fails on the next read.
    if (c < 0 || length == kPhysicsNameSize) {
      name[0] = 0;
      return false;
    }
    name[length++] = static_cast<char>(c);
    if (c == 0) break;
  }
  // length counts the zero byte too: "door" takes 5 bytes, so 3 more are read, while "abc" takes 4
  // and needs none. The padding bytes are consumed without checking their value.
  for (; bPadded && length % 4 != 0; ++length) {
    if (stream.getChar() < 0) {
      name[0] = 0;
      return false;
    }
  }
  return true;
}

namespace {

bool readPhysicsNameInto(CInStream& stream, DynamicString& out) {
  char name[kPhysicsNameSize];
  if (!readPhysicsName(stream, name, true)) return false;
  out = name;
  return true;
}

void cachePhysicsEffect(const DynamicString& name, CStrList& warnings) {
  if (name.isEmpty()) return;
  DynamicString error;
  if (!gFx.cacheEffect(name, error, warnings))
    warnings.addf("Can't cache '%s'.  %s", static_cast<const char*>(name), static_cast<const char*>(error));
}

void cachePhysicsSound(const DynamicString& name, HSound& sound, CStrList& warnings) {
  if (name.isEmpty()) return;
  DynamicString error;
  if (!sound.cache(name, error, warnings, true))
    warnings.addf("Can't cache '%s'.  %s", static_cast<const char*>(name), static_cast<const char*>(error));
}

}  // namespace

CPhysicsObjectPropertiesBase::CPhysicsObjectPropertiesBase()
    : baseValue1(0.0f),
      gibChance(0.0f),
      limitValue(1e30f),
      baseValue3(0.0f),
      gravityScale(1.0f),
      baseValue4(0.0f),
      propertyFlags(10) {}

CPhysicsObjectPropertiesBase::~CPhysicsObjectPropertiesBase() {}

void CPhysicsObjectPropertiesBase::setDefaults() {
  baseValue1 = 0.0f;
  gibChance = 0.0f;
  // These values must match the constructor's; the constructor leaves the names and handles to
  // their own default state.
  for (DynamicString* name : {&soundName1, &effectName1, &soundName2, &soundName3, &soundName4, &soundName5,
                              &soundName6, &effectName2, &soundName7, &effectName3})
    *name = "";
  for (HSound* sound : {&sound1, &sound2, &sound3, &sound4, &sound6, &sound7}) sound->release();
  limitValue = 1e30f;
  baseValue3 = 0.0f;
  gravityScale = 1.0f;
  baseValue4 = 0.0f;
  propertyFlags = 10;
}

bool CPhysicsObjectPropertiesBase::loadBinary(CInStream& s) {
  // The chain follows the order of the file, which differs from the order of the members:
  // propertyFlags comes before baseValue4, for instance. Reordering it would shift every later
  // field, and the first failed read stops the rest.
  return readBinary(s, &baseValue1) && readBinary(s, &gibChance) && readPhysicsNameInto(s, soundName1) &&
         readPhysicsNameInto(s, effectName1) && readPhysicsNameInto(s, soundName2) &&
         readPhysicsNameInto(s, soundName3) && readPhysicsNameInto(s, soundName4) &&
         readPhysicsNameInto(s, soundName5) && readPhysicsNameInto(s, soundName6) &&
         readPhysicsNameInto(s, effectName2) && readBinary(s, &limitValue) && readBinary(s, &baseValue3) &&
         readBinary(s, &gravityScale) && readBinary(s, &propertyFlags) && readBinary(s, &baseValue4) &&
         readPhysicsNameInto(s, soundName7) && readPhysicsNameInto(s, effectName3);
}

bool CPhysicsObjectPropertiesBase::cache(String& error, CStrList& warnings) {
  cachePhysicsEffect(effectName2, warnings);
  cachePhysicsEffect(effectName1, warnings);
  cachePhysicsEffect(effectName3, warnings);
  cachePhysicsSound(soundName1, sound1, warnings);
  // soundName7 shares the sound1 handle with soundName1 and is looked up second, so the order of
  // these two calls matters when both are set.
  cachePhysicsSound(soundName7, sound1, warnings);
  cachePhysicsSound(soundName2, sound2, warnings);
  cachePhysicsSound(soundName3, sound3, warnings);
  cachePhysicsSound(soundName6, sound4, warnings);
  cachePhysicsSound(soundName5, sound6, warnings);
  cachePhysicsSound(soundName4, sound7, warnings);
  return true;
}
