// What the host adds to the disc stand-in: drive states that a test injects.
#pragma once

#include <cstdint>

// What DVDGetDriveStatus answers from now on (kDVDStateIdle at start).
void DVDHostSetDriveStatus(int32_t status);
