// The built-in components: their keys (13, 27, 37 to 40), pointer and callbacks live in
// the kit, their state in their clip's members.
#include "tests/kits/vectorui/VuiKitFixture.h"

namespace {

const char* const kVuiComponents = R"(
movie 640 480 30
clip list at 10 10
  component list width 200 rowheight 20 rows 2
end
clip tiles at 10 100
  component tilelist rowheight 30 rows 3
end
clip stepper at 10 200
  component stepper width 160 rowheight 24
end
clip slider at 10 240
  component slider width 100 rowheight 20 min 10 max 16 step 1
end
clip dialog at 100 300
  component dialog width 300 rowheight 30
end
clip tiny at 500 400
  component list width 100 rowheight 1e-30 rows 2
end
clip bar at 400 10
  component scrollbar width 200 rowheight 30
end
)";

class VectorMovieComponentsTest : public CVuiKitTest {
 protected:
  void SetUp() override {
    CVuiKitTest::SetUp();
    addMovie("c.gfx", kVuiComponents);
    m_poView = start("c.gfx");
    ASSERT_NE(m_poView, nullptr);
  }
  GFxValue member(const char* path) {
    GFxValue value;
    m_poView->GetVariable(&value, path);
    return value;
  }
  void focus(const char* path) { m_poView->SetVariable(path, GFxValue(true)); }
  void key(unsigned code) {
    m_poView->HandleEvent(GFxKeyEvent(GFxEvent::KeyDown, code));
    m_poView->HandleEvent(GFxKeyEvent(GFxEvent::KeyUp, code));
  }
  GFxMovieView* m_poView = nullptr;
};

TEST_F(VectorMovieComponentsTest, AListMovesItsSelectionAndSelectsEnabledItems) {
  GFxValue list = member("_root.list");
  GFxValue items = member("_root.list.m_aszListItems");
  ASSERT_TRUE(items.IsArray());
  items.PushBack(GFxValue("$one"));
  const GFxValue disabled[2] = {GFxValue("$two"), GFxValue(false)};
  EXPECT_TRUE(list.Invoke("vAddListItem", nullptr, disabled, 2));
  items.PushBack(GFxValue("$three"));
  key(40);
  EXPECT_EQ(calls(), std::vector<std::string>()) << "keys go only to a focused component";
  focus("_root.list.focused");
  key(38);  // already at the top
  key(40);
  key(13);  // the second item is disabled
  key(40);
  key(13);
  key(40);  // already at the bottom
  EXPECT_EQ(calls(), (std::vector<std::string>{"list_item_changed(1)", "scroll_position_changed(1)",
                                               "list_item_changed(2)", "list_item_selected(2)"}));
  EXPECT_EQ(member("_root.list.selectedIndex").GetNumber(), 2.0);
  // The pointer over a row rolls over it; a press selects it. Rows are 20 high from y 10.
  calls().clear();
  m_poView->HandleEvent(GFxMouseEvent(GFxEvent::MouseMove, 0, 20, 15));
  m_poView->HandleEvent(GFxMouseEvent(GFxEvent::MouseDown, 0, 20, 15));
  m_poView->HandleEvent(GFxMouseEvent(GFxEvent::MouseMove, 0, 400, 15));
  EXPECT_EQ(calls(), (std::vector<std::string>{"list_item_rolled_over(1)", "list_item_rolled_out(1)"}))
      << "the disabled row is not selected";
}

