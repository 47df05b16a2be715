#include "tests/io/TempDisc.h"

#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "io/Pod.h"
#include "sdk/dvd/DVDHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

CPodTestDisc::CPodTestDisc() {
  char pattern[] = "/tmp/game-disc-XXXXXX";
  m_szRoot = mkdtemp(pattern);
  m_szOldRoot = DVDHostGetRoot();
  DVDHostSetRoot(m_szRoot.c_str());
}

CPodTestDisc::~CPodTestDisc() {
  gPod->kill();
  resetGetFileInfoHooks();
  DVDHostSetRoot(m_szOldRoot.c_str());
  std::filesystem::remove_all(m_szRoot);
}

void CPodTestDisc::write(const std::string& path, const std::vector<uint8_t>& bytes) const {
  std::filesystem::path full = std::filesystem::path(m_szRoot) / path;
  std::filesystem::create_directories(full.parent_path());
  FILE* file = fopen(full.c_str(), "wb");
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

void CPodTestDisc::write(const std::string& path, const std::string& text) const {
  write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void CPodTestDisc::remove(const std::string& path) const { std::filesystem::remove(std::filesystem::path(m_szRoot) / path); }

void CPodTestDisc::usePodsThenDisc() {
  resetGetFileInfoHooks();
  addGetFileInfoHook(getFileInfoPod);
  addGetFileInfoHook(getLocalFileInfo);
}

std::string readWholeFile(const char* name) {
  CInStreamFile stream;
  if (!stream.open(name, eFileModeBinary)) return "<missing>";
  std::string text;
  for (int c = stream.getChar(); c >= 0; c = stream.getChar()) text += static_cast<char>(c);
  return text;
}
