// A placed game actor that shows one animated, skinned model and plays its animations:
// the common base of the level's animated props (switches, doors, guns) and of the
// turrets. It owns a game model instance, loads its model from the "Model file" property,
// poses and advances it every frame, draws it and plays animations by index or by name.
// Collision queries pass through it: subclasses that must be hit override collideWithMe.
//
// The class is abstract (its class type has no factory); only subclasses are created.
// Models named through a character info file, animation sounds and effects, and the script
// methods of the class are not read or played here yet.
#pragma once

#include "anim/DeformableModelPoser.h"
#include "core/String.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"

class CAnimInfo;
struct SAnimationEvent;

class CAnimatedActor : public CActor, public IDeformableModelPoser {
 public:
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and declares the script class
  // "CAnimatedActor" under "CActor".
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;

  // The model "placeholder.dfm"; then the (empty) init hook.
  CAnimatedActor();
  // Leaves the hero list's first entry when it is this actor.
  ~CAnimatedActor() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- Inherited operations ----
  // Names the model, sets up the game actor and the model instance (false when the model
  // cannot be cached), makes this actor the model's poser, poses the model and runs init.
  bool setup(String& error, CStrList& warnings) override;
  // With a model and dt above 0: pose and advance; then the model instance's own frame
  // (paired animations) in every case.
  void process(float dt) override;
  // The model inside the actor's instance scope, without culling; nothing without a model.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // Queries pass through an animated actor.
  bool collideWithMe(CCollisionInfo& info) override { return false; }
  CDeformableModelInstance* getDFMInstancePtr() override { return &m_oModelInstance; }
  CGameModelInstance* poGetGameModelInstance() override { return &m_oModelInstance; }
  // Signals (kind 0) go to processAnimationSignal; other kinds are not played yet.
  void animationEventHandler(const SAnimationEvent* event) override;

  // ---- The animated actor's own virtual operations ----
  // The hook subclasses fill; it runs at the end of construction's defaults and of setup.
  virtual void init() {}
  // A negative animation becomes 1; the other request fields keep their defaults.
  virtual void setAnimation(int animation, float startFrame, float tween, int channel);
  // A request with a negative animation is ignored; otherwise the model plays it.
  virtual void setAnimation(CAnimInfo& request);
  virtual void processAnimationSignal(const SAnimationEvent* event) {}

  // ---- Playing ----
  // By name: a name the skeleton lacks plays animation 0; without a skeleton animation 0,
  // not looping.
  void playAnimation(const char* name, bool bLoop, int channel, float speed);
  // Switches at once (no tween) from frame 0: looping (-3) or holding the last frame (-2).
  void playAnimation(int animation, bool bLoop, int channel, float speed);
  // Whether the model's skeleton has an animation of that name.
  bool bHasAnimation(const char* name) const;

  // ---- Properties ----
  DynamicString modelFileName;
  DynamicString charInfoFilename;

 protected:
  CGameModelInstance m_oModelInstance;
};
