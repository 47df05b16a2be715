// The in-game dialog boxes: which box shows (priority, pool order, activation delays),
// pre-emption with suspend and reopen, the pause of the game while any box remains, the
// input delay, option selection round the list, the pool's limit and texts cut to fit.
#include "game/flow/GameDialogSystem.h"
#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "render/BitFont.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"
#include "tests/TestGameBase.h"
#include "tests/render/RecordingBackEnd.h"
#include "tools/FontWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the pauses and reads the menu controls of the first player from controller 0.
class CDialogTestGame : public CTestGameBase {
 public:
  CDialogTestGame() {
    // bind() writes just two fields of the entries it is given, so every entry first gets the same
    // defined starting values.
    for (SControlMapping& mapping : m_aoMappings) mapping = SControlMapping{-1, -1, -1, 0, 0, 0, -1};
    bind(43, kButtonA);
    bind(49, kButtonDPadUp);
    bind(50, kButtonDPadDown);
    m_oControls.m_poMappings = m_aoMappings;
    // The count must match the length of m_aoMappings; the highest control bound here is 50.
    m_oControls.m_nMappings = 53;
    m_oControls.m_nController = 0;
  }
  // Players other than 0 have no controls and get null. The pointer is to a member, so it is good
  // only while this game lives.
  SControlInstance* getControlInstance(int player) override { return player == 0 ? &m_oControls : nullptr; }
  // Besides setting the inherited flag it counts the calls, so a test can tell a single pause from
  // repeated ones.
  void gameLoopPause(bool, bool) override {
    m_bGamePaused = true;
    ++m_nPauses;
  }
  void gameLoopGo(bool, bool) override {
    m_bGamePaused = false;
    ++m_nGoes;
  }

  int m_nPauses = 0;
  int m_nGoes = 0;

 private:
  void bind(int control, int button) {
    m_aoMappings[control].m_nPhysical = button;
    m_aoMappings[control].m_nType = kMappingButton;
  }
  SControlMapping m_aoMappings[53];
  SControlInstance m_oControls;
};

// An option's callback is a plain function that receives only the option's value, so the results
// have to go to a file-level list; SetUp empties it for each test.
std::vector<int> s_acceptedValues;
void recordAcceptedValue(int value) { s_acceptedValues.push_back(value); }

class GameDialogSystem : public ::testing::Test {
 protected:
  // The system is given no game of its own, so the recording game goes into gGameBase before the
  // system is created. The pad is saved and cleared so that no button state of another test leaks
  // in.
  void SetUp() override {
    m_poPreviousGame = gGameBase;
    m_poGame.reset(new CDialogTestGame);
    gGameBase = m_poGame.get();
    m_oSavedPad = gController[0];
    gController[0].clear();
    m_poSystem.reset(new CGameDialogSystem);
    s_acceptedValues.clear();
  }
  // The system goes while its game is still installed, and gGameBase is put back before the game
  // is deleted, so the global never points to a dead object.
  void TearDown() override {
    m_poSystem.reset();
    gController[0] = m_oSavedPad;
    gGameBase = m_poPreviousGame;
    m_poGame.reset();
  }
  // Frames of 1/20 s until the seconds have passed.
  void run(float seconds) {
    // The 0.001 s margin absorbs the rounding of the summed steps: run(0.3f) gives 6 frames, where
    // a sum just below 0.3 would otherwise add a seventh.
    for (float t = 0.0f; t < seconds - 0.001f; t += 0.05f) m_poSystem->process(0.05f);
  }
  // One frame with the button just pressed, then one with it released.
  void press(int button) {
    // The second frame lets the next press count as a new one. A press therefore takes 0.1 s,
    // which matters to tests that count the input delay.
    gController[0].m_nButtons[button] = 1;
    m_poSystem->process(0.05f);
    gController[0].m_nButtons[button] = 0;
    m_poSystem->process(0.05f);
  }
  // The box stays in the system's pool and must not be deleted by the test. The result is null
  // once the pool is used up.
  CGameDialogBox* create(const char* title, EDialogPriority priority) {
    return m_poSystem->pCreateDialogBox(title, "body", priority, nullptr);
  }

