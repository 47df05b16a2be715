// The built-in components: list, tile list, option stepper, slider and dialog. Their state
// is members of their clip, so movies and programs read and set it as any member:
//   every kind: "focused" (keys go to the topmost focused component), "selectedIndex"
//   list, tile list: "m_aszListItems" (texts), "m_abEnabled", "scrollPosition"; the tile
//       list also "m_aoItemProperties", "columnCount", "columnWidth", "wrapping"
//   stepper: "m_aszOptions", "wrapping" ("wrap" wraps around the ends)
//   slider: "minimum", "maximum", "snapInterval", "value"
//   dialog: "m_bOpen", "title", "message", "m_aszButtons" (selectedIndex is the focus)
#include "kits/vectorui/VuiDraw.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const unsigned kVuiKeyEnter = 13, kVuiKeyEscape = 27, kVuiKeyLeft = 37, kVuiKeyUp = 38, kVuiKeyRight = 39,
               kVuiKeyDown = 40;
const float kVuiItemPadding = 6.0f;

// A number from a movie or a program as an int, when it is one this kit can count with.
int vuiToInt(double number, int fallback) {
  return std::isfinite(number) && std::fabs(number) < 1.0e9 ? static_cast<int>(number) : fallback;
}

// The cell a coordinate falls in along an axis of cells of that size, or -1.
int vuiCellOf(float at, float cell) {
  if (!(at >= 0.0f) || !(cell > 0.0f)) return -1;
  return vuiToInt(std::floor(static_cast<double>(at) / cell), -1);
}

SVuiValue vuiOwnMember(const CVuiClip& clip, const char* name) {
  const SVuiValue* found = clip.findMember(name);
  return found ? *found : SVuiValue();
}

int vuiIntMember(const CVuiClip& clip, const char* name, int fallback) {
  const SVuiValue v = vuiOwnMember(clip, name);
  if (v.eKind != SVuiValue::kNumber && v.eKind != SVuiValue::kString) return fallback;
  return vuiToInt(v.toNumber(), fallback);
}

double vuiNumberMember(const CVuiClip& clip, const char* name, double fallback) {
  const SVuiValue v = vuiOwnMember(clip, name);
  return v.eKind == SVuiValue::kNumber ? v.fValue : fallback;
}

CVuiArray* vuiArrayMember(const CVuiClip& clip, const char* name) { return vuiOwnMember(clip, name).array(); }

void vuiSetNumber(CVuiClip& clip, const char* name, double value) {
  clip.setMember(name, SVuiValue::makeNumber(value));
}

int vuiItemCount(const CVuiClip& clip, const char* arrayName) {
  const CVuiArray* items = vuiArrayMember(clip, arrayName);
  return items ? items->size() : 0;
}

bool vuiItemEnabled(const CVuiClip& clip, int index) {
  const CVuiArray* enabled = vuiArrayMember(clip, "m_abEnabled");
  return enabled == nullptr || index >= enabled->size() || enabled->at(index).isUndefined() || enabled->at(index).toBool();
}

const SVuiComponentDef& vuiParams(const CVuiClip& clip) { return clip.def().oComponent; }

void vuiNotify(CVuiMovieViewImpl& view, const char* name, double value) {
  const SVuiValue arg = SVuiValue::makeNumber(value);
  view.callExternal(name, &arg, 1);
}

int vuiVisibleRows(const CVuiClip& clip, int count) {
  const int rows = vuiParams(clip).nVisibleRows;
  return rows > 0 ? rows : (count > 0 ? count : 1);
}

int vuiColumns(const CVuiClip& clip) {
  const int columns = vuiIntMember(clip, "columnCount", 1);
  return columns > 0 && columns < 1000 ? columns : 1;
}

float vuiCellSize(const CVuiClip& clip) {
  const double size = vuiNumberMember(clip, "columnWidth", vuiParams(clip).fRowHeight);
  return std::isfinite(size) && size > 0.0 && size < 4096.0 ? static_cast<float>(size) : 32.0f;
}

