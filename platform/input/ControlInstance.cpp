/*
 * Turns a logical control number into a value by finding its mapping, then the controller record
 * it points at, and reading the bank the mapping type names. The press and release queries compare
 * the record's current values with its previous ones and change nothing, so they can be repeated.
 * The debounce calls instead use up latches or axis values in the shared record, so every instance
 * on the same controller sees the effect.
 */
#include "platform/input/ControlInstance.h"

#include "platform/input/Controller.h"

namespace {

const float kAxisThreshold = 64.0f;

bool inBank(int index, int count) { return index >= 0 && index < count; }

int bankState(const int* bank, int count, int index) { return inBank(index, count) ? bank[index] : 0; }

float axisValue(const float* axes, int index) { return inBank(index, kControllerAxes) ? axes[index] : 0.0f; }

// The current state of a button, key or mouse-button mapping, or of its frame before.
int bankedState(const SController& pad, const SControlMapping& map, bool previous) {
  switch (map.m_nType) {
    case kMappingButton:
      return bankState(previous ? pad.m_nPrevButtons : pad.m_nButtons, kControllerButtons, map.m_nPhysical);
    case kMappingKey:
      return bankState(previous ? pad.m_nPrevKeys : pad.m_nKeys, kControllerKeys, map.m_nPhysical);
    case kMappingMouseButton:
      return bankState(previous ? pad.m_nPrevMouseButtons : pad.m_nMouseButtons, kControllerMouseButtons,
                       map.m_nPhysical);
  }
  return 0;
}

// Must list the same types as bankedState, which answers 0 for any other type.
bool isBanked(const SControlMapping& map) {
  return map.m_nType == kMappingButton || map.m_nType == kMappingKey || map.m_nType == kMappingMouseButton;
}

// The comparison is strict: 64 itself does not count. An axis at -70 passes only if the negative
// flag is set.
bool pastThreshold(const SControlMapping& map, float axis) {
  return (axis > kAxisThreshold && map.m_nPositiveThreshold) || (axis < -kAxisThreshold && map.m_nNegativeThreshold);
}

}  // namespace

SControlInstance::SControlInstance()
    : m_nMappings(0), m_poMappings(nullptr), m_bInvert{0, 0}, m_nController(0), m_bMotionControls(true) {}

const SControlMapping* SControlInstance::mapping(int control) const {
  if (control < 0 || control >= m_nMappings || !m_poMappings) return nullptr;
  return &m_poMappings[control];
}

// Hands out a writable record even from a const instance, because debounce and debounceAll clear
// latches through it.
SController* SControlInstance::controller() const {
  if (m_nController < 0 || m_nController >= kMaxControllers) return nullptr;
  return &gController[m_nController];
}

float SControlInstance::getControlState(int control) const {
  const SControlMapping* map = mapping(control);
  const SController* pad = controller();
  if (!map || !pad) return 0.0f;
  switch (map->m_nType) {
    case kMappingButton:
    case kMappingKey:
    case kMappingMouseButton:
      return bankedState(*pad, *map, false) ? 1.0f : 0.0f;
    case kMappingAxis:
    case kMappingAxisAlt: {
      float value = axisValue(pad->m_fAxes, map->m_nPhysical);
      // An invert index other than 0 or 1 leaves the axis as it is; the range test must come
      // before the array is read.
      bool invert = inBank(map->m_nInvert, 2) && m_bInvert[map->m_nInvert];
      return invert ? -value : value;
    }
    case kMappingKeyAxis:
      // Each key counts as 0 or 1 whatever non-zero value it holds, so both keys down give 1 - 1 =
      // 0 and the negative key alone gives -1.
      return static_cast<float>((bankState(pad->m_nKeys, kControllerKeys, map->m_nPositiveKey) != 0) -
                                (bankState(pad->m_nKeys, kControllerKeys, map->m_nNegativeKey) != 0));
    case kMappingAxisThreshold:
      return pastThreshold(*map, axisValue(pad->m_fAxes, map->m_nPhysical)) ? 1.0f : 0.0f;
  }
  return 0.0f;
}

