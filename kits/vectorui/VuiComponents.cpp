// The built-in components: list, tile list, option stepper, slider and dialog. Their state
// is members of their clip, so movies and programs read and set it as any member:
//   every kind: "focused" (keys go to the topmost focused component), "selectedIndex"
//   list, tile list: "m_aszListItems" (texts), "m_abEnabled", "scrollPosition"; the tile
//       list also "m_aoItemProperties" (a tile whose "locked" is true is drawn dimmed; with
//       the movie's "icons SYMBOL PROPERTY", a tile whose PROPERTY is set shows SYMBOL at the
//       frame it labels, child "icon<tile>", in place of its text),
//       "columnCount", "columnWidth", "wrapping"; the list
//       also "m_aoRowControls": per row an object with a stepper's "m_aszOptions" and
//       "selectedIndex", or a slider's "minimum", "maximum", "snapInterval" and "value"
//       (and "kind", "stepper" or "slider"), drawn in the right half of the row
//   stepper: "m_aszOptions", "wrapping" ("wrap" wraps around the ends)
//   slider: "minimum", "maximum", "snapInterval", "value"
//   dialog: "m_bOpen", "title", "message", "m_aszButtons" (selectedIndex is the focus)
//   scroll bar: "position", "minimum", "maximum" (set together by its method
//       "setScrollProperties" (page size, minimum, maximum); it steps by one whatever the page
//       size, so that is not kept), "ignoreInput"; draws nothing of its own: the clip's own
//       children show what it scrolls
#include "kits/vectorui/VuiDraw.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The key codes the components answer to. The pointer code passes the left and right ones to
// vuiStepperKey too, so a press on an arrow acts exactly as the key does.
const unsigned kVuiKeyEnter = 13, kVuiKeyEscape = 27, kVuiKeyLeft = 37, kVuiKeyUp = 38, kVuiKeyRight = 39,
               kVuiKeyDown = 40;
const float kVuiItemPadding = 6.0f;
// A locked tile's icon shows faint, as its tile does.
const float kVuiLockedIconAlpha = 35.0f;

// A number from a movie or a program as an int, when it is one this kit can count with.
int vuiToInt(double number, int fallback) {
  // NaN, infinities and magnitudes from 1e9 up give the fallback, because casting a double that
  // doesn't fit an int is undefined. The bound also leaves room to add or subtract one afterwards
  // without overflow.
  return std::isfinite(number) && std::fabs(number) < 1.0e9 ? static_cast<int>(number) : fallback;
}

// The cell a coordinate falls in along an axis of cells of that size, or -1.
int vuiCellOf(float at, float cell) {
  // Written as negated comparisons so that NaN is turned away too. For example, 70 along cells of
  // 32 is 2.19, which floors to cell 2.
  if (!(at >= 0.0f) || !(cell > 0.0f)) return -1;
  return vuiToInt(std::floor(static_cast<double>(at) / cell), -1);
}

// Reads a member found on the clip and gives an undefined value when there is none, so callers can
// convert or test the result without a null check.
SVuiValue vuiOwnMember(const CVuiClip& clip, const char* name) {
  const SVuiValue* found = clip.findMember(name);
  return found ? *found : SVuiValue();
}

// Takes numbers and also texts that hold numbers, since movies and programs may store either. Any
// other kind, or a number vuiToInt refuses, gives the fallback.
int vuiIntMember(const CVuiClip& clip, const char* name, int fallback) {
  const SVuiValue v = vuiOwnMember(clip, name);
  if (v.eKind != SVuiValue::kNumber && v.eKind != SVuiValue::kString) return fallback;
  return vuiToInt(v.toNumber(), fallback);
}

// Stricter than vuiIntMember about the kind: a text gives the fallback. The number itself comes
// back as stored, with no range check, so a caller that needs limits applies its own, as
// vuiCellSize does.
double vuiNumberMember(const CVuiClip& clip, const char* name, double fallback) {
  const SVuiValue v = vuiOwnMember(clip, name);
  return v.eKind == SVuiValue::kNumber ? v.fValue : fallback;
}

// Null when the member is missing or no array, which callers must test. The value read is a
// temporary, so use the pointer only while the clip's member still holds that array.
CVuiArray* vuiArrayMember(const CVuiClip& clip, const char* name) { return vuiOwnMember(clip, name).array(); }

void vuiSetNumber(CVuiClip& clip, const char* name, double value) {
  clip.setMember(name, SVuiValue::makeNumber(value));
}

int vuiItemCount(const CVuiClip& clip, const char* arrayName) {
  const CVuiArray* items = vuiArrayMember(clip, arrayName);
  return items ? items->size() : 0;
}

// Only an entry that is present and false disables an item: with no array, a short array or an
// undefined entry the item counts as enabled. The index must not be negative; callers check that
// first.
bool vuiItemEnabled(const CVuiClip& clip, int index) {
  const CVuiArray* enabled = vuiArrayMember(clip, "m_abEnabled");
  return enabled == nullptr || index >= enabled->size() || enabled->at(index).isUndefined() || enabled->at(index).toBool();
}

const SVuiComponentDef& vuiParams(const CVuiClip& clip) { return clip.def().oComponent; }

// Tells the program of a change through one numeric argument. Callers write the clip's members
// first, so a program that reads them back during the call finds the new state.
void vuiNotify(CVuiMovieViewImpl& view, const char* name, double value) {
  const SVuiValue arg = SVuiValue::makeNumber(value);
  view.callExternal(name, &arg, 1);
}

// The movie's fixed row count, or one row for each item when it sets none. An empty list still
// counts one row, so its area doesn't vanish.
int vuiVisibleRows(const CVuiClip& clip, int count) {
  const int rows = vuiParams(clip).nVisibleRows;
  return rows > 0 ? rows : (count > 0 ? count : 1);
}

// Kept within 1 to 999, because callers divide by it and take remainders with it. A zero, negative
// or huge columnCount set by a program falls back to a single column.
int vuiColumns(const CVuiClip& clip) {
  const int columns = vuiIntMember(clip, "columnCount", 1);
  return columns > 0 && columns < 1000 ? columns : 1;
}

// The side of a square tile: the columnWidth member, or the movie's row height when that isn't a
// number. A size outside 0 to 4096, whichever of the two it came from, becomes 32.
float vuiCellSize(const CVuiClip& clip) {
  const double size = vuiNumberMember(clip, "columnWidth", vuiParams(clip).fRowHeight);
  return std::isfinite(size) && size > 0.0 && size < 4096.0 ? static_cast<float>(size) : 32.0f;
}

