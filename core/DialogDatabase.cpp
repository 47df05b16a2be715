/*
 * Turns a dialogue text file and the files it includes into one sorted array of entries. load runs
 * the same recursive reader twice: the first pass counts the records so that the array can be
 * allocated at its full size, the second fills it, and a sort then makes the binary search in find
 * possible. readFile hands its lines to readRecord or to readInclude, which calls readFile again,
 * with one running count passed through it all as the next entry number.
 */
#include "core/DialogDatabase.h"

#include "core/CString.h"
#include "core/Language.h"
#include "io/InStreamFile.h"
#include "io/MemoryStream.h"
#include "io/Path.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// One byte more than a line may hold, so an over-long line is seen instead of cut.
const int kMaxLineLength = 2047;
const int kLineBufferSize = kMaxLineLength + 2;
const int kMaxTagLength = 255;
const int kMaxIncludeNameLength = 127;
const int kMaxFilePath = 260;  // the path and its terminator
const char* const kIncludeWord = "#include";
const char* const kFallbackLanguageCode = "en";

// Builds "world\<code>\<name without extension>.txt" and opens it; false when the path
// does not fit or the file does not open.
bool openInLanguage(const char* name, const char* code, CInStreamFile& stream, char* path) {
  char base[kMaxPath];
  if (std::strlen(name) >= sizeof base) return false;
  std::strcpy(base, name);
  removeExtension(base);
  int length = std::snprintf(path, kMaxFilePath, "world\\%s\\%s.txt", code, base);
  if (length < 0 || length >= kMaxFilePath) return false;
  return stream.open(path, eFileModeBinary);
}

bool openDatabaseFile(const char* name, CInStreamFile& stream, char* path) {
  const char* code = getLanguageCode(getCurrentLanguage());
  if (openInLanguage(name, code, stream, path)) return true;
  // Skipped when the language is already English, since it would try the same path again. On
  // success path names the file that opened, which readFile needs for its include check.
  return std::strcmp(code, kFallbackLanguageCode) != 0 && openInLanguage(name, kFallbackLanguageCode, stream, path);
}

// Moves the whole file into memory, so that a file holds no disc file open while the
// files it includes are read: the disc serves only a few open files at once. A carriage
// return that does not end a line counts as a line feed, as the disc's text mode reads it.
int readWholeFile(CInStreamFile& file, CInStreamMemory& memory) {
  char* buffer;
  int length;
  int result = readWholeStream(file, buffer, length);
  if (result != 1) return result;
  for (int i = 0; i < length; ++i)
    if (buffer[i] == '\r' && buffer[i + 1] != '\n') buffer[i] = '\n';
  memory.attach(buffer, length);
  return 1;
}

// Paths name the same disc file whatever the case and the slashes.
bool isSamePath(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = isPathSeparator(*a) ? '\\' : *a;
    char y = isPathSeparator(*b) ? '\\' : *b;
    if (gCharToLowerTable[static_cast<uint8_t>(x)] != gCharToLowerTable[static_cast<uint8_t>(y)]) return false;
    if (!x) return true;
  }
}

void removeByteOrderMark(char* line) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(line);
  // The tests stop at the first mismatch, so a shorter line is not read past its terminator; the
  // added 1 moves the terminator too.
  if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) std::memmove(line, line + 3, std::strlen(line + 3) + 1);
}

// True when the text ends in an odd number of backslashes, which is then taken off.
bool takeContinuation(char* text) {
  int length = static_cast<int>(std::strlen(text));
  int backslashes = 0;
  while (backslashes < length && text[length - 1 - backslashes] == '\\') ++backslashes;
  // Paired backslashes are escaped ones and stay for decodeEscapeSequences. Two at the end mean no
  // continuation; of three, the last is removed and the other two later become one.
  if (backslashes % 2 == 0) return false;
  text[length - 1] = 0;
  return true;
}

bool isTagBefore(const CDialogDatabaseEntry& a, const CDialogDatabaseEntry& b) {
  return __qev_stricmp(a.tag, b.tag) < 0;
}

}  // namespace

// The file being read and the chain of files that included it.
struct CDialogDatabase::SIncludeLink {
  const char* szName;  // as passed to this file's read
  char szPath[kMaxFilePath];
  CInStream* poStream;
  int nLine;
  int nDepth;
  const SIncludeLink* poParent;
  int* pnFilesOpened;  // shared by the whole pass
};

CDialogDatabase::CDialogDatabase() : m_count(0), m_entries(nullptr) {}

CDialogDatabase::~CDialogDatabase() { freeMemory(); }

void CDialogDatabase::freeMemory() {
  delete[] m_entries;
  m_entries = nullptr;
  m_count = 0;
}