  std::unique_ptr<CDialogTestGame> m_poGame;
  std::unique_ptr<CGameDialogSystem> m_poSystem;
  CGameBase* m_poPreviousGame = nullptr;
  SController m_oSavedPad;
};

TEST_F(GameDialogSystem, AMoreImportantBoxPreemptsAndTheFirstComesBackFromTheStart) {
  CGameDialogBox* first = create("first", 1);
  run(0.5f);
  ASSERT_EQ(m_poSystem->m_pActiveBox, first);
  EXPECT_EQ(first->m_eState, CGameDialogBox::eStateActive);

  CGameDialogBox* second = create("second", 2);
  // A single frame only starts the first box closing; the second has to wait until that is done.
  m_poSystem->process(0.05f);
  EXPECT_EQ(first->m_eState, CGameDialogBox::eStateClosing);
  EXPECT_TRUE(first->m_bPreempted);
  // Suspended differs from finished: the first box keeps its place in the pool and can be shown
  // again.
  run(0.3f);
  EXPECT_EQ(first->m_eState, CGameDialogBox::eStateSuspended);
  EXPECT_EQ(m_poSystem->m_pActiveBox, second);
  EXPECT_EQ(second->m_eState, CGameDialogBox::eStateOpening);
  run(0.3f);
  EXPECT_EQ(second->m_eState, CGameDialogBox::eStateActive);

  // close() only starts the end of the box; the frames that follow carry it out, free it and bring
  // the first box back.
  second->close();
  run(0.3f);
  EXPECT_FALSE(second->m_bInUse) << "finished boxes go back to the pool";
  ASSERT_EQ(m_poSystem->m_pActiveBox, first);
  EXPECT_EQ(first->m_eState, CGameDialogBox::eStateOpening);
  EXPECT_FALSE(first->m_bPreempted);
  run(0.3f);
  EXPECT_EQ(first->m_eState, CGameDialogBox::eStateActive);
  EXPECT_GT(first->m_fInputDelay, 0.95f) << "input is held back again";
  // The single pause spans both boxes and the handover between them; the game goes on only after
  // the last box is freed below.
  EXPECT_EQ(m_poGame->m_nPauses, 1);
  EXPECT_EQ(m_poGame->m_nGoes, 0) << "paused while any box remains";

  first->close();
  run(0.3f);
  EXPECT_FALSE(m_poSystem->bIsActive());
  EXPECT_EQ(m_poSystem->m_pActiveBox, nullptr);
  EXPECT_EQ(m_poGame->m_nGoes, 1);
}

TEST_F(GameDialogSystem, ABoxItsClientClosesIsNotBroughtBackByAPreemption) {
  CGameDialogBox* first = create("first", 1);
  run(0.5f);
  first->close();
  // This frame lets the close take effect before the second box exists, so the pre-emption meets a
  // box already on its way out and must not turn it into a suspended one.
  m_poSystem->process(0.05f);
  CGameDialogBox* second = create("second", 2);
  run(0.5f);
  EXPECT_FALSE(first->m_bInUse) << "it finished closing as its client asked";
  EXPECT_EQ(m_poSystem->m_pActiveBox, second);
  second->close();
  run(0.5f);
  EXPECT_FALSE(m_poSystem->bIsActive());
}

TEST_F(GameDialogSystem, ABoxClosedBeforeItShowsIsLetGoAndTheGameGoesOn) {
  CGameDialogBox* shownNever = create("never shown", 1);
  CGameDialogBox* delayed = create("delayed", 1);
  // The delay is far longer than the two frames run below (0.1 s in all), so the box can only be
  // let go if closing does not wait for the delay to end.
  delayed->setActivateDelayTime(1.0f);
  shownNever->close();
  delayed->close();
  m_poSystem->process(0.05f);
  m_poSystem->process(0.05f);
  EXPECT_FALSE(shownNever->m_bInUse);
  EXPECT_FALSE(delayed->m_bInUse);
  EXPECT_FALSE(m_poSystem->bIsActive());
  EXPECT_FALSE(m_poGame->bGamePaused());
}

