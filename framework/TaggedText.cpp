/*
 * Lays out and draws text that carries tags in angle brackets for line breaks, colours and control
 * pictures. parse turns the string into a list of text runs and icons, each with a line number,
 * and wraps at the given width; position then turns line numbers and sizes into coordinates, and
 * render draws the result. They have to be called in that order, and cache has to load the shared
 * icon texture before a text with icons is parsed. Repeated parse calls add further lines below
 * the earlier ones. renderTaggedText runs the whole sequence for one string.
 */
#include "framework/TaggedText.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Language.h"
#include "core/MessageList.h"
#include "core/StrList.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "render/HUDPoly.h"
#include "render/Mini3D.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstdio>
#include <cstring>

CBitFont* gTitleFont = nullptr;
textureStruct CTaggedTextParser::controllerIconsTexture;

const STagLayoutInfo kTagButtonLayoutInfo[13] = {
    {"???", -1, 64, 64, 0, 0, 0, 0, 0, 0, 0, 0, ""},
    {"ButtonA", 0, 64, 64, 0, 0.144531f, 0.453125f, 0.734375f, 0, 0, 0, 0, ""},
    {"ButtonB", 1, 64, 64, 0.148438f, 0.285156f, 0.453125f, 0.773438f, 0, 0, 0, 0, ""},
    {"Button1", 2, 64, 64, 0.355469f, 0.46875f, 0.296875f, 0.515625f, 0, 0, 0, 0, ""},
    {"Button2", 3, 64, 64, 0.464844f, 0.578125f, 0.296875f, 0.515625f, 0, 0, 0, 0, ""},
    {"ButtonPlus", 4, 64, 64, 0.28125f, 0.355469f, 0.296875f, 0.445313f, 0, 0, 0, 0, ""},
    {"ButtonMinus", 5, 64, 64, 0.203125f, 0.277344f, 0.296875f, 0.445313f, 0, 0, 0, 0, ""},
    {"ButtonZ", 7, 64, 64, 0.285156f, 0.433594f, 0.523438f, 0.796875f, 0, 0, 0, 0, ""},
    {"ButtonC", 8, 64, 64, 0.570313f, 0.726563f, 0.296875f, 0.515625f, 0, 0, 0, 0, ""},
    {"ButtonDPadLeft", 9, 64, 64, 0, 1, 0, 0.25f, 0, 0, 1, 0, ""},
    {"ButtonDPadRight", 10, 64, 64, 0, 1, 0.25f, 0.5f, 0, 0, 0, 1, ""},
    {"ButtonDPadUp", 11, 64, 64, 0, 1, 0.5f, 0.75f, 1, 0, 0, 0, ""},
    {"ButtonDPadDown", 12, 64, 64, 0, 1, 0.75f, 1, 0, 1, 0, 0, ""},
};

const STagLayoutInfo kTagAxisLayoutInfo[4] = {
    {"AxisXLeft", 11, 64, 64, 0.5f, 0.75f, 0.25f, 0.5f, 0, 0, 0, 0, ""},
    {"AxisYLeft", 12, 64, 64, 0.5f, 0.75f, 0.25f, 0.5f, 0, 0, 0, 0, ""},
    {"AxisXRight", 8, 64, 64, 0.75f, 1, 0.25f, 0.5f, 0, 0, 0, 0, ""},
    {"AxisYRight", 9, 64, 64, 0.75f, 1, 0.25f, 0.5f, 0, 0, 0, 0, ""},
};

