/*
 * Checks the path functions by turning each result into one string and comparing it with a
 * literal. Small wrappers supply the kMaxPath output buffers and join several outputs, or a bool
 * and a path, into that string, so a single table can hold cases for quite different functions.
 * Functions that edit in place get a copy of the input. Two further tests cover what the table
 * cannot show: the return value and delimiter of parseNextWildcard, and the cutting of overlong
 * parts.
 */
#include "io/FileInfo.h"
#include "io/Path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Joins the four parts with '|' so that an empty part still shows: "name" gives "||name|".
std::string split(const char* path) {
  char drive[kMaxPath], directory[kMaxPath], name[kMaxPath], extension[kMaxPath];
  splitFilename(path, drive, directory, name, extension);
  return std::string(drive) + "|" + directory + "|" + name + "|" + extension;
}
std::string merge(const char* drive, const char* directory, const char* name, const char* extension) {
  char out[kMaxPath];
  mergeFilename(out, drive, directory, name, extension);
  return out;
}
std::string change(const char* path, const char* extension) {
  char out[kMaxPath];
  // changeExtension edits its argument, so it gets a writable copy; strcpy checks no length, so
  // path must be shorter than kMaxPath.
  strcpy(out, path);
  changeExtension(out, extension);
  return out;
}
std::string removeExt(const char* path) {
  char out[kMaxPath];
  strcpy(out, path);
  removeExtension(out);
  return out;
}
// Puts the returned flag in front of the path, so a case also proves that a refused removal leaves
// the path as it was.
std::string removeLeading(const char* path, const char* directory) {
  char out[kMaxPath];
  strcpy(out, path);
  bool bRemoved = removeLeadingDirectory(out, directory);
  return std::string(bRemoved ? "true:" : "false:") + out;
}
std::string append(const char* base, const char* rel) {
  char out[kMaxPath];
  appendPath(base, rel, out);
  return out;
}
// On failure the output is appended to "false:", so the expected "false:" also requires the
// function to have emptied its buffer.
std::string wildcard(const char* list, int index) {
  char out[kMaxPath];
  bool bFound = getFileWildcardList(list, index, out);
  return bFound ? out : std::string("false:") + out;
}
// Passes null for the drive and the extension, which splitRelFilename must accept as parts not
// wanted.
std::string relName(const char* path, const char* base) {
  char directory[kMaxPath], name[kMaxPath];
  splitRelFilename(path, base, nullptr, directory, name, nullptr);
  return std::string(directory) + "|" + name;
}
std::string dots(const char* path) {
  char out[kMaxPath];
  strcpy(out, path);
  handleRelativePathTokens(out);
  return out;
}

struct SPathCase {
  const char* what;
  std::string result;
  const char* expected;
};

