// The readable form of the kit's movies, as the writer reads it: a fault names its line,
// and what a description says comes out in the movie as written.
#include "kits/vectorui/VectorMovieFormat.h"
#include "tools/VectorMovieWriterText.h"

#include <gtest/gtest.h>

namespace {

// Each description goes wrong in one place, and readVectorMovieText must return false with the
// reason in its last argument. Lines are counted from 1. A block still open at the end of the text
// has no line to point at, so that message stands without a number.
TEST(VectorMovieText, AFaultNamesItsLineAndReason) {
  const struct {
    const char* szText;
    const char* szError;
  } cases[] = {
      {"movie 64 64\n", "line 1: expected a number after 'movie'"},
      {"movie 64 64 30\nfill 0 0 1 1 red\n", "line 2: expected a colour RRGGBB or RRGGBBAA"},
      {"\nclip a\n", "the file ends inside a block"},
      {"end\n", "line 1: an end without its block"},
      {"function f\n  jump\nend\n", "line 2: unknown action 'jump'"},
      {"function f\n  external name\nend\n", "line 2: unknown operand 'name' (texts go in quotes)"},
      {"function f\n  append r0\nend\n", "line 2: 'append' with the wrong number of operands"},
      {"label 2 x\n", "line 1: frame out of the clip's frames (give frames first)"},
      {"text t \"unclosed\n", "line 1: a text without its closing quote"},
      {"component grid\n", "line 1: expected component list|tilelist|stepper|slider|dialog|scrollbar"},
      {"component tilelist icons Mark\n", "line 1: 'icons' needs a symbol and a property"},
      {"place a\n", "line 1: expected place <instance> <Symbol>"},
  };
  for (const auto& c : cases) {
    SVmMovie movie;
    std::vector<SVmPicture> pictures;
    std::string error;
    EXPECT_FALSE(readVectorMovieText(c.szText, movie, pictures, error)) << c.szText;
    // The whole message is compared, so a change of wording in the reader has to be made in the
    // table as well.
    EXPECT_EQ(error, c.szError) << c.szText;
  }
}

TEST(VectorMovieText, WhatItDescribesIsWhatTheMovieHolds) {
  const char* const text = R"(movie 320 240 25 background 102030 compressed
font "Face" stencil
tga "b.tga" 8 8 button A 3C78D8 FFFFFF
bitmap b "b.tga"
symbol Row
  fill 0 0 10 10 FFFFFF80
end
frames 3
tween 1 3 this alpha 0 100
place row Row at 5 6 depth 4 hidden
clip box
  stop 1
end
text t size 12 box 50 10 align right value "x"
function f
  setMember @this.row[1] "a" %b
end
)";
  SVmMovie movie;
  std::vector<SVmPicture> pictures;
  std::string error;
  ASSERT_TRUE(readVectorMovieText(text, movie, pictures, error)) << error;
  EXPECT_TRUE(movie.bCompressed);
  // A colour of six digits gets full alpha: 102030 becomes 102030FF.
  EXPECT_EQ(movie.nBackground, 0x102030FFu);
  ASSERT_EQ(movie.oFonts.size(), 1u);
  // Codes 32 to 126 are 95 characters.
  EXPECT_EQ(movie.oFonts[0].oGlyphs.size(), 95u) << "the printable ASCII characters";
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].oPixels[0], 0u) << "outside the round button";
  // Pixels lie row by row, so this is row 3, column 4 of a picture 8 wide.
  EXPECT_EQ(pictures[0].oPixels[3 * 8 + 4], 0x3C78D8FFu) << "the button's colour beside the letter";
  // The root comes first, then the symbol, then the clip written in place, which is named by its
  // path; placing Row adds no definition of its own.
  ASSERT_EQ(movie.oDefs.size(), 3u);
  EXPECT_EQ(movie.oDefs[1].szName, "Row");
  EXPECT_TRUE(movie.oDefs[1].bExported);
  EXPECT_EQ(movie.oDefs[2].szName, "_root.box");
  const SVmClipDef& root = movie.oDefs[0];
  ASSERT_EQ(root.oFrames.size(), 3u);
  // Frames are stored from 0, so index 1 is frame 2, halfway from 1 to 3: 0 + 100 x 1/2 = 50.
  EXPECT_FLOAT_EQ(root.oFrames[1].oSets[0].fValue, 50.0f) << "the tween's middle frame";
  ASSERT_EQ(root.oChildren.size(), 3u);
  EXPECT_EQ(root.oChildren[0].nDepth, 4);
  EXPECT_FALSE(root.oChildren[0].bVisible);
  // The row was given depth 4, so the box, which names none, takes 5.
  EXPECT_EQ(root.oChildren[1].nDepth, 5) << "above every child so far";
  EXPECT_EQ(root.oChildren[2].oText.nAlign, kVuiAlignRight);
  const SVmOperand& member = root.oFunctions[0].oActions[0].oOperands[0];
  // The path @this.row[1] splits at the bracket into the text "this.row" and the number 1.
  ASSERT_EQ(member.eKind, SVmOperand::kMember);
  EXPECT_EQ(member.oMember[0].szText, "this.row");
  EXPECT_EQ(member.oMember[1].fNumber, 1.0);
  Bytes bytes;
  ASSERT_TRUE(writeVectorMovie(movie, bytes, error)) << error;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VUIZ");
  // A name that resolves to nothing is the writer's to report.
  movie.oDefs[0].oChildren[0].szDefinition = "Gone";
  EXPECT_FALSE(writeVectorMovie(movie, bytes, error));
  EXPECT_EQ(error, "no clip definition named 'Gone'");
}

}  // namespace