// The right arrow's picture follows the other three in the texture, 0.1875 further on.
const STagLayoutInfo kTagBigArrowLayoutInfo[4] = {
    {"BigArrowUp", 0, 48, 48, 0.25f, 0.433594f, 0.75f, 1, 0, 0, 0, 0, ""},
    {"BigArrowDown", 1, 48, 48, 0.4375f, 0.621094f, 0.75f, 1, 0, 0, 0, 0, ""},
    {"BigArrowLeft", 2, 48, 48, 0.625f, 0.808594f, 0.75f, 1, 0, 0, 0, 0, ""},
    {"BigArrowRight", 3, 48, 48, 0.8125f, 0.996094f, 0.75f, 1, 0, 0, 0, 0, ""},
};
const STagLayoutInfo kTagArrowUpLayoutInfo = kTagBigArrowLayoutInfo[0];
const STagLayoutInfo kTagArrowDownLayoutInfo = kTagBigArrowLayoutInfo[1];
const STagLayoutInfo kTagArrowLeftLayoutInfo = kTagBigArrowLayoutInfo[2];
const STagLayoutInfo kTagArrowRightLayoutInfo = kTagBigArrowLayoutInfo[3];

namespace {

const int kTagNameSize = 62;  // characters a tag name may hold, with its brackets 64
// Room that must stay free to the right of a tag's element; plain text may fill the width
// completely.
const int kTaggedTextLineMargin = 10;
const int kStartButtonCode = 4;

const STagLayoutInfo* findTagRow(const STagLayoutInfo* rows, int count, int code) {
  for (int i = 0; i < count; ++i)
    if (rows[i].code == code) return &rows[i];
  return nullptr;
}

// The terminator never counts as a space, so loops that skip spaces stop at the end of the text.
bool isTaggedSpace(char c) { return c != 0 && isCharSpace(c); }

// Scales the alpha in the top byte and keeps the other three: 0xFFFFFFFF at opacity 0.5 gives
// alpha 127, so 0x7FFFFFFF. The opacity has to lie within 0 to 1, since the result is shifted into
// place without a clamp.
unsigned int taggedAlpha(unsigned int color, float opacity) {
  if (color == 0) return 0;
  unsigned int alpha = static_cast<unsigned int>(255.0f * ((color >> 24) / 255.0f * opacity));
  return (color & 0x00FFFFFF) | (alpha << 24);
}

}  // namespace

// Where parsing may return to: a position in the text, the number of elements, and the
// length of the last element's text (-1 when it is not text), with that text's measure.
struct CTaggedTextParser::SBreak {
  // Index of the first character of the next line, past the space that is dropped at the break.
  int position;
  int elementCount;
  int textLength;
  // True while the line has offered no place to break. Going back to such a mark would repeat the
  // same layout.
  bool atLineStart;
};

CTaggedTextParser::CTaggedTextParser() { setDefaults(); }

void CTaggedTextParser::setDefaults() {
  m_aoElements.n(0);
  // May still be null at this point; parse then fails until a font is set.
  m_poFont = gTitleFont;
  m_fOpacity = 1.0f;
  m_nBaseColor = m_nCurrentColor = 0xFFFFFFFF;
  m_nShadowColor = 0xFF000000;
  m_eShadowType = eFontShadowDrop;
  m_nLine = 0;
}

void CTaggedTextParser::appendIcon(const STagLayoutInfo& row) {
  int index = m_aoElements.n();
  m_aoElements.n(index + 1);
  CTaggedTextElement& e = m_aoElements[index];
  float scale = m_poFont->getScale();
  e.kind = CTaggedTextElement::kIcon;
  e.line = m_nLine;
  // Icons are 30 units high at font scale 1 and keep the row's proportions: a 64 by 64 row at
  // scale 0.5 becomes 15 by 15.
  e.height = static_cast<int>(30.0f * scale);
  e.width = static_cast<int>(row.width * (30.0f / row.height) * scale);
  e.iconTexture = controllerIconsTexture;
  e.u0 = row.u0;
  e.u1 = row.u1;
  e.v0 = row.v0;
  e.v1 = row.v1;
  e.arrowUp = row.arrowUp != 0;
  e.arrowDown = row.arrowDown != 0;
  e.arrowLeft = row.arrowLeft != 0;
  e.arrowRight = row.arrowRight != 0;
  e.opacity = m_fOpacity;
}

void CTaggedTextParser::appendElement(const CTaggedTextElement& element) {
  const int index = m_aoElements.n();
  m_aoElements.n(index + 1);
  m_aoElements[index] = element;
}