// Moves a list's selection, keeping it in the visible rows.
void vuiListSelect(CVuiMovieViewImpl& view, CVuiClip& clip, int index) {
  // The selection is stored before any notice goes out, and the scroll notice comes before the
  // item notice.
  vuiSetNumber(clip, "selectedIndex", index);
  const int count = vuiItemCount(clip, "m_aszListItems");
  const int rows = vuiVisibleRows(clip, count);
  int scroll = vuiIntMember(clip, "scrollPosition", 0);
  const int before = scroll;
  if (index < scroll) scroll = index;
  // Scrolls just far enough to show the item in the last row. With 5 rows, scroll 0 and index 5,
  // the scroll becomes 5 - 5 + 1 = 1, showing items 1 to 5.
  if (index >= scroll + rows) scroll = index - rows + 1;
  if (scroll != before) {
    vuiSetNumber(clip, "scrollPosition", scroll);
    vuiNotify(view, "scroll_position_changed", scroll);
  }
  vuiNotify(view, "list_item_changed", index);
}

// Returns false when the key changes nothing, such as up on the first item or down on the last, so
// the caller can tell that the list did not take it.
bool vuiListKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned key) {
  const int count = vuiItemCount(clip, "m_aszListItems");
  const int selected = vuiIntMember(clip, "selectedIndex", 0);
  // A selection equal to count is let through, so after the array has shrunk by one, up still
  // lands on the last item. Likewise down accepts -1, no selection, and goes to item 0. Disabled
  // items can be selected this way; only Enter refuses them.
  if (key == kVuiKeyUp && selected > 0 && selected <= count) vuiListSelect(view, clip, selected - 1);
  else if (key == kVuiKeyDown && selected + 1 < count && selected >= -1) vuiListSelect(view, clip, selected + 1);
  else if (key == kVuiKeyEnter && selected >= 0 && selected < count && vuiItemEnabled(clip, selected))
    vuiNotify(view, "list_item_selected", selected);
  else return false;
  return true;
}

// Unlike the plain list, this takes all four arrows and Enter even when nothing moves. Sideways
// moves stay in the row and report falling off its end; vertical moves past the tiles are dropped
// quietly.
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
    // The last row may be short, so the last tile counts as a right edge too. With 4 columns and
    // 10 tiles, tile 9 is in column 1, yet right falls off because 10 is no tile.
    if (selected % columns == columns - 1 || selected + 1 >= count) {
      view.callExternal("tile_list_fell_off_right", nullptr, 0);
      return true;
    }
    next = selected + 1;
  } else if (key == kVuiKeyUp) {
    next = selected - columns;
  } else if (key == kVuiKeyDown) {
    // A step down needs a tile directly below. With 4 columns and 10 tiles, tile 7 would go to 11,
    // which the range check further down rejects, so the selection stays.
    next = selected + columns;
  } else if (key == kVuiKeyEnter) {
    if (selected >= 0 && selected < count && vuiItemEnabled(clip, selected)) vuiNotify(view, "list_item_selected", selected);
    return true;
  } else {
    return false;
  }
  // Runs before anything is stored, so an out-of-range step leaves the selection alone and sends
  // no notice.
  if (next < 0 || next >= count || next == selected) return true;
  vuiSetNumber(clip, "selectedIndex", next);
  vuiNotify(view, "list_item_changed", next);
  return true;
}

// A stepper's choice one step to the left (-1) or right (+1) of the selected one, wrapping
// around the ends or stopping at them.
int vuiStepperNext(int selected, int count, int direction, bool bWrap) {
  int next = selected + direction;
  // In C++ the remainder of a negative number is negative, hence the added count. With 4 options,
  // left from 0 gives -1, then -1 + 4 = 3; right from 3 gives 4 % 4 = 0. The count must be above
  // zero, which callers check.
  if (bWrap) next = (next % count + count) % count;
  else if (next < 0) next = 0;
  else if (next >= count) next = count - 1;
  return next;
}

// A slider's value snapped to its steps from the minimum and kept within its range.
double vuiSliderSnap(double value, double minimum, double maximum, double step) {
  // Rounds to the nearest step counted from the minimum, not from zero. With minimum 0 and step 5,
  // 37 gives floor(7.4 + 0.5) = 7 steps, so 35. A step of zero or less leaves the value unsnapped.
  if (step > 0.0) value = minimum + std::floor((value - minimum) / step + 0.5) * step;
  if (value < minimum) value = minimum;
  // Clamping comes after snapping, since rounding can overshoot. From 0 to 100 in steps of 30, 110
  // snaps to 120 and is cut to 100, so the maximum can be reached even when it lies on no step.
  if (value > maximum) value = maximum;
  return value;
}

// Left and right count as taken even with no options or at an end that doesn't wrap; other keys go
// back to the caller. vuiComponentPointer also calls this for a press on an arrow.
bool vuiStepperKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned key) {
  if (key != kVuiKeyLeft && key != kVuiKeyRight) return false;
  const int count = vuiItemCount(clip, "m_aszOptions");
  if (count == 0) return true;
  const int selected = vuiIntMember(clip, "selectedIndex", 0);
  // Only the exact text "wrap" wraps. The member starts as "normal", which stops at the ends.
  const bool bWrap = std::strcmp(vuiOwnMember(clip, "wrapping").string(), "wrap") == 0;
  const int next = vuiStepperNext(selected, count, key == kVuiKeyLeft ? -1 : 1, bWrap);
  // Reached at an end without wrapping, or when a single option wraps onto itself. The program
  // hears only of real changes.
  if (next == selected) return true;
  vuiSetNumber(clip, "selectedIndex", next);
  vuiNotify(view, "option_stepper_value_changed", next);
  return true;
}

// The shared way in for keys and pointer: it snaps the wanted value, then stores and reports it
// only if it differs from the current one.
void vuiSliderSet(CVuiMovieViewImpl& view, CVuiClip& clip, double value) {
  const double minimum = vuiNumberMember(clip, "minimum", 0.0);
  const double maximum = vuiNumberMember(clip, "maximum", 100.0);
  value = vuiSliderSnap(value, minimum, maximum, vuiNumberMember(clip, "snapInterval", 1.0));
  if (value == vuiNumberMember(clip, "value", minimum)) return;
  vuiSetNumber(clip, "value", value);
  vuiNotify(view, "slider_value_changed", value);
}

bool vuiSliderKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned key) {
  if (key != kVuiKeyLeft && key != kVuiKeyRight) return false;
  const double step = vuiNumberMember(clip, "snapInterval", 1.0);
  const double value = vuiNumberMember(clip, "value", 0.0);
  // Moves by one snap interval, or by 1 when the slider doesn't snap. Going past an end is fine
  // here, since vuiSliderSet clamps the result.
  vuiSliderSet(view, clip, value + (key == kVuiKeyLeft ? -1.0 : 1.0) * (step > 0.0 ? step : 1.0));
  return true;
}

