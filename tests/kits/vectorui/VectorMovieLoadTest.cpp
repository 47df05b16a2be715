// Movie files in and out: a written movie loads as described, and a bad one (cut short,
// or with a count, size or reference out of range) is refused with one log line naming
// the file and the reason.
#include "kits/vectorui/VectorMovieFormat.h"
#include "tests/kits/vectorui/VuiKitFixture.h"

#include <cmath>

namespace {

// Something of every kind the format holds.
const char* const kVuiEverything = R"(
movie 320 240 25 background 102030FF
font "Face" folio
bitmap icon "icon.tga"
tga "icon.tga" 8 8 fill FF0000FF
symbol Row
  fill 0 0 10 10 FFFFFFFF
end
frames 4
label 2 intro
stop 4
action 1 start
tween 1 3 this alpha 0 100
fill 0 0 320 240 000000FF
outline 10 10 100 50 FFFFFF80 2
image icon 4 4 8 8
place row Row at 5 6 depth 3 rotation 10 scale 50 200 alpha 80 hidden
text label at 1 2 size 14 box 120 20 font "Face" colour FF00FFFF align center autosize left wrap value "$key"
clip list at 0 100
  component list width 100 rowheight 20 rows 3 font "Face" size 12
end
function start
  newObject r0
  setMember r0 "n" 1.5
  setMember r0 "s" "text"
  setMember r0 "b" true
  setMember r0 "u" undefined
  setMember r0 "i" %icon
  setMember this "made" r0
  external "started" arg0 @this.list r0["n"] this null false
  attach this "Row" "extra" 9 into r1
  gotoStop this "intro"
end
)";

// The tests share two steps: written() turns a text description into the bytes of a movie file,
// and refusal() loads bytes that must fail and hands back the reason logged. A test can therefore
// start from good bytes, damage them and check the message.
class VectorMovieLoadTest : public CVuiKitTest {
 protected:
  // The description goes through the text reader into an SVmMovie and then through the writer. The
  // EXPECT shows the reader's error but does not stop the test, so after a bad description look at
  // the first failure, not the later ones.
  Bytes written(const char* description, bool bCompressed = false) {
    SVmMovie movie;
    std::vector<SVmPicture> pictures;
    std::string error;
    EXPECT_TRUE(readVectorMovieText(description, movie, pictures, error)) << error;
    movie.bCompressed = bCompressed;
    // Each picture the description defines is put into the opener under its own file name, because
    // the movie refers to it by that name and the loader opens it separately. Without this the
    // load would log a line for the bitmap.
    for (const SVmPicture& picture : pictures)
      m_poOpener->m_oFiles[picture.szFile] = writeTga(picture.nWidth, picture.nHeight, picture.oPixels);
    return writeVectorMovie(movie);
  }

  // Loads the bytes as "bad.gfx" and answers the one log line its refusal wrote.
  std::string refusal(const Bytes& bytes) {
    m_poOpener->m_oFiles["bad.gfx"] = bytes;
    // Cleared so that the count below covers this load alone; the callers run refusal() many times
    // on one fixture.
    logLines().clear();
    GFxMovieDef* movie = load("bad.gfx");
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(logLines().size(), 1u);
    // A missing log line has already failed the check above; the empty string only avoids indexing
    // an empty vector. The function returns a value, so it cannot use ASSERT to stop there.
    return logLines().empty() ? "" : logLines()[0];
  }
};

