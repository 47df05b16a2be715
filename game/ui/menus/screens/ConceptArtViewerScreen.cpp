/*
 * Shows one piece of concept art, which the viewer movie loads from a separate file, and lets a
 * stepper change it. vInitialize settles the unlocked count and the piece and sets m_bArtPending;
 * the next vHandleInput then fills the stepper and requests the file. After that vFlashCallback
 * drives each change: it unloads the old piece, has the container clean up and requests the new
 * one. The file name lives in one buffer shared by all instances, which vResetValues empties.
 */
#include "game/ui/menus/screens/ConceptArtViewerScreen.h"

#include "game/flow/GameDebugKeys.h"
#include "game/flow/PersistentData.h"
#include "game/ui/menus/FlashScreenContainerBase.h"

#include <cstdio>
#include <cstring>

namespace {

// The name of the piece's movie while the viewer movie asks for it.
char m_szArtFile[ConceptArtViewerScreen::kArtFileSize];

}  // namespace

ConceptArtViewerScreen::ConceptArtViewerScreen(int art) {
  ConceptArtViewerScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
  // Comes after vResetValues, which sets m_nArt to 0 and would otherwise discard the requested
  // piece.
  if (art >= 0 && art < CPersistentData::c_nNumConceptArt) m_nArt = art;
}

ConceptArtViewerScreen::~ConceptArtViewerScreen() {
  ConceptArtViewerScreen::vRelease();
  m_oOptionStepper.SetUndefined();
}

int ConceptArtViewerScreen::nUnlockedConceptArt() {
  if (gDebugShowAllConceptArt) return CPersistentData::c_nNumConceptArt;
  const int count = gPersistentData != nullptr ? gPersistentData->m_nConceptArtUnlocked : 0;
  // A stored count of -3 gives 0 and one of 200 gives 143, so callers can use the result as a
  // bound for piece numbers.
  if (count < 0) return 0;
  return count > CPersistentData::c_nNumConceptArt ? CPersistentData::c_nNumConceptArt : count;
}

bool ConceptArtViewerScreen::bArtFileName(int art, char* out, size_t size) {
  // A zero size leaves no room even for the terminator, so out is not touched; the other failures
  // leave an empty string.
  if (size == 0) return false;
  out[0] = 0;
  if (art < 0 || art >= CPersistentData::c_nNumConceptArt) return false;
  const int written = snprintf(out, size, "ConceptArtScreens\\ConceptArt_%03d.swf", art + 1);
  // snprintf returns the length it needed, so a result of size or more means the name was cut. A
  // cut name is emptied rather than handed on as a wrong file. The longest name has 36 characters
  // and fits the viewer's 64.
  if (written < 0 || static_cast<size_t>(written) >= size) {
    out[0] = 0;
    return false;
  }
  return true;
}

void ConceptArtViewerScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue(""));
  m_nUnlockedCount = nUnlockedConceptArt();
  // At least one piece is offered, so the stepper has an option and m_nArt cannot become -1 in the
  // next line. With 5 unlocked, a request for piece 9 ends on piece 4.
  if (m_nUnlockedCount < 1) m_nUnlockedCount = 1;
  if (m_nArt > m_nUnlockedCount - 1) m_nArt = m_nUnlockedCount - 1;
  m_oRootClip.GetMember("optionStepper", &m_oOptionStepper);
  if (m_oOptionStepper.IsObject()) m_oOptionStepper.SetMember("wrapping", GFxValue("normal"));
  vAddHelpText(eHelpIcon_3);
  m_bArtPending = true;
}

// Loads whatever m_nArt holds, so it has to be set before the call. The buffer has static storage,
// so the pointer passed to the movie stays valid after this method returns.
void ConceptArtViewerScreen::vRequestArt() {
  if (!bArtFileName(m_nArt, m_szArtFile, sizeof m_szArtFile)) return;
  const GFxValue args[2] = {GFxValue(m_szArtFile), GFxValue(true)};
  if (m_oRootClip.IsObject()) m_oRootClip.Invoke("vLoadArt", nullptr, args, 2);
}

void ConceptArtViewerScreen::vHandleInput(float seconds) {
  if (m_bArtPending) {
    if (m_oOptionStepper.IsObject()) {
      // Options exist for the unlocked pieces alone, but the total shown is the whole collection:
      // 30 unlocked pieces run from "1 / 143" to "30 / 143".
      for (int i = 0; i < m_nUnlockedCount; ++i) {
        char option[32];
        snprintf(option, sizeof option, "%i / %i", i + 1, CPersistentData::c_nNumConceptArt);
        const GFxValue arg(option);
        m_oOptionStepper.Invoke("vAddOption", nullptr, &arg, 1);
      }
      m_oOptionStepper.SetMember("selectedIndex", GFxValue(m_nArt));
      m_oOptionStepper.Invoke("updateSelectedItem");
      // The focus waits until the movie reports state 1 in vFlashCallback.
      m_oOptionStepper.SetMember("focused", GFxValue(false));
    }
    vRequestArt();
    // Cleared so that the options are added a single time; a second pass would append them again.
    m_bArtPending = false;
  }
  if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed() && m_poParentScreen != nullptr) {
    // Disabled before the outro starts, so the stepper does not change the piece on the way out.
    if (m_oOptionStepper.IsObject()) m_oOptionStepper.SetMember("disabled", GFxValue(true));
    vPlayOutro(eScreenState_OutroBack);
  }
  FlashScreenBase::vHandleInput(seconds);
}

void ConceptArtViewerScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                            unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 1) {
    if (m_oOptionStepper.IsObject()) m_oOptionStepper.SetMember("focused", GFxValue(true));
  } else if (std::strcmp(methodName, "option_stepper_value_changed") == 0) {
    // Only an unlocked piece: the stepper may report any number.
    const bool bUnlocked = bNumber && value >= 0 && value < m_nUnlockedCount;
    if (m_eScreenState == eScreenState_Active && bUnlocked && value != m_nArt) {
      const int previous = m_nArt;
      const int last = m_nUnlockedCount - 1;
      m_nArt = value;
      // Picks the direction of the page animation. A higher index is "next", except across the
      // ends: with 30 pieces, going from 29 to 0 still plays "next" and from 0 to 29 plays
      // "previous".
      bool bNext = value > previous;
      if (previous == last && value == 0) bNext = true;
      else if (previous == 0 && value == last) bNext = false;
      if (m_oRootClip.IsObject()) {
        m_oRootClip.GotoAndPlay(bNext ? "next" : "previous");
        // The old piece is unloaded and the container cleaned before the new file is requested, so
        // the clean-up does not run with the new piece already asked for.
        m_oRootClip.Invoke("vUnloadArt");
      }
      if (FlashScreenContainerBase* container = poContainer()) container->CleanFlash();
      vRequestArt();
    }
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    if (m_oRootClip.IsObject()) m_oRootClip.Invoke("vUnloadArt");
    if (FlashScreenContainerBase* container = poContainer()) container->CleanFlash();
    if (m_oRootClip.IsObject()) m_oRootClip.Invoke("vUnloadArt");
    if (m_eScreenState == eScreenState_OutroBack && bReturnToParent()) return;
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void ConceptArtViewerScreen::vResetValues() {
  m_bArtPending = false;
  m_nArt = 0;
  m_nUnlockedCount = 0;
  m_szArtFile[0] = 0;
  m_oOptionStepper.SetUndefined();
  FlashScreenBase::vResetValues();
}

void ConceptArtViewerScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
