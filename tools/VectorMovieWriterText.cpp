/*
 * Turns the readable movie text into an SVmMovie and a list of drawn pictures. readVectorMovieText
 * takes the text a line at a time, vmTokenize cuts each line into words, and CVmTextReader acts on
 * the words according to the block it is in. Open blocks sit on a stack whose bottom is the root
 * clip, so the same command can land in the root, a symbol, a nested clip or a function. A step
 * that fails leaves a reason in a string the line shares and returns false up the chain, and the
 * outermost function puts the line number before it. The reader looks up few names, so a frame
 * range or a default depth rests on the lines already read.
 */
#include "tools/VectorMovieWriterText.h"

#include "kits/vectorui/VectorMovieFormat.h"
#include "tools/TexturePainter.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// One word of a line. The quoted flag lets operand() keep "true" or "12" in quotes as text, where
// the bare words become a boolean and a number.
struct SVmToken {
  std::string szText;
  bool bQuoted = false;
};

// Splits on spaces, tabs and carriage returns, so CRLF text reads like LF text. A "#" starts a
// comment only where a word would start: a#b is one word, and a "#" inside quotes is kept. A quote
// inside a bare word is also an ordinary character, which is how r1["name"] arrives whole at
// operand(). A blank or comment line gives no tokens and true.
bool vmTokenize(const std::string& line, std::vector<SVmToken>& tokens, std::string& error) {
  size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
      continue;
    }
    if (c == '#') break;
    SVmToken token;
    if (c == '"') {
      token.bQuoted = true;
      ++at;
      bool bClosed = false;
      while (at < line.size()) {
        char d = line[at++];
        if (d == '"') {
          bClosed = true;
          break;
        }
        if (d == '\\' && at < line.size()) {
          d = line[at++];
          if (d == 'n') d = '\n';
        }
        token.szText += d;
      }
      if (!bClosed) {
        error = "a text without its closing quote";
        return false;
      }
    } else {
      while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') token.szText += line[at++];
    }
    tokens.push_back(token);
  }
  return true;
}

bool vmNumber(const std::string& text, double& out) {
  // strtod on an empty text stops at the terminator at once, which the test below would take for a
  // complete number 0.
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  // The whole word must be used up: "12" passes, "12px" stops at the p and fails. The output is
  // written either way, so callers use it only after true.
  return *end == 0;
}

// Gives the colour as 0xRRGGBBAA. Six digits get a full alpha: FF8000 is shifted up a byte and
// becomes 0xFF8000FF, while the eight digits FF800040 are taken as they stand.
bool vmColour(const std::string& text, uint32_t& out) {
  if (text.size() != 6 && text.size() != 8) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (*end != 0) return false;
  out = text.size() == 6 ? static_cast<uint32_t>(v << 8 | 0xFF) : static_cast<uint32_t>(v);
  return true;
}

// In these tables the position of a word is the number stored in the movie or compared with the
// format's constants. Moving or inserting a word changes what is written for every word after it.
const char* const kVmProperties[] = {"x", "y", "rotation", "xscale", "yscale", "alpha", "visible"};
// "none" holds place 0 so that the real kinds start at 1; componentLine refuses it as a word.
const char* const kVmComponents[] = {"none", "list", "tilelist", "stepper", "slider", "dialog", "scrollbar"};
const char* const kVmAligns[] = {"left", "center", "right"};
// Not the alignment table with a word added: "left" is 0 as an alignment but 1 as an auto-size, so
// the two can't be shared.
const char* const kVmAutoSizes[] = {"none", "left", "center", "right"};
// action() compares these positions with the kVuiOp constants and uses them to index
// kVuiOpcodeOperands, so the order must be that of the format's opcodes.
const char* const kVmOpcodes[] = {"loadLevel", "loadObject", "pushMovie", "popChild", "remove", "attach",
                                  "gotoPlay", "gotoStop", "setMember", "call", "external", "newObject",
                                  "newArray", "append", "return"};