// The text becomes a single element that parse never splits across lines. Text longer than the
// element's buffer is cut, and the width is measured after the cut.
void CTaggedTextParser::appendTagText(const char* text) {
  int index = m_aoElements.n();
  m_aoElements.n(index + 1);
  CTaggedTextElement& e = m_aoElements[index];
  std::snprintf(e.text, sizeof e.text, "%s", text);
  e.line = m_nLine;
  e.font = m_poFont;
  e.shadowColor = m_nShadowColor;
  e.opacity = m_fOpacity;
  e.width = static_cast<int>(m_poFont->getTextWidth(e.text));
  e.height = static_cast<int>(m_poFont->getLineGap() + m_poFont->getCharacterHeight() * m_poFont->getScale());
}

// Makes the element of a control tag; known is false for a name that no table holds.
bool CTaggedTextParser::addTagElement(const char* name, String& error, bool* known) {
  *known = true;
  const STagLayoutInfo* row = nullptr;
  int axis = -1, button = -1;
  // The order decides when a name fits several cases: the fixed start button first, then an axis
  // mapping, then a button mapping, then the select button and the arrows. Without a game object
  // the two mapping steps are skipped.
  if (__qev_stricmp(name, "startButtonName") == 0) {
    row = findTagRow(kTagButtonLayoutInfo, 13, kStartButtonCode);
  } else if (gGameBase != nullptr && (axis = gGameBase->getAxisMappingForLogicalControl(name, 0)) >= 0) {
    row = findTagRow(kTagAxisLayoutInfo, 4, axis);
  } else if (gGameBase != nullptr && (button = gGameBase->getButtonMappingForLogicalControl(name, 0)) >= 0) {
    row = findTagRow(kTagButtonLayoutInfo, 13, button);
  } else if (__qev_stricmp(name, "selectButtonName") == 0) {
    appendTagText(messageLookup("BACK"));
    return true;
  } else {
    for (const STagLayoutInfo& arrow : kTagBigArrowLayoutInfo)
      if (__qev_stricmp(name, arrow.name) == 0) row = &arrow;
    if (row == nullptr) {
      *known = false;
      error.printf("Unknown tag '%s'", name);
      return false;
    }
  }
  if (row == nullptr) appendTagText("???");
  else if (row->messageKey[0] != 0) appendTagText(messageLookup(row->messageKey));
  else appendIcon(*row);
  return true;
}

// Drops the elements made after the mark and cuts the last remaining text back to its length at
// the mark. Trailing spaces go too and the width is measured again, so that centred and
// right-aligned lines are not shifted by invisible characters.
void CTaggedTextParser::restoreBreak(const SBreak& mark) {
  m_aoElements.n(mark.elementCount);
  if (mark.textLength < 0 || mark.elementCount == 0) return;
  CTaggedTextElement& e = m_aoElements[mark.elementCount - 1];
  int length = mark.textLength;
  while (length > 0 && isTaggedSpace(e.text[length - 1])) --length;
  e.text[length] = 0;
  e.width = static_cast<int>(e.font->getTextWidth(e.text));
}