TEST_F(VectorMovieComponentsTest, ATileListMovesByColumnsAndFallsOffItsEdges) {
  GFxValue tiles = member("_root.tiles");
  for (int i = 0; i < 5; ++i) {
    const GFxValue args[2] = {GFxValue("t"), GFxValue(true)};
    tiles.Invoke("vAddListItem", nullptr, args, 2);
  }
  GFxValue index;
  const GFxValue where[2] = {GFxValue(1), GFxValue(1)};
  EXPECT_TRUE(tiles.Invoke("nGetIndex", &index, where, 2));
  EXPECT_EQ(index.GetNumber(), 4.0);
  focus("_root.tiles.focused");
  key(37);
  key(39);
  key(40);
  key(39);
  key(39);
  key(13);
  EXPECT_EQ(calls(), (std::vector<std::string>{"tile_list_fell_off_left()", "list_item_changed(1)",
                                               "list_item_changed(4)", "tile_list_fell_off_right()",
                                               "tile_list_fell_off_right()", "list_item_selected(4)"}));
}

TEST_F(VectorMovieComponentsTest, AStepperAndASliderChangeTheirValues) {
  GFxValue stepper = member("_root.stepper");
  for (const char* option : {"$off", "$on"}) {
    const GFxValue text(option);
    stepper.Invoke("vAddOption", nullptr, &text, 1);
  }
  focus("_root.stepper.focused");
  key(39);
  key(39);  // stops at the end
  m_poView->SetVariable("_root.stepper.wrapping", GFxValue("wrap"));
  key(39);  // wraps to the first
  m_poView->SetVariable("_root.stepper.focused", GFxValue(false));
  focus("_root.slider.focused");
  key(37);  // already at the minimum
  key(39);
  key(39);
  EXPECT_EQ(calls(), (std::vector<std::string>{"option_stepper_value_changed(1)", "option_stepper_value_changed(0)",
                                               "slider_value_changed(11)", "slider_value_changed(12)"}));
}

// A scroll bar steps its position by one within the range its program sets, either way by
// either axis, and says so; while it ignores input its keys do nothing; a new range keeps the
// position within it without a word.
TEST_F(VectorMovieComponentsTest, AScrollBarStepsWithinItsRangeUnlessItIgnoresInput) {
  GFxValue bar = member("_root.bar");
  const GFxValue range[3] = {GFxValue(1.0), GFxValue(0.0), GFxValue(2.0)};
  EXPECT_TRUE(bar.Invoke("setScrollProperties", nullptr, range, 3));
  focus("_root.bar.focused");
  key(40);
  key(39);
  key(40);  // stops at the maximum
  key(38);
  m_poView->SetVariable("_root.bar.ignoreInput", GFxValue(true));
  key(37);  // ignored
  EXPECT_EQ(member("_root.bar.position").GetNumber(), 1.0);
  m_poView->SetVariable("_root.bar.ignoreInput", GFxValue(false));
  key(37);
  key(37);  // stops at the minimum
  const GFxValue later[3] = {GFxValue(1.0), GFxValue(5.0), GFxValue(9.0)};
  EXPECT_TRUE(bar.Invoke("setScrollProperties", nullptr, later, 3));
  EXPECT_EQ(member("_root.bar.position").GetNumber(), 5.0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"scroll_position_changed(1)", "scroll_position_changed(2)",
                                               "scroll_position_changed(1)", "scroll_position_changed(0)"}));
}

TEST_F(VectorMovieComponentsTest, ADialogTakesTheKeysAndClosesAtTheNextAdvance) {
  GFxValue items = member("_root.list.m_aszListItems");
  items.PushBack(GFxValue("$one"));
  items.PushBack(GFxValue("$two"));
  focus("_root.list.focused");
  GFxValue dialog = member("_root.dialog");
  const GFxValue args[6] = {GFxValue(""), GFxValue("$ui_dialog_001"), GFxValue("$yes"), GFxValue("$no"),
                            GFxValue(GFxValue::VT_Undefined), GFxValue(1)};
  EXPECT_TRUE(dialog.Invoke("open", nullptr, args, 6));
  EXPECT_TRUE(member("_root.dialog.m_bOpen").GetBool());
  EXPECT_EQ(member("_root.dialog.selectedIndex").GetNumber(), 1.0) << "focus on the button asked for";
  key(40);  // the list is focused, but the open dialog has the keys
  key(37);
  key(13);
  key(27);
  EXPECT_EQ(calls(), (std::vector<std::string>{"dialog_focus_change(0)", "dialog_result(0)", "dialog_result(1)"}));
  calls().clear();
  EXPECT_TRUE(dialog.Invoke("close"));
  EXPECT_EQ(calls(), std::vector<std::string>());
  m_poView->Advance(0.0f);
  EXPECT_EQ(calls(), std::vector<std::string>{"dialog_closed()"});
  key(40);
  EXPECT_EQ(calls().back(), "list_item_changed(1)") << "closed, the keys go back to the list";
}

