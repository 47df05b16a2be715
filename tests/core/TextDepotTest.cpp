#include "core/TextDepot.h"
#include "core/TextDepotTag.h"

#include <gtest/gtest.h>

namespace {

// No operation adds a database, so every tag translates to the placeholder.
TEST(CTextDepot, UnknownTagsTranslateToThePlaceholder) {
  EXPECT_TRUE(CTextDepot::init());
  FastString text = CTextDepot::translate("Door_Locked");
  EXPECT_STREQ(text, "[[Unknown tag 'Door_Locked']]");
  EXPECT_STREQ(CTextDepot::translate("100%s"), "[[Unknown tag '100%s']]");
  CTextDepot::kill();
  EXPECT_STREQ(CTextDepot::translate("x"), "[[Unknown tag 'x']]");
}

TEST(CTextDepotTag, Import) {
  CTextDepotTag tag;
  FastString name;
  name = "Door_Locked";
  tag.importTextForTag(name);
  EXPECT_STREQ(tag.getTag(), "Door_Locked");
  EXPECT_STREQ(tag.getText(), "[[Unknown tag 'Door_Locked']]");

  // The same tag again keeps the very body held and fetches the text anew.
  const char* body = tag.getTag();
  tag.importTextForTag(tag.getTag());
  EXPECT_EQ(static_cast<const char*>(tag.getTag()), body);
  EXPECT_STREQ(tag.getText(), "[[Unknown tag 'Door_Locked']]");

  // The empty tag leaves the text empty.
  tag.importTextForTag(FastString());
  EXPECT_TRUE(tag.getTag().isEmpty());
  EXPECT_TRUE(tag.getText().isEmpty());
}

}  // namespace