// Fills each line greedily, remembering the latest place where it may break. When something does
// not fit, it returns to that mark, closes the line and reads the same characters again for the
// next one. On failure the error text is set and the elements made so far remain.
bool CTaggedTextParser::parse(const char* text, int width, String& error) {
  if (m_poFont == nullptr) {
    error = "Tagged text has no font";
    return false;
  }
  // The colour on entry is what "color=restore" returns to. Every later exit puts it back, so a
  // colour tag does not leak into the next call.
  m_nBaseColor = m_nCurrentColor;
  if (m_aoElements.n() > 0) m_nLine = m_aoElements[m_aoElements.n() - 1].line + 1;
  const float spacing = m_poFont->getLetterSpacing();
  int p = 0;
  int lineWidth = 0;
  int lineFirstElement = m_aoElements.n();
  SBreak mark = {p, m_aoElements.n(), -1, true};
  // Captures p as the place to return to, so p must already stand at the next line's first
  // character and any removal of elements must be done before this runs.
  auto startLine = [&]() {
    lineWidth = 0;
    lineFirstElement = m_aoElements.n();
    mark = {p, m_aoElements.n(), -1, true};
  };
  // A line number without elements takes no height in position, so two "nl" tags in a row leave no
  // blank line.
  auto endLine = [&]() {
    ++m_nLine;
    startLine();
  };
  auto fail = [&]() {
    m_nCurrentColor = m_nBaseColor;
    return false;
  };
  while (text[p] != 0) {
    // Spaces at the start of a line are skipped, so a wrapped line begins flush with the others.
    if (m_aoElements.n() == lineFirstElement) {
      while (isTaggedSpace(text[p])) ++p;
      if (text[p] == 0) break;
    }
    if (text[p] == '<') {
      const char* close = std::strchr(text + p + 1, '>');
      const char* open = std::strchr(text + p + 1, '<');
      // A tag needs at least one character and its '>' before any further '<'. There is no escape,
      // so a literal '<' cannot be shown, while a lone '>' is ordinary text.
      if (close == nullptr || close == text + p + 1 || (open != nullptr && open < close)) {
        error.printf("Syntax error starting at '%20s'", text + p);
        return fail();
      }
      int nameLength = static_cast<int>(close - (text + p + 1));
      // One of the 62 bytes is for the terminator, so 61 characters pass, counted before the
      // spaces are trimmed.
      if (nameLength >= kTagNameSize) {
        error.printf("Buffer overrun: the tag starting at '%.20s' is longer than %d characters", text + p,
                     kTagNameSize - 1);
        return fail();
      }
      char name[kTagNameSize];
      std::memcpy(name, text + p + 1, nameLength);
      name[nameLength] = 0;
      trimSpace(name);
      int afterTag = static_cast<int>(close - text) + 1;
      unsigned int color = 0;
      if (__qev_stricmp(name, "newline") == 0 || __qev_stricmp(name, "nl") == 0) {
        p = afterTag;
        endLine();
        continue;
      }
      if (__qev_stricmp(name, "doubleNewLine") == 0) {
        p = afterTag;
        endLine();
        // An element without text gives the blank line its height; the line number alone would add
        // nothing.
        int index = m_aoElements.n();
        m_aoElements.n(index + 1);
        CTaggedTextElement& empty = m_aoElements[index];
        empty.line = m_nLine;
        empty.font = m_poFont;
        empty.opacity = m_fOpacity;
        empty.height = static_cast<int>(m_poFont->getLineGap() + m_poFont->getCharacterHeight() * m_poFont->getScale());
        endLine();
        continue;
      }
      // The hexadecimal number includes the alpha: "color=FFFF0000" is opaque, while
      // "color=FF0000" has alpha 0. "restore" does not begin with a hexadecimal digit, so it fails
      // here and reaches the next test.
      if (__qev_strnicmp(name, "color=", 6) == 0 && std::sscanf(name + 6, "%x", &color) == 1) {
        m_nCurrentColor = color;
        p = afterTag;
        continue;
      }
      if (__qev_stricmp(name, "color=restore") == 0) {
        m_nCurrentColor = m_nBaseColor;
        p = afterTag;
        continue;
      }
      bool known = false;
      int tagStart = p;
      if (!addTagElement(name, error, &known)) return fail();
      CTaggedTextElement& added = m_aoElements[m_aoElements.n() - 1];
      lineWidth += added.width;
      p = afterTag;
      // With a width of 200, an element that brings the line to 195 does not fit, because 195 + 10
      // is more than 200.
      if (lineWidth + kTaggedTextLineMargin > width) {
        // Alone on its line, an element stays there even when it is too wide, since another line
        // would offer no more room.
        if (m_aoElements.n() - 1 == lineFirstElement) {
          endLine();
        } else if (mark.atLineStart) {
          // Returning to the line's start would lay the same line out again for ever:
          // the element alone moves to the next line.
          p = tagStart;
          m_aoElements.n(m_aoElements.n() - 1);
          endLine();
        } else {
          // What follows the last break moves down together with the element: in "Press
          // foo<ButtonA>" the word foo goes to the next line with its tag.
          p = mark.position;
          restoreBreak(mark);
          endLine();
        }
        continue;
      }
      // A line may break after any tag element. Length -1 tells restoreBreak that there is no text
      // to cut.
      mark = {p, m_aoElements.n(), -1, false};
      continue;
    }
    // A run of text up to the next tag.
    int index = m_aoElements.n();
    m_aoElements.n(index + 1);
    // The pointer holds through the loop below because no element is added or removed until the
    // run is finished.
    CTaggedTextElement* e = &m_aoElements[index];
    e->line = m_nLine;
    e->color = m_nCurrentColor;
    e->opacity = m_fOpacity;
    e->font = m_poFont;
    e->shadowColor = m_nShadowColor;
    e->height = static_cast<int>(m_poFont->getCharacterHeight() * m_poFont->getScale());
    int length = 0;
    STextLineMeasure measure;
    measure.start();
    bool overflow = false;
    while (text[p] != 0 && text[p] != '<') {
      char c = text[p];
      if (isTaggedSpace(c)) {
        char next = text[p + 1];
        bool frenchPunctuation = getCurrentLanguage() == eLanguageFrench && (next == '!' || next == '?');
        // Set before the space itself is measured, so a space that no longer fits still ends the
        // line after a whole word. In "one two" the mark has length 3 and position 4. In French a
        // space before '!' or '?' is no break, which keeps the sign off the start of a line.
        if (!frenchPunctuation) mark = {p + 1, index + 1, length, false};
      }
      int bytes = CBitFont::getCharBytes(static_cast<unsigned char>(c));
      // Counts the bytes really present, so a multi-byte character cut off by the end of the text
      // is not read past the terminator.
      int available = 0;
      while (available < bytes && text[p + available] != 0) ++available;
      // A full buffer is treated like a full line: the run breaks at the last mark even if the
      // width has room left.
      if (length + available > CTaggedTextElement::kTextSize - 1) {
        overflow = true;
        break;
      }
      std::memcpy(e->text + length, text + p, available);
      e->text[length + available] = 0;
      // Measures on a copy, so a character that does not fit leaves the width of the accepted text
      // unchanged.
      STextLineMeasure grown = measure;
      m_poFont->measureChar(grown, e->text + length);
      if (lineWidth + static_cast<int>(grown.total(spacing)) > width) {
        e->text[length] = 0;
        overflow = true;
        break;
      }
      measure = grown;
      length += available;
      p += available;
      // A hyphen stays on its line and the break comes after it, so the mark is taken once the
      // length includes it. One unit of width must remain free.
      if (c == '-' && lineWidth + static_cast<int>(measure.total(spacing)) + 1 <= width)
        mark = {p, index + 1, length, false};
    }
    e->width = static_cast<int>(measure.total(spacing));
    if (overflow) {
      // A word wider than the whole line is an error; it is never split in the middle.
      if (mark.atLineStart) {
        error.printf("Width of %d could not fit text '%s'", width, text);
        return fail();
      }
      p = mark.position;
      restoreBreak(mark);
      // With a space directly after an icon, as in "<ButtonA> foo", the break can leave a run of
      // length 0. It is removed so that no empty element stays on the line.
      if (m_aoElements.n() > index && m_aoElements[index].text[0] == 0) m_aoElements.n(index);
      endLine();
      continue;
    }
    if (length == 0) {
      m_aoElements.n(index);
      continue;
    }
    // A colour tag ends a run but not the line, so the next run continues from this width.
    lineWidth += e->width;
  }
  m_nCurrentColor = m_nBaseColor;
  return true;
}