// A scroll bar steps its position by one, up or left back and down or right on, within its
// range, and says so; while it ignores input the keys are its own and do nothing.
bool vuiScrollBarKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned key) {
  int direction = 0;
  if (key == kVuiKeyUp || key == kVuiKeyLeft) direction = -1;
  else if (key == kVuiKeyDown || key == kVuiKeyRight) direction = 1;
  if (direction == 0) return false;
  // Checked after the direction, so a bar that ignores input still takes the arrow keys but leaves
  // all others to the caller.
  if (vuiOwnMember(clip, "ignoreInput").toBool()) return true;
  const int minimum = vuiIntMember(clip, "minimum", 0);
  const int maximum = vuiIntMember(clip, "maximum", 0);
  const int position = vuiIntMember(clip, "position", minimum);
  const int next = position + direction;
  // At an end the key is still taken, but nothing is stored and no notice is sent. With minimum
  // and maximum both 0, as at the start, every step ends here.
  if (next < minimum || next > maximum) return true;
  vuiSetNumber(clip, "position", next);
  vuiNotify(view, "scroll_position_changed", next);
  return true;
}

// "setScrollProperties" (page size, minimum, maximum): the range, the position kept within it;
// the bar steps by one, so the page size is not kept.
bool vuiScrollBarMethod(CVuiClip& clip, const char* name, const SVuiValue* args, int argCount) {
  // The names "invalidate" and "validateNow" are accepted with nothing to do. Any other name gives
  // false, meaning the method is unknown here.
  if (std::strcmp(name, "setScrollProperties") != 0)
    return std::strcmp(name, "invalidate") == 0 || std::strcmp(name, "validateNow") == 0;
  // With too few arguments the call is still taken as known, but the old range stays.
  if (argCount < 3) return true;
  const int minimum = vuiToInt(args[1].toNumber(), 0);
  int maximum = vuiToInt(args[2].toNumber(), minimum);
  // Keeps the range from turning inside out, so that the clamping below always has an answer. A
  // minimum of 5 with a maximum of 2 becomes 5 to 5.
  if (maximum < minimum) maximum = minimum;
  vuiSetNumber(clip, "minimum", minimum);
  vuiSetNumber(clip, "maximum", maximum);
  int position = vuiIntMember(clip, "position", minimum);
  if (position < minimum) position = minimum;
  if (position > maximum) position = maximum;
  // The position is written back without a notice, even when the new range moved it; only key
  // steps report a change.
  vuiSetNumber(clip, "position", position);
  return true;
}

// Row controls of a list: the option screens' steppers and sliders live in the list's
// rows, moved by "vHandleOptionInput" on the selected row.

const int kVuiMaxListRows = 4096;

// The row a movie or program names, or -1.
int vuiRowIndex(const SVuiValue& arg) {
  const double index = arg.toNumber();
  // NaN fails both comparisons and gives -1. A fraction is cut, so 2.7 names row 2. The limit also
  // bounds the index that vuiMakeRowControl later hands to the control array.
  return index >= 0.0 && index < kVuiMaxListRows ? static_cast<int>(index) : -1;
}

// Reads a number from a control object rather than from a clip. Unlike vuiNumberMember it also
// turns away NaN and infinities, so the row controls calculate with finite numbers.
double vuiObjectNumber(const SVuiValue& object, const char* name, double fallback) {
  SVuiValue value;
  if (!vuiGetMember(object, name, value) || value.eKind != SVuiValue::kNumber || !std::isfinite(value.fValue))
    return fallback;
  return value.fValue;
}

// Tests the control's "kind" text. A value that is no object is of no kind, so callers may pass
// the undefined value vuiRowControl gives for a bare row.
bool vuiControlIs(const SVuiValue& control, const char* kind) {
  SVuiValue value;
  return control.isObject() && vuiGetMember(control, "kind", value) && std::strcmp(value.string(), kind) == 0;
}

// The control of a row, or undefined.
SVuiValue vuiRowControl(const CVuiClip& clip, int row) {
  const CVuiArray* controls = vuiArrayMember(clip, "m_aoRowControls");
  // A negative row is an ordinary case: vuiMoveRowControl passes -1 when the list has no usable
  // selection.
  if (controls == nullptr || row < 0 || row >= controls->size() || !controls->at(row).isObject()) return SVuiValue();
  return controls->at(row);
}

// The row's control of the kind, made afresh when the row has none or one of another kind.
SVuiValue vuiMakeRowControl(CVuiMovieViewImpl& view, CVuiClip& clip, int row, const char* kind) {
  SVuiValue control = vuiRowControl(clip, row);
  // A control of the right kind is kept with its contents, which is what lets repeated calls of
  // vuiAddRowOption build up one stepper's options.
  if (vuiControlIs(control, kind)) return control;
  CVuiArray* controls = vuiArrayMember(clip, "m_aoRowControls");
  if (controls == nullptr) return SVuiValue();
  control = view.newObject();
  vuiSetMember(control, "kind", view.makeString(kind));
  // A stepper needs its option array before the first option can be pushed. A slider gets no
  // members here because vuiSetRowSlider writes all of them right after.
  if (std::strcmp(kind, "stepper") == 0) {
    vuiSetMember(control, "m_aszOptions", view.newArray());
    vuiSetMember(control, "selectedIndex", SVuiValue::makeNumber(0));
  }
  // Replaces a control of another kind outright, so its old options or range are lost.
  controls->set(row, control);
  return control;
}

// The arguments are the row, the option and, if given, whether that option becomes the selected
// one. A call with fewer than two arguments or a bad row does nothing.
void vuiAddRowOption(CVuiMovieViewImpl& view, CVuiClip& clip, const SVuiValue* args, int argCount) {
  const int row = argCount >= 2 ? vuiRowIndex(args[0]) : -1;
  if (row < 0) return;
  const SVuiValue control = vuiMakeRowControl(view, clip, row, "stepper");
  SVuiValue options;
  vuiGetMember(control, "m_aszOptions", options);
  CVuiArray* list = options.array();
  if (list == nullptr) return;
  // Taken before the push, so it is the new option's own index and can serve as selectedIndex.
  const int index = list->size();
  list->push(args[1]);
  if (argCount > 2 && args[2].toBool()) vuiSetMember(control, "selectedIndex", SVuiValue::makeNumber(index));
}

