// Actor groups: adding, finding, removing and sorting, from code and through the script
// methods, with the limits and the calls on no group.
#include "framework/actors/ActorGroup.h"

#include "script/OstrelVirtualMachine.h"
#include "tests/framework/LevelFixture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises one actor group from two sides: its C++ methods, and the script proxies that receive a
// block of 32-bit words. A new group named "Squad" is made for each test and exported to the
// virtual machine, so that groupWord() and word() can turn pointers into the words a proxy
// expects. Results come back in the same block, while script failures show up as the virtual
// machine's exception code and message. Those two are static, so SetUp clears them and tests that
// provoke an error clear the code again before the next check.
class CActorGroupTest : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    // The virtual machine must be up before the group is exported to it below. Code and message
    // are cleared because an error left in these statics would make a later error() check fail for
    // the wrong reason.
    OstrelVirtualMachine::init();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    m_poGroup.reset(new CActorGroup);
    m_poGroup->setName("Squad");
    // Script methods reach only what scripts may address.
    OstrelVirtualMachine::exportGlobalVariable("CActorGroup squad", m_poGroup.get(), nullptr, nullptr,
                                               static_cast<int>(sizeof(CActorGroup)));
  }
  void TearDown() override {
    // The machine was given the group's address, so it is shut down while the group still exists.
    // The base fixture goes last, the reverse of SetUp.
    OstrelVirtualMachine::kill();
    m_poGroup.reset();
    CLevelFixture::TearDown();
  }
  CActorGroup& group() { return *m_poGroup; }
  uint32_t groupWord() { return OstrelVirtualMachine::getScriptAddress(m_poGroup.get()); }
  // Null becomes word 0, so a lookup that should find nothing is compared in the same way as one
  // that should find an actor.
  static uint32_t word(const void* p) { return p ? OstrelVirtualMachine::getScriptAddress(p) : 0u; }
  CActor* actorAt(const char* name, float x) {
    CActor* actor = addActor(name);
    actor->setWorldPosition(CVector(x, 0.0f, 0.0f));
    return actor;
  }
  // Joins the names without a separator. With one-letter names a single string shows both order
  // and count, for instance "ABDE" for four members.
  std::string order() {
    std::string names;
    for (int i = 0; i < group().n(); ++i) names += group().get(i)->getName();
    return names;
  }
  static int error() { return OstrelVirtualMachine::nativeFunctionExceptionCode; }

  std::unique_ptr<CActorGroup> m_poGroup;
};

TEST_F(CActorGroupTest, OperationsFromCode) {
  struct SCase {
    const char* name;
    std::vector<float> distances;  // actors A, B, C... at these distances from the origin
    const char* operation;         // "dup", "remove2", "sort", "missing"
    const char* expectedOrder;
  };
  const SCase cases[] = {
      {"adding twice keeps one", {1, 2}, "dup", "AB"},
      {"removing index 2 of 5 closes the gap", {1, 2, 3, 4, 5}, "remove2", "ABDE"},
      {"sorting by distance", {5, 1, 3}, "sort", "BCA"},
      {"equal distances exchange", {2, 2, 1}, "sort", "CBA"},
      {"removing a stranger changes nothing", {1, 2}, "missing", "AB"},
  };
  for (const SCase& c : cases) {
    // Each case needs an empty group, because the loop below expects the actor at position i to be
    // given index i.
    group().removeAll();
    std::vector<CActor*> actors;
    for (size_t i = 0; i < c.distances.size(); ++i) {
      const std::string name(1, static_cast<char>('A' + i));
      // The actor is created under the first eight characters of the case label plus its letter,
      // such as "adding tA", and is then renamed to "A" so that order() gives plain letters.
      actors.push_back(actorAt((std::string(c.name).substr(0, 8) + name).c_str(), c.distances[i]));
      actors.back()->setName(name.c_str());
      EXPECT_EQ(group().add(actors.back()), static_cast<int>(i)) << c.name;
    }
    if (!std::strcmp(c.operation, "dup")) {
      // Adding a member again returns the index it already has, here 1, and null returns -1. The
      // final "AB" shows that neither call added an entry.
      EXPECT_EQ(group().add(actors[1]), 1) << c.name;
      EXPECT_EQ(group().add(nullptr), -1) << c.name;
    } else if (!std::strcmp(c.operation, "remove2")) {
      // Index 2 of ABCDE is C, which leaves ABDE. The next two calls use -1 and the current count,
      // 4, which lie just outside the valid range and must be ignored.
      group().removeByIndex(2);
      group().removeByIndex(-1);
      group().removeByIndex(group().n());
    } else if (!std::strcmp(c.operation, "sort")) {
      // Distances 5, 1, 3 give B, C, A. With 2, 2, 1 the expected CBA puts B ahead of A although
      // they tie, so the sort does not keep the order of equals and the table pins that result.
      group().sortByDistanceToPoint(CVector(0, 0, 0));
    } else {
      CActor* stranger = addActor("Stranger");
      EXPECT_FALSE(group().removeByPointer(stranger)) << c.name;
      EXPECT_EQ(group().find(stranger), -1) << c.name;
    }
    EXPECT_EQ(order(), c.expectedOrder) << c.name;
    for (CActor* actor : actors) deleteActor(actor);
    group().removeAll();
  }
}

