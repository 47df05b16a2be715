// A placed actor whose model is driven by a cloth or soft-body simulation (flags, banners,
// hanging props), taking its model from one variant of a character info file so that
// placed props share the characters' model variants. Levels place it; with no character
// info file it is the engine's bone-simulation actor as it stands.
#pragma once

#include "actors/BoneSimActor.h"
#include "core/String.h"

class CCharacterInfo;
class CCharacterInfoVariant;

class CBoneSimActor : public CBoneSimActorBase {
 public:
  static CEntityClassType& registryEntry();
  static CEntity* CreateFunc();
  // Registers the class (after CBoneSimActorBase) with "Character info file".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The variant name that asks for a random variant.
  static const char* const kRandomVariantName;

  CBoneSimActor();
  ~CBoneSimActor() override;

  // With a character info file: its variant (random unless named) is cached and gives the
  // model; then the base's set-up; then the variant's parts and materials on the model.
  // False with the lookup's, the variant's or the base's error.
  bool setup(String& error, CStrList& warnings) override;

  DynamicString charInfoFilename;
  DynamicString m_variantName;
  CCharacterInfo* m_poCharInfo = nullptr;              // not owned
  const CCharacterInfoVariant* m_poVariant = nullptr;  // not owned
};
