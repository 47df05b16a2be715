// Bringing a character up from its properties, putting its per-life values back, its
// parts, and its speech.
#include "game/actors/Character.h"

#include "core/StrList.h"
#include "game/actors/LipSync.h"

bool CCharacter::setup(String& error, CStrList& warnings) { return CActor::setup(error, warnings); }
void CCharacter::init() {}
void CCharacter::initPartInfo() {}
void CCharacter::setupPartInfo(int part, int parentPart, EBleedType bleedType, EPartFxType effectType) {}
int CCharacter::boneForPart(int part) { return -1; }
float CCharacter::startTalking(HSound sound, const char* name) { return 0.0f; }
void CCharacter::shutUp(bool bNow) {}
bool CCharacter::isTalking() { return false; }
const char* CCharacter::getVoiceSituationName(int situation) { return "unknownSituation"; }
const char* CCharacter::getFootstepBaseName() { return "none"; }
int CCharacter::getMemorySizeInBytes() { return CEntity::getMemorySizeInBytes(); }
void CCharacter::stopProcessing(EStopProcessingReason reason) { CActorBase::stopProcessing(reason); }
void CCharacter::onEnabled(bool bEnabled) {
  CActorBase::onEnabled(bEnabled);
  updateGeom();
}
