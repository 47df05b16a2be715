/*
 * Presents a pending challenge console and carries the player's answer back to it. The constructor
 * remembers the console, start-up builds the objective text and the two-entry list from it, and
 * selecting an entry only records the answer and starts the outro. The console is started or
 * aborted when the movie reports the outro's end, after which the game is asked to resume. Each
 * use of the console goes through a check that it is still the pending one.
 */
#include "game/ui/menus/screens/VexlerChallengeScreen.h"

#include "game/props/VexlerChallenge.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/OrvantaScreenContainer.h"
#include "game/ui/menus/UILocalization.h"

#include <cstdio>
#include <cstring>

namespace {

// The order is part of the logic: the movie reports the selected index, and index 0 is taken as
// the start answer.
const char* const kChallengeEntryLabels[VexlerChallengeScreen::kMenuEntryCount] = {"$ui_vexlerscreen_2",
                                                                                   "$ui_vexlerscreen_3"};

// A level file's time limit as the whole number the objective shows; a value no int holds
// shows as its nearest end (0 for no number at all).
int challengeWholeSeconds(float seconds) {
  // NaN is the one value that differs from itself.
  if (!(seconds == seconds)) return 0;
  // 2147483520 is the largest float below 2^31. Converting a float outside int's range is
  // undefined, so both ends are caught before the cast; within them 42.9 becomes 42.
  if (seconds >= 2147483520.0f) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int literal.
  if (seconds <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(seconds);
}

}  // namespace

VexlerChallengeScreen::VexlerChallengeScreen() {
  VexlerChallengeScreen::vResetValues();
  // Must follow the reset, which sets m_poChallenge to null.
  m_poChallenge = gPendingChallenge;
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

VexlerChallengeScreen::~VexlerChallengeScreen() {
  VexlerChallengeScreen::vRelease();
  m_oChallengeContainer.SetUndefined();
  m_oChallengeHeader.SetUndefined();
  m_oObjectives.SetUndefined();
  m_oList.SetUndefined();
}

// Compares addresses without following them, so a remembered console that is gone is not touched.
// If another console has become the pending one, the result is null as well.
CVexlerChallenge* VexlerChallengeScreen::poPendingChallenge() const {
  return m_poChallenge != nullptr && m_poChallenge == gPendingChallenge ? m_poChallenge : nullptr;
}

// Copies the template character by character, replacing marks on the way: "Get # in # s" with 5
// tokens and 42.9 seconds gives "Get 5 in 42 s". A null template gives an empty string, and the
// text ends with a terminator even when it is cut.
void VexlerChallengeScreen::vFillObjectiveTemplate(const char* templ, int tokens, float seconds, char* out,
                                                   int size) {
  if (out == nullptr || size <= 0) return;
  int at = 0;
  int marks = 0;
  // One place is held back for the terminator; the digit loop below keeps the same limit, so a
  // number can be cut too.
  for (int i = 0; templ != nullptr && templ[i] != 0 && at < size - 1; ++i) {
    if (templ[i] != '#') {
      out[at++] = templ[i];
      continue;
    }
    ++marks;
    if (marks > 2) continue;
    char number[16];
    snprintf(number, sizeof number, "%i", marks == 1 ? tokens : challengeWholeSeconds(seconds));
    for (int d = 0; number[d] != 0 && at < size - 1; ++d) out[at++] = number[d];
  }
  out[at] = 0;
}

void VexlerChallengeScreen::vBuildObjectiveText(const CVexlerChallenge& challenge, char (&out)[kTextSize]) {
  // The description's first character is a marker; the key proper follows it (an empty
  // description has no key).
  const char* key = challenge.objectiveDescription[0] != 0 ? challenge.objectiveDescription + 1 : "";
  char name[kNameSize];
  // Passed through "%s" so that a percent sign in the localized text is not read as a format.
  snprintf(name, sizeof name, "%s", getLocalizedString(key));
  char objective[kObjectiveSize];
  // A requirement of exactly one token has its own template, for the singular wording.
  const char* templ = getLocalizedString(challenge.m_nTokensRequired == 1 ? "ui_vexlerscreen_0" : "ui_vexlerscreen_1");
  vFillObjectiveTemplate(templ, challenge.m_nTokensRequired, challenge.m_fResetTime, objective, sizeof objective);
  // Name and objective together may not fit: the text is cut to fit.
  if (snprintf(out, sizeof out, "- %s\n\n- %s", name, objective) < 0) out[0] = 0;
}

void VexlerChallengeScreen::vInitialize() {
  vDebounceDebugKeys();
  vAddHelpText(eHelpIcon_1);
  m_oRootClip.GetMember("ChallengeContainer", &m_oChallengeContainer);
  if (m_oChallengeContainer.IsObject()) {
    CVexlerChallenge* challenge = poPendingChallenge();
    m_oChallengeContainer.GetMember("header", &m_oChallengeHeader);
    m_oChallengeContainer.GetMember("objectives", &m_oObjectives);
    m_oChallengeContainer.GetMember("list", &m_oList);
    GFxValue stamp, stampText;
    if (m_oChallengeContainer.GetMember("completedStamp", &stamp) && stamp.IsObject())
      stamp.GetMember("dtText", &stampText);
    if (m_oChallengeHeader.IsObject()) m_oChallengeHeader.SetMember("text", GFxValue("$ui_vexlerscreen_header"));
    if (m_oObjectives.IsObject()) {
      char text[kTextSize] = "";
      // With no pending console the text stays empty, which also clears whatever the movie's field
      // held.
      if (challenge != nullptr) vBuildObjectiveText(*challenge, text);
      m_oObjectives.SetMember("text", GFxValue(UILocalization::convertAsciiToUTF8(text)));
    }
    if (m_oList.IsObject()) {
      // The entries go in before the selection is set, so index 0 refers to an existing item.
      vInitializeListItems();
      m_oList.SetMember("focused", GFxValue(true));
      m_oList.SetMember("selectedIndex", GFxValue(0));
    }
    // The stamp's visibility is set either way, so a console not yet won hides it.
    const bool bWon = challenge != nullptr && challenge->bIsCompleted();
    if (stamp.IsObject()) stamp.SetMember("_visible", GFxValue(bWon));
    if (bWon && stampText.IsObject()) stampText.SetMember("text", GFxValue("$ui_vexlerscreen_4"));
  }
  FlashScreenBase::vInitialize();
}

void VexlerChallengeScreen::vInitializeListItems() {
  for (int i = 0; i < kMenuEntryCount; ++i) {
    snprintf(m_aoMenuEntries[i].m_szLabel, sizeof m_aoMenuEntries[i].m_szLabel, "%s", kChallengeEntryLabels[i]);
    m_aoMenuEntries[i].m_bEnabled = true;
  }
  for (const TMenuEntry& entry : m_aoMenuEntries) vAddListItemTo(m_oList, entry.m_szLabel, entry.m_bEnabled);
}

// The pending check is repeated here because the console may have gone during the outro. The
// resume request is sent regardless, or the player would be left on the screen.
void VexlerChallengeScreen::vAnswerChallenge() {
  if (CVexlerChallenge* challenge = poPendingChallenge()) {
    if (m_bAccepted) challenge->vStartChallenge();
    else challenge->vAbortChallenge();
  }
  FlashEvent request(eFlashEvent_ScreenRequest);
  request.nValue1 = OrvantaScreenContainer::eMenuAction_Resume;
  vSendToContainer(request);
}

void VexlerChallengeScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                           unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "list_item_selected") == 0) {
    // Only a numeric 0 accepts; index 1 or a missing argument declines. The answer is kept until
    // the outro ends.
    m_bAccepted = bNumber && value == 0;
    vPlayOutro(eScreenState_OutroForward);
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    if (m_eScreenState == eScreenState_Active) vPlaySound(FlashSounds::eUISound_Change);
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    vAnswerChallenge();
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void VexlerChallengeScreen::vHandleInput(float seconds) { FlashScreenBase::vHandleInput(seconds); }

void VexlerChallengeScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

// Also forgets the console and the answer, so after a release nobody is answered.
void VexlerChallengeScreen::vResetValues() {
  m_oChallengeContainer.SetUndefined();
  m_oChallengeHeader.SetUndefined();
  m_oObjectives.SetUndefined();
  m_oList.SetUndefined();
  m_poChallenge = nullptr;
  for (TMenuEntry& entry : m_aoMenuEntries) {
    entry.m_szLabel[0] = 0;
    entry.m_bEnabled = true;
  }
  m_bAccepted = false;
  FlashScreenBase::vResetValues();
}

void VexlerChallengeScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
