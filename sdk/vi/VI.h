// Host stand-in for the console's video interface.
#pragma once

#include <cstdint>

void VIInit();
void VISetBlack(int black);
void VIFlush();
void VIWaitForRetrace();
int VIIsBlack();