// Moves a list's selection, keeping it in the visible rows.
void vuiListSelect(CVuiMovieViewImpl& view, CVuiClip& clip, int index) {
  vuiSetNumber(clip, "selectedIndex", index);
  const int count = vuiItemCount(clip, "m_aszListItems");
  const int rows = vuiVisibleRows(clip, count);
  int scroll = vuiIntMember(clip, "scrollPosition", 0);
  const int before = scroll;
  if (index < scroll) scroll = index;
  if (index >= scroll + rows) scroll = index - rows + 1;
  if (scroll != before) {
    vuiSetNumber(clip, "scrollPosition", scroll);
    vuiNotify(view, "scroll_position_changed", scroll);
  }
  vuiNotify(view, "list_item_changed", index);
}

bool vuiListKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned key) {
  const int count = vuiItemCount(clip, "m_aszListItems");
  const int selected = vuiIntMember(clip, "selectedIndex", 0);
  if (key == kVuiKeyUp && selected > 0 && selected <= count) vuiListSelect(view, clip, selected - 1);
  else if (key == kVuiKeyDown && selected + 1 < count && selected >= -1) vuiListSelect(view, clip, selected + 1);
  else if (key == kVuiKeyEnter && selected >= 0 && selected < count && vuiItemEnabled(clip, selected))
    vuiNotify(view, "list_item_selected", selected);
  else return false;
  return true;
}

bool vuiTileListKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned key) {
  const int count = vuiItemCount(clip, "m_aszListItems");
  const int columns = vuiColumns(clip);
  const int selected = vuiIntMember(clip, "selectedIndex", 0);
  int next = selected;
  if (key == kVuiKeyLeft) {
    if (selected % columns == 0) {
      view.callExternal("tile_list_fell_off_left", nullptr, 0);
      return true;
    }
    next = selected - 1;
  } else if (key == kVuiKeyRight) {
    if (selected % columns == columns - 1 || selected + 1 >= count) {
      view.callExternal("tile_list_fell_off_right", nullptr, 0);
      return true;
    }
    next = selected + 1;
  } else if (key == kVuiKeyUp) {
    next = selected - columns;
  } else if (key == kVuiKeyDown) {
    next = selected + columns;
  } else if (key == kVuiKeyEnter) {
    if (selected >= 0 && selected < count && vuiItemEnabled(clip, selected)) vuiNotify(view, "list_item_selected", selected);
    return true;
  } else {
    return false;
  }
  if (next < 0 || next >= count || next == selected) return true;
  vuiSetNumber(clip, "selectedIndex", next);
  vuiNotify(view, "list_item_changed", next);
  return true;
}

bool vuiStepperKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned key) {
  if (key != kVuiKeyLeft && key != kVuiKeyRight) return false;
  const int count = vuiItemCount(clip, "m_aszOptions");
  if (count == 0) return true;
  const int selected = vuiIntMember(clip, "selectedIndex", 0);
  int next = selected + (key == kVuiKeyLeft ? -1 : 1);
  const bool bWrap = std::strcmp(vuiOwnMember(clip, "wrapping").string(), "wrap") == 0;
  if (bWrap) next = (next % count + count) % count;
  else if (next < 0) next = 0;
  else if (next >= count) next = count - 1;
  if (next == selected) return true;
  vuiSetNumber(clip, "selectedIndex", next);
  vuiNotify(view, "option_stepper_value_changed", next);
  return true;
}

void vuiSliderSet(CVuiMovieViewImpl& view, CVuiClip& clip, double value) {
  const double minimum = vuiNumberMember(clip, "minimum", 0.0);
  const double maximum = vuiNumberMember(clip, "maximum", 100.0);
  const double step = vuiNumberMember(clip, "snapInterval", 1.0);
  if (step > 0.0) value = minimum + std::floor((value - minimum) / step + 0.5) * step;
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  if (value == vuiNumberMember(clip, "value", minimum)) return;
  vuiSetNumber(clip, "value", value);
  vuiNotify(view, "slider_value_changed", value);
}

