// The list of option rows that the game options and the sound options screens share: each
// row a stepper of texts or a slider, filled into the movie's list on the first input pass
// after start-up, moved by menu left and right, and written to flash memory once on back
// when an option changed.
#pragma once

#include "kits/vectorui/GFxValue.h"

#include <cstdint>

class FlashScreenBase;

struct TOptionItem {
  static constexpr int kMaxChoices = 10;
  enum EKind : int32_t { eKind_Slider = 1, eKind_Stepper = 2 };

  char m_szLabel[128];
  int32_t m_eKind;
  float m_fValue;
  int32_t m_nNumChoices;
  char m_aszChoices[kMaxChoices][64];
  float m_fSliderMin;
  float m_fSliderMax;
  float m_fSliderStep;
};

class OptionsScreenList {
 public:
  static constexpr int kMaxItems = 4;

  OptionsScreenList();

  // Binds the root's list and its item array, focuses the list on its first row and
  // forgets the rows.
  void vBind(const GFxValue& rootClip);
  // Appends a row (ignored past kMaxItems; choices past kMaxChoices are dropped).
  void vAddStepper(const char* label, const char* const* choices, int choiceCount, int value);
  void vAddSlider(const char* label, float minimum, float maximum, float step, int value);
  // Lists the rows' labels; their controls are filled on the next input pass.
  void vFinishRows();
  // The input every frame, before the screen's base input: the controls once, then while
  // the screen is active back (options stored and saved when one changed, then the back
  // outro with a parent), right or left (the focused control moves).
  void vHandleInput(FlashScreenBase& screen);
  // "list_item_changed": the focused row.
  void vFocus(FlashScreenBase& screen, int item);
  // A control's new value for a row; false for a row outside the list. Notes whether the
  // value differs from the row's.
  bool bStore(int item, float value);
  void vRelease();

  bool m_bNeedsSetup;
  int32_t m_nCurrentItem;
  GFxValue m_oScrollingList;
  GFxValue m_oListItems;
  TOptionItem m_aoItems[kMaxItems];
  int32_t m_nItemCount;
  // An option changed since start-up: back writes them.
  bool m_bChanged;

 private:
  TOptionItem* poAppend(const char* label, int kind, int value);
  void vSetupControls();
  void vMoveControl(FlashScreenBase& screen, const char* direction);
};
