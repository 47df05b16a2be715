// Whole entities as block text: reading a block, writing the written properties, copying
// one entity into another and creating copies from a template.
#include "TestEntities.h"

#include "core/String.h"
#include "entity/EntityClassTypeRegistry.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Starts each test with both classes in the actor registry, and wraps an entity in a CTestProp
// block for reading or writing.
class CEntityText : public ::testing::Test {
 protected:
  // Runs before each test although the registry is global, so repeated registration has to be
  // harmless: initClass adds its properties only when registerClass accepts the class.
  void SetUp() override {
    CTestProp::initClass(gActorClassRegistry);
    CTestOtherProp::initClass(gActorClassRegistry);
  }

  // Reads the entity from the text of one block's insides.
  bool read(CEntity& entity, const std::string& inside, DynamicString& error) {
    // The closing tag follows inside directly, so inside must end with a newline.
    std::string text = "<CTestProp>\n" + inside + "</CTestProp>\nnext = 1\n";
    CInStreamMemory in(text.data(), static_cast<int>(text.size()));
    CReader reader(in);
    if (!reader.beginBlock("CTestProp", error)) return false;
    bool bRead = entity.readText(reader, error);
    // Closing the block gets its own error string, so that it cannot replace the message readText
    // left for the caller to compare.
    DynamicString endError;
    reader.endBlock(endError);
    return bRead;
  }

  std::string write(CEntity& entity) {
    COutStreamMemory out;
    DynamicString error;
    {
      // The inner scope destroys the writer before the buffer is read, so nothing can write to the
      // stream after the string is taken.
      CWriter writer(out);
      EXPECT_TRUE(writer.beginBlock("CTestProp", error));
      EXPECT_TRUE(entity.writeText(writer, error)) << static_cast<const char*>(error);
      EXPECT_TRUE(writer.endBlock(error));
    }
    return std::string(out.getBuffer(), out.getLength());
  }
};

TEST_F(CEntityText, ReadsTagsInAnyOrderAndCaseSkippingWhatItDoesNotKnow) {
  CTestProp prop;
  // 9 differs from the default 0, so a reader that reset missing properties would be caught.
  prop.m_nSection = 9;
  DynamicString error;
  ASSERT_TRUE(read(prop,
                   "\tPOS = 1, 2, 3\n"
                   "\tcolor = red\n"               // no such property
                   "\t<Points>\n\t\tp = 1\n\t</Points>\n"  // a block the class does not read
                   "\tName = Crate01\n",
                   error))
      << static_cast<const char*>(error);
  EXPECT_STREQ(prop.getName(), "Crate01");
  EXPECT_EQ(prop.m_vPos.x, 1.0f);
  EXPECT_EQ(prop.m_vPos.z, 3.0f);
  EXPECT_EQ(prop.m_nSection, 9);  // missing: keeps its value
}

// Of two tags equal apart from case the first wins, both ways.
TEST_F(CEntityText, TagsEqualApartFromCaseReachTheFirst) {
  CTestProp prop;
  DynamicString error;
  ASSERT_TRUE(read(prop, "VALUE = 5\n", error));
  EXPECT_EQ(prop.m_nValue, 5);
  EXPECT_EQ(prop.m_nValueToo, 0);
  // m_nValueToo now holds 8, yet both lines come out as 5: writing looks VALUE up by its tag, and
  // the search stops at value, which was registered first.
  prop.m_nValueToo = 8;
  std::string text = write(prop);
  EXPECT_NE(text.find("\tvalue = 5\n\tVALUE = 5\n"), std::string::npos) << text;
}