// The array length comes from the template argument, so a table can grow without a count to
// update. The match is exact, case included, and -1 means no match.
template <size_t N>
int vmFind(const char* const (&names)[N], const std::string& text) {
  for (size_t i = 0; i < N; ++i)
    if (text == names[i]) return static_cast<int>(i);
  return -1;
}

// Holds references to the caller's movie and pictures and fills them as lines arrive, so both must
// outlive the reader. Lines have to be given in file order through line(), then finish() once.
class CVmTextReader {
 public:
  // Definition 0 is the root clip, and the first block on the stack stands for it. line() refuses
  // to pop that block, so the stack is never empty and back() can be used without a test.
  CVmTextReader(SVmMovie& movie, std::vector<SVmPicture>& pictures) : m_oMovie(movie), m_oPictures(pictures) {
    m_oMovie.oDefs.clear();
    m_oMovie.oDefs.push_back(SVmClipDef());
    m_oMovie.oDefs[0].szName = "_root";
    m_oStack.push_back(SBlock{0, -1});
  }

  // The string passed here receives the reason of a failure and must be empty on entry, because
  // childLine reads an empty string as "nothing reported yet".
  bool line(const std::vector<SVmToken>& t, std::string& error) {
    m_pError = &error;
    if (t.empty()) return true;
    const std::string& word = t[0].szText;
    // Handlers may push onto the stack and move its blocks, so this reference isn't used after one
    // is called; they are given the definition's index by value.
    SBlock& block = m_oStack.back();
    // Tested before everything else, since the same word closes a function, a clip and a symbol.
    if (word == "end") {
      if (m_oStack.size() == 1) return fail("an end without its block");
      m_oStack.pop_back();
      return true;
    }
    // Inside a function each line is an action, even one whose word is also a clip command, so
    // nothing can be nested there.
    if (block.nFunction >= 0) return action(t, def(block).oFunctions[block.nFunction]);
    // These commands belong to the movie as a whole. Inside a symbol or clip they fall through to
    // clipLine, which reports them as unknown.
    if (m_oStack.size() == 1) {
      if (word == "movie") return movieLine(t);
      if (word == "font") return fontLine(t);
      if (word == "bitmap") return bitmapLine(t);
      if (word == "tga") return tgaLine(t);
      if (word == "symbol") return symbolLine(t);
    }
    return clipLine(t, block.nDef);
  }

  // Only the root block may be left; a deeper stack means a symbol, clip or function still lacks
  // its end.
  bool finish(std::string& error) {
    if (m_oStack.size() != 1) {
      error = "the file ends inside a block";
      return false;
    }
    return true;
  }

 private:
  // Refers to a clip definition and, inside a function, to one of that clip's functions; -1 means
  // no function. Indexes are kept because the vectors grow while blocks are open, which would
  // leave pointers dangling.
  struct SBlock {
    int nDef;
    int nFunction;
  };

  SVmClipDef& def(const SBlock& block) { return m_oMovie.oDefs[block.nDef]; }
  // Returns false so that a caller can report and leave in one statement.
  bool fail(const std::string& what) {
    *m_pError = what;
    return false;
  }
  // A missing word and a malformed one give the same message, so callers can ask for any index
  // without checking the line's length first.
  bool number(const std::vector<SVmToken>& t, size_t i, double& out) {
    if (i >= t.size() || !vmNumber(t[i].szText, out)) return fail("expected a number after '" + t[0].szText + "'");
    return true;
  }
  bool numberF(const std::vector<SVmToken>& t, size_t i, float& out) {
    double v = 0;
    if (!number(t, i, v)) return false;
    out = static_cast<float>(v);
    return true;
  }
  // Read as a double and cut toward zero, so "2.9" gives 2 and a fraction is not an error.
  bool integer(const std::vector<SVmToken>& t, size_t i, int& out) {
    double v = 0;
    if (!number(t, i, v)) return false;
    out = static_cast<int>(v);
    return true;
  }
  bool colour(const std::vector<SVmToken>& t, size_t i, uint32_t& out) {
    if (i >= t.size() || !vmColour(t[i].szText, out)) return fail("expected a colour RRGGBB or RRGGBBAA");
    return true;
  }

