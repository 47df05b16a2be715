// The joint description level scripts fill to join physics objects to each other or to
// the world, and the enumeration of joint types; physics-object actors turn it into one of
// the joint kinds.
#pragma once

#include <cstdint>

enum EPhysicsJointType {
  ePhysicsJointBasic = 0,
  ePhysicsJointUniversal = 1,
  ePhysicsJointBall = 2,
  ePhysicsJointHinge = 3,
  ePhysicsJointSlider = 4,
  ePhysicsJointFixed = 5,
  ePhysicsJointHinge2 = 6,
  ePhysicsJointMax = 7,
};

namespace PhysicsJointGlobals {
// Declares "EPhysicsJointType" with its values to the script machine.
void initClass();
}  // namespace PhysicsJointGlobals

// Laid out as scripts read it (48 bytes): the vectors are three floats, the actor a
// script reference word.
struct SJointData {
  int32_t type;
  float axis[3];
  float loStop;
  float hiStop;
  float stopERP;
  float stopCFM;
  float wPos[3];  // the joint's world position
  uint32_t actor;  // the other actor; 0 joins the object to the world

  // The defaults a script's constructor gives.
  void setDefaults();
  // Exports the class "SJointData" with its members and native methods.
  static void initClass();
};
static_assert(sizeof(SJointData) == 48, "SJointData keeps the script layout");

// The script natives, over the machine's argument blocks.
void SJointData_constructor_proxy(void* block);
void SJointData_destructor_proxy(void* block);
// wPos := the world position of the actor's named tag; false (with a script error) when
// the actor is null or lacks the tag.
void SJointData_setPosFromTag_proxy(void* block);
