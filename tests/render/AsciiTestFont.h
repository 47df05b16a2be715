// A cached font of the printable ASCII characters, 8 wide and advancing 9, for tests that
// draw text; the texture cache must be up.
#pragma once

#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/BitFont.h"
#include "tools/FontWriter.h"

#include <gtest/gtest.h>

#include <string>

inline void loadAsciiTestFont(CBitFont& font, const char* name) {
  const std::string text = writeFont(describeAsciiFont(8));
  CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(font.loadFnt(stream, name, error, warnings)) << static_cast<const char*>(error);
  ASSERT_TRUE(font.cache(error, warnings)) << static_cast<const char*>(error);
}
