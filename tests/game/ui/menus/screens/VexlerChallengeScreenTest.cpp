// The challenge screen: the objective built from the console's name, count and time limit,
// its "#" marks, the bounded conversion of a long text, the two answers given at the end of
// the outro, a console that is gone by then, and the stamp of a challenge won before.
#include "game/props/VexlerChallenge.h"
#include "game/ui/menus/UILocalization.h"
#include "game/ui/menus/screens/VexlerChallengeScreen.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A console that notes the screen's answer.
class CAnsweredConsole : public CVexlerChallenge {
 public:
  // Recording without calling the base keeps the real start and abort effects out of the test, so
  // the vector shows exactly which answers the screen gave, and in what order.
  void vStartChallenge() override { m_vecAnswers.push_back("start"); }
  void vAbortChallenge() override { m_vecAnswers.push_back("abort"); }
  std::vector<std::string> m_vecAnswers;
};

// The console is a member, so the globals that point at it have to be cleared in TearDown before
// the fixture is destroyed.
class CVexlerChallengeScreenTest : public CFrontEndScreenTest {
 protected:
  void SetUp() override {
    CFrontEndScreenTest::SetUp();
    // The text has to be on the test disc before bLoadDB reads it. Template 0 is the singular form
    // and template 1 the plural one, and the first "#" of each takes the count, the second the
    // seconds.
    m_oDisc.write("world/en/ui.txt",
                  "ui_gate_run, Gate Run\n"
                  "ui_vexlerscreen_0, Collect # token within # seconds.\n"
                  "ui_vexlerscreen_1, Collect # tokens within # seconds.\n");
    gUILocalization.vUnloadDB();
    ASSERT_TRUE(gUILocalization.bLoadDB("ui.txt"));
    m_oConsole.m_nTokensRequired = 5;
    // A fraction just below the next whole second tells truncation from rounding: the expected
    // texts say 59, not 60.
    m_oConsole.m_fResetTime = 59.9f;
    // The leading "*" marks the rest as a key to look up, so this description appears as "Gate
    // Run" in the objective.
    snprintf(m_oConsole.objectiveDescription, sizeof m_oConsole.objectiveDescription, "%s", "*ui_gate_run");
  }
  // These globals outlive a test. Resetting them here keeps one test's pending console, pause
  // permission and loaded texts from deciding the result of the next.
  void TearDown() override {
    gGame.m_bPauseAllowed = false;
    gPendingChallenge = nullptr;
    gActiveChallenge = nullptr;
    gUILocalization.vUnloadDB();
    CFrontEndScreenTest::TearDown();
  }
  // The screen opened for the console, as striking it opens it.
  VexlerChallengeScreen* openFor(CVexlerChallenge* console) {
    // The screen takes its console from this global while it opens, so it has to be set before
    // open(). A null console is allowed and gives a screen without an objective.
    gPendingChallenge = console;
    if (!open(MenuWrapper::eMenuScreen_VexlerChallenge)) return nullptr;
    // A top screen of another type gives null here too, so the caller's single check for null
    // covers both a failed open and the wrong screen.
    return dynamic_cast<VexlerChallengeScreen*>(top());
  }
  static GFxValue stamp(const VexlerChallengeScreen& screen) {
    GFxValue clip;
    screen.m_oChallengeContainer.GetMember("completedStamp", &clip);
    return clip;
  }
  static bool visible(const GFxValue& clip) {
    GFxValue value;
    // The && keeps GetBool from running on a value that was not filled in; a clip without the
    // member counts as hidden.
    return clip.GetMember("_visible", &value) && value.GetBool();
  }

  CAnsweredConsole m_oConsole;
};

// A count of exactly 1 picks the singular template. 5 and 0 both pick the plural one, so zero
// reads "0 tokens".
TEST_F(CVexlerChallengeScreenTest, TheObjectiveNamesTheChallengeAndTakesTheTemplateOfItsCount) {
  const struct {
    int nTokens;
    const char* szText;
  } cases[] = {
      {1, "- Gate Run\n\n- Collect 1 token within 59 seconds."},
      {5, "- Gate Run\n\n- Collect 5 tokens within 59 seconds."},
      {0, "- Gate Run\n\n- Collect 0 tokens within 59 seconds."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nTokens);
    m_oConsole.m_nTokensRequired = c.nTokens;
    VexlerChallengeScreen* screen = openFor(&m_oConsole);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(text(screen->m_oObjectives), c.szText);
    EXPECT_EQ(text(screen->m_oChallengeHeader), "$ui_vexlerscreen_header");
    GFxValue items;
    ASSERT_TRUE(screen->m_oList.GetMember("m_aszListItems", &items));
    EXPECT_EQ(items.GetArraySize(), 2u);
    EXPECT_STREQ(screen->m_aoMenuEntries[0].m_szLabel, "$ui_vexlerscreen_2");
    EXPECT_STREQ(screen->m_aoMenuEntries[1].m_szLabel, "$ui_vexlerscreen_3");
    EXPECT_FALSE(visible(stamp(*screen))) << "never won";
    // Leaving the menu system closes this case's screen, so the next pass builds a new one with
    // its own count.
    m_poMenus->exitMenuSystem();
  }
}

