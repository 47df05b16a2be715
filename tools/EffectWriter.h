// Effect files (".lxb", version 34): the header, the dependency list, the variables by type
// code, the frames (codes 3 to 5), the modules (codes 1 to 33) with their common record
// and their shapes, the root record; with the curve records the variables embed and the
// records of the particle modules.
#pragma once
#include "tools/BinaryWriter.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// A time curve: constant, key frames (mode, keys) or waveform.
struct SLxbCurve {
  uint32_t version = 1;
  int scaleByTime = 0;
  int type = 0;  // 0 constant, 1 keys, 2 waveform; others write no body
  float constant = 0.0f;
  uint32_t keyVersion = 1;
  int keyMode = 1;
  std::vector<std::array<float, 2>> keys;  // time, value
  int waveType = 0;
  float bias = 0.0f, amplitude = 0.0f, frequency = 0.0f, phaseShift = 0.0f;
};
Bytes writeLxbCurve(const SLxbCurve& curve);
// A colour track: version 1, type, count and keys of time, alpha, red, green, blue.
Bytes writeLxbColorTrack(int type, const std::vector<std::array<float, 5>>& keys);

// Records made of 32-bit words: floats, signed integers, or a name padded to 4 bytes.
Bytes lxbFloats(const std::vector<float>& values);
Bytes lxbInts(const std::vector<int>& values);
Bytes lxbName(const std::string& name);
Bytes lxbJoin(const std::vector<Bytes>& parts);

struct SLxbVariable {
  int type = 2;
  Bytes record;
};

struct SLxbFrame {
  int type = 3;  // 3 effect, 4 child, 5 orientation
  Bytes record;  // 4: position frame, orientation frame, position variable, orientation variable
                 // 5: parent frame, orientation variable, option
};

struct SLxbModule {
  int type = 22;
  int frame = -3;
  int shape = -1;
  Bytes shapeRecord;  // the shape's record, written right after its type
  int linked = -1;
  bool enabled = true;
  int renderOrder = 1;
  std::vector<int> children;
  Bytes own;  // the fields after the common record
};
// A module of the type with the fields after its common record and its children.
SLxbModule lxbModule(int type, const Bytes& own, std::vector<int> children = {});
Bytes lxbSoundModuleFields(const std::string& startSound, const std::string& releaseSound);
// Trigger time, duration, strength, ramp-up, ramp-down, speed (in file order).
Bytes lxbCameraShakeFields(float trigger, float duration, float strength, float rampUp, float rampDown, float speed);

// Shapes: the base part (surface only, thickness) and each kind's fields.
Bytes lxbSphereShape(bool surfaceOnly, float thickness, float radius, bool hemisphere = false);
Bytes lxbBoxShape(bool surfaceOnly, float thickness, float x, float y, float z, bool normalAlongZ = false);
Bytes lxbCylinderShape(bool surfaceOnly, float thickness, float radiusX, float radiusY, float height,
                       bool elliptical = false);
Bytes lxbConeShape(bool surfaceOnly, float thickness, float bottom, float top, float height);

// Particle modules: the fields after the common record. Variable references are indices
// (-2 to -7 the shared constants: -2 zero, -3 one, -4 zero vector, -5 zero orientation,
// -6 white, -7 black).
Bytes lxbParticleSystemFields(bool fixedStep, float fixedStepRate, float startTime, int releaseMode,
                              const std::vector<int>& offsets = {});