void CTaggedTextParser::position(int x, int y, int width, ETextAlignX alignX, ETextAlignY alignY) {
  int left = x, right = x + width;
  if (alignX == eTextAlignX_Center) {
    left = x - width / 2;
    right = x + width / 2;
  } else if (alignX == eTextAlignX_Right) {
    left = x - width;
    right = x;
  }
  int count = m_aoElements.n();
  int blockHeight = 0;
  // The first pass places the lines relative to the top of the block, because centre and bottom
  // alignment need the total height. A line is a stretch of neighbouring elements with equal line
  // numbers.
  for (int first = 0; first < count;) {
    int last = first;
    while (last + 1 < count && m_aoElements[last + 1].line == m_aoElements[first].line) ++last;
    int lineWidth = 0, lineHeight = 0;
    for (int i = first; i <= last; ++i) {
      lineWidth += m_aoElements[i].width;
      if (m_aoElements[i].height > lineHeight) lineHeight = m_aoElements[i].height;
    }
    int pen = alignX == eTextAlignX_Center ? (left + right - lineWidth) / 2
                                           : (alignX == eTextAlignX_Right ? right - lineWidth : left);
    for (int i = first; i <= last; ++i) {
      CTaggedTextElement& e = m_aoElements[i];
      e.x = pen;
      pen += e.width;
      // An icon's y is the middle of the line, matching the centred alignment in render; a text's
      // y is its top, set so that it ends at the line's bottom. With a 30 high icon and 24 high
      // text, the icon gets 15 and the text 6.
      e.y = blockHeight + (e.kind == CTaggedTextElement::kIcon ? lineHeight / 2 : lineHeight - e.height);
    }
    blockHeight += lineHeight;
    first = last + 1;
  }
  int top = alignY == eTextAlignY_Center ? y - blockHeight / 2 : (alignY == eTextAlignY_Bottom ? y - blockHeight : y);
  for (int i = 0; i < count; ++i) m_aoElements[i].y += top;
}

