// Class types, registries and class-type expressions.
#include "TestEntities.h"

#include "core/String.h"
#include "entity/EntityClassTypeRegistry.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A small hierarchy of class types; expressions need no C++ classes behind them.
struct SHierarchy {
  // The null factories are harmless because no test asks the registry to create one of these. Only
  // the parent links matter: areaMortar leads to area, then actor, then the CActorBase entry. Each
  // entry points at an earlier member, so keep parents declared above their children.
  CEntityClassType actor{"CActor", nullptr, nullptr, 1, &CActorBase::registryEntry(), 0, nullptr};
  CEntityClassType trigger{"CTrigger", nullptr, nullptr, 1, &actor, 0, nullptr};
  CEntityClassType wayPoint{"CWayPoint", nullptr, nullptr, 1, &actor, 0, nullptr};
  CEntityClassType character{"CCharacter", nullptr, nullptr, 1, &actor, 0, nullptr};
  CEntityClassType area{"CAreaOfEffect", nullptr, nullptr, 1, &actor, 0, nullptr};
  CEntityClassType areaMortar{"CAreaOfEffect_Mortar", nullptr, nullptr, 1, &area, 0, nullptr};
  CEntityClassType areaGrenade{"CAreaOfEffect_Grenade", nullptr, nullptr, 1, &area, 0, nullptr};
};

TEST(CEntityClassTypeRegistry, NameHashIgnoresCaseAndUnderscores) {
  // The hash serves as the lookup key, so two spellings that must find the same class have to give
  // equal values here. One extra letter, as in CTriggers, must still change it.
  int hash = CEntityClassTypeRegistry::computeHash("CTrigger");
  EXPECT_EQ(CEntityClassTypeRegistry::computeHash("ctrigger"), hash);
  EXPECT_EQ(CEntityClassTypeRegistry::computeHash("C_Trigger"), hash);
  EXPECT_NE(CEntityClassTypeRegistry::computeHash("CTriggers"), hash);
  // h = lower(c) * 0x20001 + rotl(h, 7), over letters and digits only.
  uint32_t h = 'a' * 0x20001u;
  // The two shifts together rotate the 32-bit value left by 7. For "A-1" the capital folds to 'a',
  // the hyphen is skipped and '1' is mixed in second. The first step needs no rotation because the
  // starting hash is zero. Unsigned arithmetic keeps the wraparound defined, and the cast to int
  // comes last.
  h = '1' * 0x20001u + ((h << 7) | (h >> 25));
  EXPECT_EQ(CEntityClassTypeRegistry::computeHash("A-1"), static_cast<int>(h));
}

TEST(CEntityClassTypeRegistry, LookupsByName) {
  SHierarchy classes;
  CEntityClassTypeRegistry registry(4);
  registry.registerEntityClassType(&classes.trigger);
  registry.registerEntityClassType(&classes.wayPoint);
  EXPECT_EQ(registry.findByClassName("ctrigger"), &classes.trigger);
  EXPECT_EQ(registry.findByClassName("C_Trigger"), &classes.trigger);
  // The parent of both registered classes is not found: a lookup sees what was registered and does
  // not climb to ancestors.
  EXPECT_EQ(registry.findByClassName("CActor"), nullptr);
  EXPECT_EQ(registry.findByClassName(nullptr), nullptr);
  // Underscores do not change the hash, so only the length limit tells these apart.
  std::string longest = "CTrigger" + std::string(56, '_');
  // "CTrigger" has 8 characters, so with 56 underscores the name is 64 long and still matches. One
  // more makes 65, which is past the limit and gives null although the hash is the same.
  EXPECT_EQ(registry.findByClassName(longest.c_str()), &classes.trigger);
  EXPECT_EQ(registry.findByClassName((longest + "_").c_str()), nullptr);
}