// Marks are filled by position: the first takes the count, the second the whole seconds, and
// further ones vanish. "# then # then # end" with 3 and 10 therefore gives "3 then 10 then  end",
// with two spaces where the third mark stood.
TEST_F(CVexlerChallengeScreenTest, TheTemplatesMarks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* szTemplate;
    int nTokens;
    float fSeconds;
    int nSize;
    const char* szResult;
  } cases[] = {
      {"No marks at all.", 3, 10.0f, 128, "No marks at all."},
      {"# then # then # end", 3, 10.0f, 128, "3 then 10 then  end"},
      {"##", 12, 59.9f, 128, "1259"},
      {"# in # s", 3, 59.9f, 128, "3 in 59 s"},
      {"# in # s", 7, 0.99f, 128, "7 in 0 s"},
      {"# tokens", 123456, 1.0f, 5, "1234"},  // cut to the buffer
      {"# in #", 1, nan, 128, "1 in 0"},       // a time limit that is no number
      {"# in #", 1, 1.0e20f, 128, "1 in 2147483647"},
      {"", 1, 1.0f, 128, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szTemplate);
    char out[128];
    // Filling the buffer with 'x' exposes a missing terminator, because the comparison would run
    // on into the filler. With size 5, "123456 tokens" must leave four characters and the
    // terminator, "1234". The empty template must still write its terminator at index 0.
    std::memset(out, 'x', sizeof out);
    VexlerChallengeScreen::vFillObjectiveTemplate(c.szTemplate, c.nTokens, c.fSeconds, out, c.nSize);
    EXPECT_STREQ(out, c.szResult);
  }
}

// An empty description has no key after its marker: whatever its bytes hold beyond the
// end of the text names nothing.
TEST_F(CVexlerChallengeScreenTest, AnEmptyDescriptionNamesNothing) {
  // The key goes in from the second byte and the first byte is then zeroed, so the array holds an
  // empty text followed by a valid key. Code that skipped the marker without checking for the end
  // would look up "ui_gate_run" and show "Gate Run".
  snprintf(m_oConsole.objectiveDescription + 1, sizeof m_oConsole.objectiveDescription - 1, "%s", "ui_gate_run");
  m_oConsole.objectiveDescription[0] = 0;
  char built[VexlerChallengeScreen::kTextSize];
  VexlerChallengeScreen::vBuildObjectiveText(m_oConsole, built);
  EXPECT_STREQ(built, "- \n\n- Collect 5 tokens within 59 seconds.");
}

// A name and an objective of accented letters fill the text to its end; the conversion to
// UTF-8 doubles each of them within its own bounded buffer.
TEST_F(CVexlerChallengeScreenTest, ALongTextIsCutAndConvertedWithinBounds) {
  // 0xE9 and 0xE8 are single-byte Latin-1 letters. Both texts are longer than the room left for
  // them, and the "#" behind the 200 letters of the template lies beyond the cut, so no digits are
  // expected.
  std::string name(200, '\xE9');
  m_oDisc.write("world/en/ui.txt", "ui_long, " + name + "\nui_vexlerscreen_1, " + std::string(200, '\xE8') + " #\n");
  gUILocalization.vUnloadDB();
  ASSERT_TRUE(gUILocalization.bLoadDB("ui.txt"));
  snprintf(m_oConsole.objectiveDescription, sizeof m_oConsole.objectiveDescription, "%s", "*ui_long");
  char built[VexlerChallengeScreen::kTextSize];
  VexlerChallengeScreen::vBuildObjectiveText(m_oConsole, built);
  // "- ", 127 names' letters, "\n\n- ", then the objective's first 122 letters.
  ASSERT_EQ(std::strlen(built), 255u);
  EXPECT_EQ(std::string(built, 2), "- ");
  EXPECT_EQ(std::string(built + 129, 4), "\n\n- ");
  VexlerChallengeScreen* screen = openFor(&m_oConsole);
  ASSERT_NE(screen, nullptr);
  const std::string shown = text(screen->m_oObjectives);
  // Of the 255 characters, 249 are accented and take two bytes in UTF-8, while the 6 of "- " and
  // "\n\n- " take one: 498 + 6 = 504 bytes. A conversion buffer sized for the unconverted text
  // would lose the tail, which the check of the last two bytes catches.
  EXPECT_EQ(shown.size(), 2u * 249u + 6u) << "every accented letter in two bytes, none lost";
  EXPECT_EQ(shown.substr(0, 4), "- \xC3\xA9");
  EXPECT_EQ(shown.substr(shown.size() - 2), "\xC3\xA8");
}

