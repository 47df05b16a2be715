// The text form of every typed value, both ways, as one table each: numbers in "%g" form,
// negative zero, angles in degrees, the limits, and what non-finite values become.
#include "game/actors/Actor.h"
#include "anim/DeformableModelInstance.h"
#include "core/String.h"
#include "core/TextDepotTag.h"
#include "core/math/EulerAngles.h"
#include "core/math/MathUtil.h"
#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "framework/GameBase.h"
#include "io/MemoryStream.h"
#include "io/text/RWBase.h"
#include "render/KeyFramedARGB.h"
#include "render/ModelInstance.h"
#include "render/TextureStruct.h"
#include "script/EventCommand.h"
#include "script/EventCondition.h"
#include "tests/TestGameBase.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The float writer puts these out as "inf", "-inf" and "nan". The vector and angle writers replace
// the whole value with zeros and leave a message.
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Nine significant digits are enough to tell any two different floats apart, so comparing these
// texts is as strict as comparing the values. It also keeps the sign of zero, which == would
// ignore.
std::string fmt(float f) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", f);
  return text;
}

// Reads text as the given type; the transcript is "T=value", "F(message)", with a message
// also shown after a success that left one.
std::string readAs(const std::string& type, const std::string& text) {
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  DynamicString error;
  std::string value;
  bool bOk = false;
  if (type == "int") {
    // Overwritten by a successful read. A read that claimed success without storing anything would
    // show up as T=777.
    int n = 777;
    bOk = CRWBase::readText_int(in, &n, error);
    value = std::to_string(n);
  } else if (type == "unsigned") {
    unsigned int n = 777;
    bOk = CRWBase::readText_unsigned(in, &n, error);
    value = std::to_string(n);
  } else if (type == "float" || type == "floatwrap") {
    float f = 7.0f;
    // Both type names use the same call; "floatwrap" merely turns wrapping on. The angle types are
    // handled in the same way.
    bOk = CRWBase::readText_float(in, &f, error, type == "floatwrap");
    value = fmt(f);
  } else if (type == "bool") {
    bool b = false;
    bOk = CRWBase::readText_bool(in, &b, error);
    value = b ? "true" : "false";
  } else if (type == "vector") {
    CVector v(7, 7, 7);
    bOk = CRWBase::readText_CVector(in, &v, error);
    value = fmt(v.x) + "," + fmt(v.y) + "," + fmt(v.z);
  } else if (type == "angles" || type == "angleswrap") {
    CEulerAngles e(7, 7, 7);
    bOk = CRWBase::readText_CEulerAngles(in, &e, error, type == "angleswrap");
    value = "h" + fmt(e.heading) + ",p" + fmt(e.pitch) + ",b" + fmt(e.bank);
  } else if (type == "cstring63") {
    // Holds 63 characters and the terminating zero. The old content must be replaced even by an
    // empty input, for which the table expects a length of 0.
    char text63[64] = "old";
    bOk = CRWBase::readText_cstring(in, text63, 63, error);
    // The length is shown instead of the text, which keeps the rows for the size limits short. The
    // texture and model types do the same.
    value = std::to_string(std::strlen(text63));
  } else if (type == "String") {
    DynamicString s;
    // An empty input has to clear the earlier text: the table expects "[]" and not "[old]".
    s = "old";
    bOk = CRWBase::readText_String(in, &s, error);
    value = "[" + std::string(s) + "]";
  } else if (type == "texture") {
    textureStruct t;
    bOk = CRWBase::readText_textureStruct(in, &t, error);
    value = std::to_string(std::strlen(t.getName()));
  } else if (type == "model") {
    CModelInstance m;
    bOk = CRWBase::readText_CModelInstance(in, &m, error);
    value = std::to_string(std::strlen(m.getModelName()));
  } else if (type == "dfm") {
    CDeformableModelInstance m;
    bOk = CRWBase::readText_CDFMInstance(in, &m, error);
    value = std::to_string(std::strlen(m.getModelName()));
  } else if (type == "depot") {
    CTextDepotTag t;
    bOk = CRWBase::readText_CTextDepotTag(in, &t, error);
    // Shows the tag and the text found for it. An unknown tag is still a success, with a marker
    // text that names the tag.
    value = std::string(t.getTag()) + "/" + static_cast<const char*>(t.getText());
  } else if (type == "command") {
    CEventCommand c;
    bOk = CRWBase::readText_CEventCommand(in, &c, error);
    value = static_cast<const char*>(c.getData());
  } else if (type == "condition") {
    CEventCondition c;
    bOk = CRWBase::readText_CEventCondition(in, &c, error);
    value = static_cast<const char*>(c.getData());
  }
  // A type name that matches no branch leaves bOk false and the error empty, so a misspelled row
  // gives a bare "F" and fails.
  std::string out = bOk ? "T=" + value : "F";
  if (!error.isEmpty()) out += std::string("(") + static_cast<const char*>(error) + ")";
  return out;
}

