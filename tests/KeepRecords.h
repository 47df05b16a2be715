// Included by the tests that read the stand-ins' records: keeping them is turned on for
// the whole test program before any test runs (a run of the game keeps none).
#pragma once

#include "sdk/os/OSHost.h"

inline const bool gbTestsKeepRecords = (OSHostKeepRecords(true), true);