  bool movieLine(const std::vector<SVmToken>& t) {
    if (!numberF(t, 1, m_oMovie.fWidth) || !numberF(t, 2, m_oMovie.fHeight) || !numberF(t, 3, m_oMovie.fFrameRate))
      return false;
    // After the three required numbers the settings may come in either order; the extra step of i
    // passes over the colour that belongs to "background".
    for (size_t i = 4; i < t.size(); ++i) {
      if (t[i].szText == "compressed") m_oMovie.bCompressed = true;
      else if (t[i].szText == "background" && colour(t, i + 1, m_oMovie.nBackground)) ++i;
      else return fail("unknown movie setting '" + t[i].szText + "'");
    }
    return true;
  }

  bool fontLine(const std::vector<SVmToken>& t) {
    if (t.size() != 3 || (t[2].szText != "folio" && t[2].szText != "stencil"))
      return fail("expected font \"name\" folio|stencil");
    m_oMovie.oFonts.push_back(makeVectorFont(t[1].szText, t[2].szText));
    return true;
  }

  bool bitmapLine(const std::vector<SVmToken>& t) {
    if (t.size() != 3) return fail("expected bitmap <name> \"file.tga\"");
    // Only the name and the file name are recorded. The picture file is not opened here.
    m_oMovie.oBitmaps.push_back(SVmBitmap{t[1].szText, t[2].szText});
    return true;
  }

  // Draws a picture from its recipe into memory. Each branch tests the word count and parses its
  // colours in the condition, so a line that fits no recipe ends at the general message.
  bool tgaLine(const std::vector<SVmToken>& t) {
    SVmPicture picture;
    if (t.size() < 5) return fail("expected tga \"file\" <w> <h> <recipe>");
    picture.szFile = t[1].szText;
    if (!integer(t, 2, picture.nWidth) || !integer(t, 3, picture.nHeight)) return false;
    // The limits keep the pixel count at 1024 * 1024 or less and keep zero and negative sizes out
    // of the allocations below.
    if (picture.nWidth <= 0 || picture.nHeight <= 0 || picture.nWidth > 1024 || picture.nHeight > 1024)
      return fail("picture size out of range");
    uint32_t background = 0, ink = 0;
    if (t[4].szText == "button" && t.size() == 8 && t[5].szText.size() == 1 && colour(t, 6, background) &&
        colour(t, 7, ink)) {
      // drawButtonIcon is given a single size, so the picture needs equal sides to match the
      // pixels it returns.
      if (picture.nWidth != picture.nHeight) return fail("a button picture is square");
      picture.oPixels = drawButtonIcon(picture.nWidth, t[5].szText[0], background, ink);
    } else if (t[4].szText == "fill" && t.size() == 6 && colour(t, 5, background)) {
      picture.oPixels.assign(static_cast<size_t>(picture.nWidth) * picture.nHeight, background);
    } else if (t[4].szText == "paint") {
      if (!paintPicture(t, picture)) return false;
    } else {
      return fail("expected button <letter> <colour> <ink>, fill <colour> or paint <recipe> [| <recipe>...]");
    }
    m_oPictures.push_back(picture);
    return true;
  }

