// Colour-curve volumes: placed actors that each put one colour-grading curve file into a
// slot of the renderer's curve manager when the level is set up; scripts later choose
// the slot to use. CColorCurve fills the ordinary curves, CColorCurveHDR the HDR ones.
// After set-up a volume is not drawn, processed or collided with; its shape and size are
// level data only.
#pragma once

#include "game/actors/Actor.h"

// What both volume classes share; not a class of its own to the registry (both are
// registered as children of CActor).
class CColorCurveVolume : public CActor {
 public:
  // The actor's set-up, then the named curve cached and copied into the slot; false with
  // the manager's error when the curve cannot be had. An empty name or a slot below 0
  // loads nothing.
  bool setup(String& error, CStrList& warnings) override;
  // "colorcurves\<name>", once.
  virtual void getFilesNeeded(CStrList& list);

  int m_nShape = 0;
  CVector m_vecSize = CVector(5.0f, 5.0f, 5.0f);
  int m_nSlot = -1;
  DynamicString m_szFileName;

 protected:
  // Caches the curve and copies it into the slot of the class's manager.
  virtual bool loadSlot(String& error, CStrList& warnings) = 0;
  static void addProperties(CEntityClassType& type, const char* fileLabel);
};

// Ordinary curves of 4096 bytes, "colorcurves\<name>.ccb".
class CColorCurve : public CColorCurveVolume {
 public:
  static CEntity* create() { return new CColorCurve; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

 protected:
  bool loadSlot(String& error, CStrList& warnings) override;
};

// HDR curves of 32768 bytes, "colorcurves\<name>.cchdrb".
class CColorCurveHDR : public CColorCurveVolume {
 public:
  static CEntity* create() { return new CColorCurveHDR; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

 protected:
  bool loadSlot(String& error, CStrList& warnings) override;
};