bool CDialogDatabase::load(const char* name, String& error) {
  // Entry pointers given out before this call dangle from here on, even if the new load fails.
  freeMemory();
  if (!name) name = "";
  int count = 0;
  int result = recursiveLoad(name, 0, count, error);
  // 0 can only mean that the top file is missing, because readInclude turns a missing include into
  // -1.
  if (result == 0) return true;
  if (result < 0) return false;
  if (count == 0) return true;
  m_entries = new CDialogDatabaseEntry[count];
  if (!m_entries) {
    error = "Out of memory";
    return false;
  }
  // Set before the second pass because readRecord uses it as the limit for storing.
  m_count = count;
  int stored = 0;
  result = recursiveLoad(name, 1, stored, error);
  // 0 here means the top file vanished after the count; extra records are stopped in readRecord. A
  // negative result has already filled error, so that message is kept.
  if (result != 1 || stored != m_count) {
    // The second pass reads what the first counted; a file that changed in between
    // must not leave a half-filled database behind.
    if (result >= 0) error.printf("Error parsing dialog database %s. The file changed while it was read", name);
    freeMemory();
    return false;
  }
  // Entries with equal tags end up side by side in no fixed order, and find may return any of
  // them.
  std::sort(m_entries, m_entries + m_count, isTagBefore);
  for (int i = 0; i < m_count; ++i) m_entries[i].sound.cache(m_entries[i].tag, false);
  return true;
}

bool CDialogDatabase::holdsEntry(const CDialogDatabaseEntry* entry) const {
  uintptr_t first = reinterpret_cast<uintptr_t>(m_entries);
  uintptr_t address = reinterpret_cast<uintptr_t>(entry);
  // The pointer is compared as a number and not dereferenced, so any address may be asked about.
  // Refusing lower addresses first keeps the subtraction from wrapping.
  if (!m_entries || address < first) return false;
  uintptr_t offset = address - first;
  return offset / sizeof(CDialogDatabaseEntry) < static_cast<uintptr_t>(m_count) &&
         offset % sizeof(CDialogDatabaseEntry) == 0;
}

