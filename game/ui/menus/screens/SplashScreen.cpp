/*
 * Shows the title with its prompt and a logo in the console's language, and waits for accept.
 * Accept starts the forward outro, and the slot screen opens as the child when the movie reports
 * state 2. SaveGameScreen can also create this screen as its own parent when the player backs out
 * of it.
 */
#include "game/ui/menus/screens/SplashScreen.h"

#include "core/Language.h"
#include "game/ui/menus/FlashScreenContainerBase.h"
#include "game/ui/menus/screens/SaveGameScreen.h"

#include <cstring>

namespace {

// The frame of the logo's clips for the console's language.
const char* logoFrameForLanguage(int language) {
  switch (language) {
    case eLanguageFrench: return "french";
    case eLanguageItalian: return "italian";
    case eLanguageSpanish: return "spanish";
    case eLanguageGerman: return "german";
    // Any language without its own case gets the English frame, so the clips are always sent to a
    // named frame.
    default: return "english";
  }
}

}  // namespace

SplashScreen::SplashScreen() {
  SplashScreen::vResetValues();
  vInitScreen(0, kGameAssetName, kFlashAssetName);
}

SplashScreen::~SplashScreen() { SplashScreen::vRelease(); }

// Each clip is checked before use, so a movie lacking one part still shows the rest. The prompt is
// handled first because the logo part returns early.
void SplashScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  m_oRootClip.GetMember("textContainer", &m_oTextContainer);
  GFxValue text, field;
  if (m_oTextContainer.IsObject() && m_oTextContainer.GetMember("text", &text) && text.IsObject())
    text.GetMember("textField", &field);
  if (field.IsObject()) {
    field.SetMember("align", GFxValue("center"));
    // The button pictures are registered before the text is assigned, so tokens in it can be
    // replaced by them. Without a container the text is still set.
    FlashScreenContainerBase* container = poContainer();
    if (container != nullptr)
      field.Invoke("setImageSubstitutions", nullptr,
                   &container->m_aoDependencies[FlashScreenContainerBase::eDependency_ButtonIcons], 1);
    field.SetMember("text", GFxValue("$ui_splashscreen_button"));
    field.SetMember("autoSize", GFxValue("center"));
  }
  GFxValue logo, title, subtitle;
  if (!m_oRootClip.GetMember("logo", &logo) || !logo.IsObject()) return;
  logo.GetMember("logo_Title", &title);
  logo.GetMember("logo_Subtitle", &subtitle);
  // Title and subtitle switch together: if either is missing, neither changes frame.
  if (!title.IsObject() || !subtitle.IsObject()) return;
  const char* frame = logoFrameForLanguage(getCurrentLanguage());
  title.GotoAndStop(frame);
  subtitle.GotoAndStop(frame);
}

void SplashScreen::vHandleInput(float seconds) {
  // Starting the outro takes the screen out of the active state, so further presses are ignored
  // while it plays.
  if (m_eScreenState == eScreenState_Active && bIsMenuAcceptJustPressed()) vPlayOutro(eScreenState_OutroForward);
  FlashScreenBase::vHandleInput(seconds);
}

void SplashScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                  unsigned argCount) {
  int state = -1;
  // The state check tells the forward outro from other reports of state 2, and the child check
  // keeps a repeated report from opening a second slot screen. The base handler still runs
  // afterwards, as this screen stays alive as the parent.
  if (methodName != nullptr && std::strcmp(methodName, "set_screen_state") == 0 && argCount > 0 &&
      bArgToInt(args[0], state) && state == 2 && m_eScreenState == eScreenState_OutroForward &&
      m_poChildScreen == nullptr) {
    vOpenChild(new SaveGameScreen);
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void SplashScreen::vResetValues() {
  m_oTextContainer.SetUndefined();
  FlashScreenBase::vResetValues();
}

// The text container's reference is dropped before the base class releases its part.
void SplashScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