TEST_F(VectorMovieLoadTest, AWrittenMovieLoadsPlainOrCompressed) {
  for (bool bCompressed : {false, true}) {
    m_poOpener->m_oFiles["everything.gfx"] = written(kVuiEverything, bCompressed);
    GFxMovieDef* movie = load("everything.gfx");
    ASSERT_NE(movie, nullptr) << (logLines().empty() ? "" : logLines()[0]);
    EXPECT_EQ(movie->GetWidth(), 320.0f);
    EXPECT_EQ(movie->GetHeight(), 240.0f);
    EXPECT_EQ(movie->GetFrameRate(), 25.0f);
    EXPECT_EQ(movie->GetFrameCount(), 4u);
    EXPECT_STREQ(movie->GetFileURL(), "everything.gfx");
    // An unreadable picture does not stop a movie from loading, it only logs a line, so the load's
    // success alone would not show that icon.tga was found.
    EXPECT_EQ(logLines(), std::vector<std::string>()) << "the bitmap beside it was read";

    GFxMovieView* view = movie->CreateInstance(GFxMovieDef::MemoryParams(), false);
    ASSERT_NE(view, nullptr);
    // The interface has to be in place before the Advance, since the action on the first frame
    // runs the start function and its external call is what the test records.
    view->SetExternalInterface(m_poInterface);
    view->Advance(0.0f);
    ASSERT_EQ(calls().size(), 1u);
    // The operands in order: arg0 is undefined because a frame's action passes no arguments,
    // @this.list is the list clip, r0["n"] is the 1.5 set just before, and this is the root clip.
    EXPECT_EQ(calls()[0], "started(undefined, [clip], 1.5, [clip], null, false)");
    GFxValue value;
    EXPECT_TRUE(view->GetVariable(&value, "_root.made.s"));
    EXPECT_STREQ(value.GetString(), "text");
    EXPECT_TRUE(view->GetVariable(&value, "_root._currentframe"));
    EXPECT_EQ(value.GetNumber(), 2.0) << "the start function went to the label intro";
    EXPECT_TRUE(view->GetVariable(&value, "_root.row._xscale"));
    EXPECT_EQ(value.GetNumber(), 50.0);
    EXPECT_TRUE(view->GetVariable(&value, "_root.extra._name"));
    EXPECT_STREQ(value.GetString(), "extra");
    // The value and the interface's kept arguments are let go before the view is released, because
    // a GFxValue can refer to an object that the view owns.
    value.SetUndefined();
    calls().clear();
    m_poInterface->m_vecArgs.clear();
    view->Release();
  }
}

