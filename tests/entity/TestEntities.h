// Entity classes for the entity tests: one property of every data type, and a small class
// for reading, writing and copying whole entities.
#pragma once

#include "anim/DeformableModelInstance.h"
#include "core/String.h"
#include "core/TextDepotTag.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "entity/ActorBase.h"
#include "entity/Entity.h"
#include "entity/EntityClassType.h"
#include "entity/EntityHandle.h"
#include "render/KeyFramedARGB.h"
#include "render/ModelInstance.h"
#include "render/TextureStruct.h"
#include "script/EventCommand.h"
#include "script/EventCondition.h"

#include "game/actors/Actor.h"

class CTestAllTypes : public CEntity {
 public:
  static CEntity* create() { return new CTestAllTypes; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static int s_nStatic;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  int m_nInt = 0;
  unsigned int m_nUnsigned = 0;
  float m_fFloat = 0.0f;
  bool m_bBool = false;
  char m_szName[32] = "";
  CEntityHandle<CActor> m_hActor;
  DynamicString m_szText;
  CVector m_vPos{0, 0, 0};
  CEulerAngles m_oOrient{0, 0, 0};
  CEventCommand m_command;
  CEventCondition m_condition;
  CModelInstance m_model;
  CDeformableModelInstance m_dfm;
  textureStruct m_texture;
  textureStruct m_texture2;
  CKeyFramedARGB m_colour;
  int m_nOpaque[4] = {};
  CTextDepotTag m_textTag;
};

// The entity tests' actor base: registered (so its children may register) without the
// actor base's own properties, which the test classes stand in for with a few of their own.
// Every test of this suite that needs the actor base registers it this way, so whichever
// runs first leaves the same class behind.
void registerPropertylessActorBase(CEntityClassTypeRegistry* registry);

// A small actor-like class: a name, a level section that is never written, a value and an
// orientation, and two tags equal apart from case.
class CTestProp : public CActorBase {
 public:
  static CEntity* create() { return new CTestProp; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  int m_nSection = 0;
  int m_nValue = 0;
  int m_nValueToo = 0;
  CVector m_vPos{0, 0, 0};
};

// The same shape under another class name.
class CTestOtherProp : public CTestProp {
 public:
  static CEntity* create() { return new CTestOtherProp; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
