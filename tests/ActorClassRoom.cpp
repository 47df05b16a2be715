// Linked into every test program. The game registers its actor classes in a registry of
// the console's fixed size, and only the game's classes: the test programs register the
// game's classes and classes of their own in one process, which a game never does. Before
// the first test, the registry the game reaches through gActorClassRegistry moves to a
// larger one that starts with every class registered so far, in the same order.
#include "entity/EntityClassTypeRegistry.h"

#include <gtest/gtest.h>

namespace {

const int kTestActorClassCapacity = 512;

class CActorClassRoom : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest& unit) override {
    static CEntityClassTypeRegistry registry(kTestActorClassCapacity);
    const CEntityClassTypeRegistry* game = gActorClassRegistry;
    for (int i = 0; i < game->getCount(); ++i) registry.registerEntityClassType(game->findByIndex(i));
    gActorClassRegistry = &registry;
  }
};

struct SInstall {
  SInstall() { ::testing::UnitTest::GetInstance()->listeners().Append(new CActorClassRoom); }
} s_install;

}  // namespace