// Each case starts with a good line and then breaks: a second equals sign, a tag with a space in
// it, a vector of two numbers.
TEST_F(CEntityText, ReadFailures) {
  struct {
    const char* inside;
    const char* message;
  } cases[] = {
      {"value = 1\nname = a=b\n", "Failed to read property with tag (name)."},
      {"value = 1\n<a b>\n", "Unknown data in middle of actor definition"},
      {"value = 1\npos = 1, 2\n", "Failed to read from input stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inside);
    CTestProp prop;
    DynamicString error;
    EXPECT_FALSE(read(prop, c.inside, error));
    EXPECT_STREQ(error, c.message);
    EXPECT_EQ(prop.m_nValue, 1);  // what was read stays
  }
}

TEST_F(CEntityText, WritesEveryWrittenPropertyInListOrder) {
  CTestProp prop;
  prop.setName("Crate01");
  prop.m_nSection = 4;
  prop.m_nValue = -3;
  // Negative zero must come out as plain 0. The section set above gets no line, and VALUE shows -3
  // although m_nValueToo is still 0.
  prop.m_vPos = CVector(0.5f, -0.0f, 2);
  EXPECT_EQ(write(prop),
            "<CTestProp>\n"
            "\tname = Crate01\n"
            "\tvalue = -3\n"
            "\tVALUE = -3\n"
            "\tpos = 0.5, 0, 2\n"
            "</CTestProp>\n");
}

TEST_F(CEntityText, NetworkOnlyAndStorageLessTypesAreNotWritten) {
  CTestAllTypes::initClass(nullptr);
  CTestAllTypes entity;
  COutStreamMemory out;
  DynamicString error;
  CWriter writer(out);
  ASSERT_TRUE(writer.beginBlock("e", error));
  // The first type without a text form that writeText does not skip (16) fails the whole.
  EXPECT_FALSE(entity.writeText(writer, error));
  EXPECT_STREQ(error, "Some one forgot to handle one of the new types. Please report!");
  std::string text(out.getBuffer(), out.getLength());
  // colour is registered directly before unused16, so the text reaches up to the failing property,
  // whose own tag must not be left behind.
  EXPECT_NE(text.find("colour = <"), std::string::npos);
  EXPECT_EQ(text.find("unused16"), std::string::npos);
  while (writer.getDepth() > 0) writer.endBlock(error);
}

TEST_F(CEntityText, CopyPropertiesIntoTheSameClassOnly) {
  CTestProp source;
  source.setName("Source");
  source.m_nSection = 2;
  source.m_nValue = 7;
  source.m_vPos = CVector(1, 2, 3);

  CTestOtherProp other;
  other.m_nValue = 1;
  // CTestOtherProp derives from CTestProp and adds no properties, but the class must match
  // exactly. A refused copy leaves the target as it was.
  EXPECT_FALSE(source.copyProperties(&other));
  EXPECT_EQ(other.m_nValue, 1);
  EXPECT_FALSE(source.copyProperties(nullptr));

  CTestProp target;
  target.m_nSection = 5;
  ASSERT_TRUE(source.copyProperties(&target));
  EXPECT_STREQ(target.getName(), "Source");
  EXPECT_EQ(target.m_nValue, 7);
  EXPECT_EQ(target.m_vPos.y, 2.0f);
  EXPECT_EQ(target.m_nSection, 5);  // not written, so not copied
}

// A copy that fails part way through must not leave the text writer open.
TEST_F(CEntityText, CopyThatFailsToWriteFailsCleanly) {
  CTestAllTypes::initClass(nullptr);
  CTestAllTypes source, target;
  source.m_nInt = 3;
  // Writing the source stops at unused16, as in the test above, and copyProperties passes that
  // failure on.
  EXPECT_FALSE(source.copyProperties(&target));
}

TEST_F(CEntityText, CreateFromTemplate) {
  CTestProp source;
  source.setName("Template");
  source.m_nValue = 11;
  // The old text must be gone after a success, so that an empty string means no error.
  char error[64] = "old";
  std::unique_ptr<CEntity> copy(CEntity::createDynamic(&source, error, sizeof error));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(error, "");
  CTestProp* prop = static_cast<CTestProp*>(copy.get());
  EXPECT_STREQ(prop->getName(), "Template");
  EXPECT_EQ(prop->m_nValue, 11);
  EXPECT_EQ(prop->getOwner(), &source);
  EXPECT_EQ(prop->getLocalRole(), 0);

  // Not an actor class: it cannot be found in the actor registry. The message is cut to
  // the buffer.
  CTestAllTypes::initClass(nullptr);
  CTestAllTypes notAnActor;
  // "Can't create entity" has 19 characters and with its terminator fills these 20 bytes exactly.
  char small[20];
  EXPECT_EQ(notAnActor.createFromTemplate(small, sizeof small), nullptr);
  EXPECT_STREQ(small, "Can't create entity");
  EXPECT_EQ(notAnActor.createFromTemplate(nullptr, 0), nullptr);
}

TEST_F(CEntityText, ClassTests) {
  CTestProp prop;
  CTestOtherProp other;
  EXPECT_STREQ(prop.getClassName(), "CTestProp");
  EXPECT_FALSE(prop.isOfType(""));
  EXPECT_FALSE(prop.isOfType(nullptr));
  EXPECT_TRUE(prop.isOfType("*"));
  // Parts joined by & must all hold, and a base class counts as a match.
  EXPECT_TRUE(other.isOfType("CTestProp&CActorBase&CEntity"));
  EXPECT_FALSE(prop.isOfType("CTestOtherProp"));
  EXPECT_FALSE(prop.isOfType("(CTestProp"));  // malformed
  // The lower-case name has to give the hash of CTestProp, so hashing ignores case. The cast then
  // accepts a derived object and refuses an unrelated or null one.
  int hash = CEntityClassTypeRegistry::computeHash("ctestprop");
  EXPECT_EQ(CEntity::cast(&other, hash), &other);
  EXPECT_EQ(CEntity::cast(&prop, CEntityClassTypeRegistry::computeHash("CTestOtherProp")), nullptr);
  EXPECT_EQ(CEntity::cast(static_cast<CEntity*>(nullptr), hash), nullptr);
  EXPECT_EQ(prop.getMemorySizeInBytes(), static_cast<int>(sizeof(CTestProp)));
}

TEST_F(CEntityText, LocalNetworkingAndSyncBits) {
  CTestProp prop;
  EXPECT_EQ(prop.getOwner(), nullptr);
  prop.setupNetworking(kNetCreateLocal);
  EXPECT_EQ(prop.getOwner(), &prop);
  EXPECT_FALSE(prop.getNetHandle().isValid());
  // Index 33 would not fit a single 32-bit word. Its neighbour 32 must stay clear, and 128 must
  // simply read as not dirty.
  prop.setPropertyChanged(33);
  EXPECT_TRUE(prop.isPropertyDirty(33));
  EXPECT_FALSE(prop.isPropertyDirty(32));
  EXPECT_FALSE(prop.isPropertyDirty(128));
}

}  // namespace