TEST_F(GameDialogSystem, AClientRefillingItsBoxKeepsItAndShowsTheNewContent) {
  CGameDialogBox* box = create("storage full", 1);
  run(0.5f);
  ASSERT_EQ(box->m_eState, CGameDialogBox::eStateActive);
  // reset() clears the box for new content but does not give it back to the pool, so the client
  // may go on using the same pointer.
  box->reset();
  box->setPriority(1);
  box->setTitle("file damaged");
  box->addDialogOption("delete", recordAcceptedValue, 4);
  EXPECT_TRUE(box->m_bInUse) << "still the client's";
  // The extra box has priority 0 and so never pushes the refilled one aside. It stays in the pool,
  // which is why the open count is 2 below and still 1 after the first box is freed.
  EXPECT_NE(create("another", 0), box) << "not handed to anyone else";
  m_poSystem->process(0.05f);
  EXPECT_EQ(m_poSystem->m_pActiveBox, box);
  EXPECT_EQ(box->m_eState, CGameDialogBox::eStateOpening) << "shown again from the start";
  EXPECT_EQ(m_poSystem->m_nOpenCount, 2);
  box->close();
  run(0.5f);
  EXPECT_FALSE(box->m_bInUse);
  EXPECT_EQ(m_poSystem->m_nOpenCount, 1);
}

TEST_F(GameDialogSystem, OnEqualPriorityTheLaterBoxShowsFirst) {
  create("earlier", 1);
  CGameDialogBox* later = create("later", 1);
  // This box keeps its place in the pool without ever showing, so bIsActive() can be true while
  // m_pActiveBox is null, as the last checks show.
  CGameDialogBox* hidden = create("hidden", -1);
  m_poSystem->process(0.05f);
  EXPECT_EQ(m_poSystem->m_pActiveBox, later);
  later->close();
  run(0.5f);
  EXPECT_STREQ(m_poSystem->m_pActiveBox->m_szTitle, "earlier");
  m_poSystem->m_pActiveBox->close();
  run(0.5f);
  EXPECT_EQ(m_poSystem->m_pActiveBox, nullptr) << "a negative priority is never shown";
  EXPECT_TRUE(hidden->m_bInUse);
  EXPECT_TRUE(m_poSystem->bIsActive());
}

TEST_F(GameDialogSystem, InputWaitsAfterOpeningAndTheSelectionWrapsRoundTheOptions) {
  CGameDialogBox* box = create("choose", 1);
  box->addDialogOption("one", recordAcceptedValue, 10);
  box->addDialogOption("two", recordAcceptedValue, 20);
  // The null callback is deliberate: accepting this option later must do nothing. The fourth
  // option is dropped because the list is full.
  box->addDialogOption("three", nullptr, 30);
  box->addDialogOption("four", recordAcceptedValue, 40);
  EXPECT_EQ(box->m_nOptionCount, 3) << "at most three options";
  EXPECT_EQ(box->getSelectedIndex(), 0);
  run(0.3f);
  ASSERT_EQ(box->m_eState, CGameDialogBox::eStateActive);
  // Counted from creation, the first press falls in the frame ending at 0.3 + 0.9 + 0.05 = 1.25 s
  // and is ignored. The second falls in the one ending at 1.45 s, after the release frame and 0.1
  // s more, and counts.
  run(0.9f);
  press(kButtonDPadDown);
  EXPECT_EQ(box->getSelectedIndex(), 0) << "1.0 s after opening: ignored";
  run(0.1f);
  press(kButtonDPadUp);
  EXPECT_EQ(box->getSelectedIndex(), 2) << "up on the first selects the last";
  press(kButtonA);
  EXPECT_TRUE(s_acceptedValues.empty()) << "an option without a callback does nothing";
  press(kButtonDPadDown);
  EXPECT_EQ(box->getSelectedIndex(), 0) << "down on the last selects the first";
  // The selection moves from 0 to 1, so accepting passes on the value 20. The list holds it once,
  // so one press accepts once.
  press(kButtonDPadDown);
  press(kButtonA);
  EXPECT_EQ(s_acceptedValues, std::vector<int>{20});
  EXPECT_EQ(box->m_eState, CGameDialogBox::eStateActive) << "accepting does not close the box";
}

