/*
 * Offers the next locked upgrade of each path and unlocks the one the player confirms. The offers
 * are read once at start-up into m_anPathUpgrade, and m_nSelectedPath says which of them has the
 * focus; input moves that focus and opens the confirm dialog. The dialog's answer arrives as a
 * movie callback, which unlocks the upgrade and starts the outro. The outro's end arrives the same
 * way and asks the container to resume the game. The static helpers that build the text keys also
 * serve the upgrade overview.
 */
#include "game/ui/menus/screens/UpgradeScreen.h"

#include "game/hero/Harvik.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/OrvantaScreenContainer.h"

#include <cstdio>
#include <cstring>

namespace {

// Frame labels of the path icons: the focused offer, an offer without the focus, and a path with
// nothing left to offer.
const char* const kUpgradeIconHover = "hover_selected";
const char* const kUpgradeIconOff = "off";
const char* const kUpgradeIconDisabled = "disabled";

// A field the movie did not supply is skipped, so callers need no check of their own.
void upgradeSetText(GFxValue& field, const char* text) {
  if (field.IsObject()) field.SetMember("text", GFxValue(text));
}

void upgradeShowIcon(GFxValue& icon, const char* label) {
  if (icon.IsObject()) icon.GotoAndStop(label);
}

}  // namespace

UpgradeScreen::TUpgradeElement::TUpgradeElement() : m_szTitle(), m_bHasUpgrade(false) {}

UpgradeScreen::TUpgradeElement::~TUpgradeElement() { m_oIcon.SetUndefined(); }

UpgradeScreen::UpgradeScreen() : m_anPathUpgrade(), m_szDescription(), m_nSelectedPath(-1) {
  UpgradeScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

UpgradeScreen::~UpgradeScreen() { UpgradeScreen::vRelease(); }

// Walks the path in table order and stops at the first upgrade not yet held. An entry outside the
// valid range, such as -1, ends a path shorter than the table's row: with its real entries all
// unlocked the walk meets -1 and reports the path complete.
int UpgradeScreen::nNextUpgradeOnPath(int path) {
  if (path < 0 || path >= kPathCount || gPersistentData == nullptr) return -1;
  for (int32_t upgrade : CPersistentData::m_aeUpgradePaths[path]) {
    if (upgrade < 0 || upgrade >= CPersistentData::kUpgradeCount) return -1;
    if (!gPersistentData->m_abUpgradeUnlocked[upgrade]) return upgrade;
  }
  return -1;
}

// Keys count from 1 while upgrades count from 0: upgrade 16 gives "$ui_upgrade_title_17", and -1
// gives the key ending in 0.
void UpgradeScreen::vTitleKey(char* out, int size, int upgrade) {
  snprintf(out, static_cast<size_t>(size), "$ui_upgrade_title_%u", static_cast<unsigned>(upgrade + 1));
}

// Upgrade -1 gives "$ui_upgrade_desc_0", the text the overview shows for locked tiles.
void UpgradeScreen::vDescriptionKey(char* out, int size, int upgrade) {
  snprintf(out, static_cast<size_t>(size), "$ui_upgrade_desc_%u", static_cast<unsigned>(upgrade + 1));
}

void UpgradeScreen::vInitialize() {
  vDebounceDebugKeys();
  vAddHelpText(eHelpIcon_1);
  m_oRootClip.GetMember("container", &m_oContainer);
  if (m_oContainer.IsObject()) {
    m_oContainer.GetMember("header", &m_oUpgradeHeader);
    m_oContainer.GetMember("subheader", &m_oSubheader);
    m_oContainer.GetMember("description", &m_oDescription);
    for (int path = 0; path < kPathCount; ++path) {
      char name[32];
      // The icon names count from 0, in step with the path index: "upgrade_icon0" belongs to path
      // 0.
      snprintf(name, sizeof name, "upgrade_icon%i", path);
      m_oContainer.GetMember(name, &m_aoElements[path].m_oIcon);
    }
    upgradeSetText(m_oUpgradeHeader, "$ui_upgrade_header");
    upgradeSetText(m_oSubheader, "$ui_upgrade_subheader");
    // Must follow the lookups above, because it sets the icons and the description through the
    // values they fetched.
    vInitializeListItems();
  }
  FlashScreenBase::vInitialize();
}

void UpgradeScreen::vInitializeListItems() {
  for (int path = 0; path < kPathCount; ++path) m_anPathUpgrade[path] = nNextUpgradeOnPath(path);
  // Cleared so that the loop below can give the focus to the first path with an offer; it stays -1
  // when all paths are complete.
  m_nSelectedPath = -1;
  for (int path = 0; path < kPathCount; ++path) {
    TUpgradeElement& element = m_aoElements[path];
    const int upgrade = m_anPathUpgrade[path];
    vTitleKey(element.m_szTitle, sizeof element.m_szTitle, upgrade);
    element.m_bHasUpgrade = upgrade != -1;
    if (!element.m_bHasUpgrade) {
      upgradeShowIcon(element.m_oIcon, kUpgradeIconDisabled);
    } else if (m_nSelectedPath < 0) {
      m_nSelectedPath = path;
      upgradeShowIcon(element.m_oIcon, kUpgradeIconHover);
      vShowDescription(upgrade);
    } else {
      upgradeShowIcon(element.m_oIcon, kUpgradeIconOff);
    }
  }
}

void UpgradeScreen::vShowDescription(int upgrade) {
  vDescriptionKey(m_szDescription, sizeof m_szDescription, upgrade);
  upgradeSetText(m_oDescription, m_szDescription);
}

// Tries the neighbours one step at a time and wraps both ways. The added kPathCount corrects C++'s
// negative remainder: from path 0 going left, -1 % 3 is -1, and (-1 + 3) % 3 gives path 2. The
// last step lands on the focused path itself.
int UpgradeScreen::nFindPath(int direction) const {
  if (m_nSelectedPath < 0) return -1;
  // At most once round the paths: with none other holding an upgrade the focus stays.
  for (int step = 1; step <= kPathCount; ++step) {
    const int path = ((m_nSelectedPath + direction * step) % kPathCount + kPathCount) % kPathCount;
    if (m_aoElements[path].m_bHasUpgrade) return path;
  }
  return m_nSelectedPath;
}

void UpgradeScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active) {
    // Kept to detect a real move. With no focus nFindPath returns -1 again, so the branch that
    // indexes by previous is not entered with -1.
    const int previous = m_nSelectedPath;
    if (bIsMenuRightJustPressed()) m_nSelectedPath = nFindPath(1);
    else if (bIsMenuLeftJustPressed()) m_nSelectedPath = nFindPath(-1);
    if (m_nSelectedPath != previous) {
      vPlaySound(FlashSounds::eUISound_Change);
      upgradeShowIcon(m_aoElements[previous].m_oIcon, kUpgradeIconOff);
      upgradeShowIcon(m_aoElements[m_nSelectedPath].m_oIcon, kUpgradeIconHover);
      vShowDescription(m_anPathUpgrade[m_nSelectedPath]);
    } else if (bIsMenuAcceptJustPressed() && !bOfferTaken()) {
      vPlaySound(FlashSounds::eUISound_Select);
      // The question is asked only when there is a focused offer; nothing is unlocked until the
      // dialog's answer comes back.
      if (m_nSelectedPath >= 0)
        vOpenDialog(kConfirmDialog, "$ui_dialog_013", "$ui_dialogresponse_001", "$ui_dialogresponse_002", nullptr);
      else
        // Every path complete: nothing to choose, so the screen lets the game go on.
        m_oRootClip.GotoAndPlay("outro");
    }
  }
  FlashScreenBase::vHandleInput(seconds);
}