TEST(PathTest, EditingTable) {
  // Some rules the rows pin down: an extension starts at the last dot of the file name, so
  // "a.b\\c" has none. A leading directory must match whole components, so "dat" does not match
  // "Data". A wildcard without a directory takes that of an earlier one: in "tex\\*.tex,*.bmp" the
  // second is "tex\\*.bmp"; blank items get no index. A ".." with nothing left to remove vanishes
  // but its separator stays, so "a\\..\\..\\x" becomes "\\x", and a ".." at the very end is kept.
  const SPathCase cases[] = {
      {"split full", split("C:\\data\\a.b.txt"), "C:|\\data\\|a.b|.txt"},
      {"split bare", split("name"), "||name|"},
      {"split slash", split("dir.x/sub/file"), "|dir.x/sub/|file|"},
      {"split empty", split(""), "|||"},
      {"merge", merge(nullptr, "data", "x", nullptr), "data\\x"},
      {"merge slash dir", merge("", "data/", "x", ""), "data/x"},
      {"merge ext", merge(nullptr, nullptr, "x", "txt"), "x.txt"},
      {"merge dot ext", merge(nullptr, nullptr, "x", ".txt"), "x.txt"},
      {"merge drive", merge("C", "\\d", "x", nullptr), "C:\\d\\x"},
      {"change", change("a\\b.old", "new"), "a\\b.new"},
      {"change dot", change("a\\b.old", ".new"), "a\\b.new"},
      {"change to none", change("a\\b.old", ""), "a\\b"},
      {"remove ext", removeExt("a\\b.c"), "a\\b"},
      {"remove ext in dir", removeExt("a.b\\c"), "a.b\\c"},
      {"leading", removeLeading("Data\\Sub\\f.txt", "data\\"), "true:Sub\\f.txt"},
      {"leading slash", removeLeading("Data/Sub/f.txt", "data\\sub"), "true:f.txt"},
      {"leading part", removeLeading("Data\\Sub\\f.txt", "dat"), "false:Data\\Sub\\f.txt"},
      {"leading whole", removeLeading("Data", "data"), "true:"},
      {"leading sep only", removeLeading("Data", "\\"), "false:Data"},
      {"append", append("editData\\staging", "WII"), "editData\\staging\\WII"},
      {"append rooted", append("C:\\base", "\\x"), "C:\\x"},
      {"append drive", append("base", "D:\\x.txt"), "D:\\x.txt"},
      {"append unc", append("base", "\\\\host\\x"), "\\\\host\\x"},
      {"append empty base", append("", "a\\b.c"), "a\\b.c"},
      {"wild 0", wildcard("tex\\*.tex,*.bmp;snd\\*.wav", 0), "tex\\*.tex"},
      {"wild 1", wildcard("tex\\*.tex,*.bmp;snd\\*.wav", 1), "tex\\*.bmp"},
      {"wild 2", wildcard("tex\\*.tex,*.bmp;snd\\*.wav", 2), "snd\\*.wav"},
      {"wild 3", wildcard("tex\\*.tex,*.bmp;snd\\*.wav", 3), "false:"},
      {"wild spaces", wildcard(" a\\*.x , ,*.y ", 1), "a\\*.y"},
      {"rel", relName("world\\lvl1\\lvl1.lvl", "world"), "world\\|lvl1\\lvl1"},
      {"rel no base", relName("x\\lvl1.lvl", "world"), "|x\\lvl1"},
      {"dots dot", dots("a\\.\\b"), "a\\b"},
      {"dots up", dots("a\\b\\..\\c"), "a\\c"},
      {"dots up to top", dots("a\\..\\c"), "c"},
      {"dots leading up", dots("..\\x"), "\\x"},
      {"dots two up", dots("a\\..\\..\\x"), "\\x"},
      {"dots rooted up", dots("\\..\\x"), "\\x"},
      {"dots last kept", dots("a\\b\\.."), "a\\b\\.."},
      {"dots names", dots("a.\\..b\\c"), "a.\\..b\\c"},
  };
  // The results were computed while the table was built; the label tells which row failed.
  for (const SPathCase& c : cases) EXPECT_EQ(c.expected, c.result) << c.what;
}

TEST(PathTest, ParseNextWildcardReportsDelimiters) {
  char out[kMaxPath];
  char delimiter = 0;
  const char* next = parseNextWildcard("a , b;c", out, &delimiter);
  EXPECT_STREQ("a", out);
  EXPECT_EQ(',', delimiter);
  next = parseNextWildcard(next, out, &delimiter);
  EXPECT_STREQ("b", out);
  EXPECT_EQ(';', delimiter);
  // Null means that nothing follows, not that nothing was found: "c" is still delivered by this
  // call, so a caller must use the output before it tests the pointer.
  EXPECT_EQ(nullptr, parseNextWildcard(next, out, nullptr));
  EXPECT_STREQ("c", out);
  // A null list is accepted as well, so the result of the last call can be passed straight back
  // in.
  EXPECT_EQ(nullptr, parseNextWildcard(nullptr, out, nullptr));
  EXPECT_FALSE(getEmbeddedFile("anything", nullptr));
}

TEST(PathTest, OverlongPartsAreCutNotOverrun) {
  std::string longName(400, 'a');
  char name[kMaxPath];
  splitFilename(longName.c_str(), nullptr, nullptr, name, nullptr);
  // Of 400 characters 255 are kept, which with the terminator makes 256.
  EXPECT_EQ(255u, strlen(name));
  char out[kMaxPath];
  appendPath(longName.c_str(), longName.c_str(), out);
  // The base alone already overfills the buffer, so the cut must hold for the joined length and
  // not just for each part.
  EXPECT_EQ(255u, strlen(out));
}

}  // namespace