// The texts are std::string because some rows are built at run time, from fmt() or from the long
// strings below.
struct SReadCase {
  const char* szType;
  std::string text;
  std::string expected;
};

// Each pair holds the longest text some type accepts and one with a single character more, so the
// rows test both sides of the limit.
const std::string k63(63, 'n'), k64(64, 'n'), k79(79, 'n'), k80(80, 'n');
const std::string k255(255, 't'), k256(256, 't'), k2047(2047, 's'), k2048(2048, 's');

TEST(CRWBase, ReadingTable) {
  // 4294967298 is 2^32 + 2 and would become 2 if it were cut to 32 bits, so it has to fail as out
  // of range. A bool is read as an int and is true above zero, so -1 gives false and 2 gives true.
  // For unsigned, "-0" is accepted while "-1" is out of range. Angles are multiplied by
  // 0.01745329238474369f, degrees to radians, in the order heading, pitch, bank. A comma must
  // follow its number directly, so "1 ,2,3" fails while blanks after a comma are fine.
  const SReadCase cases[] = {
      // A number is taken whole or not at all: never cut short, never wrapped.
      {"int", "12abc", "F(Unexpected text after the number (12abc))"},
      {"int", "12 3", "F(Unexpected text after the number (12 3))"},
      {"int", "  -2147483648", "T=-2147483648"},
      {"int", "+12\t ", "T=12"},
      {"int", "2147483647", "T=2147483647"},
      {"int", "2147483648", "F(Number out of range (2147483648). -2147483648 to 2147483647 allowed)"},
      {"int", "-2147483649", "F(Number out of range (-2147483649). -2147483648 to 2147483647 allowed)"},
      {"int", "4294967298", "F(Number out of range (4294967298). -2147483648 to 2147483647 allowed)"},
      {"int", "99999999999999999999999", "F(Number out of range (99999999999999999999999). -2147483648 to 2147483647 allowed)"},
      {"int", "-9223372036854775808", "F(Number out of range (-9223372036854775808). -2147483648 to 2147483647 allowed)"},
      {"int", "1e3", "F(Unexpected text after the number (1e3))"},
      {"int", "0x10", "F(Unexpected text after the number (0x10))"},
      {"int", "", "F(Failed to parse input string)"},
      {"int", "abc", "F(Failed to parse input string)"},
      {"int", "- 1", "F(Failed to parse input string)"},
      {"unsigned", "4294967295", "T=4294967295"},
      {"unsigned", "4294967296", "F(Number out of range (4294967296). 0 to 4294967295 allowed)"},
      {"unsigned", "-1", "F(Number out of range (-1). 0 to 4294967295 allowed)"},
      {"unsigned", "-0", "T=0"},
      {"unsigned", "7 days", "F(Unexpected text after the number (7 days))"},
      {"unsigned", "x", "F(Failed to parse input string)"},
      {"float", "0.1", "T=" + fmt(0.1f)},
      {"float", "-0", "T=-0"},
      {"float", "1.23457e+06", "T=1234570"},
      {"float", "3.40282e+38", "T=" + fmt(3.40282e+38f)},
      {"float", " 2.5 ", "T=2.5"},
      {"float", "2.5m", "F(Unexpected text after the number (2.5m))"},
      {"float", "1.5.2", "F(Unexpected text after the number (1.5.2))"},
      {"float", "1e39", "F(Number out of range (1e39). -3.40282e+38 to 3.40282e+38 allowed)"},
      {"float", "-1e39", "F(Number out of range (-1e39). -3.40282e+38 to 3.40282e+38 allowed)"},
      {"float", "inf", "F(Failed to read from input stream)"},
      {"float", "nan", "F(Failed to read from input stream)"},
      {"floatwrap", "4", "T=" + fmt(wrapPi(4.0f))},
      {"bool", "0", "T=false"},
      {"bool", "-1", "T=false"},
      {"bool", "1", "T=true"},
      {"bool", "2", "T=true"},
      {"bool", "yes", "F(Failed to parse input string)"},
      {"bool", "1 yes", "F(Unexpected text after the number (1 yes))"},
      {"bool", "4294967296", "F(Number out of range (4294967296). -2147483648 to 2147483647 allowed)"},
      {"vector", "1,2,3", "T=1,2,3"},
      {"vector", "1, -0.5, 3e2 ", "T=1,-0.5,300"},
      {"vector", "1, -0.5, 3e2 tail", "F(Unexpected text after the number (1, -0.5, 3e2 tail))"},
      {"vector", "1, 2, 3, 4", "F(Unexpected text after the number (1, 2, 3, 4))"},
      {"vector", "1 ,2,3", "F(Failed to read from input stream)"},
      {"vector", "1,2", "F(Failed to read from input stream)"},
      {"vector", "1e39, 0, 0", "F(Invalid vector)"},
      {"vector", "-3.40282e+38, 0, 3.40282e+38",
       "T=" + fmt(-3.40282e+38f) + ",0," + fmt(3.40282e+38f)},
      {"angles", "90, 0, 0", "T=h" + fmt(90.0f * 0.01745329238474369f) + ",p0,b0"},
      {"angles", "0, 45, -30", "T=h0,p" + fmt(45.0f * 0.01745329238474369f) + ",b" + fmt(-30.0f * 0.01745329238474369f)},
      {"angleswrap", "270, 0, 0", "T=h" + fmt(wrapPi(270.0f * 0.01745329238474369f)) + ",p0,b0"},
      {"angles", "1e39, 0, 0", "F(Invalid Euler Angles)"},
      {"angles", "90 0 0", "F(Failed to read from input stream)"},
      {"angles", "90, 0, 0deg", "F(Unexpected text after the number (90, 0, 0deg))"},
      {"cstring63", k63, "T=63"},
      {"cstring63", k64, "F(Input value is too long. 63 characters allowed)"},
      {"cstring63", "", "T=0"},
      {"cstring63", "\nsecond", "F(Failed to read from input stream)"},
      {"String", "first\nsecond", "T=[first]"},
      {"String", "", "T=[]"},
      {"String", k2047, "T=[" + k2047 + "]"},
      {"String", k2048, "F(Input value is too long. 2048 characters allowed)"},
      {"texture", k255, "T=255"},
      {"texture", k256, "F(Filename is too long to be stored as a texture name)"},
      {"model", k63, "T=63"},
      {"model", k64, "F(Input value is too long. 63 characters allowed)"},
      {"dfm", k79, "T=79"},
      {"dfm", k80, "F(Input value is too long. 79 characters allowed)"},
      {"depot", "Door_Locked", "T=Door_Locked/[[Unknown tag 'Door_Locked']]"},
      {"depot", "", "T=/"},
      {"command", "setValue(3)", "T=setValue(3)"},
      {"condition", "isOpen()", "T=isOpen()"},
  };
  for (const SReadCase& c : cases) {
    // Cut to 80 characters, because some rows hold texts of about two thousand.
    SCOPED_TRACE(std::string(c.szType) + " <- \"" + c.text.substr(0, 80) + "\"");
    EXPECT_EQ(readAs(c.szType, c.text), c.expected);
  }
}

