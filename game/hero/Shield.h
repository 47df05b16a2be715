// The hero's throwable shield. Least form: the type the hero holds and the calls his
// set-up and frame make of it. The class is not registered until the shield is built, so
// the hero finds no "CShield" to spawn, warns, and tries again the next frame.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"

class CStrList;
class String;

class CShield : public CActor {
 public:
  // Attach modes: 1 the left arm, 2 and 3 the throwing holds.
  static constexpr int kAttachLeftArm = 1;
  static constexpr int kAttachThrown = 2;
  static constexpr int kAttachMounted = 3;
  void vSetOwner(CActor* poOwner) { m_hOwner = CEntityHandle<CActor>(poOwner); }
  CActor* poGetOwner() const { return m_hOwner.ptr(); }
  bool setupShield(String& /*error*/, CStrList& /*warnings*/) { return true; }
  bool bSetAttachMode(int nMode) {
    m_nAttachMode = nMode;
    return true;
  }
  int nGetAttachMode() const { return m_nAttachMode; }
  // Calls a thrown shield back; until it flies it is back on his arm at once.
  void vReturn() { m_nAttachMode = kAttachLeftArm; }

 private:
  CEntityHandle<CActor> m_hOwner;
  int m_nAttachMode = 0;
};
