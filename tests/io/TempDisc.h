// A host folder made the disc for one test: files are written into it, and the old disc
// root, the resolver chain and the mounted pods are restored when it goes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CPodTestDisc {
 public:
  CPodTestDisc();
  ~CPodTestDisc();
  CPodTestDisc(const CPodTestDisc&) = delete;
  CPodTestDisc& operator=(const CPodTestDisc&) = delete;

  // Writes a file at a disc path (slashes), making its folders.
  void write(const std::string& path, const std::vector<uint8_t>& bytes) const;
  void write(const std::string& path, const std::string& text) const;
  void remove(const std::string& path) const;
  const std::string& root() const { return m_szRoot; }
  // The chain the game builds: the pods, then the disc.
  static void usePodsThenDisc();

 private:
  std::string m_szRoot;
  std::string m_szOldRoot;
};

// The whole file as the game reads it by name, or "<missing>".
std::string readWholeFile(const char* name);