const CDialogDatabaseEntry* CDialogDatabase::find(const char* tag) const {
  // An empty database gives high = -1 and the loop does not run. The tag is compared as given,
  // while stored tags have lost their extension.
  int low = 0, high = m_count - 1;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    int order = __qev_stricmp(tag, m_entries[middle].tag);
    if (order == 0) return &m_entries[middle];
    if (order < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return nullptr;
}

int CDialogDatabase::recursiveLoad(const char* name, int pass, int& count, String& error) {
  int filesOpened = 1;
  SIncludeLink link = {};
  link.pnFilesOpened = &filesOpened;
  return readFile(name ? name : "", pass, count, error, link);
}

int CDialogDatabase::readFile(const char* name, int pass, int& count, String& error, SIncludeLink& link) {
  CInStreamMemory stream;
  {
    CInStreamFile file;
    if (!openDatabaseFile(name, file, link.szPath)) return 0;
    int read = readWholeFile(file, stream);
    if (read == 0) error = "Out of memory";
    if (read < 0) error.printf("Error reading dialog database %s", name);
    if (read != 1) return -1;
  }
  link.szName = name;
  link.poStream = &stream;
  link.nLine = 0;
  // Compares opened paths, not names, because different extensions can lead to the same file. The
  // chain holds only files still being read, so including one file twice side by side is allowed
  // and loads its records twice.
  for (const SIncludeLink* outer = link.poParent; outer; outer = outer->poParent) {
    if (!isSamePath(outer->szPath, link.szPath)) continue;
    error.printf("Error parsing dialog database %s. Line %d includes %s, which is already being read",
                 link.poParent->szName, link.poParent->nLine, name);
    return -1;
  }
  char line[kLineBufferSize];
  for (;;) {
    int length = readNextLine(line, error, link);
    if (length == -1) return 1;
    if (length < 0) return -1;
    if (link.nLine == 1) removeByteOrderMark(line);
    // Comments go before the trim, so a line holding just a comment becomes empty and is skipped.
    // Continuation lines do not pass here; readRecord fetches them itself.
    removeCPlusPlusComments(line);
    trimSpace(line);
    if (!line[0]) continue;
    // The word counts anywhere in the line, so a record with it in its text is taken as an
    // include.
    int result = std::strstr(line, kIncludeWord) ? readInclude(line, pass, count, error, link)
                                                  : readRecord(line, pass, count, error, link);
    if (result != 1) return result;
  }
}

int CDialogDatabase::readNextLine(char* line, String& error, SIncludeLink& link) {
  int length = link.poStream->getLine(line, kLineBufferSize);
  if (length == -1) return -1;
  ++link.nLine;
  if (length < 0) {
    error.printf("Error reading dialog database %s on line %d", link.szName, link.nLine);
    return -2;
  }
  if (length > kMaxLineLength) {
    error.printf("Error parsing dialog database %s. Line %d is longer than %d characters", link.szName, link.nLine,
                 kMaxLineLength);
    return -2;
  }
  return length;
}

int CDialogDatabase::readInclude(const char* line, int pass, int& count, String& error, SIncludeLink& link) {
  const char* rest = std::strstr(line, kIncludeWord) + std::strlen(kIncludeWord);
  while (isCharSpace(*rest)) ++rest;
  const char* close = rest[0] == '"' ? std::strchr(rest + 1, '"') : nullptr;
  // With "common" the closing quote is 7 characters after the opening one, giving a length of 6.
  // The limit of 127 leaves room for the terminator in name.
  if (!close || close - (rest + 1) > kMaxIncludeNameLength) {
    error.printf("Error parsing dialog database %s record %d on line %d", link.szName, count, link.nLine);
    return -1;
  }
  char name[kMaxIncludeNameLength + 1];
  int length = static_cast<int>(close - (rest + 1));
  std::memcpy(name, rest + 1, static_cast<size_t>(length));
  name[length] = 0;
  // The top file has depth 0: a file at depth 15 may still include one, a file at depth 16 may
  // not.
  if (link.nDepth >= kMaxIncludeDepth) {
    error.printf("Error parsing dialog database %s. Include of %s on line %d nests deeper than %d files", link.szName,
                 name, link.nLine, kMaxIncludeDepth);
    return -1;
  }
  // This total never goes down, so it also bounds wide include trees that the depth limit lets
  // through. It starts at 1 for the top file: the 255th include passes, the 256th is refused.
  if (++*link.pnFilesOpened > kMaxFilesPerLoad) {
    error.printf("Error parsing dialog database %s. Include of %s on line %d takes the load past %d files",
                 link.szName, name, link.nLine, kMaxFilesPerLoad);
    return -1;
  }
  SIncludeLink inner = {};
  inner.nDepth = link.nDepth + 1;
  inner.poParent = &link;
  inner.pnFilesOpened = link.pnFilesOpened;
  int result = readFile(name, pass, count, error, inner);
  if (result == 0)
    error.printf("Error parsing dialog database %s. Line %d includes %s, which is missing", link.szName, link.nLine,
                 name);
  return result == 1 ? 1 : -1;
}

int CDialogDatabase::readRecord(char* line, int pass, int& count, String& error, SIncludeLink& link) {
  char* comma = std::strchr(line, ',');
  if (!comma || comma == line || comma - line > kMaxTagLength) {
    error.printf("Error parsing dialog database %s record %d on line %d", link.szName, count, link.nLine);
    return -1;
  }
  if (pass == 1 && count >= m_count) {
    error.printf("Error parsing dialog database %s. The file changed while it was read", link.szName);
    return -1;
  }
  // The tag and the joined text are copies because continuation lines are read into the same
  // buffer as this line.
  char tag[kMaxPath];
  std::memcpy(tag, line, static_cast<size_t>(comma - line));
  tag[comma - line] = 0;
  trimSpace(tag);
  removeExtension(tag);
  char* text = comma + 1;
  trimSpace(text);
  // Must come before the decoding, which would turn an escaped pair into one backslash and spoil
  // the count.
  bool bContinues = takeContinuation(text);
  decodeEscapeSequences(text);
  DynamicString joined;
  if (pass == 1) joined = text;
  while (bContinues) {
    int continuedLine = link.nLine;
    int length = readNextLine(line, error, link);
    if (length < -1) return -1;
    if (length >= 0) trimSpace(line);
    if (length == -1 || !line[0]) {
      error.printf("Error parsing dialog database %s. Line %d ends in line-continuation escape character, but nothing "
                   "follows",
                   link.szName, continuedLine);
      return -1;
    }
    // The line is trimmed, so an indented comment is caught too; a // later in the line stays as
    // text.
    if (line[0] == '/' && line[1] == '/') {
      error.printf("Error parsing dialog database %s. Illegal comment on line %d, previous line uses "
                   "line-continuation escape character",
                   link.szName, link.nLine);
      return -1;
    }
    // The parts join with nothing between them, but white space before the backslash survives:
    // "Hello \" followed by "  there" gives "Hello there".
    bContinues = takeContinuation(line);
    decodeEscapeSequences(line);
    if (pass == 1) joined += line;
  }
  if (pass == 1) {
    m_entries[count].tag = tag;
    m_entries[count].text = joined;
  }
  ++count;
  return 1;
}