  // The texture painter's recipe lines, separated by "|", painted in order.
  bool paintPicture(const std::vector<SVmToken>& t, SVmPicture& picture) {
    STextureImage image(picture.nWidth, picture.nHeight);
    // Words 0 to 4 are tga, the file, the two sizes and "paint"; the first recipe's keyword is
    // word 5.
    size_t i = 5;
    while (i < t.size()) {
      const std::string keyword = t[i].szText;
      std::vector<std::string> words;
      // Collects a recipe's words up to the next "|", and the step after the loop passes the bar.
      // For "paint a 1 | b 2" the first round gives a with {1}, the second b with {2}.
      for (++i; i < t.size() && t[i].szText != "|"; ++i) words.push_back(t[i].szText);
      ++i;
      // A bar where a keyword should stand means an empty recipe.
      if (keyword == "|" || !paintTextureLine(image, keyword, words)) return fail("a paint recipe does not read: " + keyword);
    }
    picture.oPixels.resize(static_cast<size_t>(picture.nWidth) * picture.nHeight);
    for (int y = 0; y < picture.nHeight; ++y)
      for (int x = 0; x < picture.nWidth; ++x) {
        const uint8_t* texel = image.at(x, y);
        // Packs the four bytes with the first on top, the same layout vmColour gives: 11 22 33 44
        // becomes 0x11223344.
        picture.oPixels[static_cast<size_t>(y) * picture.nWidth + x] =
            uint32_t(texel[0]) << 24 | uint32_t(texel[1]) << 16 | uint32_t(texel[2]) << 8 | texel[3];
      }
    return true;
  }

  // Adds an exported definition and opens its block, so the lines up to the matching end describe
  // the symbol.
  bool symbolLine(const std::vector<SVmToken>& t) {
    if (t.size() != 2) return fail("expected symbol <Name>");
    SVmClipDef symbol;
    symbol.szName = t[1].szText;
    symbol.bExported = true;
    m_oMovie.oDefs.push_back(symbol);
    m_oStack.push_back(SBlock{static_cast<int>(m_oMovie.oDefs.size()) - 1, -1});
    return true;
  }

  // Finds or makes the record of a zero-based frame and keeps the list sorted with one record a
  // frame. With records for frames 0 and 4, asking for 2 inserts at index 1. The reference lasts
  // only until the next insertion into the same list.
  SVmFrame& frameRecord(int d, int frame) {
    std::vector<SVmFrame>& frames = m_oMovie.oDefs[d].oFrames;
    size_t at = 0;
    while (at < frames.size() && frames[at].nFrame < frame) ++at;
    if (at == frames.size() || frames[at].nFrame != frame) {
      SVmFrame record;
      record.nFrame = frame;
      frames.insert(frames.begin() + static_cast<long>(at), record);
    }
    return frames[at];
  }

  // The text counts frames from 1 and the movie from 0. The upper bound is the clip's frame count
  // at this moment, which is why a frames line has to come before lines that use later frames.
  bool frameNumber(const std::vector<SVmToken>& t, size_t i, int d, int& frame) {
    if (!integer(t, i, frame)) return false;
    if (frame < 1 || frame > m_oMovie.oDefs[d].nFrames) return fail("frame out of the clip's frames (give frames first)");
    --frame;
    return true;
  }

  bool propertySet(int d, int frame, const std::string& target, const std::string& property, float value) {
    const int p = vmFind(kVmProperties, property);
    if (p < 0) return fail("unknown property '" + property + "'");
    SVmSet set;
    // The clip itself is stored as an empty target name. Other names are stored unchecked, so a
    // set line may come before the child it names.
    set.szTarget = target == "this" ? "" : target;
    set.nProperty = static_cast<uint8_t>(p);
    set.fValue = value;
    frameRecord(d, frame).oSets.push_back(set);
    return true;
  }

  // Placement options shared by place, clip and text; false on an unknown one.
  bool placement(const std::vector<SVmToken>& t, size_t& i, SVmChild& child) {
    // On success i is left on the last word used, because childLine's loop makes the next step
    // itself.
    const std::string& word = t[i].szText;
    if (word == "at") {
      if (!numberF(t, i + 1, child.x) || !numberF(t, i + 2, child.y)) return false;
      i += 2;
    } else if (word == "depth") {
      if (!integer(t, i + 1, child.nDepth)) return false;
      ++i;
    } else if (word == "rotation") {
      if (!numberF(t, i + 1, child.fRotation)) return false;
      ++i;
    } else if (word == "scale") {
      if (!numberF(t, i + 1, child.fXScale) || !numberF(t, i + 2, child.fYScale)) return false;
      i += 2;
    } else if (word == "alpha") {
      if (!numberF(t, i + 1, child.fAlpha)) return false;
      ++i;
    } else if (word == "hidden") {
      child.bVisible = false;
    } else {
      // Returns without a message on purpose: childLine tells an unknown word, which may be a text
      // option, from a bad value by whether a reason was set.
      return false;
    }
    return true;
  }

