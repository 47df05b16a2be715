// The submarine boss: a surfaced submarine with the villain standing in its hatch. It has
// no brain: the level script drives it through its script methods and hears back through
// three events. In the first mode (the jet-boot boss's phase) it fires salvoes of six
// homing missiles from its launchers and calls down mortar blasts, along a line path of
// blast points or at one spot; the hatch opens and closes on the script's word, the figure
// rising and ducking. Made vulnerable, its hull panels (CMorthaneSubPart) can be destroyed
// by the hero's shield; the window ends when no open panel is left or after
// "VulnerableTime" seconds, and the boss calls its Done event.
//
// Modes: 0 attacks allowed, 1 vulnerable, 2 finished. The machine SM_MorthaneSub only
// moves the hatch and the figure; the modes are independent of it.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "game/flow/SM.h"
#include "script/EventCommand.h"

class CKolrath;
class CMorthaneSubPart;
class CWeaponBase;
class SM_MorthaneSub;

// The abstract base: an actor that owns a state machine. It cannot be placed.
class CMorthaneSubBase : public CActor, public CSM_Owner {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  ~CMorthaneSubBase() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
};

// The boss's tuning, on the page "Enemy_MorthaneSub".
struct SMorthaneSubTweaks {
  bool bSubCollision = true;
  float fMissile_StartTime = 6.0f;
  float fMissile_TimeBetween = 0.5f;
  float fMissile_TimeBetweenGroup = 0.5f;
  float fMortar_StartTime = 6.0f;
  float fVulnerableTime = 60.0f;
};

class CMorthaneSub : public CMorthaneSubBase {
 public:
  enum EMode { eMode_Kolrath = 0, eMode_Vulnerable = 1, eMode_Finished = 2 };
  // The figure's animations.
  enum EMorthaneAnimation {
    eAnimMorthane_CallMortar = 0,
    eAnimMorthane_CallTurret = 1,
    eAnimMorthane_HatchDuck = 2,
    eAnimMorthane_HatchRise = 3,
    eAnimMorthane_Idle = 4,
    eAnimMorthane_IdleClosed = 5
  };
  // The submarine's animations.
  enum ESubAnimation { eAnimSub_DamageLight = 0, eAnimSub_Idle = 1 };

  static constexpr int c_nMissileLaunchers = 6;
  static constexpr int c_nMissileGroup = 3;  // a pause after this many missiles
  static const char* const c_aszMissileTag[c_nMissileLaunchers];
  static const char* const c_szTag_Morthane;  // where the figure stands on the submarine
  static const char* const c_szModel_Morthane;
  static const char* const c_szModel_Sub;
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup_Morthane[];
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup_Sub[];
  static const int c_nAnimationLookupCount_Morthane;
  static const int c_nAnimationLookupCount_Sub;
  static SMorthaneSubTweaks sGVar_oTweaks;

  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class, its three events, the tweak page and the script methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  // A mortar path key's name read as a delay: a decimal number, optionally ending in one
  // "f" or "F", and nothing else. False (delay untouched) for a null, empty or other name.
  static bool bParseDelay(const char* szName, float& fDelay);

  CMorthaneSub();
  ~CMorthaneSub() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // Actor, models, the mortar's area cached, events, machine and launchers; false with
  // the error of the failing step.
  bool setup(String& error, CStrList& warnings) override;
  // The machine, both models, the panels placed, then the current mode's work. The
  // actor's own frame processing does not run.
  void process(float dt) override;
  // The submarine, and the figure at the "sync" tag when the model has one.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // Only shots and the hero's shield, against the submarine's skeletal parts, and only
  // while "SubCollision" is on.
  bool collideWithMe(CCollisionInfo& info) override;
  CDeformableModelInstance* getDFMInstancePtr() override { return &m_oModelSub; }
  CGameModelInstance* poGetGameModelInstance() override { return &m_oModelSub; }
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override {}

  // ---- Script methods ----
  void vMissile();
  void vMortar(CActor* poActor, float fIntervalDefault);
  void vHatchClose();
  void vHatchOpen();
  void vHatchIdleClosed();
  void vHatchIdleOpen();
  void vSetVulnerable();
  void vDamage();
  // Every submarine mortar area and every shot in the level dies, whoever fired it; both
  // attacks end and the figure idles.
  void vStopAttacking();

  // A panel is being destroyed: the damage animation, and one open panel less when it was
  // open.
  void vPanelDestroyed(CMorthaneSubPart* poPart);

  int eGetMode() const { return m_eMode; }
  int nGetVulnerablePanels() const { return m_nVulnerablePanels; }
  float fGetVulnerableTime() const { return m_fVulnerableTime; }
  EState eGetHatchPosition() const { return m_eHatchPosition; }
  bool bMissileRunning() const { return m_bMissile; }
  bool bMortarRunning() const { return m_bMortar; }
  CWeaponBase* poGetLauncher(int i) const;
  CKolrath* poGetKolrath() const;
  SM_MorthaneSub* poGetSM() const { return m_poSM; }

  // Properties.
  CEventCommand m_oEventCommand_Done;
  CEventCommand m_oEventCommand_StartedMissile;
  CEventCommand m_oEventCommand_StartedMortar;

  CGameModelInstance m_oModelMorthane;
  CGameModelInstance m_oModelSub;
  // The figure's draw entry of the last frame the submarine was drawn, or null.
  CDisplayListNode* m_poFigureNode = nullptr;

 private:
  void vProcessMissile(float dt);
  void vProcessMortar(float dt);
  void vProcessVulnerable(float dt);
  // One mortar blast: where it falls and what it does to the attack.
  void vPlaceMortarBlast();
  bool bFigurePlaying(int eAnimation) const;
  void vFigurePlay(int eAnimation);
  void vFigureLoop(int eAnimation);
  void vFigureHold(int eAnimation);
  void vSendEvent(EEvent eEvent);
  void vCallEvent(const CEventCommand& command);
  // The panels that are open now: live, not destroyed, vulnerable.
  static int nCountOpenPanels();
  static bool bCinemaActive();

  SM_MorthaneSub* m_poSM = nullptr;
  CEntityHandle<CActor> m_hKolrath;
  EState m_eHatchPosition = S_IDLEOPEN;
  int m_eMode = eMode_Kolrath;
  float m_fVulnerableTime = 0.0f;
  int m_nVulnerablePanels = 0;
  bool m_bMissile = false;
  bool m_bMissileCinema = false;
  float m_fMissileTimer = 0.0f;
  CEntityHandle<CActor> m_ahMissileLauncher[c_nMissileLaunchers];
  int m_nMissilesFired = 0;
  bool m_bMortar = false;
  bool m_bMortarCinema = false;
  float m_fMortarTimer = 0.0f;
  CEntityHandle<CActor> m_hMortarTarget;
  float m_fMortarIntervalDefault = 0.0f;
  int m_nMortarsFired = 0;
};
