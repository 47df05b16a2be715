/*
 * Evaluates periodic waveforms and combines six of them, with an optional table of timed frames,
 * into an affine texture coordinate matrix. A transform is loaded from a stream or edited slot by
 * slot. Then slam clamps the frame grid and derives the flags from the controllers, and
 * computeTransform evaluates the parts in use at a given time. Neither loading nor setting a slot
 * derives the flags, so slam has to follow either one before the matrix is computed. The waveform
 * also has a plain twin for scripts, registered here with its enums and copied field by field.
 */
#include "render/WaveformControl.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "io/FixBytes.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

// The controller and the transform report under one source name of their own, so that
// their reports read the same wherever they were built.
[[noreturn]] void waveformFatal(int line, const char* format, int value) {
  gtfoSourceFile = "wavectrl";
  gtfoSourceLine = line;
  reallyGTFO(format, value);
}

// Fixed numbers passed as the report's line, so adding or removing lines here does not change
// them.
const int kWaveformVersionLine = 203;
const int kTransformVersionLine = 621;
// Serves as the error text, as the key the fatal loadBinary compares against, and as a format
// string, so it must hold no percent sign.
const char* const kWaveformVersionText = "Wrong CWaveformControl binary version";

// A stream that ends inside a record leaves a field at whatever it held: refuse it.
template <typename T>
bool readWaveformWord(CInStream& stream, T* value, String& error) {
  if (readBinary(stream, value)) return true;
  error = "Unexpected end of file reading a 2D transform";
  return false;
}

// Takes the position in the cycle, f, from 0 up to 1. Saw, square, triangle and the two on/off
// shapes stay within 0 to 1, while sine swings from -1 to 1. OnOnOff is 1 for the first two
// thirds: f = 0.5 gives 1 - floor(0.75) = 1, and f = 0.7 gives 1 - floor(1.05) = 0. A constant or
// unknown type gives 0, which leaves just the bias in compute.
float waveShape(EWaveType type, float f) {
  switch (type) {
    case eWaveType_Saw: return f;
    case eWaveType_Square: return std::floor(2.0f * f);
    case eWaveType_Sine: return std::sin(2.0f * kPi * f);
    case eWaveType_Triangle: return 2.0f * f > 1.0f ? 2.0f - 2.0f * f : 2.0f * f;
    case eWaveType_OnOnOff: return 1.0f - std::floor(1.5f * f);
    case eWaveType_OffOffOn: return std::floor(1.5f * f);
    default: return 0.0f;
  }
}

// Uses floor rather than truncation so that negative positions wrap forward: -0.25 becomes 0.75,
// not -0.25.
float fractionOf(float p) { return p - std::floor(p); }

// Constructing the script's object runs this empty function, so it gives the fields no starting
// values.
void SWaveformControl_constructor_proxy(void*) {}
void SWaveformControl_destructor_proxy(void*) {}

// A name's position in its table is the value exported for it, so the tables must keep the order
// of the C++ enums, and the loop bounds must match their lengths.
void exportWaveEnums() {
  static const char* const s_aszWaveNames[] = {"eWaveType_Constant", "eWaveType_Saw",      "eWaveType_Square",
                                               "eWaveType_Sine",     "eWaveType_Triangle", "eWaveType_OnOnOff",
                                               "eWaveType_OffOffOn"};
  static const char* const s_aszSlotNames[] = {"e2DTransformController_Animation", "e2DTransformController_Rotation",
                                               "e2DTransformController_UScale",    "e2DTransformController_VScale",
                                               "e2DTransformController_UTrans",    "e2DTransformController_VTrans"};
  OstrelVirtualMachine::exportEnum("EWaveType");
  for (int i = 0; i < 7; ++i) OstrelVirtualMachine::exportEnumValue("EWaveType", s_aszWaveNames[i], i);
  OstrelVirtualMachine::exportEnum("E2DTransformControllerSlot");
  for (int i = 0; i < 6; ++i)
    OstrelVirtualMachine::exportEnumValue("E2DTransformControllerSlot", s_aszSlotNames[i], i);
}

}  // namespace

