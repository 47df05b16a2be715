/*
 * Picks a background for the load in progress and cycles random hints while it runs. vInitialize
 * asks bLoadingALevel what gLevelToLoad holds, sends the background to the container as an event
 * and, for a level, gathers the hints by vInitHintText. vHandleInput is used as the clock: it
 * counts m_fHintTimer down and writes a new hint into the movie's text field. Without gathered
 * hints the field stays empty.
 */
#include "game/ui/menus/screens/LoadingScreen.h"

#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/flow/PersistentData.h"
#include "game/ui/hud/FlashEvent.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed by the current level, 0 to 9; the last entry is the second file of the last mission.
const char* const kLoadingBackgrounds[] = {
    "LoadingScreenBackgrounds\\Background_Level1.swf", "LoadingScreenBackgrounds\\Background_Level2.swf",
    "LoadingScreenBackgrounds\\Background_Level3.swf", "LoadingScreenBackgrounds\\Background_Level4.swf",
    "LoadingScreenBackgrounds\\Background_Level5.swf", "LoadingScreenBackgrounds\\Background_Level6.swf",
    "LoadingScreenBackgrounds\\Background_Level7.swf", "LoadingScreenBackgrounds\\Background_Level8.swf",
    "LoadingScreenBackgrounds\\Background_Level9.swf", "LoadingScreenBackgrounds\\Background_Level9Boss.swf",
};
const char* const kLoadingDefaultBackground = "LoadingScreenBackgrounds\\Background_Default.swf";

const int kGeneralHintCount = 17;
const int kUpgradeHintCount = 13;

// The enemy hints and the dossier that allows each.
const struct {
  const char* szKey;
  int nDossier;
} kEnemyHints[] = {
    {"$ui_hint_enemy_1", 10}, {"$ui_hint_enemy_2", 11}, {"$ui_hint_enemy_3", 13}, {"$ui_hint_enemy_4", 13},
    {"$ui_hint_enemy_5", 18}, {"$ui_hint_enemy_6", 22}, {"$ui_hint_enemy_7", 22},
};

}  // namespace

LoadingScreen::LoadingScreen() {
  LoadingScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

LoadingScreen::~LoadingScreen() { LoadingScreen::vRelease(); }

bool LoadingScreen::bLoadingALevel() {
  return std::strncmp(gLevelToLoad, "level", 5) == 0 || std::strncmp(gLevelToLoad, "Level", 5) == 0;
}

const char* LoadingScreen::szBackgroundFor(bool bLevelLoad, int currentLevel) {
  // A name such as "character_viewer.lvl" does not begin with "level", so that load gets the
  // default picture and no hints.
  if (!bLevelLoad) return kLoadingDefaultBackground;
  return currentLevel >= 0 && currentLevel <= 9 ? kLoadingBackgrounds[currentLevel] : nullptr;
}

void LoadingScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  const bool bLevelLoad = bLoadingALevel();
  const char* background = szBackgroundFor(bLevelLoad, gPersistentData->m_eCurrentLevel);
  // A null background, from a current level outside 0 to 9, sends no event.
  if (background != nullptr) {
    FlashEvent event(eFlashEvent_LoadBackground);
    event.pszText1 = background;
    vSendToContainer(event);
  }
  m_oRootClip.GetMember("dt_text", &m_oHintText);
  if (m_oHintText.IsObject()) m_oHintText.SetMember("text", GFxValue(""));
  if (bLevelLoad) vInitHintText();
}

void LoadingScreen::vAddHint(const char* key, int category) {
  // At most 17 general, 13 upgrade and 7 enemy hints are added, 37 in all, well under the limit of
  // 100. Hints beyond the limit would be dropped silently.
  if (m_nHintCount >= kMaxHints) return;
  THint& hint = m_aoHints[m_nHintCount++];
  snprintf(hint.m_szKey, sizeof hint.m_szKey, "%s", key);
  hint.m_eCategory = category;
}

void LoadingScreen::vInitHintText() {
  char key[64];
  for (int i = 1; i <= kGeneralHintCount; ++i) {
    snprintf(key, sizeof key, "$ui_hint_general_%d", i);
    vAddHint(key, eHint_General);
  }
  for (int i = 1; i <= kUpgradeHintCount; ++i) {
    snprintf(key, sizeof key, "$ui_hint_upgrade_%d", i);
    vAddHint(key, eHint_Upgrade);
  }
  // One dossier can allow several hints: 13 and 22 each allow two.
  for (const auto& hint : kEnemyHints)
    if (gPersistentData->bCharacterDossierAvailable(hint.nDossier)) vAddHint(hint.szKey, eHint_Enemy);
}

void LoadingScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active && m_nHintCount > 0) {
    // The timer starts at 0, so the first update with a positive time step shows a hint at once;
    // later ones follow after kHintSeconds.
    m_fHintTimer -= seconds;
    if (m_fHintTimer < 0.0f) {
      // The count test above keeps this modulo from dividing by zero. Draws are independent, so
      // the same hint can come up twice in a row.
      const THint& hint = m_aoHints[randomDraw() % static_cast<uint32_t>(m_nHintCount)];
      if (m_oHintText.IsObject()) m_oHintText.SetMember("text", GFxValue(hint.m_szKey));
      m_fHintTimer = kHintSeconds;
    }
  }
  FlashScreenBase::vHandleInput(seconds);
}

void LoadingScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

void LoadingScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                   unsigned argCount) {
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void LoadingScreen::vResetValues() {
  m_oHintText.SetUndefined();
  m_fHintTimer = 0.0f;
  m_nHintCount = 0;
  for (THint& hint : m_aoHints) {
    hint.m_szKey[0] = 0;
    hint.m_eCategory = eHint_General;
  }
  FlashScreenBase::vResetValues();
}

void LoadingScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
