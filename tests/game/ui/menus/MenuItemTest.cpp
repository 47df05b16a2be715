// The menu item's value: stored and read back by its data type, the changed flag, the
// rectangle accessors and the defaults.
#include "game/ui/menus/TextItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// There is one field for each data type. The numbers start at 7, a value no case expects to read
// back, so a store that did not happen shows up. The bool starts at false, so for the case that
// sets 0 only the changed flag proves the store.
struct SMenuItemValues {
  int nInt = 7;
  float fFloat = 7.0f;
  bool bBool = false;
  unsigned int uUInt = 7;
};

TEST(CMenuItemTest, ValuesAreStoredAndReadByType) {
  const struct {
    int nType;
    float fSet;
    // Integers drop the fraction toward zero (-3.9 reads as -3, 41.9 as 41) and a bool turns
    // anything but zero into 1.
    float fRead;  // what getValue gives back afterwards
  } cases[] = {
      {CMenuItem::eDataType_Int, 0.5f, 0.0f},    {CMenuItem::eDataType_Int, -3.9f, -3.0f},
      {CMenuItem::eDataType_Float, 0.5f, 0.5f},  {CMenuItem::eDataType_Bool, 0.5f, 1.0f},
      {CMenuItem::eDataType_Bool, 0.0f, 0.0f},   {CMenuItem::eDataType_UInt, 41.9f, 41.0f},
      // Beyond the integer types' range the stored value saturates instead of overflowing.
      {CMenuItem::eDataType_Int, 1e20f, 2147483647.0f}, {CMenuItem::eDataType_UInt, -5.0f, 0.0f},
      {CMenuItem::eDataType_UInt, 1e20f, 4294967295.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.nType << " value " << c.fSet);
    SMenuItemValues values;
    // The array is indexed by the data type itself, so its order has to follow the enum's values;
    // index 0 is no type.
    void* const data[] = {nullptr, &values.nInt, &values.fFloat, &values.bBool, &values.uUInt};
    CTextItem item;
    item.setDataModel(c.nType, data[c.nType]);
    EXPECT_FALSE(item.valueChanged());
    item.setValue(c.fSet);
    EXPECT_TRUE(item.valueChanged());
    EXPECT_EQ(item.getValue(), c.fRead);
    item.processInput(0.0f);
    EXPECT_FALSE(item.valueChanged()) << "input clears the flag";
  }
}

TEST(CMenuItemTest, WithoutDataOrWithAnUnknownTypeNothingIsStored) {
  CTextItem item;
  EXPECT_EQ(item.getValue(), 0.0f) << "no data";
  item.setValue(3.0f);
  EXPECT_FALSE(item.valueChanged());
  int value = 4;
  // Type 9 is not a known type, so setValue must leave both the value and the flag alone. getValue
  // is not called here because with data set it is fatal for such a type.
  item.setDataModel(9, &value);
  item.setValue(3.0f);
  EXPECT_FALSE(item.valueChanged());
  EXPECT_EQ(value, 4);
  EXPECT_FALSE(CMenuItem::static_setValueCallback(nullptr, 1.0f));
  // An item's own callback decides what a value does.
  item.setDataModel(CMenuItem::eDataType_Int, &value);
  // The callback replaces the default store, so value keeps its 4 while 12 lands in the user data.
  // Its return value decides the changed flag.
  item.setOnSetCallback([](CMenuItem* target, float v) {
    target->setUserData(static_cast<unsigned long>(v));
    return true;
  });
  item.setValue(12.0f);
  EXPECT_TRUE(item.valueChanged());
  EXPECT_EQ(item.m_uUserData, 12ul);
  EXPECT_EQ(value, 4);
}

TEST(CMenuItemDeathTest, ReadingAnUnknownTypeIsFatal) {
  // In this style the test binary is started anew for the death check instead of only being
  // forked, which matters when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int value = 1;
  CTextItem item;
  item.setDataModel(5, &value);
  EXPECT_DEATH(item.getValue(), "CMenuItem::getValue - Unknown data type 5");
}

TEST(CMenuItemTest, DefaultsAndTheRectangle) {
  CTextItem item;
  EXPECT_TRUE(item.m_bVisible);
  EXPECT_FALSE(item.m_bEnabled);
  EXPECT_EQ(item.m_uDisabledForegroundColor, 0xFF96785Au);
  EXPECT_EQ(item.m_uForegroundColor, 0xFFFAFAFAu);
  EXPECT_EQ(item.m_eDataType, CMenuItem::eDataType_Int);
  EXPECT_EQ(item.getTypeFlags(), 6);
  item.setBounds(10.0f, 20.0f, 30.0f, 40.5f);
  float x = 0, y = 0, w = 0, h = 0;
  item.getBounds(&x, &y, &w, &h);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(y, 20.0f);
  EXPECT_EQ(w, 30.0f);
  EXPECT_EQ(h, 40.5f);
  item.getBounds(nullptr, &y, nullptr, nullptr);
  EXPECT_EQ(y, 20.0f) << "null pointers are skipped";
}

}  // namespace
