// Time-driven wave values and the animated texture-coordinate transform they drive.
//
// A waveform controller turns a time into bias + amplitude x w, where w is one of seven
// periodic shapes of the cycle fraction. Six controllers make a 2D texture transform:
// which frame of a texture laid out as a grid of frames is shown, and how the texture
// coordinates are rotated, scaled and moved about the texture's centre.
#pragma once

class CInStream;
class String;

enum EWaveType : int {
  eWaveType_Constant = 0,
  eWaveType_Saw = 1,
  eWaveType_Square = 2,
  eWaveType_Sine = 3,
  eWaveType_Triangle = 4,
  eWaveType_OnOnOff = 5,
  eWaveType_OffOffOn = 6,
};

enum E2DTransformControllerSlot : int {
  e2DTransformController_Animation = 0,
  e2DTransformController_Rotation = 1,
  e2DTransformController_UScale = 2,
  e2DTransformController_VScale = 3,
  e2DTransformController_UTrans = 4,
  e2DTransformController_VTrans = 5,
};

class CWaveformControl;

// The script's view of one controller: the same five fields in the same order.
struct SWaveformControl {
  EWaveType type;
  float bias;
  float amplitude;
  float frequency;
  float phaseShift;

  SWaveformControl& operator=(const CWaveformControl& other);
  // Exports the structure and its members to the script machine.
  static void initClass();
};

class CWaveformControl {
 public:
  static constexpr int kBinaryVersion = 1;

  EWaveType type;
  float bias;
  float amplitude;
  float frequency;
  float phaseShift;

  // Constant, every float 0.
  void reset();
  float compute(float time) const;
  // Version (fatal unless 1), then the five words. A stream that ends early is a corrupt
  // file and stops the program too: a field must never keep a stale value.
  void loadBinary(CInStream& stream);
  // The same, false with the message instead of stopping.
  bool loadBinary(CInStream& stream, String& error);
  CWaveformControl& operator=(const SWaveformControl& other);
  // Constant, or no amplitude, or no frequency: the value never changes.
  bool isStatic() const { return type == eWaveType_Constant || amplitude == 0.0f || frequency == 0.0f; }
};

class C2DTransform {
 public:
  static constexpr int kBinaryVersion = 1;
  static constexpr int kMaxKeys = 16;
  static constexpr int kMaxFrameGridSide = 1024;
  static constexpr int kControllerCount = 6;

  enum : int {
    kRotation = 1,
    kTranslation = 2,
    kAnimationFrames = 4,
    kScale = 8,
    kTimeVarying = 16,
  };

  struct SKey {
    int frame;
    float time;  // the frame shows from the previous key's time up to this one
  };

  int flags;
  CWaveformControl controllers[kControllerCount];  // in E2DTransformControllerSlot order
  int frameColumns, frameRows;
  int keyCount;
  SKey keys[kMaxKeys];

  C2DTransform();
  // One frame, no keys, unit scales, identity placement; controllers frequency 1.
  void reset();
  // Version (fatal unless 1), flags, the six controllers, columns, rows, key count and the
  // keys. More keys than the table holds, or more than 1024 columns or rows, stop the
  // program instead of overrunning it.
  void loadBinary(CInStream& stream);
  // The same, false with the message instead of stopping (the version read, when asked).
  bool loadBinary(CInStream& stream, String& error, int* versionRead = nullptr);
  // Normalises the frame grid and the animation controller and derives the flags.
  void slam();
  // Two rows (a, b, 0, c) and (d, e, 0, g) into matrix[0..7]: (u, v) maps to
  // (a u + b v + c, d u + e v + g).
  void computeTransform(float time, float* matrix) const;
  bool operator==(const C2DTransform& other) const;
  // Copies into or out of the controller of that slot; a slot outside 0 to 5 changes
  // nothing.
  void setTransformSlot(int slot, const SWaveformControl& wave);
  void getTransformSlot(int slot, SWaveformControl& wave) const;

  bool hasRotation() const { return (flags & kRotation) != 0; }
  bool hasTranslation() const { return (flags & kTranslation) != 0; }
  bool hasAnimationFrames() const { return (flags & kAnimationFrames) != 0; }
  bool hasScale() const { return (flags & kScale) != 0; }
  int frameCount() const { return frameColumns * frameRows; }

  CWaveformControl& animation() { return controllers[e2DTransformController_Animation]; }
  const CWaveformControl& animation() const { return controllers[e2DTransformController_Animation]; }
};

namespace WaveformControlGlobals {
// Exports the wave and controller-slot enumerations and SWaveformControl to scripts.
void initClass();
void initClass_IMPL();
}  // namespace WaveformControlGlobals
