// A placed skinned model for cut-scenes and scripted moments: a model file or a variant of
// a character info, animated by name from scripts or by cinematics, with optional cloth, a
// blob shadow, its animations' sounds and effects, and a script event raised by an
// animation signal. One model may follow another (master and slave): the slave plays the
// master's animation at the master's frame and stands on the master's "sync" tag.
//
// A model showing the hero's own skin shows the skin of the active save slot instead.
#pragma once

#include "anim/DeformableModelPoser.h"
#include "core/String.h"
#include "core/math/Vector.h"
#include "game/actors/Actor.h"
#include "game/actors/CircleShadow.h"
#include "game/actors/GameModelInstance.h"
#include "script/EventCommand.h"

class CCharacterInfo;
class CCharacterInfoVariant;
class CClothSim;

class CCinematicSkeletonModel : public CActor, public IDeformableModelPoser {
 public:
  static const char* const kDefaultModel;
  static const char* const kSyncTag;

  static CEntity* CreateFunc() { return new CCinematicSkeletonModel; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and exports "setAnimation",
  // "syncWith" and "stopSync".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  CCinematicSkeletonModel();
  ~CCinematicSkeletonModel() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- Level text: the variant name travels as "charInfoVariantName" ----
  bool writeText(CWriter& writer, String& error) override;
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  int getMemorySizeInBytes() override;

  // ---- Inherited operations ----
  // Remembers where the actor stood, for the cloth.
  void setPos(const CVector* position, const CMatrix* rotation) override;
  // False with the reason when the character info, its variant, the model, the cloth or
  // the signal event cannot be had.
  bool setup(String& error, CStrList& warnings) override;
  // Nothing while a cinematic drives the actor.
  void process(float dt) override;
  void onCinematApplied(bool bApplied) override;
  void prepareRender(bool bVisible) override;
  void setMipDemand(EMipDemand demand) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // Against the skinned model's skeleton.
  bool collideWithMe(CCollisionInfo& info) override;
  CDeformableModelInstance* getDFMInstancePtr() override { return &modelInstance; }
  CGameModelInstance* poGetGameModelInstance() override { return &modelInstance; }
  // Signal value 1 raises the signal event; sounds and effects play when their chance holds.
  void animationEventHandler(const SAnimationEvent* event) override;

  // ---- Script methods ----
  // The named animation on channel 0 from its start with its own tween; an unknown name
  // does nothing.
  void setAnimation(const char* name);
  // This model becomes the master of withWhom, both playing the animation from its start;
  // false, changing nothing, without a partner, its model, or the animation in both.
  bool syncWith(CCinematicSkeletonModel* withWhom, const char* animation);
  // Ends the link this model takes part in, as master or as slave.
  void stopSync();

  CCinematicSkeletonModel* poGetMaster() const { return m_poMaster; }
  CCinematicSkeletonModel* poGetSlave() const { return m_poSlave; }
  const CCharacterInfoVariant* getVariant() const { return m_poVariant; }
  CClothSim* getClothSim() const { return m_poClothSim; }

  // ---- Properties ----
  DynamicString charInfoFilename;
  CGameModelInstance modelInstance;
  int useCollision = 1;
  CEventCommand eventToRaiseAtSignal;
  bool m_bUseCircleShadow = false;
  // Empty or "Random" (any case) picks a variant at random at every set-up.
  DynamicString charInfoVariantName;

 private:
  // The hero's skins become the active save slot's skin.
  void swapHeroSkin();
  bool setupCloth(String& error);
  // The slave's frame: the master's animation at the master's frame, on its "sync" tag.
  void syncWithMaster();
  void processClothSim(float dt);
  // The opaque and the translucent node of a model that passed the box test; the first
  // of them, or null when the model draws nothing.
  CDisplayListNode* addPassNodes(CDisplayList& displayList, int flags);
  // Keeps only the heading of the orientation.
  void levelOut();

  CVector m_vecLastPos;
  CCharacterInfo* m_poCharInfo = nullptr;              // not owned
  const CCharacterInfoVariant* m_poVariant = nullptr;  // not owned
  int m_nClothMode = 0;
  CClothSim* m_poClothSim = nullptr;
  CCircleShadow m_oShadow;
  CCinematicSkeletonModel* m_poMaster = nullptr;
  CCinematicSkeletonModel* m_poSlave = nullptr;
  int m_nSlaveSavedPriority = 100;
};
