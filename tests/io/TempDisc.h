// A disc of its own for one test (see CTempDisc) that also leaves the resolver chain and
// the mounted pods as it found them.
#pragma once

#include "tests/sdk/dvd/TempDisc.h"

#include <string>

class CPodTestDisc : public CTempDisc {
 public:
  ~CPodTestDisc();

  // The chain the game builds: the pods, then the disc.
  static void usePodsThenDisc();
};

// The whole file as the game reads it by name, or "<missing>".
std::string readWholeFile(const char* name);