struct SWriteCase {
  std::string written;
  std::string expected;
  std::string message;
};

// T is deduced from both the converter and the value, and the two must agree exactly. That is why
// the float rows need their f suffix: with a plain 0.1 the call would not compile.
template <class T>
SWriteCase writeWith(bool (*convert)(COutStream&, const T*, String&), const T& value) {
  COutStreamMemory out;
  DynamicString error;
  // Success is expected even for values that are not finite. Replacing them with zeros is reported
  // through the message, not through the result.
  EXPECT_TRUE(convert(out, &value, error));
  // The buffer may be null when nothing was written, and std::string must not be built from a null
  // pointer, so an empty literal stands in.
  return {std::string(out.getBuffer() ? out.getBuffer() : "", out.getLength()), "",
          static_cast<const char*>(error)};
}

// The converters run while the array below is being built, before the loop starts. A failed
// conversion is therefore reported without the trace line, which covers just the two comparisons.
TEST(CRWBase, WritingTable) {
  struct SCase {
    SWriteCase got;
    const char* szExpected;
    const char* szMessage;
  };
  const float kHalfPi = 1.57079637f;
  // The angle constructor and the text use different orders. CEulerAngles(0, kHalfPi, 0) is
  // written as "90, 0, 0", so the second argument is the heading, which the text puts first, and
  // the first is the pitch. In the same way (kHalfPi / 2, 0, -kHalfPi) becomes "0, 45, -90".
  // Negative zero loses its sign on writing, although the reader accepts "-0" and keeps it.
  const SCase cases[] = {
      {writeWith(CRWBase::writeText_int, INT_MIN), "-2147483648", ""},
      {writeWith(CRWBase::writeText_int, INT_MAX), "2147483647", ""},
      {writeWith(CRWBase::writeText_unsigned, UINT_MAX), "4294967295", ""},
      {writeWith(CRWBase::writeText_bool, true), "1", ""},
      {writeWith(CRWBase::writeText_bool, false), "0", ""},
      {writeWith(CRWBase::writeText_float, 0.1f), "0.1", ""},
      {writeWith(CRWBase::writeText_float, 0.5f), "0.5", ""},
      {writeWith(CRWBase::writeText_float, 1234567.0f), "1.23457e+06", ""},
      {writeWith(CRWBase::writeText_float, -0.0f), "0", ""},
      {writeWith(CRWBase::writeText_float, FLT_MAX), "3.40282e+38", ""},
      {writeWith(CRWBase::writeText_float, FLT_MIN), "1.17549e-38", ""},
      {writeWith(CRWBase::writeText_float, kInf), "inf", ""},
      {writeWith(CRWBase::writeText_float, -kInf), "-inf", ""},
      {writeWith(CRWBase::writeText_float, kNaN), "nan", ""},
      {writeWith(CRWBase::writeText_CVector, CVector(1, -0.0f, 0.5f)), "1, 0, 0.5", ""},
      {writeWith(CRWBase::writeText_CVector, CVector(kNaN, 1, 2)), "0, 0, 0", "Invalid vector - slammed to zero"},
      {writeWith(CRWBase::writeText_CVector, CVector(1, 2, -kInf)), "0, 0, 0", "Invalid vector - slammed to zero"},
      {writeWith(CRWBase::writeText_CEulerAngles, CEulerAngles(0, kHalfPi, 0)), "90, 0, 0", ""},
      {writeWith(CRWBase::writeText_CEulerAngles, CEulerAngles(kHalfPi / 2, 0, -kHalfPi)), "0, 45, -90", ""},
      {writeWith(CRWBase::writeText_CEulerAngles, CEulerAngles(-0.0f, -0.0f, -0.0f)), "0, 0, 0", ""},
      {writeWith(CRWBase::writeText_CEulerAngles, CEulerAngles(0, kInf, 0)), "0, 0, 0",
       "Invalid Euler Angles - slammed to zero"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szExpected);
    EXPECT_EQ(c.got.written, c.szExpected);
    EXPECT_EQ(c.got.message, c.szMessage);
  }
}

