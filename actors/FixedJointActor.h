// A placed weld: holds two physics objects together (or one to the world) with a fixed
// joint at their relative placement on the first frame, until a script breaks it.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"

class CPhysicsObjectBase;
struct dxJoint;

class CFixedJointActor : public CActor {
 public:
  static CEntity* create() { return new CFixedJointActor; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its two handles and exports "breakJoint".
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CFixedJointActor() = default;
  // Destroys the joint.
  ~CFixedJointActor() override;

  // The actor's set-up, a fresh fixed joint, processed every frame, the handles resolved.
  bool setup(String& error, CStrList& warnings) override;
  // On the first frame: the two bodies (a missing one is the world) unlocked, woken and
  // welded where they are.
  void process(float dt) override;
  // Lets go of both bodies and disables the actor.
  void breakJoint();

  dxJoint* getJoint() const { return m_poJoint; }
  bool getNeedsAttaching() const { return m_bNeedsAttaching; }

  CEntityHandle<CActor> m_hObject1;
  CEntityHandle<CActor> m_hObject2;

 private:
  dxJoint* m_poJoint = nullptr;
  CPhysicsObjectBase* m_poObject1 = nullptr;
  CPhysicsObjectBase* m_poObject2 = nullptr;
  bool m_bNeedsAttaching = false;
};