TEST_F(VectorMovieLoadTest, EveryCutShortFileIsRefused) {
  for (bool bCompressed : {false, true}) {
    const Bytes whole = written(kVuiEverything, bCompressed);
    // Tries every proper prefix, from the empty file to one byte short of the whole; the whole
    // file is left out because it loads.
    for (size_t length = 0; length < whole.size(); ++length) {
      const std::string line = refusal(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
      EXPECT_NE(line.find("'bad.gfx'"), std::string::npos) << line;
      // Below four bytes even the magic is incomplete, and a cut compressed file may fail in
      // unpacking, so in those cases only the file name in the message is checked.
      if (!bCompressed && length >= 4) {
        EXPECT_NE(line.find("truncated at byte"), std::string::npos) << "length " << length << ": " << line;
      }
    }
  }
}

// A root clip with one child of definition 1, a label, a frame record and a function.
SVmMovie smallMovie() {
  SVmMovie movie;
  movie.oDefs.resize(2);
  movie.oDefs[0].szName = "root";
  movie.oDefs[0].nFrames = 2;
  movie.oDefs[1].szName = "leaf";
  SVmChild child;
  child.szName = "leaf";
  // The child gives its definition by name and the index follows from it. The "child definition"
  // case below sets nDefIndex itself and expects that number in the refusal.
  child.szDefinition = "leaf";
  movie.oDefs[0].oChildren.push_back(child);
  // Frames count from 0 in these structures, unlike the text description: with two frames, 1 is
  // the last one and 2 is already out of range.
  movie.oDefs[0].oLabels.push_back({1, "end"});
  SVmFrame frame;
  frame.nFrame = 0;
  frame.szAction = "go";
  movie.oDefs[0].oFrames.push_back(frame);
  SVmFunction function;
  function.szName = "go";
  SVmAction action;
  action.nOpcode = kVuiOpCallExternal;
  action.oOperands = {SVmOperand::string("went")};
  function.oActions.push_back(action);
  movie.oDefs[0].oFunctions.push_back(function);
  return movie;
}

TEST_F(VectorMovieLoadTest, BadCountsAndReferencesAreRefused) {
  // Each case spoils one thing in a new smallMovie() and gives a piece of the reason it must be
  // refused for. The changes must be lambdas without captures, as only those convert to a plain
  // function pointer. Their indices rely on smallMovie()'s layout: definition 0 is the root, 1 the
  // leaf, and there are no bitmaps.
  const struct {
    const char* szCase;
    void (*change)(SVmMovie&);
    const char* szReason;
  } cases[] = {
      {"version", [](SVmMovie& m) { m.nVersion = 3; }, "version 3"},
      {"no version", [](SVmMovie& m) { m.nVersion = 0; }, "version 0"},
      {"stage", [](SVmMovie& m) { m.fWidth = 0; }, "stage size"},
      {"frame rate", [](SVmMovie& m) { m.fFrameRate = 1000; }, "frame rate"},
      // A rate so small that a frame lasts forever would stop time (found by fuzzing).
      {"tiny frame rate", [](SVmMovie& m) { m.fFrameRate = 1.0e-39f; }, "frame rate out of range"},
      {"no root", [](SVmMovie& m) { m.oDefs.clear(); }, "no root clip"},
      {"child definition", [](SVmMovie& m) { m.oDefs[0].oChildren[0].nDefIndex = 7; }, "places definition 7 of 2"},
      {"self placement", [](SVmMovie& m) { m.oDefs[1].oChildren.push_back(m.oDefs[0].oChildren[0]); },
       "places itself"},
      {"label frame", [](SVmMovie& m) { m.oDefs[0].oLabels[0].first = 5; }, "label at frame 5 of 2"},
      {"frame record", [](SVmMovie& m) { m.oDefs[0].oFrames[0].nFrame = 2; }, "frame record for frame 2 of 2"},
      {"frame order",
       [](SVmMovie& m) {
         // The copy is for frame 0 like the first record, so this shows that frame numbers must
         // strictly rise: a repeated frame counts as out of order too.
         m.oDefs[0].oFrames.push_back(m.oDefs[0].oFrames[0]);
       },
       "out of order"},
      {"set target", [](SVmMovie& m) { m.oDefs[0].oFrames[0].oSets.push_back(SVmSet{"", 0, 1.0f, 4}); },
       "child 4 of 1"},
      {"set property", [](SVmMovie& m) { m.oDefs[0].oFrames[0].oSets.push_back(SVmSet{"", 9, 1.0f, -1}); },
       "property 9"},
      {"opcode", [](SVmMovie& m) { m.oDefs[0].oFunctions[0].oActions[0].nOpcode = 40; }, "opcode 40"},
      {"operand count", [](SVmMovie& m) { m.oDefs[0].oFunctions[0].oActions[0].nOpcode = kVuiOpAppend; },
       "with 1 operands"},
      {"argument slot", [](SVmMovie& m) { m.oDefs[0].oFunctions[0].oActions[0].oOperands.push_back(SVmOperand::arg(9)); },
       "slot 9"},
      {"result register",
       [](SVmMovie& m) {
         // One operand is the right number for this opcode, so the refusal comes from the
         // operand's kind, an argument where a register is needed, and not from the count.
         m.oDefs[0].oFunctions[0].oActions[0] = SVmAction{kVuiOpNewObject, {SVmOperand::arg(0)}};
       },
       "must go to a register"},
      {"bitmap operand",
       [](SVmMovie& m) {
         SVmOperand op;
         op.eKind = SVmOperand::kBitmap;
         op.nSlot = 3;
         m.oDefs[0].oFunctions[0].oActions[0].oOperands.push_back(op);
       },
       "bitmap 3 of 0"},
      {"item bitmap",
       [](SVmMovie& m) {
         SVmItem item;
         item.nKind = kVuiItemBitmap;
         // With no bitmaps in the movie even index 0 is out of range.
         item.nBitmapIndex = 0;
         m.oDefs[1].oItems.push_back(item);
       },
       "bitmap 0 of 0"},
      {"component kind", [](SVmMovie& m) { m.oDefs[1].oComponent.nKind = 9; }, "component kind 9"},
      {"component rows", [](SVmMovie& m) { m.oDefs[1].oComponent.nVisibleRows = 1000; }, "out of range"},
      {"item count",
       [](SVmMovie& m) { m.oDefs[1].oItems.resize(kVuiMaxItems + 1); },
       "entries where at most 256 fit"},
      {"text alignment",
       [](SVmMovie& m) {
         SVmChild text;
         text.szName = "t";
         text.bText = true;
         text.oText.nAlign = 7;
         m.oDefs[1].oChildren.push_back(text);
       },
       "text settings"},
      {"not a number", [](SVmMovie& m) { m.oDefs[0].oChildren[0].x = std::nanf(""); }, "child x is not a number"},
      {"nesting",
       [](SVmMovie& m) {
         // A chain of 40 definitions, each placing the next.
         for (int i = 0; i < 40; ++i) {
           // The links run from link0 to link39 and the last places nothing. The root never places
           // link0, so the depth limit is shown to hold for definitions the root does not reach.
           SVmClipDef link;
           link.szName = "link" + std::to_string(i);
           if (i + 1 < 40) {
             SVmChild c;
             c.szName = "next";
             c.szDefinition = "link" + std::to_string(i + 1);
             link.oChildren.push_back(c);
           }
           m.oDefs.push_back(link);
         }
       },
       "nested deeper than 32"},
      {"instances",
       [](SVmMovie& m) {
         // 100 clips of 100 clips each: more than a placement may build.
         SVmClipDef wide;
         wide.szName = "wide";
         for (int i = 0; i < 100; ++i) {
           SVmChild c;
           c.szName = "c" + std::to_string(i);
           c.szDefinition = "leaf";
           wide.oChildren.push_back(c);
         }
         m.oDefs.push_back(wide);
         // Each "wide" builds 100 leaves, well within the limit. "wider" places 100 of those,
         // which makes 100 + 100 * 100 = 10100 clips. Only the product is too large, so the check
         // has to count through nested definitions.
         SVmClipDef wider = wide;
         wider.szName = "wider";
         for (SVmChild& c : wider.oChildren) c.szDefinition = "wide";
         m.oDefs.push_back(wider);
       },
       "builds more than 4096 clips"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that no change carries over into the next.
    SVmMovie movie = smallMovie();
    c.change(movie);
    const std::string line = refusal(writeVectorMovie(movie));
    EXPECT_NE(line.find("CreateMovie: 'bad.gfx': "), std::string::npos) << c.szCase << ": " << line;
    EXPECT_NE(line.find(c.szReason), std::string::npos) << c.szCase << ": " << line;
  }
  // The control: if smallMovie() itself were refused, the cases above could pass for the wrong
  // reason.
  m_poOpener->m_oFiles["good.gfx"] = writeVectorMovie(smallMovie());
  EXPECT_NE(load("good.gfx"), nullptr) << "the movie every case changes is good";
}

// A definition count is checked against the least its definitions take at the file's own
// version, whose component record is longer from version 2 on: a count that cannot fit is
// refused at the count, before any definition is read.
TEST_F(VectorMovieLoadTest, ADefinitionCountIsRefusedWhereTheVersionsRecordsCannotFit) {
  const int kDefs = 20;
  for (uint16_t version : {uint16_t(1), uint16_t(2)}) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    SVmMovie movie;
    movie.nVersion = version;
    movie.oDefs.resize(kDefs);
    for (int i = 0; i < kDefs; ++i) movie.oDefs[static_cast<size_t>(i)].szName = "d" + std::to_string(i);
    const Bytes whole = writeVectorMovie(movie);
    // The magic and the header, the strings, then no fonts and no bitmaps.
    auto u16 = [&whole](size_t at) { return static_cast<size_t>(whole[at] | (whole[at + 1] << 8)); };
    // Walks the file to the definition count. The strings are a 16-bit count, then for each a
    // 16-bit length and its bytes, low byte first; a change to the file's layout has to be
    // followed here.
    size_t at = 4 + static_cast<size_t>(kVuiHeaderBytes);
    const size_t strings = u16(at);
    at += 2;
    for (size_t i = 0; i < strings; ++i) at += 2 + u16(at);
    ASSERT_EQ(u16(at), 0u) << "fonts";
    ASSERT_EQ(u16(at + 2), 0u) << "bitmaps";
    at += 4;
    // Finding the 20 definitions here shows that the walk above ended at the right place.
    ASSERT_EQ(u16(at), static_cast<size_t>(kDefs));
    const size_t least = 2 + static_cast<size_t>(vuiComponentBytes(version)) + 10;
    // Keeps the count and one byte less than 20 of the smallest definitions need. A check using
    // the other version's record size would give a different least size, which is why both
    // versions are tried.
    const size_t cut = at + 2 + kDefs * least - 1;
    ASSERT_LT(cut, whole.size());
    const std::string line = refusal(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    EXPECT_NE(line.find("(clip definitions)"), std::string::npos) << line;
  }
}

TEST_F(VectorMovieLoadTest, TheFileAroundTheBodyIsChecked) {
  Bytes good = writeVectorMovie(smallMovie());
  Bytes trailing = good;
  trailing.push_back(0);
  EXPECT_NE(refusal(trailing).find("1 bytes after the end"), std::string::npos);
  Bytes magic = good;
  magic[0] = 'X';
  EXPECT_NE(refusal(magic).find("bad magic"), std::string::npos);
  SVmMovie compressed = smallMovie();
  compressed.bCompressed = true;
  Bytes packed = writeVectorMovie(compressed);
  Bytes wrongSize = packed;
  // The four bytes after the magic hold the unpacked size, low byte first. Flipping the lowest bit
  // puts it off by one, so the data no longer unpacks to the size stated.
  wrongSize[4] ^= 1;
  EXPECT_NE(refusal(wrongSize).find("damaged or not"), std::string::npos);
  Bytes huge = packed;
  // Setting the highest byte claims about 2 GB, which is refused as a size and not tried as an
  // allocation.
  huge[7] = 0x7F;
  EXPECT_NE(refusal(huge).find("out of range"), std::string::npos);
  // Without zlib support a loader refuses compressed movies.
  GFxLoader plain(m_poOpener, nullptr, nullptr);
  // This loader is separate from the fixture's, so it needs the log set for its refusal to be
  // seen.
  plain.SetState(GFxState::State_Log, m_poLog);
  m_poOpener->m_oFiles["packed.gfx"] = packed;
  logLines().clear();
  EXPECT_EQ(plain.CreateMovie("packed.gfx"), nullptr);
  ASSERT_EQ(logLines().size(), 1u);
  EXPECT_NE(logLines()[0].find("no zlib support"), std::string::npos);
}

TEST_F(VectorMovieLoadTest, AMissingFileOrPictureIsReported) {
  EXPECT_EQ(load("missing.gfx"), nullptr);
  EXPECT_EQ(logLines(), std::vector<std::string>{"CreateMovie: 'missing.gfx': the file does not open"});
  logLines().clear();
  // A picture that cannot be read leaves the movie without it.
  addMovie("art\\pictures.gfx", "movie 64 64 30\nbitmap gone \"gone.tga\"\nbitmap bad \"bad.tga\"\nimage gone 0 0 8 8\n");
  // The movie names "bad.tga" and lies in "art", so its pictures are looked for beside it. Three
  // bytes are too few for a TGA header, which gives a different reason from the file that is
  // absent.
  m_poOpener->m_oFiles["art\\bad.tga"] = Bytes{1, 2, 3};
  EXPECT_NE(load("art\\pictures.gfx"), nullptr);
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "CreateMovie: 'art\\pictures.gfx': bitmap 'gone': the file does not open",
                            "CreateMovie: 'art\\pictures.gfx': bitmap 'bad': truncated at byte 3 (header)"}));
}

