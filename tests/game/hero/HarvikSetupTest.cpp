// The hero's set-up refuses a body whose skeleton cannot blend his aim or his slope: the
// frame drives both variables by name, so a model without them is named in the error.
#include "game/hero/Harvik.h"

#include "tests/game/actors/GameModelFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HarvikSetupTest : public CGameModelFixture {};

struct SBlendCase {
  std::vector<std::string> variables;
  const char* szError;  // "" when the skeleton is accepted
};

TEST_F(HarvikSetupTest, TheSkeletonMustCarryTheAimAndSlopeBlendVariables) {
  const SBlendCase cases[] = {
      {{"Slope"}, "Keeper missing animation blending variable Aim"},
      {{"Aim"}, "Keeper missing animation blending variable Slope"},
      {{"Aim", "Slope"}, ""},
  };
  for (const SBlendCase& c : cases) {
    SCOPED_TRACE(c.szError);
    SSkeletonFileDesc file = gameModelSkeletonFile();
    for (const std::string& name : c.variables) file.variables.push_back({name, 0.0f, -1.0f, 1.0f});
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(file));
    {
      CHarvik hero;
      hero.setName("Keeper");
      hero.m_modelInstance.setModelName("figure.bfm");
      DynamicString error;
      CStrList warnings;
      ASSERT_TRUE(hero.m_modelInstance.setup(&hero, error, warnings)) << static_cast<const char*>(error);
      EXPECT_EQ(hero.findAnimationVariables(error, warnings), *c.szError == '\0');
      EXPECT_STREQ(static_cast<const char*>(error), c.szError);
    }
    // The model cache keeps the first skeleton it loaded: let it go before the next one.
    sweepSkeletalCaches();
  }
}

}  // namespace