  // Reads one text setting and leaves i on its last word. Unlike placement(), each failure here
  // sets a reason.
  bool textOption(const std::vector<SVmToken>& t, size_t& i, SVmText& text) {
    const std::string& word = t[i].szText;
    if (word == "size") return numberF(t, ++i, text.fSize);
    if (word == "box") {
      if (!numberF(t, i + 1, text.fWidth) || !numberF(t, i + 2, text.fHeight)) return false;
      i += 2;
      return true;
    }
    if (word == "colour") return colour(t, ++i, text.nColour);
    if (word == "wrap") {
      text.nFlags |= kVuiTextWrap;
      return true;
    }
    if (word == "multiline") {
      text.nFlags |= kVuiTextMultiline;
      return true;
    }
    // The settings below read the next word directly, so it must exist before they do.
    if (i + 1 >= t.size()) return fail("'" + word + "' needs a value");
    if (word == "font") text.szFont = t[++i].szText;
    else if (word == "value") text.szText = t[++i].szText;
    else if (word == "align") {
      const int a = vmFind(kVmAligns, t[++i].szText);
      if (a < 0) return fail("unknown alignment");
      text.nAlign = static_cast<uint8_t>(a);
    } else if (word == "autosize") {
      const int a = vmFind(kVmAutoSizes, t[++i].szText);
      if (a < 0) return fail("unknown auto-size");
      text.nAutoSize = static_cast<uint8_t>(a);
    } else {
      return fail("unknown text setting '" + word + "'");
    }
    return true;
  }

  bool componentLine(const std::vector<SVmToken>& t, SVmComponent& c) {
    const int kind = t.size() > 1 ? vmFind(kVmComponents, t[1].szText) : -1;
    // Catches a missing word and an unknown one (-1) as well as "none" (0).
    if (kind <= 0) return fail("expected component list|tilelist|stepper|slider|dialog|scrollbar");
    c.nKind = static_cast<uint8_t>(kind);
    for (size_t i = 2; i < t.size(); ++i) {
      const std::string& word = t[i].szText;
      bool bOk = true;
      if (word == "width") bOk = numberF(t, ++i, c.fWidth);
      else if (word == "rowheight") bOk = numberF(t, ++i, c.fRowHeight);
      else if (word == "rows") bOk = integer(t, ++i, c.nVisibleRows);
      else if (word == "font" && i + 1 < t.size()) c.szFont = t[++i].szText;
      else if (word == "size") bOk = numberF(t, ++i, c.fTextSize);
      else if (word == "colour") bOk = colour(t, ++i, c.nTextColour);
      else if (word == "highlight") bOk = colour(t, ++i, c.nHighlightColour);
      else if (word == "disabled") bOk = colour(t, ++i, c.nDisabledColour);
      else if (word == "back") bOk = colour(t, ++i, c.nBackColour);
      else if (word == "min") bOk = numberF(t, ++i, c.fMinimum);
      else if (word == "max") bOk = numberF(t, ++i, c.fMaximum);
      else if (word == "step") bOk = numberF(t, ++i, c.fStep);
      else if (word == "icons") {
        // Two words are taken after "icons", so both are checked before either index moves.
        if (i + 2 >= t.size()) return fail("'icons' needs a symbol and a property");
        c.szIconSymbol = t[++i].szText;
        c.szIconProperty = t[++i].szText;
      }
      else return fail("unknown component setting '" + word + "'");
      if (!bOk) return false;
    }
    return true;
  }