bool SControlInstance::isPressed(int control) const {
  const SControlMapping* map = mapping(control);
  const SController* pad = controller();
  if (!map || !pad) return false;
  // Plain axis and key-axis mappings fall through to false here, even while getControlState gives
  // a non-zero value for them.
  if (isBanked(*map)) return bankedState(*pad, *map, false) != 0;
  if (map->m_nType == kMappingAxisThreshold) return pastThreshold(*map, axisValue(pad->m_fAxes, map->m_nPhysical));
  return false;
}

bool SControlInstance::justPressed(int control) const {
  const SControlMapping* map = mapping(control);
  const SController* pad = controller();
  if (!map || !pad) return false;
  if (isBanked(*map)) return !bankedState(*pad, *map, true) && bankedState(*pad, *map, false);
  if (map->m_nType != kMappingAxisThreshold) return false;
  float previous = axisValue(pad->m_fPrevAxes, map->m_nPhysical);
  float current = axisValue(pad->m_fAxes, map->m_nPhysical);
  // A press is the crossing itself: 50 then 70 answers true, 70 then 80 false.
  if (map->m_nPositiveThreshold) return previous < kAxisThreshold && current > kAxisThreshold;
  if (map->m_nNegativeThreshold) return previous > -kAxisThreshold && current < -kAxisThreshold;
  return false;
}

bool SControlInstance::justReleased(int control) const {
  const SControlMapping* map = mapping(control);
  const SController* pad = controller();
  if (!map || !pad) return false;
  if (isBanked(*map)) return bankedState(*pad, *map, true) && !bankedState(*pad, *map, false);
  if (map->m_nType != kMappingAxisThreshold) return false;
  float previous = axisValue(pad->m_fPrevAxes, map->m_nPhysical);
  float current = axisValue(pad->m_fAxes, map->m_nPhysical);
  // The mirror of justPressed: 70 then 50 is a release.
  if (map->m_nPositiveThreshold) return previous > kAxisThreshold && current < kAxisThreshold;
  if (map->m_nNegativeThreshold) return previous < -kAxisThreshold && current > -kAxisThreshold;
  return false;
}

bool SControlInstance::debounce(int control) {
  const SControlMapping* map = mapping(control);
  SController* pad = controller();
  if (!map || !pad) return false;
  int* latch = nullptr;
  switch (map->m_nType) {
    case kMappingButton:
      // A physical number outside the bank leaves the latch null, which ends in false below.
      if (inBank(map->m_nPhysical, kControllerButtons)) latch = &pad->m_nButtonLatch[map->m_nPhysical];
      break;
    case kMappingKey:
      if (inBank(map->m_nPhysical, kControllerKeys)) latch = &pad->m_nKeyLatch[map->m_nPhysical];
      break;
    case kMappingAxisThreshold:
      if (!inBank(map->m_nPhysical, kControllerAxes) || !pastThreshold(*map, pad->m_fAxes[map->m_nPhysical]))
        return false;
      // The zero is seen by every mapping on this axis until the reader fills it in again.
      pad->m_fAxes[map->m_nPhysical] = 0.0f;
      return true;
    case kMappingAxis:
    case kMappingAxisAlt:
    case kMappingKeyAxis:
    case kMappingMouseButton:
      return true;
    default:
      return false;
  }
  if (!latch) return false;
  // The latch is set only when the button changes, so a held button answers true once. A release
  // writes 0 into it, so a press nobody consumed before then is gone.
  bool wasSet = *latch != 0;
  *latch = 0;
  return wasSet;
}

void SControlInstance::debounceAll() {
  SController* pad = controller();
  if (!pad) return;
  // Only latches are cleared: a held button still reads as pressed, but debounce stays false for
  // it until it is released and pressed again.
  for (int& latch : pad->m_nButtonLatch) latch = 0;
  for (int& latch : pad->m_nKeyLatch) latch = 0;
  for (int& latch : pad->m_nMouseLatch) latch = 0;
}

int SControlInstance::getPhysicalControl(int control) const {
  // The number means nothing without the mapping's type, since 4 can be a button, a key or an
  // axis. No controller is needed.
  const SControlMapping* map = mapping(control);
  return map ? map->m_nPhysical : -1;
}

float SControlInstance::getGestureAcceleration() const {
  const SController* pad = controller();
  // Reads the axis directly, without a mapping; its valid flag is set when a controller is added
  // to the slot.
  if (!pad || !m_bMotionControls || !pad->m_nAxisValid[kAxisAccSpeed]) return 0.0f;
  return pad->m_fAxes[kAxisAccSpeed];
}
