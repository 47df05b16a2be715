// Math utilities and the engine-wide random numbers.
#pragma once

#include <cstdint>

// The seed of the engine-wide random generator; main seeds it with the clock.
extern uint32_t gRandomNumber;