TEST(CRWBase, WritingTexts) {
  COutStreamMemory out;
  DynamicString error;
  // A null text is a failure and writes nothing: the output compared at the end begins with the
  // texture name.
  EXPECT_FALSE(CRWBase::writeText_cstring(out, nullptr, error));
  EXPECT_STREQ(error, "NULL string");
  textureStruct texture;
  // The name holds one backslash and comes out with one. These converters write the bare value and
  // add no escapes.
  texture.setName("tex\\wall.tga");
  CModelInstance model;
  model.setModelName("crate");
  CDeformableModelInstance dfm;
  dfm.setModelName("hero");
  CEventCommand command;
  command.setData("open()");
  CTextDepotTag tag;
  // Gives the object both a tag and a text, yet only the tag is written, as the end of the
  // expected output shows.
  tag.importTextForTag(FastString("Door_Locked"));
  error.empty();
  EXPECT_TRUE(CRWBase::writeText_textureStruct(out, &texture, error));
  EXPECT_TRUE(CRWBase::writeText_CModelInstance(out, &model, error));
  EXPECT_TRUE(CRWBase::writeText_CDFMInstance(out, &dfm, error));
  EXPECT_TRUE(CRWBase::writeText_CEventCommand(out, &command, error));
  EXPECT_TRUE(CRWBase::writeText_CTextDepotTag(out, &tag, error));
  // The five values follow one another without a separator, because a converter writes its value
  // and nothing after it. Keeping values apart is left to the caller.
  EXPECT_EQ(std::string(out.getBuffer(), out.getLength()), "tex\\wall.tgacrateheroopen()Door_Locked");
}