TEST(CEntityClassTypeRegistry, RegistrationOrderAndDuplicates) {
  SHierarchy classes;
  // A separate object whose name hashes like CTrigger. Duplicates are judged by the object
  // registered and not by the hash, so this one gets its own index.
  CEntityClassType twin("C_Trigger", nullptr, nullptr, 1, nullptr, 0, nullptr);
  // Room for exactly the three distinct objects. If the repeated registration of trigger used a
  // slot, adding twin would overflow and end the process.
  CEntityClassTypeRegistry registry(3);
  registry.registerEntityClassType(&classes.trigger);
  registry.registerEntityClassType(&classes.wayPoint);
  registry.registerEntityClassType(&classes.trigger);  // already there: stays first
  registry.registerEntityClassType(&twin);
  ASSERT_EQ(registry.getCount(), 3);
  EXPECT_EQ(registry.findByIndex(0), &classes.trigger);
  EXPECT_EQ(registry.findByIndex(1), &classes.wayPoint);
  EXPECT_EQ(registry.findByIndex(2), &twin);
  // An index one past the end gives null here, unlike a property index past the end, which is
  // fatal.
  EXPECT_EQ(registry.findByIndex(3), nullptr);
  // Equal hashes: the first registered wins.
  EXPECT_EQ(registry.findByHash(twin.getHash()), &classes.trigger);
}

TEST(CEntityClassTypeRegistryDeathTest, OverflowIsFatal) {
  SHierarchy classes;
  // The registry is built inside the statement because that block runs in a child process, and the
  // parent's state stays as it was. Two classes fill it, and the third must stop the program with
  // a message naming the class that did not fit.
  EXPECT_DEATH(
      {
        CEntityClassTypeRegistry registry(2);
        registry.registerEntityClassType(&classes.trigger);
        registry.registerEntityClassType(&classes.wayPoint);
        registry.registerEntityClassType(&classes.character);
      },
      "Too many entity class types: CCharacter does not fit in a registry of 2");
}

// Stands in for an allocation that fails, so that creation reaches its out-of-memory message.
CEntity* failingFactory() { return nullptr; }

TEST(CEntityClassTypeRegistry, CreateByName) {
  // With a null registry the class is set up but listed nowhere, so the registry below has to be
  // given its entry by hand.
  CTestProp::initClass(nullptr);
  CEntityClassType broke("CBroke", failingFactory, nullptr, 1, &CEntity::registryEntry(), 0, nullptr);
  CEntityClassTypeRegistry registry(4);
  registry.registerEntityClassType(&CTestProp::registryEntry());
  registry.registerEntityClassType(&CActorBase::registryEntry());
  registry.registerEntityClassType(&broke);

  DynamicString error;
  // The caller owns the new entity, hence the unique_ptr. The requested name differs in case and
  // underscore, yet the entity reports its registered class name.
  std::unique_ptr<CEntity> prop(registry.createByClassName("ctest_prop", error));
  ASSERT_NE(prop, nullptr);
  EXPECT_STREQ(prop->getClassName(), "CTestProp");

  struct {
    const char* name;
    const char* message;
  } failures[] = {
      {"CDoor", "Can't create entity of unknown class type: CDoor"},
      {"CActorBase", "Can't create instance of abstract type CActorBase"},
      {"cbroke", "Not enough memory to create an instance of CBroke"},
  };
  // Three separate failures: a name that was never registered, a class that cannot be
  // instantiated, and a factory that returns null. For the last two the message uses the
  // registered spelling, so "cbroke" is reported as CBroke.
  for (const auto& f : failures) {
    EXPECT_EQ(registry.createByClassName(f.name, error), nullptr);
    EXPECT_STREQ(error, f.message);
  }
  // A null name or type yields null without touching the error text, so a caller cannot count on a
  // message whenever creation returns null.
  error = "untouched";
  EXPECT_EQ(registry.createByClassName(nullptr, error), nullptr);
  EXPECT_EQ(registry.createByClassType(nullptr, error), nullptr);
  EXPECT_STREQ(error, "untouched");
}

