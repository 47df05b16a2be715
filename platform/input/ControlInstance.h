// A player's logical controls (jump, attack, move axis, ...), each mapped onto one
// physical button, key, mouse button or axis of one controller record. The game object
// owns the instances and fills their mappings.
#pragma once

// Mapping types.
enum {
  kMappingButton = 1,         // button bank
  kMappingAxis = 2,           // an axis, inverted by the selected flag
  kMappingKey = 3,            // key bank
  kMappingAxisAlt = 4,        // as kMappingAxis
  kMappingKeyAxis = 5,        // two keys as an axis: positive minus negative
  kMappingMouseButton = 6,    // mouse-button bank
  kMappingAxisThreshold = 7,  // an axis past +64 or -64
};

struct SControlMapping {
  int m_nPhysical;           // button, key, mouse button or axis number
  int m_nNegativeKey;        // kMappingKeyAxis only
  int m_nPositiveKey;
  int m_nPositiveThreshold;  // kMappingAxisThreshold only: counts past +64
  int m_nNegativeThreshold;  // kMappingAxisThreshold only: counts past -64
  int m_nType;
  int m_nInvert;             // which invert flag applies (0 or 1), axis types
};

struct SController;

// Every query answers 0, 0.0 or false when the instance has no controller or the logical
// control number is not below the mapping count; a mapping whose physical number lies
// outside its bank reads as released.
struct SControlInstance {
  // The mapping records, indexed by logical control number; the storage belongs to
  // whoever fills them (the game object).
  int m_nMappings;
  SControlMapping* m_poMappings;
  unsigned char m_bInvert[2];
  int m_nController;  // slot in gController; negative for none
  // Whether the player's gestures (a flick of the remote) count as controls; set by the
  // player's control options, on by default.
  bool m_bMotionControls;

  SControlInstance();

  float getControlState(int control) const;
  bool isPressed(int control) const;
  bool justPressed(int control) const;
  bool justReleased(int control) const;
  // Consumes a press: buttons and keys read and clear their latch; a threshold mapping
  // past its threshold zeroes its axis for the rest of the frame. Axis, key-axis and
  // mouse-button mappings answer true and change nothing.
  bool debounce(int control);
  void debounceAll();
  // The physical number of the mapping; -1 for a number outside the mappings.
  int getPhysicalControl(int control) const;
  // How hard the remote is being swung this frame (its acceleration speed, in g); 0
  // without a controller or with the control instance's gestures switched off.
  float getGestureAcceleration() const;

 private:
  const SControlMapping* mapping(int control) const;
  SController* controller() const;
};