// Floats survive a write and read to six significant digits.
TEST(CRWBase, FloatsRoundTripToSixDigits) {
  // A mix of cases: more digits than are kept, a very small and a very large number, the top of
  // the range, and a fraction with no exact form.
  const float values[] = {0.1f, -123.456789f, 1e-20f, 3.40282e+38f, 6.02214076e23f, 1.0f / 3.0f};
  for (float f : values) {
    COutStreamMemory out;
    DynamicString error;
    CRWBase::writeText_float(out, &f, error);
    CInStreamMemory in;
    out.detachToInStreamMemory(in);
    float back = 0;
    ASSERT_TRUE(CRWBase::readText_float(in, &back, error, false));
    char six[64];
    // The expected value comes from the C library: -123.456789 becomes "-123.457" and is parsed
    // back. The comparison is exact, so for these values the engine's scanner has to agree with
    // strtof.
    std::snprintf(six, sizeof six, "%.6g", f);
    EXPECT_EQ(back, std::strtof(six, nullptr)) << f;
  }
}

class CTestGame : public CTestGameBase {};

TEST(CRWBase, ActorHandles) {
  // Declared before the actor, so the actor is destroyed first and the game is still there at that
  // point.
  CTestGame game;
  CActor door;
  door.setName("Door01");
  // Actors are found by name among the level's actors.
  game.addActorToList(&door);
  DynamicString error;
  CEntityHandle<CActor> handle;
  // Written in lower case to show that the lookup ignores case. The 6 passed below is the length
  // without the terminating zero.
  const char* name = "door01";
  CInStreamMemory in(name, 6);
  ASSERT_TRUE(CRWBase::readText_HActor(in, &handle, error));
  EXPECT_EQ(handle.ptr(), &door);

  COutStreamMemory out;
  EXPECT_TRUE(CRWBase::writeText_HActor(out, &handle, error));
  // Writing uses the actor's own name, so the capital letter returns although the handle was read
  // from "door01".
  EXPECT_EQ(std::string(out.getBuffer(), out.getLength()), "Door01");

  // A name that matches no actor is an error, and the handle must keep the actor it had. The check
  // of ptr() below depends on the successful read above.
  CInStreamMemory missing("Gate", 4);
  EXPECT_FALSE(CRWBase::readText_HActor(missing, &handle, error));
  EXPECT_STREQ(error, "Failed to find actor (Gate)");
  EXPECT_EQ(handle.ptr(), &door);

  // A stream without data means "no actor": the read succeeds and clears the handle, unlike the
  // unknown name before it.
  CInStreamMemory empty;
  EXPECT_TRUE(CRWBase::readText_HActor(empty, &handle, error));
  EXPECT_EQ(handle.ptr(), nullptr);
}

