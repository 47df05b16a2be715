#include "anim/AnimationSystemClasses.h"

#include "anim/SkeletalAnimationCrossfade.h"
#include "anim/SkeletalAnimationHierarchyInstance.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalAnimationInstance.h"
#include "anim/SkeletalAnimationLayer.h"
#include "anim/SkeletalAnimationLibraryOutput.h"
#include "anim/SkeletalAnimationOutput.h"
#include "anim/SkeletalAnimationRaw.h"
#include "anim/SkeletalAnimationSingleFrame.h"
#include "entity/Entity.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "script/OstrelVirtualMachine.h"

namespace {

// Registers the class (taking over its parent's properties the first time), adds its own
// properties, and names it to the script machine without exporting it (no size).
void registerSkeletalBlendClass(CEntityClassType& type, const char* parentName,
                                void (*addOwnProperties)(CEntityClassType&)) {
  if (type.registerClass(gSkeletalBlendClassTypeRegistry) && addOwnProperties) addOwnProperties(type);
  type.getNumNetworkProperties();
  OstrelVirtualMachine::exportClass(type.getName(), parentName, -1);
}

void initBaseAnimationClasses() {
  // The blend nodes' root class is the entity, whose registry is the actors': a tool or
  // loader that never starts the actor classes still has it registered before its children.
  // It has no properties, so registering it again with the actor classes changes nothing.
  CEntity::registryEntry().registerClass(nullptr);
  registerSkeletalBlendClass(CSkeletalAnimation::registryEntry(), "CEntity", &CSkeletalAnimation::initProperties);
  registerSkeletalBlendClass(CSkeletalAnimationHierarchyOutput::registryEntry(), "CSkeletalAnimation", nullptr);
  registerSkeletalBlendClass(CSkeletalAnimationOutput::registryEntry(), "CSkeletalAnimation", nullptr);
  registerSkeletalBlendClass(CSkeletalAnimationRaw::registryEntry(), "CSkeletalAnimation", nullptr);
  registerSkeletalBlendClass(CSkeletalAnimationCrossfade::registryEntry(), "CSkeletalAnimation", nullptr);
  registerSkeletalBlendClass(CSkeletalAnimationLayer::registryEntry(), "CSkeletalAnimation",
                             &CSkeletalAnimationLayer::initProperties);
  registerSkeletalBlendClass(CSkeletalAnimationSingleFrame::registryEntry(), "CSkeletalAnimation", nullptr);
  registerSkeletalBlendClass(CSkeletalAnimationLibraryOutput::registryEntry(), "CSkeletalAnimationOutput", nullptr);
  registerSkeletalBlendClass(CSkeletalAnimationInstance::registryEntry(), "CSkeletalAnimation", nullptr);
  registerSkeletalBlendClass(CSkeletalAnimationHierarchyInstance::registryEntry(), "CSkeletalAnimation", nullptr);
}

}  // namespace

void initAnimationSystemClasses() {
  static bool s_bDone = false;
  if (s_bDone) return;
  s_bDone = true;
  initBaseAnimationClasses();
}
