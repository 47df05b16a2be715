// File paths taken apart and put together. The separator is the backslash, but every
// function accepts the slash too. A path has up to four parts: a drive ("C:"), a
// directory (ending in a separator), a name and an extension (beginning with ".").
//
// Paths are at most 255 characters; every output buffer holds 256 (kMaxPath). Longer
// results are cut to fit, always terminated.
#pragma once

class CInStreamMemory;

const int kMaxPath = 256;

inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

// Any output may be null.
void splitFilename(const char* path, char* drive, char* directory, char* name, char* extension);
// Splits path relative to the base directory: the name output receives the part of the
// directory below base followed by the name (world\lvl1\lvl1.lvl with world gives lvl1\lvl1).
void splitRelFilename(const char* path, const char* base, char* drive, char* directory, char* name,
                      char* extension);
// Any input may be null or empty.
void mergeFilename(char* out, const char* drive, const char* directory, const char* name,
                   const char* extension);
void removeExtension(char* path);
// The extension may come with or without its "."; null or empty removes it.
void changeExtension(char* path, const char* extension);
// Removes directory (case-blind, either separator) from the front of path when path lies
// in it; true when removed.
bool removeLeadingDirectory(char* path, const char* directory);
// Resolves rel against base into out. A rel with a drive or starting with two separators
// stands alone; one starting with a separator keeps only base's drive.
void appendPath(const char* base, const char* rel, char* out);

// True when a relative name taken from data stays inside the folder it is looked up in:
// not empty, no drive, no leading separator and no ".." component.
bool isNameInsideFolder(const char* name);

// Pattern lists: patterns separated by "," (same directory as the group's first pattern)
// and ";" (a new group). Reads one pattern into out (kMaxPath); returns where the next
// starts, or null after the last. The delimiter met goes to *delimiter when not null.
const char* parseNextWildcard(const char* list, char* out, char* delimiter);
// The pattern with that index, completed with its group's directory; false (out empty)
// when there is none.
bool getFileWildcardList(const char* list, int index, char* out);

// No file is compiled into this program: always false.
bool getEmbeddedFile(const char* name, CInStreamMemory* stream);
