// Host stand-in for the console's remote reading library: one report per read with the
// buttons, the remote's and the nunchuk's accelerations, the stick and the pointer.
#pragma once

#include <cstdint>

struct KPADVec2 {
  float x, y;
};

struct KPADVec3 {
  float x, y, z;
};

struct KPADNunchukStatus {
  KPADVec2 stick;  // -1..1, y positive up
  KPADVec3 acc;    // in g
  float accValue;  // magnitude of acc
  float accSpeed;  // magnitude of the change of acc since the report before
};

struct KPADStatus {
  uint32_t hold;  // held buttons, WPAD.h's mask
  KPADVec3 acc;
  float accValue;
  float accSpeed;
  KPADVec2 pos;      // pointer, -1..1 across the screen
  float dist;        // pointer distance from the sensor bar, metres
  int32_t dpdValid;  // 1 when pos and dist hold a pointer reading this report
  uint32_t devType;
  int32_t err;  // kWPADErrNone, or the reason the report holds nothing
  KPADNunchukStatus nunchuk;  // meaningful when devType is kWPADDevNunchuk
};

void KPADInit();
// Reads up to length reports of the channel into samples (newest first) and answers how
// many it wrote: 0 when the library has nothing new.
int32_t KPADRead(int32_t channel, KPADStatus* samples, uint32_t length);
void KPADReset();
// Filter parameters; recorded, the stand-in does no filtering.
void KPADSetAccParam(int32_t channel, float playRadius, float sensitivity);
void KPADSetPosParam(int32_t channel, float playRadius, float sensitivity);
// The pointer camera. Reports carry a pointer only while it is enabled.
void KPADEnableDPD(int32_t channel);
void KPADDisableDPD(int32_t channel);