// With no focused path this is false, which lets accept reach the branch that leaves a completed
// screen.
bool UpgradeScreen::bOfferTaken() const {
  if (m_nSelectedPath < 0 || gPersistentData == nullptr) return false;
  const int upgrade = m_anPathUpgrade[m_nSelectedPath];
  return upgrade >= 0 && upgrade < CPersistentData::kUpgradeCount && gPersistentData->m_abUpgradeUnlocked[upgrade];
}

void UpgradeScreen::vChoose() {
  if (m_nSelectedPath < 0 || gPersistentData == nullptr) return;
  const int upgrade = m_anPathUpgrade[m_nSelectedPath];
  // A second answer to the same offer finds the upgrade held and changes nothing.
  if (upgrade < 0 || upgrade >= CPersistentData::kUpgradeCount || gPersistentData->m_abUpgradeUnlocked[upgrade])
    return;
  // Unlocked before the healing below, so the hero's maximum is asked for with the upgrade already
  // held.
  gPersistentData->m_abUpgradeUnlocked[upgrade] = 1;
  if (upgrade == kHealthUpgradeA || upgrade == kHealthUpgradeB) {
    if (CHarvik* hero = poGetHudHero()) hero->vHealth_Adjust(hero->fGetHealthMax());
  }
  m_oRootClip.GotoAndPlay("outro");
}

void UpgradeScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                   unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "dialog_result") == 0) {
    // Only answer 0 chooses. Any other answer leaves the screen as it was, with the same offers
    // and focus.
    if (bNumber && value == 0) vChoose();
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    // Reached at the end of the outro, whether an upgrade was chosen or every path was complete.
    FlashEvent request(eFlashEvent_ScreenRequest);
    request.nValue1 = OrvantaScreenContainer::eMenuAction_Resume;
    vSendToContainer(request);
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void UpgradeScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

// Leaves no offer and no focus, so bOfferTaken and vChoose do nothing with the flags until the
// list items are set up again.
void UpgradeScreen::vResetValues() {
  m_oContainer.SetUndefined();
  m_oUpgradeHeader.SetUndefined();
  m_oSubheader.SetUndefined();
  m_oDescription.SetUndefined();
  for (int path = 0; path < kPathCount; ++path) {
    m_anPathUpgrade[path] = -1;
    m_aoElements[path].m_oIcon.SetUndefined();
    m_aoElements[path].m_szTitle[0] = 0;
    m_aoElements[path].m_bHasUpgrade = false;
  }
  m_szDescription[0] = 0;
  m_nSelectedPath = -1;
  FlashScreenBase::vResetValues();
}

// Own movie values are let go before the base's release runs.
void UpgradeScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