// Meaningful after position. The first element seeds the box, so the caller's old values do not
// matter; with no elements the box is left untouched and the result is false.
bool CTaggedTextParser::bCovers(int box[4]) const {
  for (int i = 0; i < m_aoElements.n(); ++i) {
    const CTaggedTextElement& e = m_aoElements[i];
    if (i == 0 || e.x < box[0]) box[0] = e.x;
    if (i == 0 || e.y < box[1]) box[1] = e.y;
    if (i == 0 || e.x + e.width > box[2]) box[2] = e.x + e.width;
    if (i == 0 || e.y + e.height > box[3]) box[3] = e.y + e.height;
  }
  return m_aoElements.n() > 0;
}

void CTaggedTextParser::render() {
  CBitFont* shadowFont = m_poFont;
  // The shadow type belongs to the font, which others may share, so it is changed for this drawing
  // and put back at the end.
  EFontShadowType kept = shadowFont ? shadowFont->getShadowType() : eFontShadowDrop;
  if (shadowFont) shadowFont->setShadowType(m_eShadowType);
  for (int i = 0; i < m_aoElements.n(); ++i) {
    CTaggedTextElement& e = m_aoElements[i];
    unsigned int color = taggedAlpha(e.color, e.opacity);
    if (e.kind == CTaggedTextElement::kText) {
      if (e.font != nullptr && e.text[0] != 0)
        e.font->drawText(e.text, e.x, e.y, color, taggedAlpha(e.shadowColor, e.opacity));
      continue;
    }
    CHUDPoly icon;
    icon.m_poTexture = &e.iconTexture;
    icon.m_fX = static_cast<float>(e.x);
    icon.m_fY = static_cast<float>(e.y);
    icon.m_fWidth = static_cast<float>(e.width);
    icon.m_fHeight = static_cast<float>(e.height);
    icon.m_fU0 = e.u0;
    icon.m_fU1 = e.u1;
    icon.m_fV0 = e.v0;
    icon.m_fV1 = e.v1;
    icon.m_nColor = color;
    icon.m_nAlignX = kHUDAlignNear;
    icon.m_nAlignY = kHUDAlignCentre;
    icon.draw(ePolyBlendAlpha, eClampBoth);
    // Since e.y is the icon's middle, its top and bottom edges lie half a height away: 0 and 30
    // for a 30 high icon at y 15. Each arrow is anchored to its edge by its own matching side.
    struct SArrow {
      bool on;
      const STagLayoutInfo* row;
      float x, y;
      int alignX, alignY;
    } arrows[4] = {
        {e.arrowUp, &kTagArrowUpLayoutInfo, e.x + e.width / 2.0f, e.y - e.height / 2.0f, kHUDAlignCentre, kHUDAlignNear},
        {e.arrowDown, &kTagArrowDownLayoutInfo, e.x + e.width / 2.0f, e.y + e.height / 2.0f, kHUDAlignCentre, kHUDAlignFar},
        {e.arrowLeft, &kTagArrowLeftLayoutInfo, static_cast<float>(e.x), static_cast<float>(e.y), kHUDAlignNear,
         kHUDAlignCentre},
        {e.arrowRight, &kTagArrowRightLayoutInfo, static_cast<float>(e.x + e.width), static_cast<float>(e.y),
         kHUDAlignFar, kHUDAlignCentre},
    };
    for (const SArrow& arrow : arrows) {
      if (!arrow.on) continue;
      CHUDPoly poly;
      poly.m_poTexture = &e.iconTexture;
      poly.m_fX = arrow.x;
      poly.m_fY = arrow.y;
      // Arrows keep this size whatever the font scale, unlike the icon beneath them.
      poly.m_fWidth = poly.m_fHeight = 48.0f;
      poly.m_fU0 = arrow.row->u0;
      poly.m_fU1 = arrow.row->u1;
      poly.m_fV0 = arrow.row->v0;
      poly.m_fV1 = arrow.row->v1;
      poly.m_nColor = color;
      poly.m_nAlignX = arrow.alignX;
      poly.m_nAlignY = arrow.alignY;
      poly.draw(ePolyBlendAlpha, eClampBoth);
    }
  }
  if (shadowFont) shadowFont->setShadowType(kept);
}

