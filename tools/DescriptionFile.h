// Reading the sample disc's readable descriptions and writing the files made from them:
// one keyword a line, "#" to the end of a line a comment.
#pragma once
#include "tools/BinaryWriter.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Hands each line's keyword and the rest of its words to the reader, in order; false, with
// the file, line and keyword on stderr, at the first line the reader refuses.
bool readDescriptionLines(const std::filesystem::path& path,
                          const std::function<bool(std::istringstream& words, const std::string& keyword)>& reader);
// As above, but the reader may say why it refuses a line (reason left empty: the line's
// words do not read), and the refusal comes back in error as "<file>:<line>: <reason>"
// instead of on stderr.
bool readDescriptionLines(
    const std::filesystem::path& path,
    const std::function<bool(std::istringstream& words, const std::string& keyword, std::string& reason)>& reader,
    std::string& error);
// Writes the bytes, false (with the path on stderr) when they cannot be written.
bool writeDescribedFile(const std::filesystem::path& path, const Bytes& bytes);
bool hasSuffix(const std::string& text, const std::string& suffix);
// The main of a description tool, "<tool> <disc folder>": every file below the folder whose
// name ends in one of the suffixes (each ending ".txt") is made by make into the file of
// the same name without ".txt" beside it, and leaves the disc. 0 when all were made, 1 at
// the first that was not, 2 for a wrong command line.
int makeDescribedFiles(int argc, char** argv, const std::vector<std::string>& suffixes,
                       const std::function<bool(const std::filesystem::path& description,
                                                const std::filesystem::path& out)>& make);
