// Host stand-in for the console's controller-port library, as far as the game uses it:
// recalibrating the four ports before a reset.
#pragma once

#include <cstdint>

enum : uint32_t {
  kPADChan0Bit = 0x80000000,
  kPADChan1Bit = 0x40000000,
  kPADChan2Bit = 0x20000000,
  kPADChan3Bit = 0x10000000,
};

// Recalibrates the ports whose bits are set; answers 1.
int32_t PADRecalibrate(uint32_t mask);
