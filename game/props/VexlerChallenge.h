// The challenge console: a switch, struck open by the hero, that runs the game's timed token
// challenges. Striking the open console pauses the game on the challenge screen; accepting
// fades to black, moves the hero to the start point and gives the player the console's
// "Reset Time" to make the game throw out and collect the required challenge tokens while
// obeying its combat restrictions. Collecting the last token wins (recorded in the progress
// data, concept art unlocked the first time, experience thrown until one win is recorded);
// a restriction broken, the hero's death, the time running out or a script's failure call
// loses. Either way the screen fades, the hero goes to the end point, the result banner
// shows and his health, combo and shield are put back as they were at the start.
//
// One challenge runs at a time (`gActiveChallenge`); the console whose screen waits for the
// player's answer is `gPendingChallenge`. Other code reaches the running challenge only
// through the static operations, which act on `gActiveChallenge` whatever object they are
// called through. Both globals are cleared when their console goes away, so nothing follows
// a dead console (a level's unload deletes every console).
//
// Saved state: two bytes, `m_bCompleted` then `m_bChallengeOpen`; the switch's own record is
// not written.
#pragma once

#include "entity/EntityHandle.h"
#include "game/props/MultiStateSwitch.h"

#include <cstdint>

// What throws a challenge token; a console rewards the kinds whose flags are set in its
// `tokenSpawnTypes`. The tuning hands over any int: the fixed type keeps each one a value
// of the enum, and the checks below refuse the ones that are no kind.
enum ETTokenSpawnTypes : int {
  c_eTokenSpawnType_None = 0,               // never posted
  c_eTokenSpawnType_EnemyDeath = 1,         // an AI character dies
  c_eTokenSpawnType_ShotDestroyed = 2,      // a homing shot is shot down
  c_eTokenSpawnType_ComboMultiplier1 = 3,   // 3 to 11: the combo multiplier reaches 1 to 9
  c_eTokenSpawnType_ComboMultiplier9 = 11,
  c_eTokenSpawnType_ComboMultiplier10 = 12, // never posted
  c_eTokenSpawnType_EnemyStunned = 13,
  c_eTokenSpawnType_Counter = 14,           // the hero counters a paired opponent
  c_eTokenSpawnType_WeaponizeThrow = 15,
  c_eTokenSpawnType_Weaponize = 16,
  c_eTokenSpawnType_PlungeAttack = 17,      // a plunge or an attack out of a rail slide
  c_eTokenSpawnType_StealthKill = 18,
  c_eTokenSpawnType_ComboFinisher = 19,     // an attack within 12 units after 2 combo hits
  c_eTokenSpawnType_GroundGame = 20,        // an AI character enters its ground game
  c_eTokenSpawnType_PhysicsObjectDestroyed = 21,
  c_eTokenSpawnType_Count = 22
};

// The combat restrictions; a console forbids those whose flags are set in its
// `combatModifers`. The hero's death (8) always loses.
enum ETCombatModifier {
  c_eCombatModifier_HeroHurt = 0,
  c_eCombatModifier_NoShield = 1,     // never posted: the shield is disabled for the run
  c_eCombatModifier_ShieldThrow = 2,
  c_eCombatModifier_StealthKill = 3,  // a stealth kill the challenge does not reward
  c_eCombatModifier_Jump = 4,
  c_eCombatModifier_Move = 5,         // the stick moves the hero
  c_eCombatModifier_EnemyAlerted = 6,
  c_eCombatModifier_HeroWouldDie = 7, // hurt at 0 health or less
  c_eCombatModifier_HeroDead = 8,
  c_eCombatModifier_Count = 9
};

class CVexlerChallenge : public CMultiStateSwitch {
 public:
  static CEntity* create() { return new CVexlerChallenge; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CMultiStateSwitch) with its properties and exports the
  // script method "void vPostFailure()" under the script class "CVexlerChallenge".
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;

  static const int kObjectiveDescriptionSize = 128;
  // Bytes of the console's whole saved state.
  static const int kSaveStateBytes = 2;
  // Bit 21 of `tokenSpawnTypes`: tokens are thrown only by bullseye targets.
  static const uint32_t kTokenSpawnTargetOnly = 1u << 21;