bool vuiSliderKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned key) {
  if (key != kVuiKeyLeft && key != kVuiKeyRight) return false;
  const double step = vuiNumberMember(clip, "snapInterval", 1.0);
  const double value = vuiNumberMember(clip, "value", 0.0);
  vuiSliderSet(view, clip, value + (key == kVuiKeyLeft ? -1.0 : 1.0) * (step > 0.0 ? step : 1.0));
  return true;
}

bool vuiDialogOpen(const CVuiClip& clip) { return vuiOwnMember(clip, "m_bOpen").toBool(); }

bool vuiDialogKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned key) {
  if (!vuiDialogOpen(clip)) return false;
  const int buttons = vuiItemCount(clip, "m_aszButtons");
  const int focus = vuiIntMember(clip, "selectedIndex", 0);
  if (key == kVuiKeyLeft || key == kVuiKeyUp || key == kVuiKeyRight || key == kVuiKeyDown) {
    const int next = focus + (key == kVuiKeyLeft || key == kVuiKeyUp ? -1 : 1);
    if (next >= 0 && next < buttons) {
      vuiSetNumber(clip, "selectedIndex", next);
      vuiNotify(view, "dialog_focus_change", next);
    }
  } else if (key == kVuiKeyEnter && buttons > 0) {
    vuiNotify(view, "dialog_result", focus);
  } else if (key == kVuiKeyEscape && buttons > 0) {
    // Backing out answers with the last button.
    vuiNotify(view, "dialog_result", buttons - 1);
  }
  return true;
}

bool vuiDialogMethod(CVuiMovieViewImpl& view, CVuiClip& clip, const char* name, const SVuiValue* args, int argCount) {
  if (std::strcmp(name, "open") == 0) {
    SVuiValue buttons = view.newArray();
    CVuiArray* list = buttons.array();
    for (int i = 2; i < 5 && i < argCount && list; ++i)
      if (args[i].isString() && args[i].string()[0] != 0) list->push(args[i]);
    clip.setMember("title", argCount > 0 && args[0].isString() ? args[0] : view.makeString(""));
    clip.setMember("message", argCount > 1 && args[1].isString() ? args[1] : view.makeString(""));
    clip.setMember("m_aszButtons", buttons);
    int focus = argCount > 5 ? vuiToInt(args[5].toNumber(), 0) : 0;
    const int count = list ? list->size() : 0;
    if (focus < 0 || focus >= count) focus = 0;
    vuiSetNumber(clip, "selectedIndex", focus);
    clip.setMember("m_bOpen", SVuiValue::makeBool(true));
    return true;
  }
  if (std::strcmp(name, "close") == 0) {
    // The dialog closes now; the movie says so at the next Advance, as a closing
    // animation would.
    if (vuiDialogOpen(clip)) {
      clip.setMember("m_bOpen", SVuiValue::makeBool(false));
      view.deferExternal("dialog_closed", SVuiValue(), 0);
    }
    return true;
  }
  return false;
}