TEST(CEntityClassType, ChildrenListTheirParentsPropertiesFirst) {
  CTestOtherProp::initClass(nullptr);
  CEntityClassType& parent = CTestProp::registryEntry();
  CEntityClassType& child = CTestOtherProp::registryEntry();
  // The counts are equal because the child adds no properties of its own. The loop then checks
  // that the inherited ones keep their order and that each m_index matches its position in the
  // child's list.
  ASSERT_EQ(child.getNumProperties(), parent.getNumProperties());
  for (int i = 0; i < parent.getNumProperties(); ++i) {
    EXPECT_STREQ(child.getPropertyByIndex(i)->m_tag, parent.getPropertyByIndex(i)->m_tag);
    EXPECT_EQ(child.getPropertyByIndex(i)->m_index, i);
  }
  CEntityProperty* pos = parent.findPropertyByTag("POS");
  ASSERT_NE(pos, nullptr);
  // Compared as a whole value, so any additional flag on the property would fail this too.
  EXPECT_EQ(pos->m_flags, CEntityProperty::kFlagMember | CEntityProperty::kFlagSynchronized);
  EXPECT_EQ(parent.findPropertyByOffset(pos->m_offset), pos);
  EXPECT_EQ(parent.findPropertyByOffset(1), nullptr);
  // Registering again, in another registry, adds nothing.
  CEntityClassTypeRegistry registry(4);
  int count = child.getNumProperties();
  // Passing a registry to the most derived class also lists its ancestors, which is why one call
  // fills all four slots. The property count must not grow, or a second registration would
  // duplicate the inherited entries.
  CTestOtherProp::initClass(&registry);
  EXPECT_EQ(child.getNumProperties(), count);
  EXPECT_EQ(registry.getCount(), 4);  // CEntity, CActorBase, CTestProp, CTestOtherProp
}

TEST(CEntityClassTypeDeathTest, PropertyLimitsAreFatal) {
  // The loop runs with <=, so it adds one property more than kMaxProperties and the last add is
  // the fatal one.
  EXPECT_DEATH(
      {
        CEntityClassType type("CWide", nullptr, nullptr, 1, nullptr, 0, nullptr);
        for (int i = 0; i <= CEntityClassType::kMaxProperties; ++i)
          type.add(CEntityProperty::kTypeInt, "", "p", 0, true, 4);
      },
      "CEntityClassType::addMember - Too many entity properties!");
  // With one property the valid index is 0, so 1 is the first that must fail.
  EXPECT_DEATH(
      {
        CEntityClassType type("CNarrow", nullptr, nullptr, 1, nullptr, 0, nullptr);
        type.add(CEntityProperty::kTypeInt, "", "p", 0, true, 4);
        type.getPropertyByIndex(1);
      },
      "CNarrow Property Index 1 Out of Bounds");
  // The expected text is a regular expression, so the parentheses around the tag are escaped. A
  // space makes the tag invalid.
  EXPECT_DEATH(
      {
        CEntityClassType type("CBadTag", nullptr, nullptr, 1, nullptr, 0, nullptr);
        type.add(CEntityProperty::kTypeInt, "", "two words", 0, true, 4);
      },
      "CBadTag: invalid entity property tag \\(two words\\)");
}

// A class copies its parent's properties once, when it registers; a parent not registered
// yet would leave it without them for the rest of the process (a test that registered a
// class alone changed how every later level in the same run read its actors).
TEST(CEntityClassTypeDeathTest, AClassRegisteredBeforeItsParentIsFatal) {
  // The parent object exists but registerClass was not called on it. Being constructed is not
  // enough for a child to register.
  EXPECT_DEATH(
      {
        CEntityClassType parent("CLateParent", nullptr, nullptr, 1, nullptr, 0, nullptr);
        CEntityClassType child("CEarlyChild", nullptr, nullptr, 1, &parent, 0, nullptr);
        child.registerClass(nullptr);
      },
      "CEarlyChild registered before its parent CLateParent");
}

TEST(CEntityClassType, PropertyRecords) {
  CEntityProperty property;
  EXPECT_EQ(property.m_type, -1);
  EXPECT_EQ(property.m_size, -1);
  // Flags can be set several at a time, and clearing one bit must leave the others alone.
  property.setFlag(CEntityProperty::kFlagSynchronized | CEntityProperty::kFlagRemoteCall, true);
  property.setFlag(CEntityProperty::kFlagRemoteCall, false);
  EXPECT_EQ(property.m_flags, CEntityProperty::kFlagSynchronized);

  CTestAllTypes::initClass(nullptr);
  CTestAllTypes entity;
  CEntityClassType& type = CTestAllTypes::registryEntry();
  EXPECT_EQ(type.findPropertyByTag("nInt")->getAs_void(&entity), &entity.m_nInt);
  // A property of this type has no member behind it, and its address comes back as -1 instead of
  // null. A plain null test would therefore miss it.
  EXPECT_EQ(type.findPropertyByTag("none21")->getAs_void(&entity), reinterpret_cast<void*>(intptr_t(-1)));
  // For a static property the result is the address of the class variable, whichever entity is
  // passed.
  EXPECT_EQ(type.findPropertyByTag("static26")->getAs_void(&entity), &CTestAllTypes::s_nStatic);
}