  // Model "objects\challenge_Console\challenge_console.dfm", struck open by damage, a timer
  // item, closed at first; forgets any earlier challenge (both globals null).
  CVexlerChallenge();
  // A console that goes away is no longer the active or the pending one.
  ~CVexlerChallenge() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- Inherited actor operations ----
  // Cleans and binds the win and lose events, then the switch's set-up; a rebuilt level
  // (reload or checkpoint) opens the console again as its "Initial State" says.
  bool setup(String& error, CStrList& warnings) override;
  // Only the hero's own strikes on the open console count; they put its challenge on the
  // challenge screen. The console never loses hit points.
  bool getHurt(SDamageInfo& damage) override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  // A short read fails with "CVexlerChallenge::loadState - error reading <field>"; a console
  // saved open restarts open (S_STATE1).
  bool loadState(CInStream& stream, String& error) override;

  // ---- State operations of the run ----
  // Fade to black, controls off, the shield as the restrictions say, the clock from -2 s.
  void setupStateState2() override;
  // The end sequence after a run (HUD off, end point, result, sounds, restoration).
  void processStateState1(float dt) override;
  // The start sequence after the fade (HUD on, start point), then the clock.
  void processStateState2(float dt) override;
  // Fades to black while the console closes the run.
  void exitStateState2() override;
  // `m_fResetTime` minus `m_fTimer`: the challenge clock.
  float fGetRemainingTime() override;
  // The switch's state, then "won" once a run of it was won, "lost" once one was lost
  // (and none won), "running" while its run goes on.
  bool bReportState(String& state) const override;

  // ---- The challenge screen's answers, on the console it took from gPendingChallenge ----
  // The player accepts: only when this console is pending; it becomes the running one.
  virtual void vStartChallenge();
  // The player declines: nothing pends any more and pausing is allowed again.
  virtual void vAbortChallenge();

  // ---- The running challenge, reached through the class ----
  static bool bChallengeActive();
  // A token event from the actor: one token thrown from it when the running challenge
  // rewards the kind (and, with bit 21 set, the actor is a bullseye target).
  static void vPostEvent(ETTokenSpawnTypes eKind, CActor* poActor);
  // A restriction event: the running challenge is lost when it forbids the kind (always
  // for the hero's death).
  static void vPostEvent(ETCombatModifier eKind);
  // The hero collected a token; the last one required wins.
  static void vTokenCollected();
  // Drops the running challenge without ending it: no events, nothing restored.
  static void vKillActiveChallenge();
  // 1 << kind; a kind out of range gives every bit.
  static uint32_t tokenTypeToTokenTypeFlag(ETTokenSpawnTypes eKind);
  // 1 << kind (the hero's death 0x100); a kind out of range gives every bit.
  static uint32_t modifierTypeToModifierTypeFlag(ETCombatModifier eKind);

  // ---- Member operations ----
  // Whether the progress data holds this challenge of the current level as completed.
  bool bIsCompleted() const;
  // Ends the running challenge, won or lost (see the class comment).
  void challengeOver(bool bWon);
  // The script's failure call: loses the running challenge, whichever console it is.
  void vPostFailure();

  // ---- Properties ----
  int m_nID;
  int m_nTokensRequired;
  CEventCommand winEvent;
  CEventCommand loseEvent;
  char objectiveDescription[kObjectiveDescriptionSize];
  uint32_t tokenSpawnTypes;
  uint32_t combatModifers;
  bool autoCollect;
  CEntityHandle<CActor> startPointActor;
  CEntityHandle<CActor> endPointActor;
  CEntityHandle<CActor> m_poExpActorToSpawnFrom;
  int m_nExpQuantity;
  float m_fExpHeadingSpread;
  float m_fExpHeadingOffset;
  float m_fExpPitch;
  float m_fExpSpeed;
  float m_fExpOffsetDistance;

  // ---- Run-time state ----
  bool m_bSucceeded;
  bool m_bShieldWasEnabled;
  bool m_bCompleted;
  bool m_bFadePending;
  bool m_bFailed;
  bool m_bOver;
  bool m_bChallengeOpen;
  float m_fHeroHealthAtStart;
  int m_nTokensCollected;
};

// The console whose challenge runs, and the one waiting for its screen's answer.
extern CVexlerChallenge* gActiveChallenge;
extern CVexlerChallenge* gPendingChallenge;
