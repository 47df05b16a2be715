// A text field measures its text as it would draw it: one line's height for a short text,
// a line more for each wrap in its box, and the widest line's width.
#include "kits/vectorui/GFxMovieView.h"
#include "tests/kits/vectorui/VuiKitFixture.h"

#include <gtest/gtest.h>

namespace {

class VectorMovieTextMeasureTest : public CVuiKitTest {};

TEST_F(VectorMovieTextMeasureTest, AFieldMeasuresItsLinesInItsBox) {
  addMovie("measure.gfx", "movie 640 480 30\n"
                          "text wrapped box 100 24 size 10 wrap multiline\n"
                          "text single box 100 24 size 10\n");
  GFxMovieView* view = start("measure.gfx");
  ASSERT_NE(view, nullptr);
  GFxValue wrapped, single, number;
  ASSERT_TRUE(view->GetVariable(&wrapped, "_level0.wrapped"));
  ASSERT_TRUE(view->GetVariable(&single, "_level0.single"));
  // The kit's own font: 6 units a character, a line 12 high; the box leaves 96 for text.
  const struct {
    const char* szText;
    double fWrappedHeight, fSingleWidth;
  } cases[] = {{"abc", 12.0, 18.0}, {"aaaa bbbb cccc dddd", 24.0, 6.0 * 16 + 3.5 * 3}, {"a\nb", 24.0, 6.0}};
  for (const auto& c : cases) {
    wrapped.SetText(c.szText);
    single.SetText(c.szText);
    ASSERT_TRUE(wrapped.GetMember("textHeight", &number)) << c.szText;
    EXPECT_NEAR(number.GetNumber(), c.fWrappedHeight, 1e-3) << c.szText;
    single.GetMember("textWidth", &number);
    EXPECT_NEAR(number.GetNumber(), c.fSingleWidth, 1e-3) << c.szText;
  }
  single.SetText("aaaa bbbb cccc dddd");
  single.GetMember("textHeight", &number);
  EXPECT_NEAR(number.GetNumber(), 12.0, 1e-3) << "a field without wrapping keeps one line";
}

}  // namespace
