// The level writer's values as the block text reader reads them back.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "tools/LevelWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The value of the one property of the text, whole, as the level loader's readers see it.
std::string readBack(const std::string& text, DynamicString& error) {
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  CReader reader(in);
  CInStream* value = reader.beginProperty(error);
  if (!value) return "(failed)";
  std::string out;
  int c;
  while (value->eof() == 0 && (c = value->getChar()) >= 0) out += static_cast<char>(c);
  reader.endProperty(error);
  return out;
}

TEST(LevelWriter, EveryValueReadsBackAsItWasWritten) {
  const char* const values[] = {
      "",          "plain",     "two\nlines", "\nleading feed", "trailing feed\n", "a\n\nb", "\n",
      "tab\there", " edged \n x ", "<=>\"\\/", "last line \\",  "cr\tand\nmore <=> \"q\"",
  };
  for (const char* value : values) {
    SCOPED_TRACE(std::string("value: ") + value);
    const std::string text = "p = " + quoteLevelValue(value) + "\nnext = 1\n";
    DynamicString error;
    EXPECT_EQ(readBack(text, error), value);
    EXPECT_STREQ(error, "");
  }
}

}  // namespace
