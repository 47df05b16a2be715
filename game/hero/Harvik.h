// The hero. So far it is what the HUD reads of him: his health (the character's), his
// experience toward the next level and whether he aims a focus throw; his controls,
// states, combat and pickups join it when the hero is built.
#pragma once

#include "entity/EntityHandle.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"

class CPickup;

class CHarvik : public CCharacter {
 public:
  // The stick's dead zone for every controlled character, and how far behind a pole he
  // stands to swing on it (his tweak page joins with his controls).
  static float sGVar_fControllerDeadZone;
  static float sgVar_fPoleOffset;
  float fGetHealthMax() override { return m_fHealthMax; }
  // Experience gathered toward the next level, and what that level needs.
  int getExperience() const { return m_nExperience; }
  int getExperienceMax() const { return m_nExperienceMax; }
  // Set while the hero aims a focus throw with the shield.
  bool isShieldFocusActive() const { return m_bShieldFocus; }

  // Where a checkpoint reload puts the hero back.
  void setCheckPointInfo(const CVector& position, const CEulerAngles& orientation) {
    m_vCheckPointPosition = position;
    m_oCheckPointOrientation = orientation;
  }
  // Puts the hero at his checkpoint, as a restored save slot asks.
  void moveToCheckPointPos() { warpToEulerAngles(m_vCheckPointPosition, m_oCheckPointOrientation); }
  // Leaves slow motion; he has none until his combat is built.
  virtual void vSlowMotion_Deactivate() {}
  // The sideways aim of a mounted gun, -1 to 1; his controls keep it once they are built.
  float fGetGunAim() const { return m_fGunAim; }
  // The point he aims at, when he has one.
  bool bGetAimTarget(CVector& point) const {
    if (m_bAimPointValid) point = m_vAimPoint;
    return m_bAimPointValid;
  }
  // Whether he takes part in a paired animation with the actor now; never, until his
  // paired moves are built.
  virtual bool bCanSync(CActor* /*other*/) { return false; }
  // Hands an event to his state machine; false, taken by nobody, until it is built.
  virtual bool bProcessEvent(int /*event*/, CActor* /*actor*/) { return false; }

  // ---- Combo and focus, as the HUD reads them; his combat and focus rules keep them once
  // they are built ----
  // 1 - combo timer / ComboCountResetTime: the part of the combo's time still left; none
  // when the reset time is 0.
  float fComboPercentTimeRemaining() const {
    return m_fComboCountResetTime > 0.0f ? 1.0f - m_fComboTimer / m_fComboCountResetTime : 0.0f;
  }
  // The combo lengths of the 2x and 3x experience multipliers ("XP Multiplier 2x", "3x").
  int nGetTweak_Multiplier2x() const { return m_nMultiplier2x; }
  int nGetTweak_Multiplier3x() const { return m_nMultiplier3x; }
  // Focus capacity (3, one more for each focus upgrade up to 7) and the units ready to use.
  int nFocus_GetMax() const { return m_nFocusMax; }
  int nFocus_GetUsable() const { return m_nFocusUsable; }

  // ---- Pickups ----
  // Whether a pickup of the kind may home in on him; every kind may until his upgrades
  // and power-ups are built.
  virtual bool bCanPickUp(int ePickup) { return true; }
  // A pickup has started homing in on him.
  virtual void vPickupIncoming(CPickup* poPickup) {}
  // Applies a collected pickup: health and the challenge token so far.
  virtual void vPickUp(CPickup* poPickup);
  // Health changes by the amount, kept within 0 and the most he can hold; a fall is
  // reported to the running challenge (restriction 0).
  void vHealth_Adjust(float fAmount);

  // ---- Combat and shield, as the challenges and the HUD use them ----
  // Hits in the current combo.
  int getComboCount() const { return m_nComboCount; }
  void clearComboCount() { m_nComboCount = 0; }
  // Whether he may use his shield; the shield itself joins when it is built.
  void vEnableShield(bool bEnable) { m_bShieldEnabled = bEnable; }
  // Brings an enabled shield back to his arm; he has no shield actor yet.
  void vResetShieldForUse() {}
  // Turns him to the heading, in degrees, where he stands.
  void setHeading(float fDegrees);
  // An area of effect's marker he stands in sets it; his forward roll reads it, and his
  // frame clears it once his controls are built.
  void vSetInDangerArea(bool bInside) { m_bInDangerArea = bInside; }
  bool bGetInDangerArea() const { return m_bInDangerArea; }

  // ---- Turrets ----
  // Set while his invisibility power-up runs; turrets hold their fire.
  bool m_bInvisible = false;
  // His script method setTurretFlag sets it; off, no turret takes its turn at him.
  bool m_bAttackableByTurrets = true;
  // The turret whose turn it is to fire at him; none when free.
  CEntityHandle<CActor> m_hTurretSlot;

  float m_fHealthMax = 100.0f;
  CVector m_vCheckPointPosition = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oCheckPointOrientation = CEulerAngles(0.0f, 0.0f, 0.0f);
  int m_nExperience = 0;
  int m_nExperienceMax = 100;
  bool m_bShieldFocus = false;
  int m_nComboCount = 0;
  bool m_bShieldEnabled = true;
  float m_fGunAim = 0.0f;
  CVector m_vAimPoint = CVector(0.0f, 0.0f, 0.0f);
  bool m_bAimPointValid = false;
  bool m_bInDangerArea = false;
  float m_fComboTimer = 0.0f;
  // The "Harvik" page's tweaks with their defaults, until the page is registered.
  float m_fComboCountResetTime = 1.0f;
  int m_nMultiplier2x = 10;
  int m_nMultiplier3x = 20;
  int m_nFocusMax = 3;
  int m_nFocusUsable = 3;
};

// The hero the HUD shows: the first of the level's heroes when it is the game's hero; null
// otherwise.
inline CHarvik* poGetHudHero() { return dynamic_cast<CHarvik*>(gHeroList[0]); }

// Set while the hero throws the shield from a quick-throw press.
extern bool g_bQuickThrow;