// The type and four floats, 4 bytes each. A field added to one struct stops the build until the
// other and the script's exports are brought into line.
static_assert(sizeof(SWaveformControl) == 20, "the script's SWaveformControl is 20 bytes");
static_assert(sizeof(CWaveformControl) == sizeof(SWaveformControl), "the same layout as the script's");

// CWaveformControl ---------------------------------------------------------------------------

void CWaveformControl::reset() {
  type = eWaveType_Constant;
  bias = amplitude = frequency = phaseShift = 0.0f;
}

// For a triangle with bias 1, amplitude 2, frequency 0.5 and phase shift 0.25, time 3 gives the
// position 1.75, so f = 0.75, the shape is 0.5 and the result is 2.
float CWaveformControl::compute(float time) const {
  float f = fractionOf(phaseShift + time * frequency);
  return bias + amplitude * waveShape(type, f);
}

// Wraps the reporting overload for callers that cannot go on after a failure. The version error is
// recognised by its text and goes out under the fixed source name; other errors pass through "%s",
// so that their text is not read as a format.
void CWaveformControl::loadBinary(CInStream& stream) {
  DynamicString error;
  if (!loadBinary(stream, error)) {
    if (std::strcmp(error, kWaveformVersionText) == 0) waveformFatal(kWaveformVersionLine, kWaveformVersionText, 0);
    GTFO("%s", static_cast<const char*>(error));
  }
}

bool CWaveformControl::loadBinary(CInStream& stream, String& error) {
  int version = 0;
  if (!readWaveformWord(stream, &version, error)) return false;
  if (version != kBinaryVersion) {
    error = kWaveformVersionText;
    return false;
  }
  int storedType = 0;
  if (!readWaveformWord(stream, &storedType, error)) return false;
  // The stored number is not checked against the enum; waveShape gives 0 for one it does not know.
  type = static_cast<EWaveType>(storedType);
  // The && chain fixes the order of the fields in the stream and stops at the first short read.
  // Fields read before that keep their new values, so a failed load can leave the controller
  // partly changed.
  return readWaveformWord(stream, &bias, error) && readWaveformWord(stream, &amplitude, error) &&
         readWaveformWord(stream, &frequency, error) && readWaveformWord(stream, &phaseShift, error);
}

CWaveformControl& CWaveformControl::operator=(const SWaveformControl& other) {
  type = other.type;
  bias = other.bias;
  amplitude = other.amplitude;
  frequency = other.frequency;
  phaseShift = other.phaseShift;
  return *this;
}

SWaveformControl& SWaveformControl::operator=(const CWaveformControl& other) {
  type = other.type;
  bias = other.bias;
  amplitude = other.amplitude;
  frequency = other.frequency;
  phaseShift = other.phaseShift;
  return *this;
}

// Fields are exported by offsetof, so reordering the struct needs no change here, but a renamed or
// retyped field needs its declaration string edited by hand.
void SWaveformControl::initClass() {
  OstrelVirtualMachine::exportClass("SWaveformControl", nullptr, static_cast<int>(sizeof(SWaveformControl)));
  // The values are exported once, by the globals.
  OstrelVirtualMachine::exportEnum("EWaveType");
  OstrelVirtualMachine::exportEnum("E2DTransformControllerSlot");
  OstrelVirtualMachine::exportNativeFunction("SWaveformControl", "void constructor()",
                                             SWaveformControl_constructor_proxy);
  OstrelVirtualMachine::exportNativeFunction("SWaveformControl", "void destructor()",
                                             SWaveformControl_destructor_proxy);
  OstrelVirtualMachine::exportMemberVariable("SWaveformControl", "EWaveType type", offsetof(SWaveformControl, type));
  OstrelVirtualMachine::exportMemberVariable("SWaveformControl", "float bias", offsetof(SWaveformControl, bias));
  OstrelVirtualMachine::exportMemberVariable("SWaveformControl", "float amplitude",
                                             offsetof(SWaveformControl, amplitude));
  OstrelVirtualMachine::exportMemberVariable("SWaveformControl", "float frequency",
                                             offsetof(SWaveformControl, frequency));
  OstrelVirtualMachine::exportMemberVariable("SWaveformControl", "float phaseShift",
                                             offsetof(SWaveformControl, phaseShift));
}