// Evaluates against one class of the hierarchy: 1 true, 0 false, -1 malformed.
struct SExpressionCase {
  const char* expression;
  const char* className;
  // Also decides whether the syntax check should accept the expression, so -1 and 0 must not be
  // mixed up when adding rows.
  int expected;
};

// Evaluation starts at false and folds each name in as it comes. For CTrigger|CWayPoint&CCharacter
// on CTrigger: false or true is true, or false is still true, and false gives 0. A doubled
// operator must be adjacent: || works, but | | is malformed. Empty parentheses are merely false,
// while an operator with nothing after it is malformed.
const SExpressionCase kExpressions[] = {
    {"CTrigger|CWayPoint", "CTrigger", 1},
    {"CTrigger|CWayPoint", "CWayPoint", 1},
    {"CTrigger|CWayPoint", "CCharacter", 0},
    {"CTrigger||CWayPoint", "CWayPoint", 1},
    {"CTrigger CWayPoint", "CWayPoint", 1},  // side by side: an or
    {"CActor&!CCharacter", "CTrigger", 1},
    {"CActor&&!CCharacter", "CCharacter", 0},
    {"CActor & ~CCharacter", "CWayPoint", 1},
    {"ctrigger", "CTrigger", 1},
    {"CActorBase&CEntity", "CTrigger", 1},  // ancestors count
    // Left to right without precedence: A|B&C is (A|B)&C.
    {"CTrigger|CWayPoint&CCharacter", "CTrigger", 0},
    {"CCharacter|CTrigger&CActor", "CTrigger", 1},
    {"CTrigger|(CWayPoint&CCharacter)", "CTrigger", 1},
    {"!(CTrigger|CWayPoint)", "CCharacter", 1},
    {" ( CTrigger )\t", "CTrigger", 1},
    {"*", "CCharacter", 1},
    {"&CTrigger", "CTrigger", 0},  // an and on the starting false
    {"", "CTrigger", 0},
    // An underscore inside a name belongs to it and, as in the class-name hash, counts for
    // nothing: the name is one class, never the part before the underscore or after it.
    {"C_Trigger", "CTrigger", 1},
    {"CAreaOfEffect_Mortar", "CAreaOfEffect_Mortar", 1},
    {"CAreaOfEffect_Mortar", "CAreaOfEffect_Grenade", 0},
    {"CAreaOfEffect_Mortar", "CAreaOfEffect", 0},
    {"CAreaOfEffect_Mortar|CAreaOfEffect_Grenade", "CAreaOfEffect_Grenade", 1},
    {"!CAreaOfEffect_Mortar", "CAreaOfEffect_Grenade", 1},
    {"CAreaOfEffect", "CAreaOfEffect_Grenade", 1},
    {"_CTrigger", "CTrigger", 0},  // a leading underscore is hashed
    {"CTrigger)CWayPoint", "CWayPoint", 0},  // the top-level ")" ends it
    {"(CTrigger", "CTrigger", -1},
    {"CTrigger|", "CTrigger", -1},
    {"CTrigger&", "CTrigger", -1},
    {"CTrigger | | CWayPoint", "CWayPoint", -1},
    {"CTrigger|#", "CTrigger", -1},
    {"!", "CTrigger", -1},
    {"()", "CTrigger", 0},
};

TEST(CEntityClassTypeRegistry, Expressions) {
  SHierarchy classes;
  // CActor is left out on purpose of this registry, yet rows naming it still evaluate to true,
  // because names are matched along the tested class's parent chain.
  CEntityClassTypeRegistry registry(6);
  registry.registerEntityClassType(&classes.trigger);
  registry.registerEntityClassType(&classes.wayPoint);
  registry.registerEntityClassType(&classes.character);
  registry.registerEntityClassType(&classes.area);
  registry.registerEntityClassType(&classes.areaMortar);
  registry.registerEntityClassType(&classes.areaGrenade);
  for (const SExpressionCase& c : kExpressions) {
    SCOPED_TRACE(std::string(c.expression) + " on " + c.className);
    const char* cursor = c.expression;
    EXPECT_EQ(CEntityClassTypeRegistry::isOfTypeExp(registry.findByClassName(c.className), cursor), c.expected);
    // The syntax check agrees with the evaluator except for the empty string, which evaluates to 0
    // but is not a valid expression. The term *c.expression covers that case.
    EXPECT_EQ(CEntityClassTypeRegistry::isValidClassTypeExp(c.expression), c.expected != -1 && *c.expression);
  }
  EXPECT_FALSE(CEntityClassTypeRegistry::isValidClassTypeExp(nullptr));
  // Validity concerns form alone, so names of classes that do not exist pass.
  EXPECT_TRUE(CEntityClassTypeRegistry::isValidClassTypeExp("CNoSuchClass|CNorThis"));
}