// Methods of the item components (lists, tile lists, steppers).
bool vuiItemMethod(CVuiMovieViewImpl& view, CVuiClip& clip, const char* arrayName, const char* name,
                   const SVuiValue* args, int argCount, SVuiValue* result) {
  CVuiArray* items = vuiArrayMember(clip, arrayName);
  CVuiArray* enabled = vuiArrayMember(clip, "m_abEnabled");
  if (std::strcmp(name, "vAddListItem") == 0 || std::strcmp(name, "vAddOption") == 0) {
    if (items == nullptr || argCount < 1) return true;
    const int index = items->size();
    items->push(args[0]);
    if (enabled) enabled->set(index, SVuiValue::makeBool(argCount < 2 || args[1].toBool()));
    return true;
  }
  if (std::strcmp(name, "vClear") == 0 || std::strcmp(name, "vClearListItems") == 0) {
    if (items) items->erase(0, items->size());
    if (enabled) enabled->erase(0, enabled->size());
    CVuiArray* properties = vuiArrayMember(clip, "m_aoItemProperties");
    if (properties) properties->erase(0, properties->size());
    vuiSetNumber(clip, "selectedIndex", 0);
    vuiSetNumber(clip, "scrollPosition", 0);
    return true;
  }
  if (std::strcmp(name, "vAddItemProperty") == 0) {
    CVuiArray* properties = vuiArrayMember(clip, "m_aoItemProperties");
    if (properties == nullptr || argCount < 3 || !args[1].isString()) return true;
    const double index = args[0].toNumber();
    if (!(index >= 0.0 && index < 4096.0)) return true;
    const int at = static_cast<int>(index);
    if (at >= properties->size() || !properties->at(at).isObject()) properties->set(at, view.newObject());
    vuiSetMember(properties->at(at), args[1].string(), args[2]);
    return true;
  }
  if (std::strcmp(name, "nGetIndex") == 0) {
    const int column = argCount > 0 ? vuiToInt(args[0].toNumber(), 0) : 0;
    const int row = argCount > 1 ? vuiToInt(args[1].toNumber(), 0) : 0;
    if (result) *result = SVuiValue::makeNumber(static_cast<double>(row) * vuiColumns(clip) + column);
    return true;
  }
  return std::strcmp(name, "invalidate") == 0 || std::strcmp(name, "validateNow") == 0 ||
         std::strcmp(name, "updateSelectedItem") == 0;
}

const char* vuiItemArrayName(UByte kind) { return kind == kVuiComponentStepper ? "m_aszOptions" : "m_aszListItems"; }

}  // namespace

void vuiComponentStart(CVuiMovieViewImpl& view, CVuiClip& clip) {
  const SVuiComponentDef& params = vuiParams(clip);
  if (params.eKind == kVuiComponentNone) return;
  clip.setMember("focused", SVuiValue::makeBool(false));
  vuiSetNumber(clip, "selectedIndex", 0);
  switch (params.eKind) {
    case kVuiComponentList:
    case kVuiComponentTileList:
      clip.setMember("m_aszListItems", view.newArray());
      clip.setMember("m_abEnabled", view.newArray());
      vuiSetNumber(clip, "scrollPosition", 0);
      if (params.eKind == kVuiComponentTileList) {
        clip.setMember("m_aoItemProperties", view.newArray());
        vuiSetNumber(clip, "columnCount", params.nVisibleRows > 0 ? params.nVisibleRows : 1);
        vuiSetNumber(clip, "columnWidth", params.fRowHeight);
        clip.setMember("wrapping", view.makeString("normal"));
      }
      break;
    case kVuiComponentStepper:
      clip.setMember("m_aszOptions", view.newArray());
      clip.setMember("wrapping", view.makeString("normal"));
      break;
    case kVuiComponentSlider:
      vuiSetNumber(clip, "minimum", params.fMinimum);
      vuiSetNumber(clip, "maximum", params.fMaximum);
      vuiSetNumber(clip, "snapInterval", params.fStep);
      vuiSetNumber(clip, "value", params.fMinimum);
      break;
    case kVuiComponentDialog:
      clip.setMember("m_bOpen", SVuiValue::makeBool(false));
      clip.setMember("m_aszButtons", view.newArray());
      break;
    default: break;
  }
}

bool vuiComponentMethod(CVuiMovieViewImpl& view, CVuiClip& clip, const char* name, const SVuiValue* args,
                        int argCount, SVuiValue* result) {
  const UByte kind = vuiParams(clip).eKind;
  switch (kind) {
    case kVuiComponentList:
    case kVuiComponentTileList:
    case kVuiComponentStepper:
      return vuiItemMethod(view, clip, vuiItemArrayName(kind), name, args, argCount, result);
    case kVuiComponentSlider:
      return std::strcmp(name, "invalidate") == 0 || std::strcmp(name, "validateNow") == 0;
    case kVuiComponentDialog: return vuiDialogMethod(view, clip, name, args, argCount);
    default: return false;
  }
}