// The arguments are the row, minimum, maximum, step and value, all required. Each number that
// isn't finite is replaced, so the stored control always holds a usable range. No notice is sent
// for the value set here.
void vuiSetRowSlider(CVuiMovieViewImpl& view, CVuiClip& clip, const SVuiValue* args, int argCount) {
  const int row = argCount >= 5 ? vuiRowIndex(args[0]) : -1;
  if (row < 0) return;
  const double minimum = std::isfinite(args[1].toNumber()) ? args[1].toNumber() : 0.0;
  double maximum = std::isfinite(args[2].toNumber()) ? args[2].toNumber() : minimum;
  if (maximum < minimum) maximum = minimum;
  // Zero stands for no snapping. vuiMoveRowControl then moves by 1 instead.
  const double step = std::isfinite(args[3].toNumber()) && args[3].toNumber() > 0.0 ? args[3].toNumber() : 0.0;
  const double value = std::isfinite(args[4].toNumber()) ? args[4].toNumber() : minimum;
  const SVuiValue control = vuiMakeRowControl(view, clip, row, "slider");
  vuiSetMember(control, "minimum", SVuiValue::makeNumber(minimum));
  vuiSetMember(control, "maximum", SVuiValue::makeNumber(maximum));
  vuiSetMember(control, "snapInterval", SVuiValue::makeNumber(step));
  // The starting value is snapped and clamped as later moves are. From 0 to 10 in steps of 3, a
  // value of 8 gives floor(2.67 + 0.5) = 3 steps, so 9 is stored.
  vuiSetMember(control, "value", SVuiValue::makeNumber(vuiSliderSnap(value, minimum, maximum, step)));
}

// "vHandleOptionInput" ("keyDown", "left" or "right"): the selected row's control moves one
// step, stopping at its ends, and tells the program its new value.
void vuiMoveRowControl(CVuiMovieViewImpl& view, CVuiClip& clip, const SVuiValue* args, int argCount) {
  if (argCount < 2 || std::strcmp(args[0].string(), "keyDown") != 0) return;
  const char* side = args[1].string();
  const int direction = std::strcmp(side, "left") == 0 ? -1 : (std::strcmp(side, "right") == 0 ? 1 : 0);
  // The control is looked up by item index, not by visible row, so scrolling doesn't matter. With
  // no selection the result is undefined and neither branch below applies.
  const SVuiValue control = vuiRowControl(clip, vuiIntMember(clip, "selectedIndex", -1));
  if (direction == 0) return;
  if (vuiControlIs(control, "stepper")) {
    SVuiValue options;
    vuiGetMember(control, "m_aszOptions", options);
    const int count = options.array() != nullptr ? options.array()->size() : 0;
    if (count == 0) return;
    const int selected = vuiToInt(vuiObjectNumber(control, "selectedIndex", 0.0), 0);
    // Row steppers stop at their ends: wrapping is passed as false, and the list's controls carry
    // no "wrapping" member of their own.
    const int next = vuiStepperNext(selected, count, direction, false);
    if (next == selected) return;
    vuiSetMember(control, "selectedIndex", SVuiValue::makeNumber(next));
    vuiNotify(view, "option_stepper_value_changed", next);
  } else if (vuiControlIs(control, "slider")) {
    const double minimum = vuiObjectNumber(control, "minimum", 0.0);
    const double maximum = vuiObjectNumber(control, "maximum", minimum);
    const double step = vuiObjectNumber(control, "snapInterval", 0.0);
    const double value = vuiObjectNumber(control, "value", minimum);
    // The step is added before snapping, so a value that sits off the steps is brought back onto
    // them. From 0 to 10 in steps of 3, right from 10 asks for 13, snaps to 12 and is cut back to
    // 10, so nothing is sent.
    const double next = vuiSliderSnap(value + direction * (step > 0.0 ? step : 1.0), minimum, maximum, step);
    if (next == value) return;
    vuiSetMember(control, "value", SVuiValue::makeNumber(next));
    vuiNotify(view, "slider_value_changed", next);
  }
}

// Handles only the three row control methods. False lets vuiComponentMethod go on to vuiItemMethod
// with the same name.
bool vuiListRowMethod(CVuiMovieViewImpl& view, CVuiClip& clip, const char* name, const SVuiValue* args,
                      int argCount) {
  if (std::strcmp(name, "vAddOptionStepperOption") == 0) vuiAddRowOption(view, clip, args, argCount);
  else if (std::strcmp(name, "vSetSliderRange") == 0) vuiSetRowSlider(view, clip, args, argCount);
  else if (std::strcmp(name, "vHandleOptionInput") == 0) vuiMoveRowControl(view, clip, args, argCount);
  else return false;
  return true;
}

bool vuiDialogOpen(const CVuiClip& clip) { return vuiOwnMember(clip, "m_bOpen").toBool(); }

bool vuiDialogKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned key) {
  // A closed dialog takes no keys. An open one reports every key as taken, including those it has
  // no use for, so the caller doesn't pass them on to what lies under it.
  if (!vuiDialogOpen(clip)) return false;
  const int buttons = vuiItemCount(clip, "m_aszButtons");
  const int focus = vuiIntMember(clip, "selectedIndex", 0);
  if (key == kVuiKeyLeft || key == kVuiKeyUp || key == kVuiKeyRight || key == kVuiKeyDown) {
    const int next = focus + (key == kVuiKeyLeft || key == kVuiKeyUp ? -1 : 1);
    // The focus stops at the first and last button. With no buttons the range is empty and the
    // arrows do nothing.
    if (next >= 0 && next < buttons) {
      vuiSetNumber(clip, "selectedIndex", next);
      vuiNotify(view, "dialog_focus_change", next);
    }
  } else if (key == kVuiKeyEnter && buttons > 0) {
    // The answer is only reported. The dialog stays open until "close" is called or its m_bOpen
    // member is cleared.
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
    // Arguments 2 to 4 are the button texts, and missing or empty ones are skipped. Results
    // therefore count only the buttons shown: with "Yes", "" and "No", the "No" button is number
    // 1, not 2.
    for (int i = 2; i < 5 && i < argCount && list; ++i)
      if (args[i].isString() && args[i].string()[0] != 0) list->push(args[i]);
    clip.setMember("title", argCount > 0 && args[0].isString() ? args[0] : view.makeString(""));
    clip.setMember("message", argCount > 1 && args[1].isString() ? args[1] : view.makeString(""));
    clip.setMember("m_aszButtons", buttons);
    int focus = argCount > 5 ? vuiToInt(args[5].toNumber(), 0) : 0;
    const int count = list ? list->size() : 0;
    // Argument 5 names the button to focus, counted among the buttons kept. One out of range falls
    // back to the first.
    if (focus < 0 || focus >= count) focus = 0;
    vuiSetNumber(clip, "selectedIndex", focus);
    clip.setMember("m_bOpen", SVuiValue::makeBool(true));
    return true;
  }
  if (std::strcmp(name, "close") == 0) {
    // The dialog closes now; the movie says so at the next Advance, as a closing
    // animation would.
    if (vuiDialogOpen(clip)) {
      // Closing a dialog that is already closed skips this, so each closing gives one
      // "dialog_closed" notice.
      clip.setMember("m_bOpen", SVuiValue::makeBool(false));
      view.deferExternal("dialog_closed", SVuiValue(), 0);
    }
    return true;
  }
  return false;
}

