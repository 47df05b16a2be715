// The base of the menu items the game draws itself with the engine's bitmap fonts (not
// through the vector-UI movies): a rectangle in screen pixels, the colours of the normal,
// selected and disabled looks, and an optional value the item edits through a typed
// pointer. Colours are packed 0xAARRGGBB words.
#pragma once

#include <cstdint>

class CMenuItem;

// Stores a value into an item's data; true when it was stored.
typedef bool (*MenuItemOnSetCallback)(CMenuItem* item, float value);

class CMenuItem {
 public:
  // Types of the edited value.
  enum EDataType : int32_t { eDataType_Int = 1, eDataType_Float = 2, eDataType_Bool = 3, eDataType_UInt = 4 };

  CMenuItem();
  virtual ~CMenuItem() = default;
  CMenuItem(const CMenuItem&) = delete;
  CMenuItem& operator=(const CMenuItem&) = delete;

  virtual void setDefaults();
  virtual int getTypeFlags() = 0;
  virtual void render(bool bSelected) = 0;
  // When visible, render with the selected look.
  virtual void renderSelected();
  // Clears the changed flag; items that take input override it. False: input not taken.
  virtual bool processInput(float seconds);
  virtual void setPos(float x, float y);
  virtual void setSize(float width, float height);
  virtual void setBounds(float x, float y, float width, float height);
  // Each writes through the pointers that are not null.
  virtual void getPos(float* x, float* y);
  virtual void getSize(float* width, float* height);
  virtual void getBounds(float* x, float* y, float* width, float* height);
  // The edited value as a float: 0 without data; a data type outside 1..4 is fatal.
  virtual float getValue();
  // Hands the value to the on-set callback; its answer is what valueChanged reports.
  virtual void setValue(float value);
  virtual bool valueChanged();
  // The type and the data pointer (not owned); clears the changed flag.
  virtual void setDataModel(int type, void* data);
  virtual void setForegroundColor(unsigned int color);
  virtual void setBackgroundColor(unsigned int color);
  virtual void setSelectedForegroundColor(unsigned int color);
  virtual void setSelectedBackgroundColor(unsigned int color);
  virtual void setDisabledForegroundColor(unsigned int color);
  virtual void setDisabledBackgroundColor(unsigned int color);
  virtual void setUserData(unsigned long data);
  virtual void setOnSetCallback(MenuItemOnSetCallback callback);

  // The default on-set callback: stores the value by the item's data type (int and
  // unsigned truncated, bool true for any value but 0). False, nothing stored, without an
  // item or data or for another type.
  static bool static_setValueCallback(CMenuItem* item, float value);

  bool m_bVisible;
  bool m_bEnabled;
  float m_fX, m_fY;
  float m_fWidth, m_fHeight;
  uint32_t m_uForegroundColor;
  uint32_t m_uBackgroundColor;
  uint32_t m_uSelectedForegroundColor;
  uint32_t m_uSelectedBackgroundColor;
  uint32_t m_uDisabledForegroundColor;
  uint32_t m_uDisabledBackgroundColor;
  void* m_pData;  // not owned
  int32_t m_eDataType;
  bool m_bValueChanged;
  unsigned long m_uUserData;
  MenuItemOnSetCallback m_pfnOnSet;
};
