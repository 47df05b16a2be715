// The engine's base of every world actor: an entity placed in or spawned into the level,
// known there by a unique name.
#pragma once

#include "entity/Entity.h"

class CActorBase : public CEntity {
 public:
  static const int kNameSize = 32;  // 31 characters and the terminator

  CActorBase();

  CEntityClassType* getClassType() const override;

  static CEntityClassType& registryEntry();
  static int fileVersion;

  const char* getName() const { return m_name; }
  // Copies the name into the field, cut to 31 characters.
  void setName(const char* name);

 protected:
  char m_name[kNameSize];
};