struct SLxbEmitter {
  bool velocityFromNormal = true;
  int normalSpeed = -3, rate = -3;
  bool burstMode = false;
  int burstCount = -3, burstInterval = -3;
  float lodDistance = 0.0f, minRate = 0.0f;
};
Bytes lxbEmitterFields(const SLxbEmitter& emitter);
// The ordered mesh emitter: the schedule of e (without its level of detail), the model,
// five stored values (the third the start index, the fifth the order mode), three
// switches and two float references.
Bytes lxbOrderedMeshEmitterFields(const SLxbEmitter& e, const std::string& mesh, const std::array<int, 5>& values);
// Enabled, size and density of each bone after the 80 stored bytes.
Bytes lxbSkeletalEmitterFields(const std::vector<std::array<float, 3>>& bones);
Bytes lxbInitialSizeFields(bool useAspect, int aspect, int x, int y, int z);
// Play mode, frame rate, frame count, blend frames, start frame variable.
Bytes lxbAnimatedTextureFields(int playMode, float frameRate, int frameCount, bool blendFrames, int startFrame);
Bytes lxbColorModuleFields(int trackType, const std::vector<std::array<float, 5>>& keys, bool modulate);
// One general parameter: id, source, variable, attribute, effect time.
Bytes lxbGeneralParam(uint32_t id, int source, int variable, int attrib, int useEffectTime);
struct SLxbQuadRenderer {
  int billboardAxis = 0, billboardStyle = 0, destBlend = 0, sortMode = 0;
  bool depthWrite = false, depthTest = true;
  std::string texture;
  bool useMaterial = false;
  std::string material = "stock\\white_diffuse";
  bool roundNormals = false;
  float roundNormalAngle = 0.7853982f;
  bool input1AsScalars = false;
  std::vector<Bytes> input1;  // four parameters; defaults when empty
  bool input2AsScalars = false;
  std::vector<Bytes> input2;
  float flipUChance = 0.0f, flipVChance = 0.0f;
  int pivot = -4;
  int renderInAllPasses = 0;
  bool requestNodeFlag = false;
  float nearFadeFar = 0.0f, nearFadeNear = 0.0f;
  int lodAlphaMax = 255;
  bool twoSidedLighting = false, facePosZ = false;
};
Bytes lxbQuadRendererFields(const SLxbQuadRenderer& renderer);
struct SLxbStripRenderer {
  int widthMode = 0, destBlend = 0;
  std::string texture;
  bool useMaterial = false;
  std::string material = "fx_default";
  float vRepeat = 1.0f;
  int vOffset = -2, boundsGrowth = -2;
  int renderInAllPasses = 0;
  bool extendHead = false, requestNodeFlag = false;
  int subdivisions = 1;
};
Bytes lxbStripRendererFields(const SLxbStripRenderer& renderer);
struct SLxbModelRenderer {
  int destBlend = 0;
  std::vector<std::string> models;
  std::string input1Name = "effect_input_1", input2Name = "effect_input_2";  // 16 bytes stored
  bool input1AsScalars = false, input2AsScalars = false;
  std::vector<Bytes> input1, input2;  // four parameters each; defaults when empty
  int modelOffset = -4;
  int renderInAllPasses = 0;
  std::string animation = "NULL";  // the deformable renderer's only
};
Bytes lxbModelRendererFields(const SLxbModelRenderer& renderer);
// The deformable-model renderer's record: the model is the first of models (none when empty).
Bytes lxbDeformableModelRendererFields(const SLxbModelRenderer& renderer);
// Child effect name, start-at variable, bound.
Bytes lxbMetaEffectFields(const std::string& effect, int startAt, bool bound);
struct SLxbCollision {
  int radiusFromSize = 1;
  float radius = 1.0f, sizeScale = 1.0f;
  bool findGround = false;  // plane only
  float groundOffset = 0.0f;  // plane only
  bool killOnHit = false, separateBounce = false;
  int bounce = -3, normalBounce = -3, friction = -3;
  float scatter = 0.0f;  // plane only
  std::string hitEffect;
};
Bytes lxbCollisionPlaneFields(const SLxbCollision& c);
Bytes lxbCollisionFields(const std::string& name, const SLxbCollision& c);

struct SLxbEffect {
  uint32_t version = 34;
  std::vector<std::string> dependencies;
  float duration = 0.0f, sortBias = 0.0f, startDelay = 0.0f, preRoll = 0.0f;
  std::vector<SLxbVariable> variables;
  std::vector<SLxbFrame> frames = {SLxbFrame()};
  std::vector<SLxbModule> modules;
  SLxbModule root = rootModule();
  static SLxbModule rootModule() {
    SLxbModule root;
    root.type = 0;
    root.frame = 0;
    return root;
  }
};
Bytes writeModuleRecord(const SLxbModule& module);
Bytes writeEffectFile(const SLxbEffect& effect);

// The seeds of the effect-file fuzz target: every variable kind, the three frame kinds,
// sound and camera-shake modules in a tree, and a delayed, pre-rolled effect.
std::vector<std::pair<std::string, Bytes>> effectFileSeeds();

// Reads an effect from its readable description, one keyword a line (tools/DescriptionFile.h):
// "#" starts a comment; each other line is a keyword and its words:
//   duration <s> | sortbias <v> | delay <s> | preroll <s> | depends <file>
//   float <value> | vector <x y z> | color <0xAARRGGBB>  (a constant variable, numbered in order)
//   frame child <position frame> <orientation frame> <position variable> <orientation variable> |
//   frame orient <parent frame> <orientation variable> <option>  (frame 0, the effect's own, is
//   always there; these follow it)
//   sound <start event or -> <release event or -> [frame] |
//   shake <trigger> <duration> <strength> <ramp-up> <ramp-down> <speed> [frame]  (modules,
//   numbered in order)
//   range <lo> <hi>  (a random float variable)
//   system <fixed step 0|1> <step rate> <start time> <release mode> [frame]
//   emitter rate <rate variable> <normal speed variable> [frame] |
//   emitter burst <count variable> <interval variable> <normal speed variable> [frame]
//   velocity <vector variable> | size <size variable> <aspect variable> | lifetime <variable> |
//   tint <colour variable> | accel <vector variable> | drag <variable> <quadratic 0|1> |
//   ramp <track type> (<time> <a> <r> <g> <b>)... | animate <mode> <rate> <frames> <blend 0|1> <start variable> |
//   quads <texture> <dest blend> <sort mode> <flip u %> <flip v %> [frame] |
//   ribbon <texture> <dest blend> <width mode> <subdivisions> [frame]  (particle modules, in
//   the numbering of modules)
//   shape sphere <surface 0|1> <thickness> <radius> | shape box <surface 0|1> <thickness> <x> <y> <z>
//   (the shape of the last module)
//   children <module>...  (the children of the last module)
//   root <module>...  (the root modules)
// False, with "<file>:<line>: <reason>" in error, at the first line that is not one of the
// above, whose words do not read, that has words left over, or whose ramp keys are not
// whole (five numbers each).
bool readEffectDescription(const std::filesystem::path& path, SLxbEffect& effect, std::string& error);