// Rows too thin to count are no place a pointer can be over (found by fuzzing).
TEST_F(VectorMovieComponentsTest, RowsTooThinToCountTakeNoPointer) {
  m_poView->GetVariable(nullptr, "_root");
  GFxValue items = member("_root.tiny.m_aszListItems");
  items.PushBack(GFxValue("a"));
  m_poView->HandleEvent(GFxMouseEvent(GFxEvent::MouseMove, 0, 550, 450));
  m_poView->HandleEvent(GFxMouseEvent(GFxEvent::MouseDown, 0, 550, 450));
  EXPECT_EQ(calls(), std::vector<std::string>());
}

// The option screens' rows: a stepper or a slider per row of a list, moved on the selected
// row by "vHandleOptionInput", each stopping at its ends and clamped to its range.
TEST_F(VectorMovieComponentsTest, AListsRowStepperAndSliderMoveWithinTheirRanges) {
  GFxValue list = member("_root.list");
  GFxValue items = member("_root.list.m_aszListItems");
  items.PushBack(GFxValue("$difficulty"));
  items.PushBack(GFxValue("$gamma"));
  for (int j = 0; j < 3; ++j) {
    const GFxValue args[3] = {GFxValue(0.0), GFxValue(j == 0 ? "$easy" : (j == 1 ? "$normal" : "$hard")),
                              GFxValue(j == 1)};
    list.Invoke("vAddOptionStepperOption", nullptr, args, 3);
  }
  // A value outside the range starts clamped to it; a row beyond reason is ignored.
  const GFxValue slider[5] = {GFxValue(1.0), GFxValue(10.0), GFxValue(16.0), GFxValue(1.0), GFxValue(20.0)};
  list.Invoke("vSetSliderRange", nullptr, slider, 5);
  const GFxValue farRow[5] = {GFxValue(1e12), GFxValue(0.0), GFxValue(1.0), GFxValue(1.0), GFxValue(0.0)};
  list.Invoke("vSetSliderRange", nullptr, farRow, 5);
  EXPECT_EQ(member("_root.list.m_aoRowControls.length").GetNumber(), 2.0);
  EXPECT_EQ(member("_root.list.m_aoRowControls.0.selectedIndex").GetNumber(), 1.0) << "the choice marked selected";
  EXPECT_EQ(member("_root.list.m_aoRowControls.1.value").GetNumber(), 16.0);

  auto move = [&](const char* side) {
    const GFxValue args[2] = {GFxValue("keyDown"), GFxValue(side)};
    EXPECT_TRUE(list.Invoke("vHandleOptionInput", nullptr, args, 2));
  };
  struct SRowMove {
    int nRow;
    const char* szSide;
    const char* szCall;  // "" for none
  };
  const SRowMove moves[] = {
      {0, "right", "option_stepper_value_changed(2)"},
      {0, "right", ""},  // stops at the last choice
      {0, "left", "option_stepper_value_changed(1)"},
      {0, "up", ""},     // no side
      {1, "right", ""},  // already at the maximum
      {1, "left", "slider_value_changed(15)"},
      {1, "left", "slider_value_changed(14)"},
  };
  for (const SRowMove& step : moves) {
    m_poView->SetVariable("_root.list.selectedIndex", GFxValue(static_cast<double>(step.nRow)));
    calls().clear();
    move(step.szSide);
    EXPECT_EQ(calls(), step.szCall[0] ? std::vector<std::string>{step.szCall} : std::vector<std::string>())
        << "row " << step.nRow << " " << step.szSide;
  }
  // Keys other than "keyDown", and a row without a control, move nothing.
  calls().clear();
  const GFxValue up[2] = {GFxValue("keyUp"), GFxValue("left")};
  list.Invoke("vHandleOptionInput", nullptr, up, 2);
  items.PushBack(GFxValue("$plain"));
  m_poView->SetVariable("_root.list.selectedIndex", GFxValue(2.0));
  move("left");
  EXPECT_EQ(calls(), std::vector<std::string>());
  // The slider snaps to its steps from the minimum; clearing the list forgets the controls.
  const GFxValue coarse[5] = {GFxValue(1.0), GFxValue(0.0), GFxValue(100.0), GFxValue(10.0), GFxValue(44.0)};
  list.Invoke("vSetSliderRange", nullptr, coarse, 5);
  EXPECT_EQ(member("_root.list.m_aoRowControls.1.value").GetNumber(), 40.0);
  list.Invoke("vClearListItems");
  EXPECT_EQ(member("_root.list.m_aoRowControls.length").GetNumber(), 0.0);
}

}  // namespace

