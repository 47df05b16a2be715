/*
 * Gives a test the lookup order of pods before disc, undoes it in the destructor, and reads files
 * back whole.
 */
#include "tests/io/TempDisc.h"

#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "io/Pod.h"

CPodTestDisc::~CPodTestDisc() {
  gPod->kill();
  resetGetFileInfoHooks();
}

void CPodTestDisc::usePodsThenDisc() {
  // Clearing first keeps a repeated call from adding either hook twice.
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
