// The rescuable prisoner. It sits until it notices the hero, then waits alerted, now and then
// fidgeting. The hero frees it from within the rescue radius with the interact button (he
// sends it E_RESCUE): the two play the paired get-up, the prisoner throws out experience,
// records its rescue in the progress data under its level and ID, runs to its go-to actor,
// fades out, fires "Rescued Event" and leaves the level. A prisoner the loaded progress
// already counts as rescued leaves at once. It takes no damage.
//
// Two prisoners of one level with one ID are reported at set-up (the progress data would
// count them as one); the rescue of either still records the ID and the game goes on.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/BCCharacter.h"
#include "game/actors/GameModelInstance.h"
#include "script/EventCommand.h"

class CAwareness;
class CEntityClassTypeRegistry;

// The values of the tweak page "POW" (angles in degrees).
struct SPOWTweaks {
  float fAwareness_TouchRadius = 5.0f;
  float fCollisionRadius = 1.0f;
  float fCylinderTop = 6.0f;
  float fGamepad_SpeedRun = 24.0f;
  float fGamepad_SpeedWalk = 8.0f;
  float fHealthMax = 1000.0f;
  float fWeightLbs = 200.0f;
  int nExperience = 1;
  float fFade_StartTime = 3.0f;  // seconds of running before the fade starts
  float fFade_Time = 1.0f;
  float fOccasional_TimeMin = 5.0f;
  float fOccasional_TimeVariance = 5.0f;
  float fPickup_HeadingOffset = 180.0f;
  float fPickup_HeadingSpread = 30.0f;
  float fPickup_Pitch = 30.0f;
  float fPickup_Speed = 10.0f;
  float fRescue_Radius = 10.0f;
  float fRun_DistanceNodeSuccess = 2.5f;
  float fRun_SpeedScalar = 1.0f;
  // Above the page's maximum of 100: the compiled value stands unless a tweak file sets it.
  float fRun_TurnRateMax = 360.0f;
};

class CPOW : public CBCCharacter {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class with its three properties, exports it, and registers the
  // awareness pages and the page "POW".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static const char* const kModelName;
  static const char* const kPage;  // "POW"
  static const char* const kAnimation_GetUp;  // "getup_casual_pow_01", played by name
  static SPOWTweaks sGVar_oTweaks;

  // The animation enumeration values of the prisoner's table.
  enum EAnimation {
    eAnim_Alerted = 0,
    eAnim_IdleAlerted = 1,
    eAnim_IdleSitting = 2,
    eAnim_IdleCombat = 3,
    eAnim_SitOccasional = 4,
    eAnim_Run = 5,
  };

  CPOW();
  ~CPOW() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;

  // How near the hero must stand to free a prisoner.
  static float fGetRescueRadius() { return sGVar_oTweaks.fRescue_Radius; }
  // Whether the prisoner's machine would take E_RESCUE now.
  virtual bool bRescuable();

  // The combat character's set-up, the event checked, the awareness made (once) and
  // registered; another prisoner of the same ID is reported as a warning.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // The prisoner takes no damage.
  bool getHurt(SDamageInfo& damage) override { return false; }
  // A prisoner the progress data counts as rescued goes straight to S_DONE.
  bool loadState(CInStream& stream, String& error) override;
  // E_RESCUE is taken only from a live hero; anything else goes to the machine.
  bool bProcessEvent(EEvent eEvent, CActor* poActor) override;

  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;

  // The combat character's tweak values, from the page "POW".
  float fGetTweak_Awareness_TouchRadius() override { return sGVar_oTweaks.fAwareness_TouchRadius; }
  float fGetTweak_CollisionRadius() override { return sGVar_oTweaks.fCollisionRadius; }
  float fGetTweak_CylinderTop() override { return sGVar_oTweaks.fCylinderTop; }
  float fGetTweak_Gamepad_SpeedRun() override { return sGVar_oTweaks.fGamepad_SpeedRun; }
  float fGetTweak_Gamepad_SpeedWalk() override { return sGVar_oTweaks.fGamepad_SpeedWalk; }
  float fGetTweak_HealthMax() override { return sGVar_oTweaks.fHealthMax; }
  float fGetTweak_Weight() override { return sGVar_oTweaks.fWeightLbs; }

  // The awareness hooks: every candidate of the tracked class counts; a prisoner that does
  // not yet track the hero may notice him through his shield.
  static bool bAwareness_Trackable(CActor* poOwner, CActor* poCandidate) { return true; }
  static void vAwareness_PostProcess(CAwareness* poAwareness, float dt);

  // Another prisoner of the level with this prisoner's ID, or null.
  CPOW* poDuplicate() const;
  CAwareness* poGetAwareness() const { return m_poAwareness; }
  float fGetFadeTimer() const { return m_fFadeTimer; }

  // ================================ The record ================================
  CEntityHandle<CActor> m_poGoToActor;
  int32_t m_nID = 0;
  CEventCommand m_oEventCommand_Rescued;
  CAwareness* m_poAwareness = nullptr;  // owned

 private:
  void vStateSetup_GetUp();
  void vStateProcess_GetUp();
  void vStateExit_GetUp();
  void vStateSetup_GoTo();
  void vStateProcess_GoTo(float dt);
  void vStateSetup_Done();
  // Play (hold the last frame) or loop an animation of the table on channel 0.
  void vPlay(int eAnimation, int nNext);

  // The seconds left until the freed prisoner has faded; its own, so the chase's time-out
  // never shortens it.
  float m_fFadeTimer = 0.0f;
};