// A tile list with icons shows in a tile whose icon property is set the movie's icon symbol,
// at the frame that property labels (the child "icon<tile>", which takes the tile's text's
// place); clearing the list takes the icons away with its tiles.
const char* const kVuiTileIcons = R"(
movie 640 480 30
symbol Mark
  frames 2
  label 1 round
  label 2 square
  stop 1
  stop 2
  fill 10 10 80 80 FFFFFFFF
end
clip tiles at 10 100
  component tilelist rowheight 30 rows 3 icons Mark kind
end
)";

TEST_F(VectorMovieComponentsTest, ATileListsIconShowsTheFrameItsPropertyLabels) {
  addMovie("icons.gfx", kVuiTileIcons);
  GFxMovieView* view = start("icons.gfx");
  ASSERT_NE(view, nullptr);
  GFxValue tiles;
  ASSERT_TRUE(view->GetVariable(&tiles, "_root.tiles"));
  for (int i = 0; i < 3; ++i) {
    const GFxValue args[2] = {GFxValue("a"), GFxValue(true)};
    tiles.Invoke("vAddListItem", nullptr, args, 2);
  }
  const GFxValue square[3] = {GFxValue(1.0), GFxValue("kind"), GFxValue("square")};
  const GFxValue other[3] = {GFxValue(2.0), GFxValue("locked"), GFxValue("square")};
  tiles.Invoke("vAddItemProperty", nullptr, square, 3);
  tiles.Invoke("vAddItemProperty", nullptr, other, 3);
  GFxValue icon, frame;
  ASSERT_TRUE(view->GetVariable(&icon, "_root.tiles.icon1")) << "the tile whose kind is set";
  ASSERT_TRUE(icon.GetMember("_currentframe", &frame));
  EXPECT_EQ(frame.GetNumber(), 2.0) << "\"square\"";
  EXPECT_FALSE(view->GetVariable(&icon, "_root.tiles.icon0")) << "no kind, no icon";
  EXPECT_FALSE(view->GetVariable(&icon, "_root.tiles.icon2")) << "another property";
  const GFxValue round[3] = {GFxValue(1.0), GFxValue("kind"), GFxValue("round")};
  tiles.Invoke("vAddItemProperty", nullptr, round, 3);
  ASSERT_TRUE(view->GetVariable(&icon, "_root.tiles.icon1"));
  ASSERT_TRUE(icon.GetMember("_currentframe", &frame));
  EXPECT_EQ(frame.GetNumber(), 1.0) << "the same icon, at \"round\"";
  tiles.Invoke("vClearListItems", nullptr, nullptr, 0);
  EXPECT_FALSE(view->GetVariable(&icon, "_root.tiles.icon1")) << "gone with the tiles";
}
