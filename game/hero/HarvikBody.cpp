// The hero's body placement, ground test, animation variables and animation signals.
#include "game/hero/Harvik.h"

#include "anim/AnimationVarDef.h"
#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "core/String.h"

void CHarvik::updateBodyForDisp(CVector& disp) { CBCCharacter::updateBodyForDisp(disp); }

bool CHarvik::isOnGround() { return CBCCharacter::isOnGround() || m_fHeightAboveFloor < 0.5f; }

void CHarvik::processAnimationSignal(const SAnimationEvent* event) { CBCCharacter::processAnimationSignal(event); }

bool CHarvik::findAnimationVariables(String& error, CStrList& /*warnings*/) {
  const CDeformableModel* model = m_modelInstance.getModelPtr();
  const CSkeleton* skeleton = model ? model->getSkeletonPtr() : nullptr;
  m_poAimVar = skeleton ? skeleton->getVariableDefByName("Aim") : nullptr;
  m_poSlopeVar = skeleton ? skeleton->getVariableDefByName("Slope") : nullptr;
  const char* missing = m_poAimVar == nullptr ? "Aim" : (m_poSlopeVar == nullptr ? "Slope" : nullptr);
  if (missing == nullptr) return true;
  error.printf("%s missing animation blending variable %s", getName(), missing);
  return false;
}

void CHarvik::processAnimationVariables(float /*dt*/) {}
