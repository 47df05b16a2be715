// Every property type's text form, both ways, through an entity's property list: tags in
// any case, the limits, angles, negative zero, and bad values with their exact messages.
#include "TestEntities.h"

#include "core/String.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "io/MemoryStream.h"
#include "tests/TestGameBase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reading and writing report this same text for types that have no text form.
const char kUnhandled[] = "Some one forgot to handle one of the new types. Please report!";
// Serves as both input and expected output, so it must match the writer's layout exactly, line
// breaks included.
const char kColourText[] =
    "// CKeyFramedARGB version\n1\nType\n3\nCount\n1\nData {\n0.5, 1, 0.5, 0.25, 0\n} Data\n";

class CTestGame : public CTestGameBase {};

struct SCase {
  const char* tag;
  std::string input;
  bool bRead;
  // Left empty and not compared when the read succeeds.
  const char* readMessage;  // after a failed read
  // After a failed read this is what the property still holds, such as 0 for "seven". It can
  // differ from the input on success too: bBool turns 2 into 1 and -1 into 0, and orient turns 270
  // into 270 - 360 = -90.
  const char* written;      // the value written back; null: writing fails as unhandled
};

// Reading fills the property the tag names; writing the same tag gives the text back.
const SCase kCases[] = {
    {"nInt", "42", true, "", "42"},
    {"NINT", "-7", true, "", "-7"},
    {"nint", "seven", false, "Failed to parse input string", "0"},
    {"nUnsigned", "4294967295", true, "", "4294967295"},
    {"nUNSIGNED", "x", false, "Failed to parse input string", "0"},
    {"fFloat", "1.5e3", true, "", "1500"},
    {"fFloat", "-0", true, "", "0"},
    {"ffloat", "270", true, "", "270"},  // a float is not wrapped like an angle
    {"fFloat", "abc", false, "Failed to read from input stream", "0"},
    {"bBool", "2", true, "", "1"},
    {"bbool", "-1", true, "", "0"},
    {"bBool", "yes", false, "Failed to parse input string", "0"},
    {"name", std::string(31, 'n'), true, "", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
    {"NAME", std::string(32, 'n'), false, "Input value is too long. 31 characters allowed", ""},
    {"name", "", true, "", ""},
    {"hActor", "door01", true, "", "Door01"},
    {"HACTOR", "Gate", false, "Failed to find actor (Gate)", ""},
    {"hActor", "", true, "", ""},
    {"szText", "two words", true, "", "two words"},
    {"szText", std::string(2048, 't'), false, "Input value is too long. 2048 characters allowed", ""},
    {"pos", "1, -0, 2.5", true, "", "1, 0, 2.5"},
    {"POS", "1, 2", false, "Failed to read from input stream", "0, 0, 0"},
    {"pos", "1e39, 0, 0", false, "Invalid vector", "0, 0, 0"},
    {"orient", "270, 0, -0", true, "", "-90, 0, 0"},  // heading wrapped into [-180, 180]
    {"Orient", "0, 45, -30", true, "", "0, 45, -30"},
    {"orient", "0, 1e39, 0", false, "Invalid Euler Angles", "0, 0, 0"},
    {"orient", "12", false, "Failed to read from input stream", "0, 0, 0"},
    {"command", "openDoor", true, "", "openDoor"},
    {"CONDITION", "true", true, "", "true"},
    {"model", "crate", true, "", "crate"},
    {"dfm", "hero", true, "", "hero"},
    {"texture", "tex\\wall.tga", true, "", "tex\\wall.tga"},
    {"TEXTURE2", std::string(256, 'w'), false, "Filename is too long to be stored as a texture name", ""},
    {"colour", kColourText, true, "", kColourText},
    {"textTag", "DOOR_SIGN", true, "", "DOOR_SIGN"},
    {"unused16", "1", false, kUnhandled, nullptr},
    {"netState17", "1", false, kUnhandled, nullptr},
    {"call18", "1", false, kUnhandled, nullptr},
    {"netData19", "1", false, kUnhandled, nullptr},
    {"none21", "1", false, kUnhandled, nullptr},
    {"none25", "1", false, kUnhandled, nullptr},
    {"static26", "1", false, kUnhandled, nullptr},
};

class CEntityPropertyText : public ::testing::Test {
 protected:
  // The class has to be set up before the tests use its tags, since text is read and written
  // through its property list.
  void SetUp() override {
    CTestAllTypes::initClass(nullptr);
    // The door's own spelling is what gets written back: reading "door01" finds it regardless of
    // case and writing gives "Door01".
    m_door.setName("Door01");
    // Actors are found by name among the level's actors.
    m_game.addActorToList(&m_door);
  }

  // Declared before the door so that it is destroyed after it, members being torn down in reverse
  // order.
  CTestGame m_game;
  CActor m_door;
};

TEST_F(CEntityPropertyText, EveryTypeBothWays) {
  for (const SCase& c : kCases) {
    SCOPED_TRACE(std::string(c.tag) + " = " + c.input.substr(0, 40));
    // A fresh entity for each row, so that the value written after a failed read cannot come from
    // an earlier row.
    CTestAllTypes entity;
    CInStreamMemory in(c.input.data(), static_cast<int>(c.input.size()));
    DynamicString error;
    EXPECT_EQ(entity.readPropertyText(c.tag, in, error), c.bRead);
    if (!c.bRead) {
      EXPECT_STREQ(error, c.readMessage);
    }

    COutStreamMemory out;
    DynamicString writeError;
    // Writing happens even when the read failed, which shows what the failure left in the
    // property. For "1e39, 0, 0" the first number is beyond the float range, the vector is refused
    // and zeros come back.
    bool bWritten = entity.writePropertyText(c.tag, out, writeError);
    if (!c.written) {
      EXPECT_FALSE(bWritten);
      EXPECT_STREQ(writeError, kUnhandled);
      // Must skip the comparison below, because comparing a std::string with a null pointer is
      // undefined.
      continue;
    }
    EXPECT_TRUE(bWritten) << static_cast<const char*>(writeError);
    // The string is built from the buffer and its length, so no terminating zero is needed.
    EXPECT_EQ(std::string(out.getBuffer(), out.getLength()), c.written);
  }
}

TEST_F(CEntityPropertyText, UnknownTags) {
  CTestAllTypes entity;
  CInStreamMemory in("5", 1);
  DynamicString error;
  // Level text may carry tags a class no longer has: they are ignored.
  EXPECT_TRUE(entity.readPropertyText("noSuchTag", in, error));
  COutStreamMemory out;
  // Writing is stricter than reading: an unknown tag is an error here, and the message names the
  // class and the tag.
  EXPECT_FALSE(entity.writePropertyText("noSuchTag", out, error));
  EXPECT_STREQ(error, "CTestAllTypes has no property with tag (noSuchTag)");
}

TEST_F(CEntityPropertyText, WritingNonFiniteValuesWritesZerosWithAWarning) {
  CTestAllTypes entity;
  // The product exceeds the float range and becomes infinity. Subtracting infinity from itself on
  // the next line gives NaN, so the vector and the angles each meet a different kind of non-finite
  // value.
  entity.m_vPos.x = 1e30f * 1e30f;
  entity.m_oOrient.bank = entity.m_vPos.x - entity.m_vPos.x;
  struct {
    const char* tag;
    const char* warning;
  } cases[] = {{"pos", "Invalid vector - slammed to zero"}, {"orient", "Invalid Euler Angles - slammed to zero"}};
  for (const auto& c : cases) {
    COutStreamMemory out;
    DynamicString error;
    // The write succeeds and the error string carries only a warning, so text in it does not by
    // itself mean failure.
    EXPECT_TRUE(entity.writePropertyText(c.tag, out, error));
    EXPECT_EQ(std::string(out.getBuffer(), out.getLength()), "0, 0, 0");
    EXPECT_STREQ(error, c.warning);
  }
}

}  // namespace
