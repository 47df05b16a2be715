// A placed game actor that shows one animated, skinned model and plays its animations:
// the common base of the level's animated props (switches, doors, guns) and of the
// turrets. It owns a game model instance, loads its model from the "Model file" property
// or from a variant of a character info file, poses and advances it every frame, draws it,
// plays animations by index or by name and answers its animations' timed events (sounds,
// effects and the camera-shake signal). Collision queries pass through it: subclasses
// that must be hit override collideWithMe.
//
// Levels may place a plain animated actor (a prop that only shows and plays its model);
// the switches, doors and turrets are its subclasses.
#pragma once

#include "anim/DeformableModelPoser.h"
#include "core/String.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"

class CAnimInfo;
class CCharacterInfo;
class CCharacterInfoVariant;
struct SAnimationEvent;

class CAnimatedActor : public CActor, public IDeformableModelPoser {
 public:
  // No factory: levels place the animated props and turrets built on it, never a plain one.
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its two properties, declares the script class
  // "CAnimatedActor" under "CActor" with its three methods, and registers the animated
  // actor's debug switches on the "Character" tweak page.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;

  // The model "placeholder.dfm", no character info, the variant "standard"; then the
  // (empty) init hook.
  CAnimatedActor();
  // Leaves the hero list's first entry when it is this actor.
  ~CAnimatedActor() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- Level text ----
  // The variant name travels as the text property "charInfoVariantName" (any case).
  bool writeText(CWriter& writer, String& error) override;
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;

  // ---- Inherited operations ----
  // Names the model (from the file, or from the chosen variant of the character info),
  // sets up the game actor and the model instance, makes this actor the model's poser,
  // applies the variant, poses the model and runs init. False with the reason when the
  // character info, its variant or the model cannot be had.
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
  // Signals (kind 0) go to processAnimationSignal; sounds (1) and effects (2) play when
  // their chance holds; other kinds are ignored.
  void animationEventHandler(const SAnimationEvent* event) override;

  // ---- The animated actor's own virtual operations ----
  // The hook subclasses fill; it runs at the end of construction's defaults and of setup.
  virtual void init() {}
  // A negative animation becomes 1; the other request fields keep their defaults.
  virtual void setAnimation(int animation, float startFrame, float tween, int channel);
  // A request with a negative animation is ignored; otherwise the model plays it.
  virtual void setAnimation(CAnimInfo& request);
  // Signal 903 shakes every game view's camera; other ids do nothing here.
  virtual void processAnimationSignal(const SAnimationEvent* event);
  // Hooks for subclasses with animation variables (the turret base): true / nothing.
  virtual bool setupAnimVars(String& error, CStrList& warnings) { return true; }
  virtual void processAnimaVar(float dt) {}
  virtual float getCapsuleHeight() { return m_fCapsuleHeight; }
  virtual float getCapsuleRadius() { return m_fCapsuleRadius; }
  virtual float getCollisionRadius() { return m_fCapsuleRadius; }
  // The bone of the model's part number part; the actor must have a model.
  virtual int boneForPart(int part) const;

  // ---- Playing ----
  // By name: a name the skeleton lacks plays animation 0; without a skeleton animation 0,
  // not looping.
  void playAnimation(const char* name, bool bLoop, int channel, float speed);
  // Switches at once (no tween) from frame 0: looping (-3) or holding the last frame (-2).
  void playAnimation(int animation, bool bLoop, int channel, float speed);
  // Whether the model's skeleton has an animation of that name.
  bool bHasAnimation(const char* name) const;

  // ---- Script methods (the proxies call these on a live object) ----
  // Plays the named animation at once on channel 0 with its own tween, unless channel 0
  // already plays it; a name the skeleton lacks does nothing.
  void ostrel_setAnimation(const char* name);
  // Seconds from the first to the last frame of the named animation; 0 when it is missing.
  float getAnimationLength(const char* name) const;

  const CCharacterInfo* getCharacterInfo() const { return m_poCharInfo; }
  const CCharacterInfoVariant* getVariant() const { return m_poVariant; }

  // ---- Properties ----
  DynamicString modelFileName;
  DynamicString charInfoFilename;
  // Empty or "Random" (any case) picks a variant at random.
  DynamicString charInfoVariantName;

 protected:
  CGameModelInstance m_oModelInstance;
  CCharacterInfo* m_poCharInfo = nullptr;              // not owned
  const CCharacterInfoVariant* m_poVariant = nullptr;  // not owned
  // Subclasses that collide set these in their constructors; they start at 0 so that
  // one that never does answers a zero-sized capsule rather than garbage.
  float m_fCapsuleRadius = 0.0f;
  float m_fCapsuleHeight = 0.0f;

 private:
  // The character info of charInfoFilename and its variant, cached, naming the model.
  bool setupCharacterInfo(String& error, CStrList& warnings);
};
