// A static prop every hit on which deflects: its results carry the context word 20, which
// the weapons read as a deflecting surface. Its model can be hidden, so that it stands as
// an invisible deflecting surface that still meets queries at its bounding box.
#pragma once

#include "actors/Prop.h"

class CDeflectiveProp : public CProp {
 public:
  static CEntity* create() { return new CDeflectiveProp; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CProp) with its property and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The prop's set-up; a hidden model is no longer listed for rendering, and collides at
  // its box whether or not the prop uses its model's collision parts.
  bool setup(String& error, CStrList& warnings) override;
  // The bounding box when the model is hidden, the prop's own test otherwise; every hit
  // carries context word 20. The query's own word is given back as it was, so that actors
  // tested after the prop do not deflect too.
  bool collideWithMe(CCollisionInfo& info) override;

  static constexpr int kDeflectContext = 20;

  // ---- Property ----
  bool m_bHideModel = false;
};
