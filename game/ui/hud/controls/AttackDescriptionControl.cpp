/*
 * Answers an attack-description event by putting a randomly chosen text key in the movie's text
 * field and replaying the root clip's "on" animation. The constructor names the movie and caches
 * its files, and vLoadControl binds the clips. After that vHandleEvent does the work: it sets the
 * text first and starts the animation second, so the new words are in place when the clip plays.
 * Until the clips are bound, both steps return without effect.
 */
#include "game/ui/hud/controls/AttackDescriptionControl.h"

#include "core/math/MathUtil.h"
#include "game/ui/hud/controls/HudControlClips.h"

namespace {

// "_IB" is cached twice, and removed twice.
const char* const kAttackDescriptionFiles[] = {
    "flash\\InGame\\controls\\AttackDescriptionControl_I1.tga",  "flash\\InGame\\controls\\AttackDescriptionControl_I3.tga",
    "flash\\InGame\\controls\\AttackDescriptionControl_I5.tga",  "flash\\InGame\\controls\\AttackDescriptionControl_IB.tga",
    "flash\\InGame\\controls\\AttackDescriptionControl_I10.tga", "flash\\InGame\\controls\\AttackDescriptionControl_I12.tga",
    "flash\\InGame\\controls\\AttackDescriptionControl_I14.tga", "flash\\InGame\\controls\\AttackDescriptionControl_I16.tga",
    "flash\\InGame\\controls\\AttackDescriptionControl_IB.tga",  "flash\\InGame\\controls\\AttackDescriptionControl.gfx",
};

}  // namespace

const char* const AttackDescriptionControl::kDescriptionTexts[eAttackDescriptions_Max][3] = {
    {"$ui_attack_desc_hit_1", "$ui_attack_desc_hit_2", "$ui_attack_desc_hit_3"},
    {"$ui_attack_desc_stun_1", "$ui_attack_desc_stun_2", nullptr},
    {"$ui_attack_desc_throw_1", "$ui_attack_desc_throw_2", nullptr},
    {"$ui_attack_desc_quickthrow_1", "$ui_attack_desc_quickthrow_2", nullptr},
    {"$ui_attack_desc_focusattack_1", "$ui_attack_desc_focusattack_2", nullptr},
    {"$ui_attack_desc_weaponize_1", "$ui_attack_desc_weaponize_1", nullptr},
    {"$ui_attack_desc_multihit_1", "$ui_attack_desc_weaponize_2", nullptr},
    {"$ui_attack_desc_counterattack_1", "$ui_attack_desc_counterattack_2", nullptr},
    {"$ui_attack_desc_groundattack_1", "$ui_attack_desc_groundattack_2", nullptr},
    {"$ui_attack_desc_traversalattack_1", "$ui_attack_desc_traversalattack_2", nullptr},
    {"$ui_attack_desc_platformattack_1", "$ui_attack_desc_platformattack_2", nullptr},
    {"$ui_attack_desc_powerattack_1", "$ui_attack_desc_powerattack_2", nullptr},
    {"$ui_attack_desc_spinattack_1", "$ui_attack_desc_spinattack_2", nullptr},
};

AttackDescriptionControl::AttackDescriptionControl(bool bShowOnLoad) : m_bShown(false) {
  // The class name in front makes this the class's own reset, which a constructor would reach in
  // any case. It runs before vInitValues, so the clip handles start out undefined.
  AttackDescriptionControl::vResetValues();
  vInitValues("ingame\\controls\\AttackDescriptionControl.swf", "controls\\AttackDescriptionControl.swf",
              bShowOnLoad);
  vHudCacheFiles(kAttackDescriptionFiles, true);
}

AttackDescriptionControl::~AttackDescriptionControl() { vHudCacheFiles(kAttackDescriptionFiles, false); }

void AttackDescriptionControl::vLoadControl() {
  // A root clip that is already defined means the control is bound, so a repeated call neither
  // looks the clips up again nor blanks a text on display.
  if (m_poMovieView == nullptr || !m_oRootClip.IsUndefined() || !bFindRootClip("attackDescription")) return;
  m_oRootClip.GetMember("descriptions", &m_oDescriptions);
  m_oDescriptions.GetMember("dt_text", &m_oText);
  m_oText.SetText("");
}

void AttackDescriptionControl::vSetDescriptionText(EAttackDescriptions kind) {
  // The kind comes straight from an event's integer, so its range is checked before it indexes the
  // table. The check also precedes the draw, so a rejected kind leaves the random sequence
  // untouched.
  if (!m_oText.IsObject() || kind < 0 || kind >= eAttackDescriptions_Max) return;
  // The modulus keeps the choice off the null third entry that the rows after the first have. A
  // draw of 5 gives index 2, the third text, for a hit, and index 1, the second text, for another
  // kind.
  const uint32_t choice = randomDraw() % (kind == eAttackDescriptions_Hit ? 3u : 2u);
  m_oText.SetText(kDescriptionTexts[kind][choice]);
}

void AttackDescriptionControl::vShow() {
  if (m_poMovieView == nullptr || !m_oRootClip.IsObject()) return;
  m_oRootClip.GotoAndPlay("on");
  m_bShown = true;
}

void AttackDescriptionControl::vHandleEvent(const FlashEvent& event) {
  if (event.eType == eFlashEvent_AttackDescription) {
    vSetDescriptionText(static_cast<EAttackDescriptions>(event.nValue1));
    vShow();
  }
  FlashControlBase::vHandleEvent(event);
}

void AttackDescriptionControl::vUnloadControl() {
  m_oDescriptions.SetUndefined();
  m_oText.SetUndefined();
  FlashControlBase::vUnloadControl();
}

void AttackDescriptionControl::vResetValues() {
  m_bShown = false;
  AttackDescriptionControl::vUnloadControl();
  FlashControlBase::vResetValues();
}
