// The common part of a physics definition file's property records: the names of the
// particle effects and sound events an object plays, the sound handles looked up from
// them, and five numbers. The physics-object properties of the game derive from it, read
// their own fields after this record and add their own caching.
#pragma once

#include "core/String.h"
#include "platform/sound/HSound.h"

#include <cstdint>

class CInStream;
class CStrList;

// Names stored in physics definition files are at most this long (terminator included).
const int kPhysicsNameSize = 256;

// A stored name: the bytes up to a zero byte, then, when padded, zero bytes up to a
// multiple of 4 counted from its first byte. False when the stream ends first or the name
// does not fit kPhysicsNameSize; the buffer then holds an empty name.
bool readPhysicsName(CInStream& stream, char (&name)[kPhysicsNameSize], bool bPadded);

class CPhysicsObjectPropertiesBase {
 public:
  CPhysicsObjectPropertiesBase();
  virtual ~CPhysicsObjectPropertiesBase();
  // Numbers to their defaults (sound5 is left alone), names empty, handles released.
  virtual void setDefaults();
  // The base record at the stream's position. False when the stream ends inside it (what
  // was read stays) or a name is longer than a stored name may be.
  virtual bool loadBinary(CInStream& stream);
  // Caches the effects and looks the sounds up; a failure is a warning ("Can't cache
  // '%s'.  %s"). Always true.
  virtual bool cache(String& error, CStrList& warnings);

  float baseValue1;
  float gibChance;  // 0..1: a loose piece breaks into gibs at once
  DynamicString soundName1;
  DynamicString effectName1;
  DynamicString soundName2;
  DynamicString soundName3;
  DynamicString soundName4;
  DynamicString soundName5;
  DynamicString soundName6;
  DynamicString effectName2;
  DynamicString soundName7;
  DynamicString effectName3;
  HSound sound1;
  HSound sound2;
  HSound sound3;
  HSound sound4;
  HSound sound5;
  HSound sound6;
  HSound sound7;
  float limitValue;
  float baseValue3;
  float gravityScale;
  float baseValue4;
  int32_t propertyFlags;

  CPhysicsObjectPropertiesBase(const CPhysicsObjectPropertiesBase&) = delete;
  CPhysicsObjectPropertiesBase& operator=(const CPhysicsObjectPropertiesBase&) = delete;
};