TEST_F(CActorGroupTest, CodeMisuseIsFatal) {
  CActor* a = addActor("A");
  group().add(a);
  // EXPECT_DEATH runs the call in a child process, so the group here stays as it was. The text is
  // a regular expression matched against the error output, which is why the parentheses in the
  // full-group message are escaped.
  EXPECT_DEATH(group().get(1), "CActorGroup::get - invalid index 1 used on actor group 'Squad', which contains 1 actors");
  EXPECT_DEATH(group().get(-1), "invalid index -1");
  // Counts from 1 because A already holds a slot; the loop fills the rest up to the limit of 256.
  for (int i = 1; i < CActorGroup::kMaxActors; ++i) group().add(addActor(("M" + std::to_string(i)).c_str()));
  CActor* extra = addActor("Extra");
  EXPECT_DEATH(group().add(extra), "CActorGroup::add - actor group 'Squad' is full \\(256 actors\\) - can't add actor Extra");
}

TEST_F(CActorGroupTest, NamesOverTheLimitAreRefused) {
  const std::string longest(CActorGroup::kMaxNameLength, 'g');
  EXPECT_TRUE(group().setName(longest.c_str()));
  EXPECT_EQ(std::string(group().getName()), longest) << "a 32-character name is kept whole";
  // The limit counts characters without the terminator: 32 are accepted and 33 refused. A refused
  // name is not cut to fit; the earlier one stays.
  EXPECT_FALSE(group().setName((longest + "g").c_str()));
  EXPECT_EQ(std::string(group().getName()), longest);
}

TEST_F(CActorGroupTest, ScriptMethods) {
  CActor* a = addActor("A");
  CActor* b = addActor("B");
  b->setWorldPosition(CVector(1, 0, 0));
  a->setWorldPosition(CVector(9, 0, 0));
  // For a method that returns a value, word 0 receives the result, word 1 is the group and word 2
  // the argument. Later calls reuse the block and change only the argument.
  uint32_t block[5] = {0, groupWord(), word(a)};
  CActorGroup_add_proxy(block);
  EXPECT_EQ(block[0], 0u);
  block[2] = word(b);
  CActorGroup_add_proxy(block);
  EXPECT_EQ(block[0], 1u);
  CActorGroup_n_proxy(block);
  EXPECT_EQ(block[0], 2u);
  struct SGet {
    int index;
    CActor* expected;
  };
  // From a script an index out of range gives 0, while the same call from C++ ends the program.
  // Word 0 starts as 0xFFFFFFFF, so a 0 there proves that the proxy wrote it.
  for (const SGet& g : {SGet{0, a}, SGet{1, b}, SGet{-1, nullptr}, SGet{2, nullptr}}) {
    uint32_t get[3] = {0xFFFFFFFFu, groupWord(), static_cast<uint32_t>(g.index)};
    CActorGroup_ostrel_get_proxy(get);
    EXPECT_EQ(get[0], word(g.expected)) << g.index;
  }
  // A method without a result has no result word, so the group moves to word 0. The three
  // remaining words are zero and form the point at the origin; B at 1 then comes before A at 9.
  uint32_t sort[4] = {groupWord()};
  CActorGroup_sortByDistanceToPoint_proxy(sort);
  EXPECT_EQ(order(), "BA");
  uint32_t find[3] = {0, groupWord(), word(a)};
  CActorGroup_find_proxy(find);
  EXPECT_EQ(find[0], 1u);
  uint32_t remove[3] = {0, groupWord(), word(a)};
  CActorGroup_removeByPointer_proxy(remove);
  EXPECT_EQ(remove[0], 1u);
  // The same block is sent twice: the first call reports 1 for a removal, the second 0 because A
  // has already gone.
  CActorGroup_removeByPointer_proxy(remove);
  EXPECT_EQ(remove[0], 0u);
  // Only B is left, so index 5 is out of range; the count stays 1 and no script error is raised.
  uint32_t byIndex[2] = {groupWord(), 5};
  CActorGroup_ostrel_removeByIndex_proxy(byIndex);
  EXPECT_EQ(group().n(), 1);
  uint32_t all[1] = {groupWord()};
  CActorGroup_removeAll_proxy(all);
  EXPECT_EQ(group().n(), 0);
  EXPECT_EQ(error(), 0);
}