// A handle to an actor that is gone writes the empty text, which reads back as no actor.
TEST(CRWBase, StaleActorHandleWritesEmpty) {
  CEntityHandle<CActor> handle;
  {
    CActor gone;
    gone.setName("Gone");
    handle = CEntityHandle<CActor>(&gone);
    // Shows that the handle worked while the actor lived, so the empty output further down comes
    // from the actor's end and not from a handle that was never set.
    EXPECT_EQ(handle.ptr(), &gone);
  }
  CActor reuse;  // takes the freed slot with another serial
  COutStreamMemory out;
  DynamicString error;
  // Writing a stale handle is not an error. It must not write the name "Gone", nor anything of the
  // actor that has taken the slot since.
  EXPECT_TRUE(CRWBase::writeText_HActor(out, &handle, error));
  EXPECT_EQ(out.getLength(), 0);
}

TEST(CRWBase, KeyFramedColourBothWays) {
  const CKeyFramedARGB::SKey keys[] = {{0, 1, 0.5f, 0.25f, 0}, {2.5f, 0, 1, 1, 1}};
  CKeyFramedARGB colour;
  // The first argument is the type and the last the number of keys, as the checks after reading
  // back show with 3 and 2.
  ASSERT_TRUE(colour.setKeys(3, keys, 2));
  COutStreamMemory out;
  DynamicString error;
  EXPECT_TRUE(CRWBase::writeText_CKeyFramedARGB(out, &colour, error));
  // The exact layout matters because the loader reads the same sequence: version, type, count,
  // then one line of five numbers for each key, beginning with its time.
  EXPECT_EQ(std::string(out.getBuffer(), out.getLength()),
            "// CKeyFramedARGB version\n1\nType\n3\nCount\n2\nData {\n0, 1, 0.5, 0.25, 0\n"
            "2.5, 0, 1, 1, 1\n} Data\n");
  CInStreamMemory in;
  out.detachToInStreamMemory(in);
  CKeyFramedARGB back;
  ASSERT_TRUE(CRWBase::readText_CKeyFramedARGB(in, &back, error));
  EXPECT_EQ(back.getType(), 3);
  ASSERT_EQ(back.getCount(), 2);
  EXPECT_EQ(back.getKeys()[1].fTime, 2.5f);
  EXPECT_EQ(back.getKeys()[0].fG, 0.25f);

  // The version is refused by number, and the message names the one found.
  const char* wrongVersion = "// CKeyFramedARGB version\n2\nType\n0\n";
  CInStreamMemory bad(wrongVersion, static_cast<int>(std::strlen(wrongVersion)));
  EXPECT_FALSE(back.loadText(bad, error));
  EXPECT_STREQ(error, "Invalid CKeyFramedARGB version number 2");
  // Claims a thousand million keys but supplies one. The loader has to report this as corrupt and
  // not rely on the count.
  const char* shortKeys = "// CKeyFramedARGB version\n1\nType\n0\nCount\n1000000000\nData {\n1, 2, 3, 4, 5\n";
  CInStreamMemory truncated(shortKeys, static_cast<int>(std::strlen(shortKeys)));
  EXPECT_FALSE(back.loadText(truncated, error));
  EXPECT_STREQ(error, "Corrupt CKeyFramedARGB");
  // Both failed loads went into the object that already held two keys, and those keys must still
  // be there: a load that fails does not replace the old content.
  EXPECT_EQ(back.getCount(), 2);
}

}  // namespace