// Expressions come from level files: nesting is bounded instead of exhausting the stack.
TEST(CEntityClassTypeRegistry, DeepExpressionsAreMalformed) {
  SHierarchy classes;
  // Sixty levels must still work, so the depth bound may not drop below that.
  std::string fine = std::string(60, '(') + "CTrigger" + std::string(60, ')');
  std::string deep = std::string(100000, '(') + "CTrigger" + std::string(100000, ')');
  std::string negations = std::string(100000, '!') + "CTrigger";
  const char* cursor = fine.c_str();
  EXPECT_EQ(CEntityClassTypeRegistry::isOfTypeExp(&classes.trigger, cursor), 1);
  cursor = deep.c_str();
  EXPECT_EQ(CEntityClassTypeRegistry::isOfTypeExp(&classes.trigger, cursor), -1);
  // Each ! nests as well, so a long run of them has to meet the bound just as parentheses do.
  EXPECT_FALSE(CEntityClassTypeRegistry::isValidClassTypeExp(negations.c_str()));
}

class CClassVersions : public ::testing::Test {
 protected:
  void SetUp() override {
    CTestProp::initClass(&m_registry);
    CTestOtherProp::initClass(&m_registry);
  }
  // File versions are static members of the classes and outlive the fixture. Without this reset, a
  // version set here would leak into later tests in the same process.
  void TearDown() override { m_registry.goLatestFileVersions(); }

  bool read(const std::string& text, DynamicString& error) {
    CInStreamMemory in(text.data(), static_cast<int>(text.size()));
    CReader reader(in);
    return m_registry.readClassTypeVersions(reader, error);
  }

  CEntityClassTypeRegistry m_registry{8};
};

TEST_F(CClassVersions, ListedUnlistedTooNewAndUnknown) {
  DynamicString error;
  EXPECT_TRUE(read("<actor-version-list>\n"
                   "\tCTestProp = 9\n"    // newer than its latest (3): message, version kept
                   "\tCNoSuchClass = 4\n"  // ignored
                   "\tCEntity = 1\n"
                   "</actor-version-list>\n",
                   error));
  // The read returned true although it left a message, so callers need to look at the text as well
  // as the result.
  EXPECT_STREQ(error, "Class type CTestProp is saved in version 9, but the latest version this .EXE supports is 3!");
  EXPECT_EQ(CTestProp::fileVersion, 1);  // every class went to 1 first
  EXPECT_EQ(CTestOtherProp::fileVersion, 1);

  error = "";
  // The enclosing tag can have another name, and class names match as loosely as in lookups, so
  // ctest_prop sets the version of CTestProp.
  EXPECT_TRUE(read("<v>\nctest_prop = 2\n</v>\n", error));
  EXPECT_EQ(CTestProp::fileVersion, 2);
  EXPECT_STREQ(error, "");

  m_registry.goLatestFileVersions();
  EXPECT_EQ(CTestProp::fileVersion, 3);
  m_registry.goOriginalFileVersions();
  EXPECT_EQ(CTestProp::fileVersion, 1);
}

// A value that is not a number fails the whole read, and so does a malformed line. Empty text is
// no failure.
TEST_F(CClassVersions, BadLinesFail) {
  DynamicString error;
  EXPECT_FALSE(read("<v>\nCTestProp = new\n</v>\n", error));
  EXPECT_STREQ(error, "Failed to parse input string");
  EXPECT_FALSE(read("<v>\n<a b>\n</v>\n", error));
  EXPECT_TRUE(read("", error));
}

}  // namespace
