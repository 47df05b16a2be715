// The block text grammar and every reader message, as one table of small texts. Each case
// runs a few reader operations and compares their transcript, then checks the line the
// stream stands on afterwards.
#include "core/String.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A row puts szText into a memory stream, runs szOps from left to right on one reader over it, and
// compares the joined results with szTranscript. Since one reader serves the whole row, an
// operation sees what the earlier ones consumed, left open or failed on; a row such as "prop prop
// peek" depends on that.
struct SReaderCase {
  const char* szText;
  const char* szOps;  // space-separated: op or op:name ("-" for a null name)
  const char* szTranscript;
  // Taken from the stream's own position through lineOf(). It catches an operation that reports
  // the right result but consumes too much or too little text: a lone peek must leave it at 1.
  int nLine;  // line the stream stands on afterwards, counted from 1
};

// Puts a line break as backslash and n so that a multi-line value stays on one line of the
// transcript. The length is passed in, because readAll() may hand over bytes that a
// zero-terminated scan would cut short.
std::string shown(const char* text, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\n')
      out += "\\n";
    else
      out += text[i];
  }
  return out;
}

// A value is shown only after success, so what a failed read left in its output does not reach the
// transcript. The message is shown either way, because a success can carry one: beginning 'Other'
// on <Level> gives T with a message. An empty value would leave a bare T, so callers pass
// "<empty>" where that matters.
std::string outcome(bool bOk, const String& error, const std::string& value = "") {
  std::string out = bOk ? "T" : "F";
  if (bOk && !value.empty()) out += "=" + value;
  if (!error.isEmpty()) out += std::string("(") + static_cast<const char*>(error) + ")";
  return out;
}

// Stops as soon as eof() is not 0. That covers both the end of the data and the negative result of
// a stream holding no data, so an empty value reads as empty text.
std::string readAll(CInStream* in) {
  std::string out;
  int c;
  while (in->eof() == 0 && (c = in->getChar()) >= 0) out += static_cast<char>(c);
  return shown(out.data(), static_cast<int>(out.size()));
}

// Runs one operation on the shared reader and returns its piece of the transcript. The error text
// is new for each call, so a message seen in a piece was set by that operation and not carried
// over from the one before.
std::string runOp(CReader& reader, const std::string& op, const std::string& arg) {
  DynamicString error;
  // Leaving the name out and writing "-" both give a null name, so "begin" and "begin:-" make the
  // same call.
  const char* name = arg.empty() ? nullptr : arg == "-" ? nullptr : arg.c_str();
  char text[256];
  if (op == "peek") {
    FastString tag;
    // The earlier content shows whether peek touched the caller's tag. At the end of the file it
    // stays, giving "0:old(End of file)", while a malformed tag clears it, giving "-3:(...)".
    tag = "old";
    int kind = reader.peek(tag, error);
    return std::to_string(kind) + ":" + static_cast<const char*>(tag) +
           (error.isEmpty() ? "" : std::string("(") + static_cast<const char*>(error) + ")");
  }
  // outcome() takes the error by reference, so it sees the message set by the call beside it,
  // whichever argument is evaluated first. The same holds for the lines below.
  if (op == "begin") return outcome(reader.beginBlock(name, error), error);
  if (op == "end") return outcome(reader.endBlock(error), error);
  if (op == "skip") return outcome(reader.skip(error), error);
  if (op == "endprop") return outcome(reader.endProperty(error), error);
  if (op == "expect") return outcome(reader.expectPropertyTag(name, error), error);
  if (op == "prop") {
    // The property is left open on purpose, and "endprop" is the operation that closes it. A row
    // that omits it can then check that later calls answer "Property stream already in use".
    CInStream* in = reader.beginProperty(error);
    if (!in) return outcome(false, error);
    std::string value = readAll(in);
    return outcome(true, error, value.empty() ? "<empty>" : value);
  }
  if (op == "int") {
    // A start value that no row expects: a read that returned true without storing its result
    // would show as T=777. The sevens in the float, vector and angle operations serve the same
    // end.
    int n = 777;
    bool bOk = reader.read_int(name, &n, error);
    return outcome(bOk, error, std::to_string(n));
  }
  if (op == "bool") {
    bool b = false;
    bool bOk = reader.read_bool(name, &b, error);
    return outcome(bOk, error, b ? "true" : "false");
  }
  if (op == "float") {
    float f = 7.0f;
    // The last argument asks for wrapping into the range of wrapPi. With false the number comes
    // back as it was written.
    bool bOk = reader.read_float(name, &f, error, false);
    std::snprintf(text, sizeof text, "%g", f);
    return outcome(bOk, error, text);
  }
  if (op == "str") {
    DynamicString s;
    bool bOk = reader.read_String(name, &s, error);
    // Measured up to the first zero byte, since the text is seen here as a plain C string. The
    // brackets added below make blanks at either end of the value visible.
    std::string value = shown(s, static_cast<int>(std::strlen(s)));
    return outcome(bOk, error, value.empty() ? "<empty>" : "[" + value + "]");
  }
  if (op == "cstr") {
    // The limit of 5 counts characters without the terminating zero: "abcde" is accepted and
    // "abcdef" is refused with "5 characters allowed".
    bool bOk = reader.read_cstring(name, text, 5, error);
    return outcome(bOk, error, std::string("[") + text + "]");
  }
  if (op == "vec") {
    CVector v(7, 7, 7);
    bool bOk = reader.read_CVector(name, &v, error);
    std::snprintf(text, sizeof text, "%g,%g,%g", v.x, v.y, v.z);
    return outcome(bOk, error, text);
  }
  if (op == "angles") {
    CEulerAngles e(7, 7, 7);
    // The text holds degrees and the result radians, so "90, 0, 0" is shown as h1.5708,p0,b0.
    bool bOk = reader.read_CEulerAngles(name, &e, error, false);
    std::snprintf(text, sizeof text, "h%g,p%g,b%g", e.heading, e.pitch, e.bank);
    return outcome(bOk, error, text);
  }
  if (op == "depth") return "d" + std::to_string(reader.getDepth());
  // A misspelled operation ends up in the transcript and fails the comparison, instead of being
  // passed over silently.
  return "?" + op;
}