  bool clipLine(const std::vector<SVmToken>& t, int d) {
    const std::string& word = t[0].szText;
    // Used only in branches that don't add definitions; childLine, which can move the vector, is
    // called as the last act.
    SVmClipDef& clip = m_oMovie.oDefs[d];
    int frame = 0;
    if (word == "frames") {
      if (!integer(t, 1, clip.nFrames)) return false;
      if (clip.nFrames < 1 || clip.nFrames > kVuiMaxFrames) return fail("frames out of range");
      return true;
    }
    if (word == "label") {
      if (t.size() != 3) return fail("expected label <frame> <name>");
      if (!frameNumber(t, 1, d, frame)) return false;
      clip.oLabels.push_back({frame, t[2].szText});
      return true;
    }
    if (word == "stop") {
      if (!frameNumber(t, 1, d, frame)) return false;
      frameRecord(d, frame).bStop = true;
      return true;
    }
    if (word == "action") {
      if (t.size() != 3) return fail("expected action <frame> <function>");
      if (!frameNumber(t, 1, d, frame)) return false;
      // A frame record has room for one function name, so a second action line for the same frame
      // replaces the first.
      frameRecord(d, frame).szAction = t[2].szText;
      return true;
    }
    if (word == "set") {
      float value = 0;
      if (t.size() != 5 || !frameNumber(t, 1, d, frame) || !numberF(t, 4, value))
        return fail("expected set <frame> <target> <property> <value>");
      return propertySet(d, frame, t[2].szText, t[3].szText, value);
    }
    if (word == "tween") {
      int last = 0;
      float from = 0, to = 0;
      if (t.size() != 7 || !frameNumber(t, 1, d, frame) || !frameNumber(t, 2, d, last) || !numberF(t, 5, from) ||
          !numberF(t, 6, to) || last < frame)
        return fail("expected tween <from> <to> <target> <property> <v0> <v1>");
      // A tween is stored as one set per frame, both ends included. "tween 1 3 this alpha 0 100"
      // covers frames 0 to 2 with at = 0, 0.5 and 1, which sets 0, 50 and 100.
      for (int f = frame; f <= last; ++f) {
        // A one-frame tween would divide 0 by 0; it takes the end value instead.
        const float at = last == frame ? 1.0f : static_cast<float>(f - frame) / static_cast<float>(last - frame);
        if (!propertySet(d, f, t[3].szText, t[4].szText, from + (to - from) * at)) return false;
      }
      return true;
    }
    if (word == "fill" || word == "outline") {
      SVmItem item;
      item.nKind = word == "fill" ? kVuiItemFill : kVuiItemLine;
      if (!numberF(t, 1, item.x) || !numberF(t, 2, item.y) || !numberF(t, 3, item.w) || !numberF(t, 4, item.h) ||
          !colour(t, 5, item.nColour))
        return false;
      // Only an outline has a sixth number, its thickness; a fill stops at the colour.
      if (item.nKind == kVuiItemLine && !numberF(t, 6, item.fThickness)) return false;
      clip.oItems.push_back(item);
      return true;
    }
    if (word == "image") {
      SVmItem item;
      item.nKind = kVuiItemBitmap;
      if (t.size() != 6) return fail("expected image <bitmap> <x> <y> <w> <h>");
      item.szBitmap = t[1].szText;
      if (!numberF(t, 2, item.x) || !numberF(t, 3, item.y) || !numberF(t, 4, item.w) || !numberF(t, 5, item.h))
        return false;
      clip.oItems.push_back(item);
      return true;
    }
    if (word == "component") return componentLine(t, clip.oComponent);
    if (word == "function") {
      if (t.size() != 2) return fail("expected function <name>");
      SVmFunction function;
      function.szName = t[1].szText;
      clip.oFunctions.push_back(function);
      // Following lines go to action() with this function's index, until its end.
      m_oStack.push_back(SBlock{d, static_cast<int>(clip.oFunctions.size()) - 1});
      return true;
    }
    if (word == "place" || word == "clip" || word == "text") return childLine(t, d);
    return fail("unknown command '" + word + "'");
  }