void WaveformControlGlobals::initClass() { initClass_IMPL(); }

void WaveformControlGlobals::initClass_IMPL() { exportWaveEnums(); }

// C2DTransform -----------------------------------------------------------------------------------

C2DTransform::C2DTransform() {
  for (CWaveformControl& controller : controllers) controller.reset();
  reset();
}

// Sets up the identity: no flags, a single frame, no rotation or translation, and scales of 1. The
// frequencies of 1 have no effect while the types are constant; they give a usable rate once a
// slot's type is changed.
void C2DTransform::reset() {
  flags = 0;
  for (CWaveformControl& controller : controllers) controller.reset();
  std::memset(keys, 0, sizeof keys);
  frameColumns = frameRows = 1;
  animation().bias = 0.0f;
  animation().amplitude = 1.0f;
  controllers[e2DTransformController_Rotation].frequency = 1.0f;
  controllers[e2DTransformController_UTrans].frequency = 1.0f;
  controllers[e2DTransformController_VTrans].frequency = 1.0f;
  for (int slot : {e2DTransformController_UScale, e2DTransformController_VScale}) {
    controllers[slot].bias = 1.0f;
    controllers[slot].frequency = 1.0f;
  }
  keyCount = 0;
}

void C2DTransform::loadBinary(CInStream& stream) {
  DynamicString error;
  int version = 0;
  if (!loadBinary(stream, error, &version)) {
    // Compares just the 28 characters before the number, since the message ends with the version
    // found. A controller's version error inside the transform does not match and goes to GTFO.
    if (std::strncmp(error, "Invalid C2DTransform version", 28) == 0)
      waveformFatal(kTransformVersionLine, "Invalid C2DTransform version %d", version);
    GTFO("%s", static_cast<const char*>(error));
  }
}

bool C2DTransform::loadBinary(CInStream& stream, String& error, int* versionRead) {
  int version = 0;
  if (!readWaveformWord(stream, &version, error)) return false;
  // Handed out before the check, so that the caller can still report a version that is refused.
  if (versionRead) *versionRead = version;
  if (version != kBinaryVersion) {
    error.printf("Invalid C2DTransform version %d", version);
    return false;
  }
  if (!readWaveformWord(stream, &flags, error)) return false;
  for (CWaveformControl& controller : controllers)
    if (!controller.loadBinary(stream, error)) return false;
  int count = 0;
  if (!readWaveformWord(stream, &frameColumns, error) || !readWaveformWord(stream, &frameRows, error) ||
      !readWaveformWord(stream, &count, error))
    return false;
  // The count stays in a local until it is known to fit the keys array; a refused file leaves
  // keyCount as it was.
  if (count < 0 || count > kMaxKeys) {
    error.printf("C2DTransform - %d frame keys, the most is %d", count, kMaxKeys);
    return false;
  }
  // A grid wider or taller than a texture can be has no frames to show, and the frame
  // count it makes would not fit an int. Below one is taken as one (slam).
  if (frameColumns > kMaxFrameGridSide || frameRows > kMaxFrameGridSide) {
    error.printf("C2DTransform - a frame grid of %d by %d, the most is %d by %d", frameColumns, frameRows,
                 kMaxFrameGridSide, kMaxFrameGridSide);
    return false;
  }
  keyCount = count;
  for (int i = 0; i < count; ++i)
    if (!readWaveformWord(stream, &keys[i].frame, error) || !readWaveformWord(stream, &keys[i].time, error)) {
      // Counts whole keys only: a stream that ends inside the third key leaves keyCount at 2.
      keyCount = i;
      return false;
    }
  return true;
}