// Picking an entry only notes the choice and starts the outro. The console hears of it when the
// movie reports the outro's end, and the container is then asked to resume the game, whichever
// answer was given.
TEST_F(CVexlerChallengeScreenTest, EachChoicePlaysTheForwardOutroAndAnswersAtItsEnd) {
  const struct {
    double fIndex;
    bool bAccepted;
    const char* szAnswer;
  } cases[] = {{0.0, true, "start"}, {1.0, false, "abort"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szAnswer);
    // Both cases share the fixture's console, so the answer of the first has to be removed before
    // the second is judged.
    m_oConsole.m_vecAnswers.clear();
    VexlerChallengeScreen* screen = openFor(&m_oConsole);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(fire("list_item_selected", c.fIndex));
    EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
    EXPECT_EQ(screen->m_bAccepted, c.bAccepted);
    EXPECT_TRUE(m_oConsole.m_vecAnswers.empty()) << "not before the outro ends";
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    EXPECT_EQ(m_oConsole.m_vecAnswers, std::vector<std::string>{c.szAnswer});
    EXPECT_TRUE(m_poContainer->m_bActionPending);
    EXPECT_EQ(m_poContainer->m_nPendingAction, OrvantaScreenContainer::eMenuAction_Resume);
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CVexlerChallengeScreenTest, DecliningLeavesNoChallengePending) {
  // A plain console is used because the recording one overrides vAbortChallenge, and its version
  // would leave the global pointers untouched.
  CVexlerChallenge console;
  ASSERT_NE(openFor(&console), nullptr);
  EXPECT_TRUE(fire("list_item_selected", 1.0));
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_EQ(gPendingChallenge, nullptr);
  EXPECT_EQ(gActiveChallenge, nullptr);
  EXPECT_TRUE(gGame.m_bPauseAllowed) << "the game may pause again";
}

TEST_F(CVexlerChallengeScreenTest, BackDoesNothing) {
  VexlerChallengeScreen* screen = openFor(&m_oConsole);
  ASSERT_NE(screen, nullptr);
  press(kButtonB);
  step();
  // The button is released after the step that lets the screen see it, so the press does not
  // linger into later frames.
  releasePad();
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Active);
}

TEST_F(CVexlerChallengeScreenTest, WithoutAPendingConsoleTheScreenOnlyReturnsToTheGame) {
  // Opening without a console must still succeed, and accepting then has nobody to start: the
  // usual resume is the whole effect.
  VexlerChallengeScreen* screen = openFor(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(text(screen->m_oObjectives), "");
  EXPECT_FALSE(visible(stamp(*screen)));
  EXPECT_TRUE(fire("list_item_selected", 0.0));
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_EQ(m_poContainer->m_nPendingAction, OrvantaScreenContainer::eMenuAction_Resume);
}

// The console pending when the screen opened went away meanwhile: nothing answers it.
TEST_F(CVexlerChallengeScreenTest, AConsoleNoLongerPendingIsNotAnswered) {
  VexlerChallengeScreen* screen = openFor(&m_oConsole);
  ASSERT_NE(screen, nullptr);
  // The console object itself still lives in the fixture, so an answer sent through a pointer kept
  // since opening would be recorded and fail the test.
  gPendingChallenge = nullptr;
  EXPECT_TRUE(fire("list_item_selected", 0.0));
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_TRUE(m_oConsole.m_vecAnswers.empty());
  EXPECT_EQ(m_poContainer->m_nPendingAction, OrvantaScreenContainer::eMenuAction_Resume);
}

TEST_F(CVexlerChallengeScreenTest, AChallengeWonBeforeShowsTheStampAndStartsAgain) {
  // A win is stored by level and challenge id. The current level and the console's id must both
  // match the stored pair, here 3 and 2, before the screen opens, or the stamp stays hidden.
  gPersistentData->m_eCurrentLevel = 3;
  m_oConsole.m_nID = 2;
  gPersistentData->vSetChallengeComplete(3, 2);
  VexlerChallengeScreen* screen = openFor(&m_oConsole);
  ASSERT_NE(screen, nullptr);
  const GFxValue won = stamp(*screen);
  EXPECT_TRUE(visible(won));
  GFxValue stampText;
  ASSERT_TRUE(won.GetMember("dtText", &stampText));
  EXPECT_EQ(text(stampText), "$ui_vexlerscreen_4");
  EXPECT_TRUE(fire("list_item_selected", 0.0));
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  // The stamp informs and does not block: accepting a challenge already won starts it like a new
  // one.
  EXPECT_EQ(m_oConsole.m_vecAnswers, std::vector<std::string>{"start"});
}

}  // namespace
