// An invisible blocking box: it stops movement, shots and (optionally) the camera, in the
// world's collision queries and in the rigid-body world alike, and lets chosen actors
// through (heroes, actors of listed classes, actors whose names do not match a pattern).
#pragma once

#include "game/actors/Actor.h"

class CGeomContainer;
struct dxGeom;
struct dxJointContactGroup;

class CBarrier : public CActor {
 public:
  static CEntity* create() { return new CBarrier; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CBarrier();
  ~CBarrier() override;

  // Level text under the older tag "filterIgnoredClasses" fills the ignored classes too.
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  void onEnabled(bool bEnabled) override;
  void setPos(const CVector* position, const CMatrix* rotation) override;
  bool setup(String& error, CStrList& warnings) override;
  // By the query's purpose: camera queries hit only with pushCamera, box queries (7) and
  // sight pass, general, weapon, shot, floor and purpose 12 are blocked unless the query's
  // actor may pass.
  bool collideWithMe(CCollisionInfo& info) override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;

  // Builds the box geometry in the physics world; false with the container's message.
  virtual bool initODE(String& error);
  virtual void enableGeom(bool bEnable);

  // Whether the actor passes through the barrier; null never does.
  bool letsPass(CActor* actor) const;
  // The physics world's question whether the barrier's geom collides with another.
  static bool collideFilter(void* barrier, dxGeom* self, dxGeom* other);
  // A body in contact with the box in a step: one stopped by the barrier.
  static void contactFunc(void* barrier, const dxJointContactGroup* group);

  CVector m_vecSize = CVector(5.0f, 5.0f, 5.0f);
  DynamicString m_szIgnoredClasses;
  DynamicString m_szFilterBaseName;
  bool m_bIgnoreHeroes = false;
  int m_nPushCamera = 0;

  CGeomContainer* m_poGeom = nullptr;
  CVector m_vecCentreOffset = CVector(0.0f, 0.0f, 0.0f);

 private:
  void placeGeom();
};
