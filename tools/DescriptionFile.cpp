/*
 * Reads keyword-a-line text and drives tools that turn such text into binary files. The reader
 * callback gets one line at a time and stops the file by returning false; the shorter
 * readDescriptionLines adapts its callback to the fuller one and prints the error.
 * makeDescribedFiles finds the descriptions, has each made and then deletes it.
 */
#include "tools/DescriptionFile.h"

#include <cstdio>
#include <fstream>

bool readDescriptionLines(
    const std::filesystem::path& path,
    const std::function<bool(std::istringstream& words, const std::string& keyword, std::string& reason)>& reader,
    std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path.string();
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Without a '#', find gives npos and substr keeps the whole line. Lines left empty are skipped
    // but still counted, so reported numbers match those of an editor.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string keyword, reason;
    if (!(words >> keyword)) continue;
    if (reader(words, keyword, reason)) continue;
    if (reason.empty()) reason = "cannot read \"" + keyword + "\"";
    error = path.string() + ":" + std::to_string(number) + ": " + reason;
    return false;
  }
  return true;
}

bool readDescriptionLines(const std::filesystem::path& path,
                          const std::function<bool(std::istringstream& words, const std::string& keyword)>& reader) {
  const auto withoutReasons = [&](std::istringstream& words, const std::string& keyword, std::string&) {
    return reader(words, keyword);
  };
  std::string error;
  if (readDescriptionLines(path, withoutReasons, error)) return true;
  fprintf(stderr, "%s\n", error.c_str());
  return false;
}

bool writeDescribedFile(const std::filesystem::path& path, const Bytes& bytes) {
  FILE* file = fopen(path.string().c_str(), "wb");
  bool bOk = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands before && so that the file is closed even after a failed write, and its result
  // counts because buffered bytes may fail to reach the disc only then.
  if (file) bOk = fclose(file) == 0 && bOk;
  if (!bOk) fprintf(stderr, "could not write %s\n", path.string().c_str());
  return bOk;
}

bool hasSuffix(const std::string& text, const std::string& suffix) {
  return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int makeDescribedFiles(int argc, char** argv, const std::vector<std::string>& suffixes,
                       const std::function<bool(const std::filesystem::path& description,
                                                const std::filesystem::path& out)>& make) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <disc folder>\n", argv[0]);
    return 2;
  }
  // The list is complete before anything is made, since making and removing files would change the
  // folders being walked.
  std::vector<std::filesystem::path> descriptions;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    const std::string name = entry.path().filename().string();
    for (const std::string& suffix : suffixes)
      if (hasSuffix(name, suffix)) descriptions.push_back(entry.path());
  }
  for (const std::filesystem::path& description : descriptions) {
    std::string name = description.filename().string();
    name.resize(name.size() - 4);  // drop ".txt"
    // A failure leaves this description and the ones not yet reached in place while the earlier
    // ones are gone, so another run handles just the rest.
    if (!make(description, description.parent_path() / name)) return 1;
    std::filesystem::remove(description);
  }
  return 0;
}
