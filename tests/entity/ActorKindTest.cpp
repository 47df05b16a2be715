// The remembered class answers agree with dynamic_cast for every pair of actor and kind,
// asked first and asked again, across more classes than the answers have room for, and
// for a class whose actor base is not its first base.
#include "entity/ActorKind.h"
#include "game/actors/Actor.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

class CKindTestBranch : public CActor {};
class CKindTestLeaf : public CKindTestBranch {};
class CKindTestOther : public CActor {};

// An actor whose actor base sits after another polymorphic base, so the cast must move the
// pointer.
struct SKindTestMixin {
  virtual ~SKindTestMixin() = default;
  int m_nPadding[5] = {};
};
class CKindTestMixed : public SKindTestMixin, public CKindTestBranch {};

// Classes enough to push answers out of their slots.
template <int N>
class CKindTestMany : public CKindTestOther {};

template <int... N>
void kindTestAddMany(std::vector<std::unique_ptr<CActor>>& actors, std::integer_sequence<int, N...>) {
  (actors.emplace_back(new CKindTestMany<N>), ...);
}

template <class T>
void kindTestExpectAgrees(CActorBase* actor, int round) {
  T* expected = dynamic_cast<T*>(actor);
  EXPECT_EQ(CActorKind<T>::cast(actor), expected) << "round " << round;
  EXPECT_EQ(CActorKind<T>::cast(static_cast<const CActorBase*>(actor)), expected) << "round " << round;
}

TEST(ActorKind, AgreesWithDynamicCastForEveryActorAndKind) {
  std::vector<std::unique_ptr<CActor>> actors;
  actors.emplace_back(new CActor);
  actors.emplace_back(new CKindTestBranch);
  actors.emplace_back(new CKindTestLeaf);
  actors.emplace_back(new CKindTestOther);
  actors.emplace_back(new CKindTestMixed);
  kindTestAddMany(actors, std::make_integer_sequence<int, 40>());
  for (int round = 0; round < 3; ++round) {
    for (const auto& actor : actors) {
      kindTestExpectAgrees<CActor>(actor.get(), round);
      kindTestExpectAgrees<CKindTestBranch>(actor.get(), round);
      kindTestExpectAgrees<CKindTestLeaf>(actor.get(), round);
      kindTestExpectAgrees<CKindTestOther>(actor.get(), round);
      kindTestExpectAgrees<CKindTestMixed>(actor.get(), round);
      kindTestExpectAgrees<CKindTestMany<7>>(actor.get(), round);
    }
  }
  EXPECT_EQ(CActorKind<CActor>::cast(static_cast<CActorBase*>(nullptr)), nullptr);
  CKindTestMixed mixed;
  CActorBase* base = &mixed;
  EXPECT_EQ(CActorKind<CKindTestMixed>::cast(base), &mixed) << "the pointer moves back to the whole object";
  EXPECT_NE(static_cast<void*>(base), static_cast<void*>(&mixed));
}

}  // namespace