bool vuiComponentKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned keyCode) {
  switch (vuiParams(clip).eKind) {
    case kVuiComponentList: return vuiListKey(view, clip, keyCode);
    case kVuiComponentTileList: return vuiTileListKey(view, clip, keyCode);
    case kVuiComponentStepper: return vuiStepperKey(view, clip, keyCode);
    case kVuiComponentSlider: return vuiSliderKey(view, clip, keyCode);
    case kVuiComponentDialog: return vuiDialogKey(view, clip, keyCode);
    default: return false;
  }
}

bool vuiComponentIsOpenDialog(const CVuiClip& clip) {
  return vuiParams(clip).eKind == kVuiComponentDialog && vuiDialogOpen(clip);
}

bool vuiComponentHasFocus(const CVuiClip& clip) {
  const UByte kind = vuiParams(clip).eKind;
  return kind != kVuiComponentNone && kind != kVuiComponentDialog && vuiOwnMember(clip, "focused").toBool();
}

bool vuiComponentBounds(const CVuiClip& clip, float& x0, float& y0, float& x1, float& y1) {
  const SVuiComponentDef& params = vuiParams(clip);
  x0 = y0 = 0.0f;
  x1 = params.fWidth;
  switch (params.eKind) {
    case kVuiComponentList: {
      const int count = vuiItemCount(clip, "m_aszListItems");
      y1 = params.fRowHeight * static_cast<float>(vuiVisibleRows(clip, count));
      return true;
    }
    case kVuiComponentTileList: {
      const int columns = vuiColumns(clip);
      const int count = vuiItemCount(clip, "m_aszListItems");
      const float cell = vuiCellSize(clip);
      x1 = cell * static_cast<float>(columns);
      y1 = cell * static_cast<float>((count + columns - 1) / columns > 0 ? (count + columns - 1) / columns : 1);
      return true;
    }
    case kVuiComponentStepper:
    case kVuiComponentSlider: y1 = params.fRowHeight; return true;
    case kVuiComponentDialog:
      if (!vuiDialogOpen(clip)) return false;
      y1 = params.fRowHeight * 5.0f;
      return true;
    default: return false;
  }
}

// Pointer -----------------------------------------------------------------------------------

namespace {

// Which item a point falls on, or -1.
int vuiItemAt(const CVuiClip& clip, float x, float y) {
  const SVuiComponentDef& params = vuiParams(clip);
  const int count = vuiItemCount(clip, "m_aszListItems");
  if (params.eKind == kVuiComponentList) {
    if (!(x >= 0.0f && x < params.fWidth)) return -1;
    const int row = vuiCellOf(y, params.fRowHeight);
    if (row < 0 || row >= vuiVisibleRows(clip, count)) return -1;
    const int index = row + vuiIntMember(clip, "scrollPosition", 0);
    return index < count ? index : -1;
  }
  const float cell = vuiCellSize(clip);
  const int columns = vuiColumns(clip);
  const int column = vuiCellOf(x, cell), row = vuiCellOf(y, cell);
  if (column < 0 || column >= columns || row < 0 || row > count) return -1;
  const int index = row * columns + column;
  return index < count ? index : -1;
}

bool vuiItemPointer(CVuiMovieViewImpl& view, CVuiClip& clip, GFxEvent::EventType type, float x, float y) {
  const int index = vuiItemAt(clip, x, y);
  const int over = vuiIntMember(clip, "m_nRolledOver", -1);
  if (type == GFxEvent::MouseMove && index != over) {
    if (over >= 0) vuiNotify(view, "list_item_rolled_out", over);
    vuiSetNumber(clip, "m_nRolledOver", index);
    if (index >= 0) vuiNotify(view, "list_item_rolled_over", index);
  }
  if (index < 0) return false;
  if (type == GFxEvent::MouseDown && vuiItemEnabled(clip, index)) {
    if (index != vuiIntMember(clip, "selectedIndex", 0)) {
      vuiSetNumber(clip, "selectedIndex", index);
      vuiNotify(view, "list_item_changed", index);
    }
    vuiNotify(view, "list_item_selected", index);
  }
  return true;
}

// The dialog's buttons share its bottom row.
int vuiDialogButtonAt(const CVuiClip& clip, float x, float y) {
  const SVuiComponentDef& params = vuiParams(clip);
  const int buttons = vuiItemCount(clip, "m_aszButtons");
  if (buttons == 0 || !(y >= params.fRowHeight * 4.0f && y < params.fRowHeight * 5.0f) ||
      !(x >= 0.0f && x < params.fWidth))
    return -1;
  const int button = vuiCellOf(x, params.fWidth / static_cast<float>(buttons));
  return button < buttons ? button : buttons - 1;
}

}  // namespace