// Rebuilds the flags from nothing, replacing those read from the file. A part is flagged when it
// differs from its neutral value or moves, and kTimeVarying is added when something changes with
// time. The animation's bias and amplitude are forced to 0 and 1 so that a wave running from 0 to
// 1 spans the whole grid.
void C2DTransform::slam() {
  if (frameColumns < 1) frameColumns = 1;
  if (frameRows < 1) frameRows = 1;
  flags = 0;
  animation().bias = 0.0f;
  animation().amplitude = 1.0f;
  if (frameColumns > 1 || frameRows > 1) {
    flags |= kAnimationFrames;
    if (keyCount > 0) {
      // A single key shows one frame for good, so it does not vary with time.
      if (keyCount >= 2) flags |= kTimeVarying;
      // The last key's time is the length of the cycle: 4 gives a frequency of 0.25. A last time
      // of zero or less gives frequency 0 instead of a division by zero.
      float last = keys[keyCount - 1].time;
      animation().frequency = last > 0.0f ? 1.0f / last : 0.0f;
    } else if (!animation().isStatic()) {
      flags |= kTimeVarying;
    }
  }
  const CWaveformControl& rotation = controllers[e2DTransformController_Rotation];
  if (!(rotation.bias == 0.0f && rotation.isStatic())) {
    flags |= kRotation;
    if (!rotation.isStatic()) flags |= kTimeVarying;
  }
  const CWaveformControl& uScale = controllers[e2DTransformController_UScale];
  const CWaveformControl& vScale = controllers[e2DTransformController_VScale];
  // Both axes share one flag, so scaling on either one makes computeTransform evaluate both.
  if (!(uScale.bias == 1.0f && uScale.isStatic() && vScale.bias == 1.0f && vScale.isStatic())) {
    flags |= kScale;
    if (!uScale.isStatic() || !vScale.isStatic()) flags |= kTimeVarying;
  }
  const CWaveformControl& uTrans = controllers[e2DTransformController_UTrans];
  const CWaveformControl& vTrans = controllers[e2DTransformController_VTrans];
  if (!(uTrans.bias == 0.0f && uTrans.isStatic() && vTrans.bias == 0.0f && vTrans.isStatic())) {
    flags |= kTranslation;
    if (!uTrans.isStatic() || !vTrans.isStatic()) flags |= kTimeVarying;
  }
}