int lineOf(const char* text, int position) {
  int line = 1;
  for (int i = 0; i < position && text[i]; ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// In the texts \n is a real line break, while \\n in a transcript is the pair of characters
// shown() puts for one. Names compare without regard to case, so begin:level opens <Level> without
// a message. A wrong block name still opens the block and leaves a message. A failed begin on a
// property has already consumed its tag: after "begin:a" on "a = 5", int:a finds "5" as the next
// tag. Tags may have 64 characters, and the row with 65 is refused.
const SReaderCase kCases[] = {
    // peek: kinds and tags, nothing consumed.
    {"<Level>", "peek peek", "2:Level 2:Level", 1},
    {"  \n\t</ Level>", "peek", "3:Level", 1},
    {"name = 5", "peek", "4:name", 1},
    {"", "peek", "0:old(End of file)", 1},
    {" \n \n", "peek", "0:old(End of file)", 1},
    {"<a b>", "peek", "-3:(Invalid character in tag (a b).)", 1},
    {"<>", "peek", "-3:(No valid tag information found on the line (<>).)", 1},
    {"</>", "peek", "-3:(No valid tag information found on the line (</>).)", 1},
    {"=5", "peek", "-3:(No valid tag information found on the line (=).)", 1},
    {"na$me = 5", "peek", "-3:(Invalid character in tag (na$me).)", 1},
    {"name\t= 5", "peek", "-3:(Invalid character in tag (name\t).)", 1},
    {"< Level/>", "peek", "2:Level", 1},
    {"<A_b-c.d[1]>", "peek", "2:A_b-c.d[1]", 1},
    {"<0123456789012345678901234567890123456789012345678901234567890123>", "peek",
     "2:0123456789012345678901234567890123456789012345678901234567890123", 1},
    {"<01234567890123456789012345678901234567890123456789012345678901234>", "peek",
     "-3:(Invalid character in tag (01234567890123456789012345678901234567890123456789012345678901234).)",
     1},
    // Blocks.
    {"<Level>\n</Level>", "begin:level depth end depth peek", "T d1 T d0 0:old(End of file)", 2},
    {"<Level>\n</Level>", "begin:Other", "T(Expected block 'Other' but found block 'Level')", 1},
    {"<Level>", "begin:-", "T", 1},
    {"a = 5\n", "begin:a int:a", "F(Expected block start but instead found 'a') F(Tag mis-match, found (\"5\"), expecting (\"a\"))", 2},
    {"a = 5\n", "begin:a str:-", "F(Expected block start but instead found 'a') F(Failed to parse the value. End of file.)", 2},
    {"</a>", "begin", "F(Expected block start but instead found 'a')", 1},
    {"", "begin", "F(End of file)", 1},
    {"<a/>\nx = 1\n</a>\n<b>", "begin int:x end peek", "T T=1 T 2:b", 3},
    {"<a>\n p = 1\n q = <\n  l1\n  l2\n >\n <n>\n  r = 2\n  <m>\n  </m>\n </n>\n</a>\nnext = 1",
     "begin end peek", "T T 4:next", 12},
    {"<a>\n p = \"x\n</a>", "begin end",
     "T F(Failed to read value for tag \"p\". Unexpected character in value)", 3},
    {"<a>\n p = 1\n", "begin end", "T F(End of file)", 3},
    {"p = 1", "end", "F(No block to close)", 1},
    {"</a> <b> </b>", "begin:- depth", "F(Expected block start but instead found 'a') d0", 1},
    // skip.
    {"<a>\n x = 1\n y = 2\n z = 3\n</a>\nnext = 1", "skip depth peek", "T d0 4:next", 5},
    {"<a>\n</a>\nnext = 1", "skip depth peek", "T d0 4:next", 2},
    {"p = 1\nnext = 2", "skip peek", "T 4:next", 2},
    {"</a>", "skip peek", "F(Next item is neither a block start nor a property) 3:a", 1},
    {"<a>\n <b>\n x = 1\n", "skip depth", "T(End of file) d2", 4},
    {"<a>\n x = \"\n</a>", "skip", "F(Failed to read value for tag \"x\". Unexpected character in value)", 3},
    // Properties through the property stream.
    {"p = hello world\n", "prop endprop", "T=hello world T", 2},
    {"p = \"\"\n", "prop", "T=<empty>", 2},
    {"p = \" x \"\n", "prop", "T= x ", 2},
    {"p = a\\<b\\=c\\>d\\\\e\\\"f\\/g\\th\n", "prop", "T=a<b=c>d\\e\"f/g\th", 2},
    {"p = path\\ntext\n", "prop", "F(Failed to read value for tag \"p\". Invalid escape character (n).)", 2},
    {"p = \"abc\n", "prop", "F(Failed to read value for tag \"p\". Unexpected character in value)", 2},
    {"p = a=b\n", "prop", "F(Failed to read value for tag \"p\". Unexpected character in value)", 2},
    {"p = a\tb\n", "prop", "F(Failed to read value for tag \"p\". Unexpected character in value)", 2},
    {"p = ab\\\n", "prop", "T=ab", 2},
    {"p = a\r\n", "prop", "T=a", 2},
    {"p = a\rb\n", "prop", "T=ab", 2},
    {"p =\n\n  next\n", "prop", "T=next", 4},
    {"p =\nq = 2\n", "prop", "F(Failed to read value for tag \"p\". Unexpected character in value)", 3},
    {"p other words = v\n", "prop", "T=v", 2},
    {"p > v\n", "prop", "T=v", 2},
    {"p = ", "prop", "F(Failed to read value for tag \"p\". End of file.)", 1},
    {"p", "peek prop", "4:p F(Failed to read value for tag \"p\". End of file.)", 1},
    {"<a>", "prop", "F(Next thing is not a property)", 1},
    {"p = 1\nq = 2", "prop prop peek", "T=1 F(Property stream already in use) -2:old(Property stream already in use)", 2},
    {"<a>\np = 1\n</a>", "begin prop end begin skip int:q", "T T=1 F(Property stream already in use) F(Property stream already in use) F(Next item is neither a block start nor a property) F(Parse error. Next item is not a property. Property stream already in use)", 3},
    {"p = 1\n", "endprop", "F(Wasn't reading a property)", 1},
    // Multi-line values.
    {"p = <\n\ta\n\t\"\"\n\tb\n>\n", "prop", "T=a\\n\\nb", 6},
    {"p = <\n\ta\n\n\tb\n>\n", "prop", "T=a\\nb", 6},
    {"p = <\n\ta\n\tb>\n", "prop", "T=ab", 4},
    {"p = <text>\n", "prop", "T=text", 2},
    {"p = <>\n", "prop", "T=<empty>", 2},
    {"p = <\n\ta\\>\n\tb\\\\>\n", "prop", "T=a>b\\", 4},
    {"p = <\n\t\"\"\n\ta\n\t\"\"\n>\n", "prop", "T=\\na\\n", 6},
    {"p = <\n\ta\n\tb\n", "prop", "F(Failed to read value for tag \"p\". End of file.)", 4},
    {"p = <", "prop", "F(Failed to read value for tag \"p\". End of file.)", 1},
    {"p = <\n\ta > \n>\n", "prop", "F(Failed to read value for tag \"p\". Unexpected character in value)", 3},
    // expectPropertyTag and the typed reads.
    {"Count = 12abc\n", "int:count", "F(Unexpected text after the number (12abc))", 2},
    {"Count = 4294967298\n", "int:count", "F(Number out of range (4294967298). -2147483648 to 2147483647 allowed)", 2},
    {"count = abc\n", "int:count", "F(Failed to parse input string)", 2},
    {"count = \"\"\n", "int:count", "F(Failed to parse input string)", 2},
    {"count = 5\n", "int:-", "F(Tag mis-match, found (\"count\"), expecting (\"(null)\"))", 1},
    {"other = 5\n", "int:count peek", "F(Tag mis-match, found (\"other\"), expecting (\"count\")) 4:5", 1},
    {"x = 5\n", "expect:- str:-", "T F(Parse error. Next item is not a property. End of file)", 2},
    {"<b>", "expect:x", "F(Parse error. Next item is not a property. )", 1},
    {"x = \"\n", "expect:x", "F(Failed to parse the value. Unexpected character in value)", 2},
    {"b = 0\nb = -1\nb = 1\nb = 2\n", "bool:b bool:b bool:b bool:b", "T=false T=false T=true T=true", 5},
    {"f = 0.5\n", "float:f", "T=0.5", 2},
    {"f = x\n", "float:f", "F(Failed to read from input stream)", 2},
    {"s = <\n\tfirst\n\tsecond\n>\n", "str:s", "T=[first]", 5},
    {"s = <\n\t\"\"\n\tsecond\n>\n", "str:s", "F(Failed to read from input stream)", 5},
    {"s = \"\"\n", "str:s", "T=<empty>", 2},
    {"s = abcde\ns = abcdef\n", "cstr:s cstr:s", "T=[abcde] F(Input value is too long. 5 characters allowed)", 3},
    {"v = 1,2,3\nv = 1, 2, 3 tail\nv = 1 ,2,3\n", "vec:v vec:v vec:v", "T=1,2,3 F(Unexpected text after the number (1, 2, 3 tail)) F(Failed to read from input stream)", 4},
    {"v = 1e39, 0, 0\n", "vec:v", "F(Invalid vector)", 2},
    {"e = 90, 0, 0\n", "angles:e", "T=h1.5708,p0,b0", 2},
};

TEST(CReader, GrammarAndMessages) {
  for (const SReaderCase& c : kCases) {
    // Names the row in a failure message, since the rows share the same two checks.
    SCOPED_TRACE(std::string("text: ") + c.szText + "  ops: " + c.szOps);
    CInStreamMemory in(c.szText, static_cast<int>(std::strlen(c.szText)));
    std::string transcript;
    {
      // The reader lives in an inner scope, so it is destroyed before tell() is asked for the
      // final position.
      CReader reader(in);
      std::string ops = c.szOps;
      size_t start = 0;
      while (start < ops.size()) {
        size_t end = ops.find(' ', start);
        // The last operation has no blank after it, so it runs to the end of the string. For "peek
        // peek" the pieces are 0 to 4 and 5 to 9; start then becomes 10, past the size of 9, and
        // the loop ends.
        if (end == std::string::npos) end = ops.size();
        std::string op = ops.substr(start, end - start);
        std::string arg;
        // Splits at the first colon. Without one, arg stays empty and runOp() passes a null name.
        size_t colon = op.find(':');
        if (colon != std::string::npos) {
          arg = op.substr(colon + 1);
          op = op.substr(0, colon);
        }
        if (!transcript.empty()) transcript += " ";
        transcript += runOp(reader, op, arg);
        start = end + 1;
      }
    }
    EXPECT_EQ(transcript, c.szTranscript);
    EXPECT_EQ(lineOf(c.szText, in.tell()), c.nLine);
  }
}

// A stream that holds no data at all.
TEST(CReader, EmptyStreamAndValues) {
  // Built without a buffer, which is not the same as the table's text of length zero: here the
  // message is "Stream is empty", there it is "End of file".
  CInStreamMemory in;
  CReader reader(in);
  DynamicString error;
  FastString tag;
  tag = "kept";
  EXPECT_EQ(reader.peek(tag, error), 0);
  EXPECT_STREQ(error, "Stream is empty");
  EXPECT_STREQ(tag, "kept");
  EXPECT_FALSE(reader.beginBlock(nullptr, error));
  EXPECT_STREQ(error, "Stream is empty");
}

// An empty value leaves the property stream holding no data, which reads as the empty text.
TEST(CReader, EmptyValueStreamHoldsNoData) {
  const char* text = "p = \"\"\n";
  CInStreamMemory in(text, static_cast<int>(std::strlen(text)));
  CReader reader(in);
  DynamicString error;
  // An empty value is still a property that was read successfully, so the stream must not be null.
  // Null is how beginProperty reports failure.
  CInStream* value = reader.beginProperty(error);
  ASSERT_NE(value, nullptr);
  // A negative eof() means there is no data at all. Loops that read a value must therefore test
  // for eof() == 0 and not merely for a positive end mark.
  EXPECT_LT(value->eof(), 0);
}

// The tag's body is lent to the caller's text and taken back at the next peek. Whatever
// the caller does with its texts meanwhile (copies it, peeks into another text, gives
// the reader a dynamic text, outlives the reader), every text keeps the tag it was given.
TEST(CReader, TagsHandedOutStayWithTheirTexts) {
  const char* text = "<Level>\n\tname = a\n\tflags = 7\n\tname = b\n\tmass = 1\n</Level>\n";
  // Declared outside the inner scope, so it is still alive after the reader and the source stream
  // have been destroyed.
  FastString outlives;
  {
    CInStreamMemory in(text, static_cast<int>(std::strlen(text)));
    CReader reader(in);
    DynamicString error;
    FastString tag, other, copy;
    DynamicString dynamic;
    ASSERT_EQ(reader.peek(tag, error), CReader::kItemBlockStart);
    EXPECT_STREQ(tag, "Level");
    // The copy is made while the tag's body is on loan. When the next peek fills tag with "name",
    // copy must still read "Level".
    copy = tag;
    ASSERT_TRUE(reader.beginBlock("Level", error));
    ASSERT_EQ(reader.peek(tag, error), CReader::kItemProperty);
    EXPECT_STREQ(tag, "name");
    EXPECT_STREQ(copy, "Level");
    ASSERT_TRUE(reader.skip(error));
    // Peeking into a second text must not disturb the first, which keeps "name" although the
    // reader has moved on to "flags".
    ASSERT_EQ(reader.peek(other, error), CReader::kItemProperty);
    EXPECT_STREQ(other, "flags");
    EXPECT_STREQ(tag, "name");
    ASSERT_TRUE(reader.skip(error));
    ASSERT_EQ(reader.peek(tag, error), CReader::kItemProperty);
    EXPECT_STREQ(tag, "name");
    EXPECT_STREQ(other, "flags");
    ASSERT_TRUE(reader.skip(error));
    // A text of the other string class goes through the same parameter and must receive the tag
    // just as well.
    ASSERT_EQ(reader.peek(dynamic, error), CReader::kItemProperty);
    EXPECT_STREQ(dynamic, "mass");
    // No skip lies between this peek and the one before, so both see the same property: peek
    // consumes nothing.
    ASSERT_EQ(reader.peek(outlives, error), CReader::kItemProperty);
    EXPECT_STREQ(outlives, "mass");
    EXPECT_STREQ(tag, "name");
    EXPECT_STREQ(copy, "Level");
  }
  EXPECT_STREQ(outlives, "mass");
}

// A lent body freed with the caller's text may be given to another text at the same
// place; the reader must not take that text back as the tag it lent.
TEST(CReader, ATagWhoseTextDiedIsNotTakenBack) {
  const char* text = "a = 1\nb = 2\na = 3\n";
  CInStreamMemory in(text, static_cast<int>(std::strlen(text)));
  CReader reader(in);
  DynamicString error;
  {
    // This text dies at the end of the scope, before the reader's next peek, which is when a lent
    // body would be taken back.
    FastString first;
    ASSERT_EQ(reader.peek(first, error), CReader::kItemProperty);
    EXPECT_STREQ(first, "a");
  }
  // A text of the same size, likely placed where the freed body was.
  FastString second;
  // Gives the new text content of its own before the reader is used again. The peek below must
  // replace "q" with "b" through this text, not through a memory of the first one.
  second = "q";
  ASSERT_TRUE(reader.skip(error));
  ASSERT_EQ(reader.peek(second, error), CReader::kItemProperty);
  EXPECT_STREQ(second, "b");
  ASSERT_TRUE(reader.skip(error));
  // One more peek after the replaced loan, into yet another text, shows that lending still works.
  // The name "a" comes up a second time here.
  FastString third;
  ASSERT_EQ(reader.peek(third, error), CReader::kItemProperty);
  EXPECT_STREQ(third, "a");
}

}  // namespace
