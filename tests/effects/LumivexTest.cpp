/*
 * Checks that an effect name missing from the cache yields a null effect and handle 0, that later
 * calls on that handle return false and do nothing else visible, and that the memory report counts
 * no effects.
 */
#include "effects/Lumivex.h"

#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"

#include <gtest/gtest.h>

TEST(Lumivex, AnEffectThatIsNotCachedStartsNothing) {
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(gLumivex.cacheEffect("sparks", error, warnings));
  EXPECT_STREQ(error, "Effect 'sparks' is not in the effect cache");
  EXPECT_EQ(gLumivex.getEffect("sparks"), nullptr);
  LumivexHandle handle = gLumivex.startEffect("sparks", 0, false);
  EXPECT_EQ(handle, 0u);
  EXPECT_FALSE(gLumivex.isEffectActive(handle));
  EXPECT_FALSE(gLumivex.setEffectPosition(handle, CVector(1, 2, 3)));
  EXPECT_FALSE(gLumivex.killEffect(handle));
  COutStreamMemory out;
  gLumivex.getMemoryUsageReport(out, true);
  EXPECT_EQ(std::string(out.getBuffer(), out.getLength()), "0 effects: 0.0K\n");
}