TEST_F(CActorGroupTest, AScriptAddingPastTheLimitGetsAScriptError) {
  for (int i = 0; i < CActorGroup::kMaxActors; ++i) group().add(addActor(("M" + std::to_string(i)).c_str()));
  CActor* extra = addActor("Extra");
  uint32_t block[3] = {0, groupWord(), word(extra)};
  CActorGroup_add_proxy(block);
  // Overfilling from a script sets the exception and returns -1 instead of ending the program, and
  // the group keeps its 256 members.
  EXPECT_EQ(error(), -10);
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
               "CActorGroup::add - actor group 'Squad' is full (256 actors) - can't add actor Extra");
  EXPECT_EQ(static_cast<int>(block[0]), -1);
  EXPECT_EQ(group().n(), CActorGroup::kMaxActors);
  // A member already in the full group is found, not refused.
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  block[2] = word(group().get(7));
  CActorGroup_add_proxy(block);
  EXPECT_EQ(block[0], 7u);
  EXPECT_EQ(error(), 0);
}

TEST_F(CActorGroupTest, MethodsOnNoGroupGiveTheScriptError) {
  struct SCase {
    void (*method)(void*);
    // Byte offset of the group's word in the block: 4 when word 0 is kept for a result, 0 when the
    // method returns nothing.
    int objectOffset;
    const char* message;
  };
  const SCase cases[] = {
      {CActorGroup_n_proxy, 4, "CActorGroup::n - called on NULL object"},
      {CActorGroup_ostrel_get_proxy, 4, "CActorGroup::ostrel_get - called on NULL object"},
      {CActorGroup_find_proxy, 4, "CActorGroup::find - called on NULL object"},
      {CActorGroup_add_proxy, 4, "CActorGroup::add - called on NULL object"},
      {CActorGroup_ostrel_removeByIndex_proxy, 0, "CActorGroup::ostrel_removeByIndex - called on NULL object"},
      {CActorGroup_removeByPointer_proxy, 4, "CActorGroup::removeByPointer - called on NULL object"},
      {CActorGroup_removeAll_proxy, 0, "CActorGroup::removeAll - called on NULL object"},
      {CActorGroup_sortByDistanceToPoint_proxy, 0, "CActorGroup::sortByDistanceToPoint - called on NULL object"},
  };
  // Null, and a word that addresses no group scripts may reach (a freed or forged one).
  const uint32_t bogus = 0x12345678u;
  for (const SCase& c : cases)
    for (uint32_t object : {0u, bogus}) {
      // Cleared for every call, so a -10 seen below must come from this method and not from the
      // one before.
      OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
      uint32_t block[5] = {};
      block[c.objectOffset / 4] = object;
      c.method(block);
      EXPECT_EQ(error(), -10) << c.message;
      EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, c.message);
    }
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  uint32_t nothing[1] = {0};
  CActorGroup_constructor_proxy(nothing);
  CActorGroup_destructor_proxy(nothing);
  EXPECT_EQ(error(), 0) << "the constructor and destructor do nothing on no group";
}

TEST_F(CActorGroupTest, AScriptCreatedGroupStartsEmpty) {
  group().add(addActor("A"));
  // The group is given a member, a section and a name first, so that each check below shows the
  // constructor resetting something.
  group().m_section = 3;
  uint32_t block[1] = {groupWord()};
  CActorGroup_constructor_proxy(block);
  EXPECT_EQ(group().n(), 0);
  EXPECT_EQ(group().m_section, 0);
  EXPECT_STREQ(group().getName(), "");
}

}  // namespace