  // Adds a placed symbol, an inline clip or a text to definition d. The options on the line belong
  // to the instance, while the lines that follow a clip describe its contents.
  bool childLine(const std::vector<SVmToken>& t, int d) {
    const std::string& word = t[0].szText;
    SVmChild child;
    size_t i = 2;
    if (t.size() < 2) return fail("expected " + word + " <instance>");
    child.szName = t[1].szText;
    // Above every child so far, unless the line gives a depth.
    child.nDepth = 1;
    // Ends one above the highest depth: children at 2 and 5 move it from 1 to 3 and then to 6. A
    // depth option later on the line overrides the result.
    for (const SVmChild& other : m_oMovie.oDefs[d].oChildren)
      if (other.nDepth >= child.nDepth) child.nDepth = other.nDepth + 1;
    if (word == "place") {
      if (t.size() < 3) return fail("expected place <instance> <Symbol>");
      child.szDefinition = t[2].szText;
      i = 3;
    }
    child.bText = word == "text";
    for (; i < t.size(); ++i) {
      if (placement(t, i, child)) continue;
      // A reason here means placement() knew the word but not its value, so the word must not be
      // tried again as a text option.
      if (!m_pError->empty()) return false;
      if (child.bText && textOption(t, i, child.oText)) continue;
      if (m_pError->empty()) fail("unknown " + word + " setting '" + t[i].szText + "'");
      return false;
    }
    if (word == "clip") {
      SVmClipDef inner;
      // An inline clip becomes a definition of its own, named after its parent: screens in the
      // root is "_root.screens". The child refers to it by that name, just as a placed symbol
      // does.
      inner.szName = m_oMovie.oDefs[d].szName + "." + child.szName;
      child.szDefinition = inner.szName;
      // This can move the definitions, so the parent is looked up again by index on the next line.
      m_oMovie.oDefs.push_back(inner);
      m_oMovie.oDefs[d].oChildren.push_back(child);
      m_oStack.push_back(SBlock{static_cast<int>(m_oMovie.oDefs.size()) - 1, -1});
      return true;
    }
    m_oMovie.oDefs[d].oChildren.push_back(child);
    return true;
  }

  // An operand, with [member] parts after it.
  bool operand(const SVmToken& token, SVmOperand& out) {
    const std::string& text = token.szText;
    if (token.bQuoted) {
      out = SVmOperand::string(text);
      return true;
    }
    // Member parts need something before the first bracket and a bracket at the very end; other
    // words go on to the simple forms.
    const size_t bracket = text.find('[');
    if (bracket != std::string::npos && bracket > 0 && text.back() == ']') {
      SVmToken base{text.substr(0, bracket), false};
      if (!operand(base, out)) return false;
      size_t at = bracket;
      // Each round wraps the operand so far: @this.list[arg0][2] becomes member 2 of member arg0
      // of the path.
      while (at < text.size()) {
        if (text[at] != '[') return fail("bad member operand '" + text + "'");
        // Counts nested brackets so that r0[r1[2]] closes at the last one, giving r1[2] as the
        // inner operand.
        int depth = 0;
        size_t close = at;
        for (; close < text.size(); ++close) {
          if (text[close] == '[') ++depth;
          if (text[close] == ']' && --depth == 0) break;
        }
        if (close >= text.size()) return fail("bad member operand '" + text + "'");
        SVmToken inner{text.substr(at + 1, close - at - 1), false};
        const char quote = inner.szText.empty() ? 0 : inner.szText.front();
        // The tokenizer leaves quotes inside a bare word, so they are taken off here and the name
        // is marked as text. The length test keeps a lone quote from counting as a pair.
        if (inner.szText.size() >= 2 && (quote == '\'' || quote == '"') && inner.szText.back() == quote) {
          inner.szText = inner.szText.substr(1, inner.szText.size() - 2);
          inner.bQuoted = true;
        }
        SVmOperand name;
        if (!operand(inner, name)) return false;
        out = SVmOperand::member(out, name);
        at = close + 1;
      }
      return true;
    }
    // Fixed words and prefixed forms are tried first and a number last. arg8 and r4 are past the
    // last argument and register, match nothing and fail.
    double number = 0;
    if (text == "true" || text == "false") out = SVmOperand::boolean(text == "true");
    else if (text == "null") out = SVmOperand::null();
    else if (text == "undefined") out = SVmOperand();
    else if (text == "this") out = SVmOperand::self();
    else if (text.size() == 4 && text.compare(0, 3, "arg") == 0 && text[3] >= '0' && text[3] <= '7')
      out = SVmOperand::arg(text[3] - '0');
    else if (text.size() == 2 && text[0] == 'r' && text[1] >= '0' && text[1] <= '3') out = SVmOperand::reg(text[1] - '0');
    else if (text.size() > 1 && text[0] == '@') out = SVmOperand::path(text.substr(1));
    else if (text.size() > 1 && text[0] == '%') out = SVmOperand::bitmap(text.substr(1));
    else if (vmNumber(text, number)) out = SVmOperand::number(number);
    else return fail("unknown operand '" + text + "' (texts go in quotes)");
    return true;
  }