// The name of a tile's icon clip, a child of the tile list.
void vuiTileIconName(char* out, size_t size, int tile) { snprintf(out, size, "icon%d", tile); }

// A tile list with icons shows the icon symbol in the tile, at the frame its icon property
// labels: the clip is attached the first time the property is set.
void vuiSetTileIcon(CVuiMovieViewImpl& view, CVuiClip& clip, int tile, const char* property, const SVuiValue& value) {
  const SVuiComponentDef& params = vuiParams(clip);
  // Applies only to a tile list whose movie names an icon symbol, and only to text values, since
  // the value is used as a frame label.
  if (params.eKind != kVuiComponentTileList || params.nIconSymbol == kVuiNone || !value.isString()) return;
  const CVuiMovieData& data = clip.m_poMovie->data();
  // Every item property passes through here, but only the one the movie names picks the icon's
  // frame; the others are just stored.
  if (std::strcmp(property, data.string(params.nIconProperty)) != 0) return;
  char name[24];
  vuiTileIconName(name, sizeof name, tile);
  CVuiDisplay* shown = clip.findChild(name);
  SVuiValue icon = shown != nullptr ? SVuiValue::makeNode(shown)
                                    : view.attach(&clip, clip.m_poMovie, data.string(params.nIconSymbol), name, -1);
  // An attach that gives no clip leaves the tile without an icon, and vuiDrawTileList then falls
  // back to the tile's text.
  if (icon.clip() != nullptr) view.gotoFrame(icon.clip(), value, true);
}

// Takes a tile list's icon clips away with its tiles.
void vuiRemoveTileIcons(CVuiClip& clip) {
  if (vuiParams(clip).nIconSymbol == kVuiNone) return;
  // Goes from the last child to the first, because removing one shifts those after it and a
  // forward walk would skip some.
  for (int i = clip.childCount() - 1; i >= 0; --i) {
    CVuiDisplay* child = clip.child(i);
    // Unnamed children are passed over. Names are matched by the prefix "icon" alone, so children
    // of the clip shouldn't be given such names for other uses.
    if (child->m_poName != nullptr && std::strncmp(child->m_poName->text(), "icon", 4) == 0) clip.removeChild(child);
  }
}

// Methods of the item components (lists, tile lists, steppers).
bool vuiItemMethod(CVuiMovieViewImpl& view, CVuiClip& clip, const char* arrayName, const char* name,
                   const SVuiValue* args, int argCount, SVuiValue* result) {
  CVuiArray* items = vuiArrayMember(clip, arrayName);
  // Null for a stepper unless somebody set it, since vuiComponentStart makes this array only for
  // lists and tile lists. Each use below tests for it.
  CVuiArray* enabled = vuiArrayMember(clip, "m_abEnabled");
  if (std::strcmp(name, "vAddListItem") == 0 || std::strcmp(name, "vAddOption") == 0) {
    if (items == nullptr || argCount < 1) return true;
    // Taken before the push, so the enabled flag is stored at the new item's own index and the two
    // arrays stay in step.
    const int index = items->size();
    items->push(args[0]);
    // The second argument is optional, and an item added without it is enabled.
    if (enabled) enabled->set(index, SVuiValue::makeBool(argCount < 2 || args[1].toBool()));
    return true;
  }
  if (std::strcmp(name, "vClear") == 0 || std::strcmp(name, "vClearListItems") == 0) {
    // The arrays are emptied in place and stay the clip's members. Everything kept for each item
    // has to go together, or new items would take on the flags, properties, controls or icons of
    // old ones at the same index.
    if (items) items->erase(0, items->size());
    if (enabled) enabled->erase(0, enabled->size());
    CVuiArray* properties = vuiArrayMember(clip, "m_aoItemProperties");
    if (properties) properties->erase(0, properties->size());
    CVuiArray* controls = vuiArrayMember(clip, "m_aoRowControls");
    if (controls) controls->erase(0, controls->size());
    vuiRemoveTileIcons(clip);
    vuiSetNumber(clip, "selectedIndex", 0);
    vuiSetNumber(clip, "scrollPosition", 0);
    return true;
  }
  if (std::strcmp(name, "vAddItemProperty") == 0) {
    CVuiArray* properties = vuiArrayMember(clip, "m_aoItemProperties");
    if (properties == nullptr || argCount < 3 || !args[1].isString()) return true;
    const double index = args[0].toNumber();
    // The negated form also rejects NaN. The upper limit keeps a stray index from reaching set
    // below.
    if (!(index >= 0.0 && index < 4096.0)) return true;
    const int at = static_cast<int>(index);
    // Properties can arrive for any tile in any order, so an entry that is missing or no object is
    // made on first use. Later properties join the same object.
    if (at >= properties->size() || !properties->at(at).isObject()) properties->set(at, view.newObject());
    vuiSetMember(properties->at(at), args[1].string(), args[2]);
    vuiSetTileIcon(view, clip, at, args[1].string(), args[2]);
    return true;
  }
  if (std::strcmp(name, "nGetIndex") == 0) {
    const int column = argCount > 0 ? vuiToInt(args[0].toNumber(), 0) : 0;
    const int row = argCount > 1 ? vuiToInt(args[1].toNumber(), 0) : 0;
    // The arguments are column, then row. With 4 columns, column 2 and row 3 give 3 * 4 + 2 = 14.
    // The product is taken as a double because two large ints could overflow.
    if (result) *result = SVuiValue::makeNumber(static_cast<double>(row) * vuiColumns(clip) + column);
    return true;
  }
  // These three are accepted with nothing to do, as drawing reads the members afresh each time.
  // Any other name gives false.
  return std::strcmp(name, "invalidate") == 0 || std::strcmp(name, "validateNow") == 0 ||
         std::strcmp(name, "updateSelectedItem") == 0;
}

const char* vuiItemArrayName(UByte kind) { return kind == kVuiComponentStepper ? "m_aszOptions" : "m_aszListItems"; }

}  // namespace

// Gives a clip the members its kind works with. It must run before items are added: vuiItemMethod
// quietly drops an item when the array isn't there. Members a program set earlier under the same
// names are overwritten.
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
      if (params.eKind == kVuiComponentList) clip.setMember("m_aoRowControls", view.newArray());
      if (params.eKind == kVuiComponentTileList) {
        clip.setMember("m_aoItemProperties", view.newArray());
        // For a tile list the movie's nVisibleRows field supplies the number of columns, and
        // fRowHeight the side of a tile. They are only starting values, since the members are read
        // from then on.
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
    case kVuiComponentScrollBar:
      // The range starts empty, so the bar can't move until setScrollProperties or the members
      // themselves give it one.
      vuiSetNumber(clip, "position", 0);
      vuiSetNumber(clip, "minimum", 0);
      vuiSetNumber(clip, "maximum", 0);
      clip.setMember("ignoreInput", SVuiValue::makeBool(false));
      break;
    default: break;
  }
}

