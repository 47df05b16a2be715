// A planar mirror: scenes drawn for it use its own black fog instead of the level's, and
// volumetric fog stays out of them. Its manager keeps the enabled, referenced mirrors and
// one special texture; it adds no scene of its own.
#pragma once

#include "actors/RTTGizmo.h"

class CMirrorGizmo : public CActor {
 public:
  static CEntity* create() { return new CMirrorGizmo; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) and its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  ~CMirrorGizmo() override;

  // Nothing rests on it; neither collided with nor processed; a box of its size standing
  // on its plane.
  bool setup(String& error, CStrList& warnings) override;
  void onEnabled(bool bEnabled) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override { return nullptr; }
  // "size" is the mirror's; every other tag is the actor's.
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  bool writeText(CWriter& writer, String& error) override;

  // Black fog from the near to the far distance, fully opaque.
  void applyFog() const;

  float m_fFogFar = 50.0f;
  float m_fFogNear = 30.0f;
  CVector m_vecSize = CVector(2.0f, 2.0f, 0.5f);
  int m_nTextureSlot = -1;
  int m_nReferenceCount = 0;
};

class CMirrorGizmoManager {
 public:
  static const int kMaxGizmos = 128;

  CMirrorGizmoManager() : m_oGizmos(m_apoStorage, kMaxGizmos) {}

  // One slot of the size field's square, when the table has room.
  void setupSpecialTextures();
  void reset();
  int addScenesToDisplayList(CDisplayList& list) { return 0; }

  CGizmoList m_oGizmos;
  int m_nSize = 256;
  int m_nSlot = -1;

 private:
  CActor* m_apoStorage[kMaxGizmos];
};

extern CMirrorGizmoManager* gMirrorGizmoManager;
