// The game's actor base, from which every game actor derives.
#pragma once

#include "entity/ActorBase.h"

class CActor : public CActorBase {
 public:
  static CEntity* create() { return new CActor; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActorBase) in the registry and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The game's actor base keeps no saved state of its own; its subclasses append theirs
  // to their parent's size and record.
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;

  // A conveyor belt's motion, read by contact handling for the geoms of conveyor
  // material: speed in feet per second and direction code (0 off, 1 along the
  // orientation's third column, 2 against it, 3 against its first column, 4 along it).
  // Actors that are no conveyor keep the belt off.
  virtual float getConveyorSpeed() const { return 0.0f; }
  virtual int getConveyorDirection() const { return 0; }

  // Activation: an activatable actor fires its own activation event when something (a
  // mission, a switch) activates it. The least form: nothing is activatable yet.
  virtual bool bIsActivatable() const { return false; }
  virtual void activate() {}
  // Switches one of the game actor flags (scripts set them on whole actor groups). The
  // least form: the flags join the actor when it is built.
  virtual void vSetGameActorFlag(int eWhichFlag, bool bFlag) {}
};
