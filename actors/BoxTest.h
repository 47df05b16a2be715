// A physics test rig: scatters many simple bodies (boxes, and spheres, capsules, cylinders
// and rectangles when their models are given) inside a volume, keeps them awake, puts
// fallen ones back, can swing gravity around, and pushes the bodies near a hit. The layout
// is the same on every set-up: the engine's random seed is set to 0 first.
#pragma once

#include "core/math/Vector.h"
#include "game/actors/Actor.h"
#include "platform/sound/HSound.h"
#include "render/ModelInstance.h"

class CGeomContainer;
struct dxBody;

class CBoxTest : public CActor {
 public:
  static constexpr int kModelKinds = 5;  // box, sphere, capsule, cylinder, rectangle
  static const char* const kGravityShiftSoundName1;
  static const char* const kGravityShiftSoundName2;

  // One body of the rig.
  struct CBox {
    dxBody* body = nullptr;
    CGeomContainer* geoms = nullptr;
    int kind = 0;  // index of the model kind
    CVector spawn = CVector(0.0f, 0.0f, 0.0f);
    CVector centreOffset = CVector(0.0f, 0.0f, 0.0f);  // from the container's set-up
  };

  static CEntity* create() { return new CBoxTest; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CBoxTest();
  // Destroys the records.
  ~CBoxTest() override;

  bool setup(String& error, CStrList& warnings) override;
  // The records made afresh; false when a container cannot be set up.
  bool setupStuff();
  // Spheres of radius 10 around the bodies within the room's box (or the set's).
  void computeBoundingBox();
  void process(float dt) override;
  void onEnabled(bool bEnabled) override;
  CDisplayListNode* addToDisplayList(CDisplayList& list) override;
  bool collideWithMe(CCollisionInfo& info) override;
  bool getHurt(SDamageInfo& damage) override;
  void prepareRender(bool bVisible) override { m_aoModels[0].prepareRender(bVisible); }

  // Gravity swings about z (and x with messWithGravity2); messWithGravity3 stops it.
  static void messWithGravity() { gravityHack = 2, gravityDir = 0; }
  static void messWithGravity2() { gravityHack = 2, gravityDir = 1; }
  static void messWithGravity3() { gravityHack = 0, gravityDir = 0; }

  int getBoxCount() const { return m_nBoxes; }
  const CBox& getBox(int i) const { return m_paBoxes[i]; }

  // Properties: the box model and the four optional ones, each with its switch.
  CModelInstance m_aoModels[kModelKinds];
  bool m_abUseModel[kModelKinds];
  int m_nBoxCount;
  CVector m_vecSize;
  bool m_bRespawnAfterFalling;
  float m_fDistanceFromBottomToRespawn;

  static int gravityHack;  // 0 off, 1 running, 2 start
  static int gravityDir;   // 0 about z, 1 about x
  static float gravityAngle;

 private:
  void freeBoxes();

  CBox* m_paBoxes = nullptr;
  int m_nBoxes = 0;
  HSound m_aoGravitySounds[2];
};