  // Turns a line into an opcode and its operands. The named parts (then, else, into) are held
  // aside and added at the end, since the stored action knows operands only by position.
  bool action(const std::vector<SVmToken>& t, SVmFunction& function) {
    const int opcode = vmFind(kVmOpcodes, t[0].szText);
    if (opcode < 0) return fail("unknown action '" + t[0].szText + "'");
    SVmAction a;
    a.nOpcode = static_cast<uint8_t>(opcode);
    SVmOperand thenName, elseName, into;
    bool bThen = false, bElse = false, bInto = false;
    for (size_t i = 1; i < t.size(); ++i) {
      const bool bLoad = opcode == kVuiOpLoadLevel || opcode == kVuiOpLoadObject || opcode == kVuiOpPushMovie;
      // Only the loading actions treat these as keywords, and only unquoted.
      if (bLoad && (t[i].szText == "then" || t[i].szText == "else") && !t[i].bQuoted && i + 1 < t.size()) {
        (t[i].szText == "then" ? thenName : elseName) = SVmOperand::string(t[i + 1].szText);
        (t[i].szText == "then" ? bThen : bElse) = true;
        ++i;
        continue;
      }
      if (opcode == kVuiOpAttach && t[i].szText == "into" && i + 1 < t.size()) {
        if (!operand(t[i + 1], into)) return false;
        bInto = true;
        ++i;
        continue;
      }
      SVmOperand op;
      if (!operand(t[i], op)) return false;
      a.oOperands.push_back(op);
    }
    // An else without a then still adds the empty thenName, which reads as undefined, so the else
    // name keeps its own position.
    if (bThen || bElse) a.oOperands.push_back(thenName);
    if (bElse) a.oOperands.push_back(elseName);
    if (bInto) a.oOperands.push_back(into);
    // The table gives the least and greatest operand count for the opcode, both allowed, with the
    // added callbacks and register counted in.
    const uint8_t* range = kVuiOpcodeOperands[opcode];
    if (a.oOperands.size() < range[0] || a.oOperands.size() > range[1])
      return fail("'" + t[0].szText + "' with the wrong number of operands");
    function.oActions.push_back(a);
    return true;
  }

  SVmMovie& m_oMovie;
  std::vector<SVmPicture>& m_oPictures;
  std::vector<SBlock> m_oStack;
  // Points into the current line() call's string, so fail() may only run during such a call.
  std::string* m_pError = nullptr;
};

}  // namespace

bool readVectorMovieText(const std::string& text, SVmMovie& movie, std::vector<SVmPicture>& pictures,
                         std::string& error) {
  // Both outputs start empty. After a failure they hold whatever the earlier lines gave.
  movie = SVmMovie();
  pictures.clear();
  CVmTextReader reader(movie, pictures);
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::vector<SVmToken> tokens;
    // A new string for each line, since the reader takes a non-empty one as a failure already
    // reported.
    std::string reason;
    if (!vmTokenize(line, tokens, reason) || !reader.line(tokens, reason)) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  std::string reason;
  // An unclosed block has no single line at fault, so this message carries no number.
  if (!reader.finish(reason)) {
    error = reason;
    return false;
  }
  return true;
}