// Has to run before texts with icons are parsed, because appendIcon copies this texture into each
// icon element. A texture that fails to load is fatal.
void CTaggedTextParser::cache() {
  controllerIconsTexture.setName(kWiiControllerIconFilename);
  DynamicString error;
  CStrList warnings;
  if (!CMini3D::cacheTexture(&controllerIconsTexture, error, warnings)) GTFO("%s", static_cast<const char*>(error));
}

void renderTaggedText(const char* text, CBitFont* font, int x, int y, int width, ETextAlignX alignX,
                      ETextAlignY alignY) {
  CTaggedTextParser parser;
  parser.setFont(font);
  DynamicString error;
  // A text that fails to parse is replaced on screen by its error message, in white at x, y
  // without wrapping or alignment.
  if (!parser.parse(text, width, error)) {
    if (font != nullptr) font->drawText(error, x, y, 0xFFFFFFFF, 0);
    return;
  }
  parser.position(x, y, width, alignX, alignY);
  parser.render();
}

// Each enum is exported before its values, which refer to it by name.
void TaggedTextGlobals::initClass() {
  OstrelVirtualMachine::exportEnum("ETextAlignX");
  OstrelVirtualMachine::exportEnumValue("ETextAlignX", "eTextAlignX_Left", eTextAlignX_Left);
  OstrelVirtualMachine::exportEnumValue("ETextAlignX", "eTextAlignX_Center", eTextAlignX_Center);
  OstrelVirtualMachine::exportEnumValue("ETextAlignX", "eTextAlignX_Right", eTextAlignX_Right);
  OstrelVirtualMachine::exportEnum("ETextAlignY");
  OstrelVirtualMachine::exportEnumValue("ETextAlignY", "eTextAlignY_Top", eTextAlignY_Top);
  OstrelVirtualMachine::exportEnumValue("ETextAlignY", "eTextAlignY_Center", eTextAlignY_Center);
  OstrelVirtualMachine::exportEnumValue("ETextAlignY", "eTextAlignY_Bottom", eTextAlignY_Bottom);
}
