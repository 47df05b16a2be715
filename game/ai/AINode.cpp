#include "game/ai/AINode.h"

#include "core/Address32.h"
#include "entity/EntityClassType.h"
#include "game/actors/Character.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdint>
#include <new>

int CAINode::fileVersion = 11;

CEntityClassType& CAINode::registryEntry() {
  static CEntityClassType type("CAINode", &CAINode::CreateFunc, &fileVersion, 11, &CActor::registryEntry(),
                               sizeof(CAINode), nullptr);
  return type;
}

CEntity* CAINode::CreateFunc() { return new (std::nothrow) CAINode; }

CAINode::CAINode()
    : completionEvent("void <actor>_onCompletion(@CAINode aiNode, @CCharacter triggerActor)", 8),
      animationSignalEvent("void <actor>_animationSignal(@CAINode aiNode, @CCharacter triggerActor, String text)",
                           12) {
  for (int& animation : m_anAnimation) animation = -1;
}

CAINode::~CAINode() {}

int CAINode::getNextAni() {
  const int animation = m_anAnimation[m_nAnimationCursor];
  m_nAnimationCursor = (m_nAnimationCursor + 1) % kAnimationCount;
  return animation;
}

void CAINode::completionNotify(CCharacter* character) {
  if (completionEvent.bindsNoFunction()) return;
  // Script words hold addresses below 4 GiB, which a stack block is not.
  static uint32_t s_anBlock[2];
  s_anBlock[0] = pointerToAddress32(this);
  s_anBlock[1] = pointerToAddress32(character);
  completionEvent.call(s_anBlock, sizeof(s_anBlock), nullptr);
}

void CAINode::animationSignalNotify(CCharacter* character, const char* text) {
  if (!text || animationSignalEvent.bindsNoFunction()) return;
  static uint32_t s_anBlock[3];
  s_anBlock[0] = pointerToAddress32(this);
  s_anBlock[1] = pointerToAddress32(character);
  s_anBlock[2] = 0;
  OstrelVirtualMachine::assignString(&s_anBlock[2], text);
  animationSignalEvent.call(s_anBlock, sizeof(s_anBlock), nullptr);
  OstrelVirtualMachine::releaseString(&s_anBlock[2]);
}

void CAINode::release(bool bCompleted) {
  m_nState = bCompleted ? eStateResting : eStateFree;
  m_fRestTimer = bCompleted ? m_fIdleTime : 0.0f;
}