TEST_F(GameDialogSystem, ABoxWithoutOptionsIgnoresTheControls) {
  CGameDialogBox* box = create("message", 1);
  // The wait outlasts the input delay, so it is the lack of options and not the delay that makes
  // the presses do nothing.
  run(1.6f);
  press(kButtonDPadDown);
  press(kButtonA);
  EXPECT_EQ(box->getSelectedIndex(), -1);
  EXPECT_EQ(box->m_eState, CGameDialogBox::eStateActive);
}

TEST_F(GameDialogSystem, AnActivationDelayHoldsTheBoxBack) {
  CGameDialogBox* box = create("later", 1);
  box->setActivateDelayTime(0.25f);
  EXPECT_EQ(box->m_eState, CGameDialogBox::eStateWaiting);
  // Four frames make 0.2 s, short of the 0.25 s delay. A waiting box does not pause the game
  // either; the two frames after that carry it past the delay.
  run(0.2f);
  EXPECT_EQ(m_poSystem->m_pActiveBox, nullptr);
  EXPECT_EQ(m_poGame->m_nPauses, 0);
  run(0.1f);
  EXPECT_EQ(m_poSystem->m_pActiveBox, box);
  EXPECT_EQ(box->m_eState, CGameDialogBox::eStateOpening);
  box->setActivateDelayTime(5.0f);
  EXPECT_EQ(box->m_eState, CGameDialogBox::eStateOpening) << "only a new box waits";
}

TEST_F(GameDialogSystem, AGameAlreadyPausedStaysPaused) {
  // The pause comes from outside the dialog system and counts as the one expected below. The
  // system must neither add its own nor end this one when its box is gone.
  m_poGame->gameLoopPause(false, false);
  CGameDialogBox* box = create("over a menu", 1);
  run(0.5f);
  box->close();
  run(0.5f);
  EXPECT_EQ(m_poGame->m_nPauses, 1) << "only the menu's own pause";
  EXPECT_EQ(m_poGame->m_nGoes, 0);
  EXPECT_TRUE(m_poGame->bGamePaused());
}

TEST_F(GameDialogSystem, ThePoolHandsOutSixteenBoxes) {
  // No frame is processed here: boxes count as open from their creation, whether they have been
  // shown or not.
  for (int i = 0; i < CGameDialogSystem::kMaxDialogs; ++i) ASSERT_NE(create("box", 0), nullptr) << i;
  EXPECT_EQ(create("one too many", 0), nullptr);
  EXPECT_EQ(m_poSystem->m_nOpenCount, CGameDialogSystem::kMaxDialogs);
  EXPECT_TRUE(m_poSystem->bIsActive());
}

TEST_F(GameDialogSystem, TextsAreCutToTheirFields) {
  const std::string longTitle(100, 't');
  // The fixture's address serves only as a recognisable owner value.
  CGameDialogBox* box = m_poSystem->pCreateDialogBox(longTitle.c_str(), std::string(400, 'b').c_str(), 1, this);
  EXPECT_EQ(std::strlen(box->m_szTitle), 63u);
  EXPECT_EQ(std::strlen(box->m_szBody), 255u);
  EXPECT_EQ(box->m_pOwner, this);
  // Latin-1 letters take two bytes in UTF-8: the cut does not split one.
  const std::string accents(40, '\xE9');
  box->setTitle(accents.c_str());
  // The 40 letters need 80 bytes. Of the 63 available, 31 letters fill 62, and the last byte stays
  // unused because it would hold half a letter.
  EXPECT_EQ(std::strlen(box->m_szTitle), 62u);
  box->addDialogOption(std::string(80, 'o').c_str(), nullptr, 0);
  EXPECT_EQ(std::strlen(box->m_aoOptions[0].m_szText), 63u);
}