// Returns whether the kind knows the method, not whether the call had any effect: a known name
// with too few arguments still gives true. The result is written only by "nGetIndex".
bool vuiComponentMethod(CVuiMovieViewImpl& view, CVuiClip& clip, const char* name, const SVuiValue* args,
                        int argCount, SVuiValue* result) {
  const UByte kind = vuiParams(clip).eKind;
  switch (kind) {
    case kVuiComponentList:
      // The row methods belong to plain lists only, so they are tried first and everything else
      // falls through to the methods shared with tile lists and steppers.
      if (vuiListRowMethod(view, clip, name, args, argCount)) return true;
      return vuiItemMethod(view, clip, vuiItemArrayName(kind), name, args, argCount, result);
    case kVuiComponentTileList:
    case kVuiComponentStepper:
      return vuiItemMethod(view, clip, vuiItemArrayName(kind), name, args, argCount, result);
    case kVuiComponentSlider:
      return std::strcmp(name, "invalidate") == 0 || std::strcmp(name, "validateNow") == 0;
    case kVuiComponentDialog: return vuiDialogMethod(view, clip, name, args, argCount);
    case kVuiComponentScrollBar: return vuiScrollBarMethod(clip, name, args, argCount);
    default: return false;
  }
}

// Passes a key to the handler for the clip's kind. True means the key was taken, which doesn't
// imply that anything changed. Focus isn't checked here; that is left to the caller.
bool vuiComponentKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned keyCode) {
  switch (vuiParams(clip).eKind) {
    case kVuiComponentList: return vuiListKey(view, clip, keyCode);
    case kVuiComponentTileList: return vuiTileListKey(view, clip, keyCode);
    case kVuiComponentStepper: return vuiStepperKey(view, clip, keyCode);
    case kVuiComponentSlider: return vuiSliderKey(view, clip, keyCode);
    case kVuiComponentDialog: return vuiDialogKey(view, clip, keyCode);
    case kVuiComponentScrollBar: return vuiScrollBarKey(view, clip, keyCode);
    default: return false;
  }
}

bool vuiComponentIsOpenDialog(const CVuiClip& clip) {
  return vuiParams(clip).eKind == kVuiComponentDialog && vuiDialogOpen(clip);
}

// Dialogs are left out even if their "focused" member is set: they take keys by being open, which
// vuiComponentIsOpenDialog answers.
bool vuiComponentHasFocus(const CVuiClip& clip) {
  const UByte kind = vuiParams(clip).eKind;
  return kind != kVuiComponentNone && kind != kVuiComponentDialog && vuiOwnMember(clip, "focused").toBool();
}

// Gives the area in the clip's own coordinates, from 0,0. False means there is no area, as for a
// closed dialog or a scroll bar, and the corners shouldn't be used then.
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
      // Rounds the number of rows up. With 10 tiles in 4 columns, (10 + 3) / 4 = 3 rows; an empty
      // list gives 3 / 4 = 0 and is raised to 1.
      y1 = cell * static_cast<float>((count + columns - 1) / columns > 0 ? (count + columns - 1) / columns : 1);
      return true;
    }
    case kVuiComponentStepper:
    case kVuiComponentSlider: y1 = params.fRowHeight; return true;
    case kVuiComponentDialog:
      if (!vuiDialogOpen(clip)) return false;
      // Five rows: one for the title, three for the message and one for the buttons.
      // vuiDialogButtonAt and vuiDrawDialog rely on the same split, so change all three together.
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
    // Rows on screen count from the scroll position. With a scroll of 3, the second row, row 1, is
    // item 4.
    const int index = row + vuiIntMember(clip, "scrollPosition", 0);
    return index < count ? index : -1;
  }
  const float cell = vuiCellSize(clip);
  const int columns = vuiColumns(clip);
  const int column = vuiCellOf(x, cell), row = vuiCellOf(y, cell);
  // With at least one column there are never more rows than items, so a row past count is turned
  // away before the multiplication below can grow large.
  if (column < 0 || column >= columns || row < 0 || row > count) return -1;
  // With 4 columns of 32, the point 70,40 falls in column 2 and row 1, so it is tile 1 * 4 + 2 =
  // 6.
  const int index = row * columns + column;
  return index < count ? index : -1;
}

bool vuiItemPointer(CVuiMovieViewImpl& view, CVuiClip& clip, GFxEvent::EventType type, float x, float y) {
  const int index = vuiItemAt(clip, x, y);
  // The last item under the pointer is kept as a clip member too. vuiComponentStart doesn't create
  // it, so -1, none, is the answer until the first move onto an item.
  const int over = vuiIntMember(clip, "m_nRolledOver", -1);
  if (type == GFxEvent::MouseMove && index != over) {
    // The old item's notice goes out before the new one's. Moving off all items stores -1 and
    // sends only the first.
    if (over >= 0) vuiNotify(view, "list_item_rolled_out", over);
    vuiSetNumber(clip, "m_nRolledOver", index);
    if (index >= 0) vuiNotify(view, "list_item_rolled_over", index);
  }
  if (index < 0) return false;
  // A press on a disabled item is still taken but changes nothing. On an enabled one the change of
  // selection is reported first, then the choice itself, so pressing the selected item again sends
  // only the second.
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
  // The buttons lie in the fifth row: with a row height of 20, y from 80 up to 100. Testing for no
  // buttons here also keeps the division below from dividing by zero.
  if (buttons == 0 || !(y >= params.fRowHeight * 4.0f && y < params.fRowHeight * 5.0f) ||
      !(x >= 0.0f && x < params.fWidth))
    return -1;
  const int button = vuiCellOf(x, params.fWidth / static_cast<float>(buttons));
  // The buttons have equal widths: 3 in a width of 300 put x = 150 in button 1. Rounding near the
  // right edge could give an index one too high, so it is held to the last button.
  return button < buttons ? button : buttons - 1;
}

}  // namespace