// Pictures both ways the format stores them.
TEST_F(VectorMovieLoadTest, PicturesReadInEitherRowOrderAndEncoding) {
  std::vector<uint32_t> pixels(6 * 5);
  // Each pixel gets a different colour, with the low byte kept at FF: pixel 1 is 010203FF, pixel 2
  // is 020406FF.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 0x01020304u) | 0xFF;
  for (bool bRle : {false, true})
    for (bool bTopDown : {false, true}) {
      m_poOpener->m_oFiles["p.tga"] = writeTga(6, 5, pixels, bRle, bTopDown);
      addMovie("p.gfx", "movie 16 16 30\nbitmap p \"p.tga\"\n");
      logLines().clear();
      EXPECT_NE(load("p.gfx"), nullptr) << (logLines().empty() ? "" : logLines()[0]);
    }
}

class VectorMovieSmallArenaTest : public CVuiKitTest {
 protected:
  // 24 KB, small enough for the movie below to outgrow.
  size_t arenaBytes() const override { return 24u << 10; }
};

TEST_F(VectorMovieSmallArenaTest, ATooSmallArenaRefusesTheMovieInsteadOfFailing) {
  // A file larger than the whole arena.
  SVmMovie movie = smallMovie();
  for (int i = 0; i < 200; ++i) {
    SVmChild text;
    text.szName = "text" + std::to_string(i);
    text.bText = true;
    // The number at the end keeps the 200 texts distinct, so each adds its own 60 and more
    // characters to the file: over 12000 bytes for the texts alone, before their names and
    // records.
    text.oText.szText = std::string(60, 'a') + std::to_string(i);
    movie.oDefs[1].oChildren.push_back(text);
  }
  m_poOpener->m_oFiles["big.gfx"] = writeVectorMovie(movie);
  EXPECT_EQ(load("big.gfx"), nullptr);
  ASSERT_EQ(logLines().size(), 1u);
  // Running out of arena must end as an ordinary refusal, with no movie and a single log line,
  // like any bad file.
  EXPECT_NE(logLines()[0].find("no room"), std::string::npos) << logLines()[0];
}

}  // namespace
