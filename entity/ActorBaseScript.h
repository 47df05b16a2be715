// The script methods of "CActorBase" and the global "createActorOfType" (exported by
// CActorBase::initClass_IMPL and ActorBaseGlobals::initClass).
#pragma once

// Holds no state; its single static function registers the script global, which needs no existing
// actor to be called on. Method registration is kept apart in CActorBase::initClass_IMPL.
class ActorBaseGlobals {
 public:
  // Exports "@CActor createActorOfType(string className, vector wPos)".
  static void initClass();
};

// The proxies share one signature so that they fit the same export table. Results do not come back
// through C++ but are written to the start of the block, which the caller must have laid out to
// match the exported signature.
void CActorBase_isEnabled_proxy(void* block);
void CActorBase_ostrel_wasVisible_proxy(void* block);
void CActorBase_startTrackedEffect_proxy(void* block);
void CActorBase_setDamageFilterEvent_proxy(void* block);
void CActorBase_enable_proxy(void* block);
void CActorBase_ostrel_warpTo_proxy(void* block);
void CActorBase_warpToActor_proxy(void* block);
void CActorBase_ostrel_getPos_proxy(void* block);
void CActorBase_ostrel_getOrient_proxy(void* block);
void CActorBase_ostrel_b2w_proxy(void* block);
void CActorBase_ostrel_w2b_proxy(void* block);
void CActorBase_ostrel_b2i_proxy(void* block);
void CActorBase_ostrel_i2b_proxy(void* block);
void CActorBase_ostrel_i2w_proxy(void* block);
void CActorBase_ostrel_w2i_proxy(void* block);
void CActorBase_getBoundsCenter_proxy(void* block);
void CActorBase_getBoundingSphereRadius_proxy(void* block);
void CActorBase_ostrel_getRoom_proxy(void* block);
void CActorBase_attachToActor_proxy(void* block);
void CActorBase_attachToActorTag_proxy(void* block);
void CActorBase_detachMe_proxy(void* block);
void CActorBase_getAttachParent_proxy(void* block);
void CActorBase_getFirstAttachedChild_proxy(void* block);
void CActorBase_getNextAttachedSibling_proxy(void* block);
void CActorBase_whoIsCarryingMe_proxy(void* block);
void CActorBase_ostrel_isOfType_proxy(void* block);
void CActorBase_isHidden_proxy(void* block);
void CActorBase_getName_proxy(void* block);
void CActorBase_getInertialVelocity_proxy(void* block);
void CActorBase_getBodyVelocity_proxy(void* block);
void CActorBase_ostrel_getHurt_proxy(void* block);
void CActorBase_positionAttachedActors_proxy(void* block);
void CActorBase_setProcessRadius_proxy(void* block);
// Unlike the methods above, this one reports a failed creation or setup as a null result in the
// block, without raising a script error of its own.
void ActorBaseGlobals_createActorOfType_proxy(void* block);
