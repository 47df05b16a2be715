// The engine's base of every world actor: an entity placed in or spawned into the level,
// known there by a unique name.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "entity/Entity.h"

class CActorBase : public CEntity {
 public:
  static const int kNameSize = 32;  // 31 characters and the terminator

  CActorBase();
  // Leaves the sound engine's game objects: no sound report reaches a destroyed actor.
  ~CActorBase() override;

  CEntityClassType* getClassType() const override;

  static CEntityClassType& registryEntry();
  static int fileVersion;

  const char* getName() const { return m_name; }
  // Copies the name into the field, cut to 31 characters.
  void setName(const char* name);

  const CVector& getWorldPosition() const { return m_vecWorldPosition; }
  void setWorldPosition(const CVector& position) { m_vecWorldPosition = position; }
  const CEulerAngles& getOrientation() const { return m_oOrientation; }
  void setOrientation(const CEulerAngles& orientation) { m_oOrientation = orientation; }

  // Sort reference point and bias for transparent rendering, and whether the actor's
  // display-list nodes allow rim lighting.
  int getSortType() const { return m_nSortType; }
  float getSortBias() const { return m_fSortBias; }
  bool getAllowRimLighting() const { return m_bAllowRimLighting; }

  // Receives the label of a marker of a sound the actor played; nothing by default.
  virtual void soundMarkerCallback(const char* label) {}

 protected:
  char m_name[kNameSize];
  int m_nSortType = 0;
  float m_fSortBias = 0.0f;
  bool m_bAllowRimLighting = false;

 private:
  CVector m_vecWorldPosition;
  CEulerAngles m_oOrientation;
};
