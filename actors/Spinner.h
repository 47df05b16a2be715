// A model that turns about an axis at a set speed in revolutions per minute (fans,
// turbines, rotating lights, wheels). Scripts switch it on and off; it spins up and down
// over set times with its own sounds, and may carry a coloured spot light that turns with
// it. Attached to another actor it turns relative to that actor and stays attached.
#pragma once

#include "game/actors/Actor.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"
#include "render/ModelInstance.h"
#include "render/TextureStruct.h"

class CSpinner : public CActor {
 public:
  static CEntity* create() { return new CSpinner; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties, exports the script class and
  // its methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  enum EModelType { eModelDrawn = 0, eModelCollisionOnly = 1, eModelNone = 2 };
  enum ECollisionType { eCollisionNone = 0, eCollisionBox = 1, eCollisionMesh = 2 };
  enum EAxisType { eAxisOwnFrame = 0, eAxisEulerAdded = 1, eAxisParentFrame = 2 };
  enum ESpinState { eSpinStopped = 0, eSpinUp = 1, eSpinRunning = 2, eSpinDown = 3 };

  CSpinner();
  ~CSpinner() override;

  // The flags, model, axis, light texture and sounds; false for a model or texture that
  // cannot be cached, a collision-only model without collision, or an axis type other
  // than 0, 1 or 2 ("Bogus axis of rotation type").
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  bool collideWithMe(CCollisionInfo& info) override;
  CModelInstance* getModelInstancePtr() override { return m_nModelType == eModelNone ? nullptr : &m_oModelInstance; }
  // The attach parent's position, else its own.
  virtual CVector getPivotPoint();
  // The axis in the world times pi rpm / 30, whatever the spin state.
  virtual CVector getAngularVel();

  // Spins up (unless running) or down (unless stopped), with the sounds.
  void enableSpin(bool bEnable);
  // "<spin state> at <rpm> rpm, <n> turns" once it has turned: what the closing report says of it.
  bool bReportState(String& state) const override;

  int m_nModelType = eModelDrawn;
  CModelInstance m_oModelInstance;
  DynamicString m_szSpinUpWavName;
  DynamicString m_szLoopWavName;
  DynamicString m_szSpinDownWavName;
  int m_nAxisOfRotationType = eAxisOwnFrame;
  CVector m_vecAxisOfRotation = CVector(0.0f, 1.0f, 0.0f);
  float m_fRPM = 0.0f;
  float m_fSpinUpTime = 0.0f;
  float m_fSpinDownTime = 0.0f;
  int m_nGroundType = 0;
  int m_nPlotInShadowFlag = 1;
  int m_nCollisionType = eCollisionBox;
  int m_nEmitLight = 0;
  textureStruct m_oSpotTex;
  float m_fSpotFOV = 28.0f;
  float m_fSpotFalloff = 255.0f;
  uint32_t m_nOnRGB = 0xFFFFFFFFu;
  int m_nBlendMode = 1;

  HSound m_oLoopSound, m_oSpinUpSound, m_oSpinDownSound;
  HSoundInstance m_oLoopInstance, m_oSpinUpInstance, m_oSpinDownInstance;
  float m_fCurrentRPM = 0.0f;
  int m_nSpinState = eSpinStopped;
  float m_fSpinTimer = 0.0f;
  int m_nCollisionPart = -1;
  float m_fAngle = 0.0f;
  // Whole and part revolutions since setup, unwrapped, unlike the angle.
  float m_fTurns = 0.0f;
  CEulerAngles m_oInitialAngles;
  bool m_bLightOn = true;

 private:
  // The axis in the frame the rotation is applied in; false for a bogus axis type.
  bool worldAxis(CVector* axis);
  void turn(float dt);
};