// Writes two rows of four, with u' = a*u + b*v + c and v' = d*u + e*v + g; the third column stays
// 0. The order is rotation, scale, frame cell, translation.
void C2DTransform::computeTransform(float time, float* matrix) const {
  float a = 1.0f, b = 0.0f, d = 0.0f, e = 1.0f;
  if (hasRotation()) {
    // The rotation controller's value is in degrees.
    float angle = controllers[e2DTransformController_Rotation].compute(time) * kPi / 180.0f;
    float s, c;
    sinCos(&s, &c, angle);
    a = c;
    b = -s;
    d = s;
    e = c;
  }
  if (hasScale()) {
    float us = controllers[e2DTransformController_UScale].compute(time);
    float vs = controllers[e2DTransformController_VScale].compute(time);
    a *= us;
    b *= us;
    d *= vs;
    e *= vs;
  }
  // Moves the texture's centre to the origin, so that rotation and scale act about (0.5, 0.5); the
  // centre is added back below. With a U scale of 2, a = 2 and c ends at -1 + 0.5 = -0.5, so u
  // runs from -0.5 to 1.5.
  float c = -0.5f * (a + b);
  float g = -0.5f * (d + e);
  if (hasAnimationFrames()) {
    // A grid of no frames cannot come from slam; guard the divisions all the same.
    int columns = frameColumns > 0 ? frameColumns : 1;
    int rows = frameRows > 0 ? frameRows : 1;
    // Shrinks the result to the size of one cell of the grid, offset included, so that it is still
    // centred on the origin when the cell's centre is added.
    a /= columns;
    b /= columns;
    c /= columns;
    d /= rows;
    e /= rows;
    g /= rows;
    int frame = 0;
    if (keyCount > 0) {
      int count = keyCount <= kMaxKeys ? keyCount : kMaxKeys;
      // Turns the time into a position within the key cycle. With the frequency set by slam and no
      // phase shift, this is the time modulo the last key's time.
      float q = fractionOf(animation().phaseShift + time * animation().frequency) * keys[count - 1].time;
      int low = 0, high = count - 1;
      // Finds the first key whose time is after q, so a key's time is when its frame ends, and the
      // times must ascend. With times 1, 2 and 4, q = 2.5 picks the third key. If no key is later
      // than q, the search ends on the last one.
      while (low < high) {
        int mid = (low + high) / 2;
        if (keys[mid].time > q) high = mid;
        else low = mid + 1;
      }
      frame = keys[low].frame;
    } else {
      // Any waveform value the file gives: outside int's range (or NaN) is the first frame.
      const float position = std::floor(animation().compute(time) * static_cast<float>(columns * rows));
      frame = position > -2.0e9f && position < 2.0e9f ? static_cast<int>(position) : 0;
    }
    // A frame outside the grid wraps into it rather than reading past the texture.
    int total = columns * rows;
    frame %= total;
    // The remainder keeps the sign of the frame: in a grid of 8, frame -1 stays -1 and becomes 7
    // here.
    if (frame < 0) frame += total;
    int column = frame % columns, row = frame / columns;
    // Adds the centre of the frame's cell, counting along the rows. In a grid of 4 by 2, frame 5
    // is column 1, row 1, so the centre is (0.375, 0.75) and an otherwise neutral transform covers
    // u 0.25 to 0.5 and v 0.5 to 1.
    c += (column + 0.5f) / columns;
    g += (row + 0.5f) / rows;
    if (hasTranslation()) {
      // Divided by the grid so that a translation of 1 moves by one cell, not by the whole
      // texture.
      c += controllers[e2DTransformController_UTrans].compute(time) / columns;
      g += controllers[e2DTransformController_VTrans].compute(time) / rows;
    }
  } else {
    c += 0.5f;
    g += 0.5f;
    if (hasTranslation()) {
      c += controllers[e2DTransformController_UTrans].compute(time);
      g += controllers[e2DTransformController_VTrans].compute(time);
    }
  }
  matrix[0] = a;
  matrix[1] = b;
  matrix[2] = 0.0f;
  matrix[3] = c;
  matrix[4] = d;
  matrix[5] = e;
  matrix[6] = 0.0f;
  matrix[7] = g;
}

bool C2DTransform::operator==(const C2DTransform& other) const {
  for (int i = 0; i < kControllerCount; ++i) {
    const CWaveformControl& x = controllers[i];
    const CWaveformControl& y = other.controllers[i];
    if (x.type != y.type || x.bias != y.bias) return false;
    // A constant wave yields just its bias, so differences in its other fields are ignored.
    if (x.type != eWaveType_Constant &&
        (x.amplitude != y.amplitude || x.frequency != y.frequency || x.phaseShift != y.phaseShift))
      return false;
  }
  if (keyCount != other.keyCount) return false;
  for (int i = 0; i < keyCount && i < kMaxKeys; ++i)
    if (keys[i].frame != other.keys[i].frame || keys[i].time != other.keys[i].time) return false;
  // The flags count too, so two transforms with the same controllers can differ if slam has run on
  // just one of them.
  return flags == other.flags && frameColumns == other.frameColumns && frameRows == other.frameRows;
}

// A slot out of range is ignored without a report. The flags keep their old state, so slam must
// run before a newly used part takes effect.
void C2DTransform::setTransformSlot(int slot, const SWaveformControl& wave) {
  if (slot >= 0 && slot < kControllerCount) controllers[slot] = wave;
}

// For a slot out of range, wave keeps what the caller had in it.
void C2DTransform::getTransformSlot(int slot, SWaveformControl& wave) const {
  if (slot >= 0 && slot < kControllerCount) wave = controllers[slot];
}