bool vuiComponentPointer(CVuiMovieViewImpl& view, CVuiClip& clip, GFxEvent::EventType type, float x, float y) {
  const SVuiComponentDef& params = vuiParams(clip);
  switch (params.eKind) {
    case kVuiComponentList:
    case kVuiComponentTileList: return vuiItemPointer(view, clip, type, x, y);
    case kVuiComponentStepper:
      if (x < 0.0f || x >= params.fWidth || y < 0.0f || y >= params.fRowHeight) return false;
      if (type == GFxEvent::MouseDown && x < params.fRowHeight) vuiStepperKey(view, clip, kVuiKeyLeft);
      if (type == GFxEvent::MouseDown && x >= params.fWidth - params.fRowHeight) vuiStepperKey(view, clip, kVuiKeyRight);
      return true;
    case kVuiComponentSlider:
      if (x < 0.0f || x >= params.fWidth || y < 0.0f || y >= params.fRowHeight) return false;
      if (type == GFxEvent::MouseDown && params.fWidth > 0.0f) {
        const double minimum = vuiNumberMember(clip, "minimum", 0.0), maximum = vuiNumberMember(clip, "maximum", 100.0);
        vuiSliderSet(view, clip, minimum + (maximum - minimum) * x / params.fWidth);
      }
      return true;
    case kVuiComponentDialog: {
      if (!vuiDialogOpen(clip)) return false;
      const int button = vuiDialogButtonAt(clip, x, y);
      if (button < 0) return true;
      if (type == GFxEvent::MouseMove && button != vuiIntMember(clip, "selectedIndex", 0)) {
        vuiSetNumber(clip, "selectedIndex", button);
        vuiNotify(view, "dialog_focus_change", button);
      } else if (type == GFxEvent::MouseDown) {
        vuiNotify(view, "dialog_result", button);
      }
      return true;
    }
    default: return false;
  }
}

// Drawing -----------------------------------------------------------------------------------