TEST_F(GameDialogSystem, AnOpeningPanelGrowsFromTheWindowCentre) {
  // Remembers whether the device was already set up, so that the test shuts down only what it
  // started itself.
  const bool bHadDevice = CMini3D::tempVertexBuffer != nullptr;
  CMini3D::init();
  CRecordingBackEnd::install();
  CMini3D::setValidStates();
  float window[4];
  CMini3D::getWindow(&window[0], &window[1], &window[2], &window[3]);
  // The expected corners below depend on this window size; the previous window was read first so
  // that it can be put back.
  CMini3D::setWindow(0.0f, 0.0f, 640.0f, 448.0f);
  // Any colour other than the panel's black would do: it shows whether render() leaves its own
  // colour behind.
  CMini3D::setARGB(0x80402010u);
  CGameDialogBox* box = create("growing", 1);
  m_poSystem->process(0.05f);
  m_poSystem->process(0.075f);
  ASSERT_FLOAT_EQ(box->m_fOpenAmount, 0.5f);
  m_poSystem->render();
  // Half of the 576 x 403 panel, about the centre (320, 224).
  const SD3DTLVertex* v = reinterpret_cast<const SD3DTLVertex*>(CMini3D::tempVertexBuffer);
  // Half of 576 is 288, so the left edge is 320 - 144 = 176. Half of 403 is 201.5, which gives the
  // whole height 201 and the top edge 123.
  EXPECT_EQ(v[0].m_vPosition.x, 176.0f);
  EXPECT_EQ(v[0].m_vPosition.y, 123.0f);
  // Vertex 2 is the corner diagonally opposite vertex 0, one unit beyond the panel's size: 465
  // across and 325 down.
  EXPECT_EQ(v[2].m_vPosition.x, 176.0f + 288.0f + 1.0f);
  EXPECT_EQ(v[2].m_vPosition.y, 123.0f + 201.0f + 1.0f);
  EXPECT_EQ(v[0].m_nDiffuse, 0xFF000000u) << "opaque black";
  EXPECT_EQ(CMini3D::constantColorARGB, 0x80402010u) << "the device's colour is put back";
  CMini3D::setWindow(window[0], window[1], window[2], window[3]);
  CRecordingBackEnd::remove();
  if (!bHadDevice) CMini3D::kill();
}

// A body's settings scale the font: its lines step at least a glyph's scaled height, so the
// lines of a wrapped body never overlap, whatever the font's size against the base size
// the line height follows; restore gives the font its own scale and line height back.
TEST(DialogFontSettings, TheBodysLinesStepAtLeastAGlyphsHeightAndTheFontIsPutBack) {
  struct SCase {
    int glyphHeight;
    float scale;
  } const cases[] = {{10, 1.0f}, {10, 0.6f}, {30, 0.6f}, {48, 0.6f}, {30, 1.5f}, {6, 0.6f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "glyphs " << c.glyphHeight << " at scale " << c.scale);
    SFontDesc description = describeAsciiFont(8);
    // The font's own character height and that of every glyph change together, so that the
    // description stays consistent.
    description.charHeight = c.glyphHeight;
    for (SFontCharDesc& ch : description.chars) ch.height = c.glyphHeight;
    const std::string text = writeFont(description);
    // The stream reads from the string's storage, so the text must outlive the loading.
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    CBitFont font;
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(font.loadFnt(stream, "dialog.fnt", error, warnings)) << static_cast<const char*>(error);
    const float scaleBefore = font.getScale();
    const int lineBefore = font.getLineHeight();
    CDialogFontSettings settings;
    settings.m_pFont = &font;
    settings.m_fScale = c.scale;
    settings.apply();
    // For example, glyphs of 30 at scale 0.6 need a step of at least 18, and glyphs of 48 one of
    // 28, from 28.8 truncated.
    EXPECT_GE(font.getLineHeight(), static_cast<int>(static_cast<float>(c.glyphHeight) * c.scale));
    EXPECT_GE(font.getLineHeight(), static_cast<int>(c.scale * font.getBaseSize() * c.scale));
    settings.restore();
    EXPECT_EQ(font.getScale(), scaleBefore);
    EXPECT_EQ(font.getLineHeight(), lineBefore);
  }
}

}  // namespace
