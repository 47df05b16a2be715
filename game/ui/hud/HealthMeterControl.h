// The hero's health meter, and the base of the experience bar and the boss meter: a fill
// clip whose horizontal scale follows shown / maximum, an "addHealth" animation when the
// value rises and a quick drain when it falls.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Character.h"
#include "game/ui/hud/FlashControlBase.h"

class CHarvik;

class HealthMeterControl : public FlashControlBase {
 public:
  // How fast a drop drains from the bar, in value units per second.
  static constexpr float kDrainPerSecond = 10.0f * 1000.0f;
  static constexpr float kLengthNoUpgrade = 100.0f;
  static constexpr float kLengthOneUpgrade = 150.0f;
  static constexpr float kLengthTwoUpgrades = 195.4f;
  // The two upgrades that raise the hero's maximum health.
  static constexpr int kHealthUpgradeA = 16;
  static constexpr int kHealthUpgradeB = 17;

  explicit HealthMeterControl(bool bShowOnLoad = true);
  ~HealthMeterControl() override;

  void vLoadControl() override;
  // The frame clips and the length by the health upgrades held now, the fill, then "intro".
  void vShow() override;
  void vHide() override;
  // Healing shows at once; a drop drains, never below the new value.
  void vUpdate(float seconds) override;
  void vUnloadControl() override;
  void vResetValues() override;

  virtual void vDamaged() {}
  // The values the bar shows; 100 each without a hero.
  virtual float fGetHealthCurrent();
  virtual float fGetHealthMax();

  // The frame clips' frame (1 to 3) and the meter length for the number of health
  // upgrades held; nothing without the frame clips.
  void vApplyHealthUpgrades(int upgradesHeld);
  // The fill's x-scale: length × min(shown / maximum, 1); a ratio that is no number (both
  // 0) gives a full bar.
  float fFillScale() const;
  void vSetFillScale(float scale);

  GFxValue m_oFill;
  CHarvik* m_poHero;
  float m_fMeterLength;
  float m_fMaxValue;
  float m_fShownValue;
  float m_fCurrentValue;

 protected:
  // The root clip by its instance name and the fill in it, then the values from the hero.
  void vLoadMeter(const char* instanceName);
  // Adds or removes the meter's own cached files.
  static void vCacheHealthMeterFiles(bool bAdd);
};

// The hero's experience toward the next level; full and darker once every upgrade is
// bought.
class ExperienceBarControl : public HealthMeterControl {
 public:
  static constexpr float kDarkerBy = -96.0f;

  explicit ExperienceBarControl(bool bShowOnLoad = true);
  ~ExperienceBarControl() override;
  void vLoadControl() override;
  float fGetHealthCurrent() override;
  float fGetHealthMax() override;
  // Read when the control loads; the fill darkens when set.
  void vSetAllUpgradesBought(bool bAllBought);

  bool m_bAllUpgradesBought;
};

// A boss's health, shown from a script's event 3 to its event 4.
class BossHealthMeterControl : public HealthMeterControl {
 public:
  explicit BossHealthMeterControl(bool bShowOnLoad = false);
  ~BossHealthMeterControl() override;
  void vLoadControl() override;
  // 3 shows the meter for the character in pObject1 (ignored without one), 4 hides it.
  void vHandleEvent(const FlashEvent& event) override;
  void vDamaged() override;
  float fGetHealthCurrent() override;
  float fGetHealthMax() override;
  void vResetValues() override;

  CCharacter* poGetBoss() const;

  // The boss, held by entity handle: a boss that is deleted is forgotten, not read.
  CEntityHandle<CCharacter> m_hBoss;
};

// Whether the working slot's progress data still offers an upgrade, and how many of the
// two health upgrades it holds.
bool bHudUpgradesAvailable();
int nHudHealthUpgradesHeld();