namespace {

SVuiTextStyle vuiItemStyle(CVuiDrawer& drawer, const CVuiClip& clip, float x, float y, float w, float h, UInt32 colour,
                           UByte align) {
  const SVuiComponentDef& params = vuiParams(clip);
  const CVuiMovieData& data = clip.m_poMovie->data();
  SVuiTextStyle style;
  style.oFont = vuiFindFont(drawer.view().states(), clip.m_poMovie,
                            params.nFont == kVuiNone ? nullptr : data.string(params.nFont));
  style.fSize = params.fTextSize > 0.0f ? params.fTextSize : h * 0.6f;
  style.nColour = colour;
  style.eAlign = align;
  style.eAutoSize = kVuiAutoSizeNone;
  style.bWrap = false;
  style.x = x;
  // Centred in the row: the line is 1.2 sizes high with its gutter above.
  style.y = y + (h - style.fSize * 1.2f) * 0.5f - 2.0f;
  style.w = w;
  style.h = h;
  return style;
}

void vuiDrawItemText(CVuiDrawer& drawer, const CVuiClip& clip, const float m[6], const SVuiColourTransform& cx,
                     const SVuiValue& item, float x, float y, float w, float h, UInt32 colour, UByte align) {
  SVuiValue shown = drawer.view().translate(item, clip.m_poName ? clip.m_poName->text() : "");
  SVuiTextStyle style = vuiItemStyle(drawer, clip, x, y, w, h, colour, align);
  drawer.text(m, cx, style, shown.string(), SVuiValue());
}

void vuiDrawList(CVuiDrawer& drawer, const CVuiClip& clip, const float m[6], const SVuiColourTransform& cx) {
  const SVuiComponentDef& params = vuiParams(clip);
  const CVuiArray* items = vuiArrayMember(clip, "m_aszListItems");
  const int count = items ? items->size() : 0;
  const int rows = vuiVisibleRows(clip, count);
  const int scroll = vuiIntMember(clip, "scrollPosition", 0);
  const int selected = vuiIntMember(clip, "selectedIndex", 0);
  drawer.fillRect(m, 0.0f, 0.0f, params.fWidth, params.fRowHeight * rows, params.nBackColour, cx);
  for (int row = 0; row < rows; ++row) {
    const int index = scroll + row;
    if (index < 0 || index >= count) continue;
    const float y = params.fRowHeight * row;
    if (index == selected) drawer.fillRect(m, 0.0f, y, params.fWidth, params.fRowHeight, params.nHighlightColour, cx);
    const UInt32 colour = vuiItemEnabled(clip, index) ? params.nTextColour : params.nDisabledColour;
    vuiDrawItemText(drawer, clip, m, cx, items->at(index), kVuiItemPadding, y, params.fWidth - 2.0f * kVuiItemPadding,
                    params.fRowHeight, colour, kVuiAlignLeft);
  }
}

void vuiDrawTileList(CVuiDrawer& drawer, const CVuiClip& clip, const float m[6], const SVuiColourTransform& cx) {
  const SVuiComponentDef& params = vuiParams(clip);
  const CVuiArray* items = vuiArrayMember(clip, "m_aszListItems");
  const int count = items ? items->size() : 0;
  const int columns = vuiColumns(clip);
  const float cell = vuiCellSize(clip);
  const int selected = vuiIntMember(clip, "selectedIndex", 0);
  for (int i = 0; i < count && i < 1024; ++i) {
    const float x = cell * static_cast<float>(i % columns), y = cell * static_cast<float>(i / columns);
    drawer.fillRect(m, x + 1.0f, y + 1.0f, cell - 2.0f, cell - 2.0f, params.nBackColour, cx);
    if (i == selected) drawer.outlineRect(m, x, y, cell, cell, 2.0f, params.nHighlightColour, cx);
    const UInt32 colour = vuiItemEnabled(clip, i) ? params.nTextColour : params.nDisabledColour;
    vuiDrawItemText(drawer, clip, m, cx, items->at(i), x, y, cell, cell, colour, kVuiAlignCenter);
  }
}

void vuiDrawStepper(CVuiDrawer& drawer, const CVuiClip& clip, const float m[6], const SVuiColourTransform& cx) {
  const SVuiComponentDef& params = vuiParams(clip);
  const CVuiArray* options = vuiArrayMember(clip, "m_aszOptions");
  const int selected = vuiIntMember(clip, "selectedIndex", 0);
  const float h = params.fRowHeight;
  drawer.fillRect(m, 0.0f, 0.0f, params.fWidth, h, params.nBackColour, cx);
  const UInt32 arrows = vuiComponentHasFocus(clip) ? params.nHighlightColour : params.nDisabledColour;
  // The arrows are the kit's own marks, not texts to translate.
  drawer.text(m, cx, vuiItemStyle(drawer, clip, 0.0f, 0.0f, h, h, arrows, kVuiAlignCenter), "<", SVuiValue());
  drawer.text(m, cx, vuiItemStyle(drawer, clip, params.fWidth - h, 0.0f, h, h, arrows, kVuiAlignCenter), ">",
              SVuiValue());
  if (options != nullptr && selected >= 0 && selected < options->size())
    vuiDrawItemText(drawer, clip, m, cx, options->at(selected), h, 0.0f, params.fWidth - 2.0f * h, h,
                    params.nTextColour, kVuiAlignCenter);
}

void vuiDrawSlider(CVuiDrawer& drawer, const CVuiClip& clip, const float m[6], const SVuiColourTransform& cx) {
  const SVuiComponentDef& params = vuiParams(clip);
  const double minimum = vuiNumberMember(clip, "minimum", 0.0), maximum = vuiNumberMember(clip, "maximum", 100.0);
  const double value = vuiNumberMember(clip, "value", minimum);
  const float h = params.fRowHeight;
  drawer.fillRect(m, 0.0f, h * 0.5f - 2.0f, params.fWidth, 4.0f, params.nTextColour, cx);
  double at = maximum > minimum ? (value - minimum) / (maximum - minimum) : 0.0;
  if (!(at >= 0.0)) at = 0.0;
  if (at > 1.0) at = 1.0;
  const float thumb = 8.0f;
  drawer.fillRect(m, static_cast<float>(at) * (params.fWidth - thumb), 0.0f, thumb, h,
                  vuiComponentHasFocus(clip) ? params.nHighlightColour : params.nDisabledColour, cx);
}

void vuiDrawDialog(CVuiDrawer& drawer, const CVuiClip& clip, const float m[6], const SVuiColourTransform& cx) {
  if (!vuiDialogOpen(clip)) return;
  const SVuiComponentDef& params = vuiParams(clip);
  const float row = params.fRowHeight, width = params.fWidth;
  drawer.fillRect(m, 0.0f, 0.0f, width, row * 5.0f, params.nBackColour, cx);
  drawer.outlineRect(m, 0.0f, 0.0f, width, row * 5.0f, 2.0f, params.nHighlightColour, cx);
  vuiDrawItemText(drawer, clip, m, cx, vuiOwnMember(clip, "title"), kVuiItemPadding, 0.0f,
                  width - 2.0f * kVuiItemPadding, row, params.nTextColour, kVuiAlignCenter);
  SVuiValue message = drawer.view().translate(vuiOwnMember(clip, "message"), "message");
  SVuiTextStyle style = vuiItemStyle(drawer, clip, kVuiItemPadding, row, width - 2.0f * kVuiItemPadding, row * 3.0f,
                                     params.nTextColour, kVuiAlignCenter);
  style.y = row;
  style.bWrap = true;
  drawer.text(m, cx, style, message.string(), SVuiValue());
  const CVuiArray* buttons = vuiArrayMember(clip, "m_aszButtons");
  const int count = buttons ? buttons->size() : 0;
  const int focus = vuiIntMember(clip, "selectedIndex", 0);
  for (int i = 0; i < count; ++i) {
    const float w = width / static_cast<float>(count), x = w * static_cast<float>(i);
    if (i == focus) drawer.fillRect(m, x + 4.0f, row * 4.0f, w - 8.0f, row - 4.0f, params.nHighlightColour, cx);
    vuiDrawItemText(drawer, clip, m, cx, buttons->at(i), x, row * 4.0f, w, row - 4.0f, params.nTextColour,
                    kVuiAlignCenter);
  }
}

}  // namespace

void vuiComponentDraw(CVuiDrawer& drawer, CVuiClip& clip, const float m[6], const SVuiColourTransform& cx) {
  switch (vuiParams(clip).eKind) {
    case kVuiComponentList: vuiDrawList(drawer, clip, m, cx); break;
    case kVuiComponentTileList: vuiDrawTileList(drawer, clip, m, cx); break;
    case kVuiComponentStepper: vuiDrawStepper(drawer, clip, m, cx); break;
    case kVuiComponentSlider: vuiDrawSlider(drawer, clip, m, cx); break;
    case kVuiComponentDialog: vuiDrawDialog(drawer, clip, m, cx); break;
    default: break;
  }
}
