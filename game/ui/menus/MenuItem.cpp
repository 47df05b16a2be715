/*
 * Holds the state that self-drawn menu items share and moves an edited value between the item and
 * the game's variable. setDataModel binds the variable, getValue reads it as a float, and setValue
 * passes a new value to the on-set callback, whose answer becomes m_bValueChanged. Derived items
 * supply the drawing and the type flags.
 */
#include "game/ui/menus/MenuItem.h"

#include "core/Fatal.h"

// The qualified call names the version that runs: during base construction an override in a
// derived item cannot be reached, so derived items must apply their own defaults.
CMenuItem::CMenuItem() { CMenuItem::setDefaults(); }

void CMenuItem::setDefaults() {
  m_bVisible = true;
  m_bEnabled = false;
  m_fX = m_fY = 1.0f;
  m_fWidth = m_fHeight = 1.0f;
  m_uForegroundColor = 0xFFFAFAFA;
  m_uBackgroundColor = 0xFF004B96;
  m_uSelectedForegroundColor = 0xFFFFFFFF;
  m_uSelectedBackgroundColor = 0xFF004B96;
  m_uDisabledForegroundColor = 0xFF96785A;
  m_uDisabledBackgroundColor = 0xFF32281E;
  m_pData = nullptr;
  m_eDataType = eDataType_Int;
  m_bValueChanged = false;
  m_uUserData = 0;
  m_pfnOnSet = static_setValueCallback;
}

void CMenuItem::renderSelected() {
  // Visibility is tested here, before render; a direct render call does not pass this test.
  if (m_bVisible) render(true);
}

bool CMenuItem::processInput(float) {
  m_bValueChanged = false;
  return false;
}

void CMenuItem::setPos(float x, float y) {
  m_fX = x;
  m_fY = y;
}

void CMenuItem::setSize(float width, float height) {
  m_fWidth = width;
  m_fHeight = height;
}

void CMenuItem::setBounds(float x, float y, float width, float height) {
  setPos(x, y);
  setSize(width, height);
}

void CMenuItem::getPos(float* x, float* y) {
  if (x != nullptr) *x = m_fX;
  if (y != nullptr) *y = m_fY;
}

void CMenuItem::getSize(float* width, float* height) {
  if (width != nullptr) *width = m_fWidth;
  if (height != nullptr) *height = m_fHeight;
}

void CMenuItem::getBounds(float* x, float* y, float* width, float* height) {
  getPos(x, y);
  getSize(width, height);
}

// A float holds whole numbers exactly only up to 16777216, so an int of 16777217 reads back as
// 16777216.
float CMenuItem::getValue() {
  if (m_pData == nullptr) return 0.0f;
  switch (m_eDataType) {
    case eDataType_Int: return static_cast<float>(*static_cast<const int*>(m_pData));
    case eDataType_Float: return *static_cast<const float*>(m_pData);
    case eDataType_Bool: return *static_cast<const bool*>(m_pData) ? 1.0f : 0.0f;
    case eDataType_UInt: return static_cast<float>(*static_cast<const unsigned int*>(m_pData));
    default: GTFO("CMenuItem::getValue - Unknown data type %d", static_cast<int>(m_eDataType));
  }
}

// True means the callback stored the value, not that it differs from the old one: with the default
// callback, storing 5 over 5 still reports a change. A null callback stores nothing and clears the
// flag.
void CMenuItem::setValue(float value) { m_bValueChanged = m_pfnOnSet != nullptr && m_pfnOnSet(this, value); }

bool CMenuItem::valueChanged() { return m_bValueChanged; }

void CMenuItem::setDataModel(int type, void* data) {
  // The type is not checked against the pointer. Both getValue and the default callback cast by
  // it, so it must match the variable's real type.
  m_eDataType = type;
  m_pData = data;
  m_bValueChanged = false;
}

void CMenuItem::setForegroundColor(unsigned int color) { m_uForegroundColor = color; }
void CMenuItem::setBackgroundColor(unsigned int color) { m_uBackgroundColor = color; }
void CMenuItem::setSelectedForegroundColor(unsigned int color) { m_uSelectedForegroundColor = color; }
void CMenuItem::setSelectedBackgroundColor(unsigned int color) { m_uSelectedBackgroundColor = color; }
void CMenuItem::setDisabledForegroundColor(unsigned int color) { m_uDisabledForegroundColor = color; }
void CMenuItem::setDisabledBackgroundColor(unsigned int color) { m_uDisabledBackgroundColor = color; }
void CMenuItem::setUserData(unsigned long data) { m_uUserData = data; }
void CMenuItem::setOnSetCallback(MenuItemOnSetCallback callback) { m_pfnOnSet = callback; }

// Truncation of a float that does not fit the integer type is undefined behaviour: such
// a value saturates to the type's range instead.
bool CMenuItem::static_setValueCallback(CMenuItem* item, float value) {
  if (item == nullptr || item->m_pData == nullptr) return false;
  switch (item->m_eDataType) {
    case eDataType_Int: {
      // Stays 0 for NaN, which fails all three comparisons below. Other values in range lose their
      // fraction: 3.9 stores 3 and -3.9 stores -3.
      int stored = 0;
      // As a float this limit rounds up to 2147483648, so every value below it fits an int.
      if (value >= 2147483647.0f) stored = 2147483647;
      else if (value <= -2147483648.0f) stored = -2147483647 - 1;
      else if (value == value) stored = static_cast<int>(value);
      *static_cast<int*>(item->m_pData) = stored;
      return true;
    }
    case eDataType_Float: *static_cast<float*>(item->m_pData) = value; return true;
    // NaN also stores true, since it compares unequal to 0.
    case eDataType_Bool: *static_cast<bool*>(item->m_pData) = value != 0.0f; return true;
    case eDataType_UInt: {
      unsigned int stored = 0;
      // The limit rounds to 4294967296 as a float. Zero, negative values and NaN fail both tests
      // and store 0.
      if (value >= 4294967295.0f) stored = 4294967295u;
      else if (value > 0.0f) stored = static_cast<unsigned int>(value);
      *static_cast<unsigned int*>(item->m_pData) = stored;
      return true;
    }
    default: return false;
  }
}