// Takes a point in the clip's own coordinates. True means the component has the pointer over it,
// even when the event changes nothing, and false lets the caller look elsewhere.
bool vuiComponentPointer(CVuiMovieViewImpl& view, CVuiClip& clip, GFxEvent::EventType type, float x, float y) {
  const SVuiComponentDef& params = vuiParams(clip);
  switch (params.eKind) {
    case kVuiComponentList:
    case kVuiComponentTileList: return vuiItemPointer(view, clip, type, x, y);
    case kVuiComponentStepper:
      if (x < 0.0f || x >= params.fWidth || y < 0.0f || y >= params.fRowHeight) return false;
      // Each arrow's area is a square, one row height wide, at its end of the stepper, just as
      // vuiDrawStepper places them. A press between them is taken without effect.
      if (type == GFxEvent::MouseDown && x < params.fRowHeight) vuiStepperKey(view, clip, kVuiKeyLeft);
      if (type == GFxEvent::MouseDown && x >= params.fWidth - params.fRowHeight) vuiStepperKey(view, clip, kVuiKeyRight);
      return true;
    case kVuiComponentSlider:
      if (x < 0.0f || x >= params.fWidth || y < 0.0f || y >= params.fRowHeight) return false;
      if (type == GFxEvent::MouseDown && params.fWidth > 0.0f) {
        const double minimum = vuiNumberMember(clip, "minimum", 0.0), maximum = vuiNumberMember(clip, "maximum", 100.0);
        // Maps the press along the width onto the range, then snaps it. With a width of 200 and a
        // range of 0 to 100, x = 50 gives 25, which steps of 10 turn into 30.
        vuiSliderSet(view, clip, minimum + (maximum - minimum) * x / params.fWidth);
      }
      return true;
    case kVuiComponentDialog: {
      if (!vuiDialogOpen(clip)) return false;
      const int button = vuiDialogButtonAt(clip, x, y);
      // An open dialog takes the pointer wherever it is, even outside its own area, so nothing
      // beneath reacts.
      if (button < 0) return true;
      // Hovering moves the same focus the arrow keys move, so Enter answers with the button last
      // pointed at or stepped to.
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

// Builds the style for one line of text in a box: no wrapping, no growing, centred vertically.
// Callers that want several lines change the fields afterwards, as vuiDrawDialog does.
SVuiTextStyle vuiItemStyle(CVuiDrawer& drawer, const CVuiClip& clip, float x, float y, float w, float h, UInt32 colour,
                           UByte align) {
  const SVuiComponentDef& params = vuiParams(clip);
  const CVuiMovieData& data = clip.m_poMovie->data();
  SVuiTextStyle style;
  style.oFont = vuiFindFont(drawer.view().states(), clip.m_poMovie,
                            params.nFont == kVuiNone ? nullptr : data.string(params.nFont));
  // A movie that sets no text size gets 60 percent of the box height, so a row of 20 has text of
  // size 12.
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

// Draws a text from the movie or program, translated first with the clip's name passed along. The
// kit's own marks and numbers skip this and go straight to the drawer.
void vuiDrawItemText(CVuiDrawer& drawer, const CVuiClip& clip, const float m[6], const SVuiColourTransform& cx,
                     const SVuiValue& item, float x, float y, float w, float h, UInt32 colour, UByte align) {
  SVuiValue shown = drawer.view().translate(item, clip.m_poName ? clip.m_poName->text() : "");
  SVuiTextStyle style = vuiItemStyle(drawer, clip, x, y, w, h, colour, align);
  drawer.text(m, cx, style, shown.string(), SVuiValue());
}

void vuiDrawRowControl(CVuiDrawer& drawer, const CVuiClip& clip, const float m[6], const SVuiColourTransform& cx,
                       const SVuiValue& control, float x, float y, float w, bool bSelected) {
  const SVuiComponentDef& params = vuiParams(clip);
  const float h = params.fRowHeight;
  // The selected row lies on the highlight: its marks take the text colour there.
  const UInt32 marks = bSelected ? params.nTextColour : params.nDisabledColour;
  if (vuiControlIs(control, "stepper")) {
    SVuiValue options;
    vuiGetMember(control, "m_aszOptions", options);
    const CVuiArray* list = options.array();
    const int selected = vuiToInt(vuiObjectNumber(control, "selectedIndex", 0.0), 0);
    // The arrows sit in squares of one row height at both ends, and the option's text gets the w -
    // 2h between them.
    drawer.text(m, cx, vuiItemStyle(drawer, clip, x, y, h, h, marks, kVuiAlignCenter), "<", SVuiValue());
    drawer.text(m, cx, vuiItemStyle(drawer, clip, x + w - h, y, h, h, marks, kVuiAlignCenter), ">", SVuiValue());
    // A selectedIndex outside the options draws just the arrows, since programs can set the member
    // to anything.
    if (list != nullptr && selected >= 0 && selected < list->size())
      vuiDrawItemText(drawer, clip, m, cx, list->at(selected), x + h, y, w - 2.0f * h, h, params.nTextColour,
                      kVuiAlignCenter);
    return;
  }
  if (!vuiControlIs(control, "slider")) return;
  const double minimum = vuiObjectNumber(control, "minimum", 0.0);
  const double maximum = vuiObjectNumber(control, "maximum", minimum);
  const double value = vuiObjectNumber(control, "value", minimum);
  // The bar, the thumb at the value, and the value's number after the bar.
  const float numberWidth = h * 1.5f;
  // With w = 144 and a row height of 20, the number takes 30 and the padding 6, leaving a bar of
  // 108. If nothing is left, the whole control is skipped.
  const float bar = w - numberWidth - kVuiItemPadding;
  if (!(bar > 0.0f)) return;
  drawer.fillRect(m, x, y + h * 0.5f - 2.0f, bar, 4.0f, params.nDisabledColour, cx);
  double at = maximum > minimum ? (value - minimum) / (maximum - minimum) : 0.0;
  // The negated test catches NaN as well as values below the range, so a bad value puts the thumb
  // at the left end.
  if (!(at >= 0.0)) at = 0.0;
  if (at > 1.0) at = 1.0;
  const float thumb = 8.0f;
  // The thumb travels the bar's length less its own width, so it stays within the bar at both
  // ends. On a bar of 108, the halfway value puts it 50 along.
  drawer.fillRect(m, x + static_cast<float>(at) * (bar - thumb), y + 2.0f, thumb, h - 4.0f, params.nTextColour, cx);
  char number[32];
  snprintf(number, sizeof number, "%g", value);
  drawer.text(m, cx, vuiItemStyle(drawer, clip, x + w - numberWidth, y, numberWidth, h, params.nTextColour,
                                  kVuiAlignRight),
              number, SVuiValue());
}

// Draws only the visible rows, so a long list costs no more than a short one when the movie fixes
// the row count. The back is filled for all of them, including rows without an item.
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
    // The scroll position is an open member and may point outside the items; such rows stay blank.
    if (index < 0 || index >= count) continue;
    const float y = params.fRowHeight * row;
    if (index == selected) drawer.fillRect(m, 0.0f, y, params.fWidth, params.fRowHeight, params.nHighlightColour, cx);
    const UInt32 colour = vuiItemEnabled(clip, index) ? params.nTextColour : params.nDisabledColour;
    const SVuiValue control = vuiRowControl(clip, index);
    // A row with a control keeps its left half for the label.
    const float labelWidth = control.isObject() ? params.fWidth * 0.5f : params.fWidth;
    vuiDrawItemText(drawer, clip, m, cx, items->at(index), kVuiItemPadding, y, labelWidth - 2.0f * kVuiItemPadding,
                    params.fRowHeight, colour, kVuiAlignLeft);
    // With a width of 300 the label's half ends at 150, and the control runs from there to 294,
    // leaving the padding at the right edge.
    if (control.isObject())
      vuiDrawRowControl(drawer, clip, m, cx, control, labelWidth, y, params.fWidth - labelWidth - kVuiItemPadding,
                        index == selected);
  }
}

void vuiDrawTileList(CVuiDrawer& drawer, const CVuiClip& clip, const float m[6], const SVuiColourTransform& cx) {
  const SVuiComponentDef& params = vuiParams(clip);
  const CVuiArray* items = vuiArrayMember(clip, "m_aszListItems");
  const int count = items ? items->size() : 0;
  const int columns = vuiColumns(clip);
  const float cell = vuiCellSize(clip);
  const int selected = vuiIntMember(clip, "selectedIndex", 0);
  // At most 1024 tiles are drawn, whatever the list holds.
  for (int i = 0; i < count && i < 1024; ++i) {
    // Tiles fill row by row: with 4 columns of 32, tile 6 is at column 2, row 1, so x = 64 and y =
    // 32.
    const float x = cell * static_cast<float>(i % columns), y = cell * static_cast<float>(i / columns);
    // A tile whose "locked" item property is set shows at a third of its back colour's alpha.
    SVuiValue locked;
    const CVuiArray* properties = vuiArrayMember(clip, "m_aoItemProperties");
    if (properties != nullptr && i < properties->size()) vuiGetMember(properties->at(i), "locked", locked);
    // The lowest byte of the colour is its alpha, so only that byte is divided and the other three
    // are kept. An alpha of 255 becomes 85.
    const UInt32 back = locked.toBool() ? (params.nBackColour & 0xFFFFFF00u) | ((params.nBackColour & 0xFFu) / 3u)
                                        : params.nBackColour;
    drawer.fillRect(m, x + 1.0f, y + 1.0f, cell - 2.0f, cell - 2.0f, back, cx);
    if (i == selected) drawer.outlineRect(m, x, y, cell, cell, 2.0f, params.nHighlightColour, cx);
    // A tile with an icon shows it in its cell (drawn over the tiles as a child), not its
    // text; a disabled tile, an empty one, shows none.
    char name[24];
    vuiTileIconName(name, sizeof name, i);
    CVuiDisplay* icon = params.nIconSymbol != kVuiNone ? clip.findChild(name) : nullptr;
    if (icon != nullptr) {
      // Drawing is what lays the icons out: place, scale, visibility and alpha are set anew each
      // time, so a change to columnWidth, the enabled flags or "locked" shows at the next draw.
      // Values set on an icon from elsewhere are overwritten.
      icon->m_bVisible = vuiItemEnabled(clip, i);
      icon->m_fX = x;
      icon->m_fY = y;
      icon->m_fXScale = icon->m_fYScale = cell;
      icon->m_fAlpha = locked.toBool() ? kVuiLockedIconAlpha : 100.0f;
      continue;
    }
    const UInt32 colour = vuiItemEnabled(clip, i) ? params.nTextColour : params.nDisabledColour;
    vuiDrawItemText(drawer, clip, m, cx, items->at(i), x, y, cell, cell, colour, kVuiAlignCenter);
  }
}

// Draws the arrows in the squares vuiComponentPointer tests for presses, so the two must keep the
// same geometry. The arrows take the highlight colour while the stepper has focus.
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
  // With no options, or a selectedIndex outside them, only the back and arrows show.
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
  // The value's share of the range, 0 when the range is empty so that nothing is divided by zero.
  // For 25 in 0 to 100 it is 0.25, and with a width of 200 the thumb's left edge lies at 0.25 *
  // 192 = 48.
  double at = maximum > minimum ? (value - minimum) / (maximum - minimum) : 0.0;
  if (!(at >= 0.0)) at = 0.0;
  if (at > 1.0) at = 1.0;
  const float thumb = 8.0f;
  drawer.fillRect(m, static_cast<float>(at) * (params.fWidth - thumb), 0.0f, thumb, h,
                  vuiComponentHasFocus(clip) ? params.nHighlightColour : params.nDisabledColour, cx);
}

// Draws nothing while closed. The title, message and buttons fill the five rows that
// vuiComponentBounds reports.
void vuiDrawDialog(CVuiDrawer& drawer, const CVuiClip& clip, const float m[6], const SVuiColourTransform& cx) {
  if (!vuiDialogOpen(clip)) return;
  const SVuiComponentDef& params = vuiParams(clip);
  const float row = params.fRowHeight, width = params.fWidth;
  drawer.fillRect(m, 0.0f, 0.0f, width, row * 5.0f, params.nBackColour, cx);
  drawer.outlineRect(m, 0.0f, 0.0f, width, row * 5.0f, 2.0f, params.nHighlightColour, cx);
  vuiDrawItemText(drawer, clip, m, cx, vuiOwnMember(clip, "title"), kVuiItemPadding, 0.0f,
                  width - 2.0f * kVuiItemPadding, row, params.nTextColour, kVuiAlignCenter);
  // Translated here rather than through vuiDrawItemText, because that draws a single line and the
  // message needs a wrapping style.
  SVuiValue message = drawer.view().translate(vuiOwnMember(clip, "message"), "message");
  SVuiTextStyle style = vuiItemStyle(drawer, clip, kVuiItemPadding, row, width - 2.0f * kVuiItemPadding, row * 3.0f,
                                     params.nTextColour, kVuiAlignCenter);
  // vuiItemStyle centred one line in the three-row box. Wrapped text has to start at the top of
  // the box instead, or later lines would run down into the buttons.
  style.y = row;
  style.bWrap = true;
  drawer.text(m, cx, style, message.string(), SVuiValue());
  const CVuiArray* buttons = vuiArrayMember(clip, "m_aszButtons");
  const int count = buttons ? buttons->size() : 0;
  const int focus = vuiIntMember(clip, "selectedIndex", 0);
  for (int i = 0; i < count; ++i) {
    // Equal shares of the width, the same split vuiDialogButtonAt uses, so a press lands on the
    // button drawn there.
    const float w = width / static_cast<float>(count), x = w * static_cast<float>(i);
    if (i == focus) drawer.fillRect(m, x + 4.0f, row * 4.0f, w - 8.0f, row - 4.0f, params.nHighlightColour, cx);
    vuiDrawItemText(drawer, clip, m, cx, buttons->at(i), x, row * 4.0f, w, row - 4.0f, params.nTextColour,
                    kVuiAlignCenter);
  }
}

}  // namespace

// Draws the component in the clip's own coordinates under the transform m and the colour transform
// cx. Kinds without a case here, the scroll bar among them, draw nothing.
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
