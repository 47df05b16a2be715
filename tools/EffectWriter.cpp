/*
 * Builds effect files from descriptions held in memory or read from text. The small lxb functions
 * each return the bytes of one record or part of one, and lxbJoin strings them together;
 * writeEffectFile then lays out variables, frames and modules as counts, types and records. No
 * record stores its own length, so its bytes must match its type exactly or everything after it is
 * misread. Entries refer to each other by position in their lists, which makes the order of
 * insertion part of the data. The text reader at the end fills the same structures line by line.
 */
#include "tools/EffectWriter.h"

#include "tools/DescriptionFile.h"
#include "tools/MaterialWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Three common words come first, then the type selects the rest: a constant makes 16 bytes in all,
// three keys 48 and a wave 36. A type other than 0, 1 or 2 ends after the common words.
Bytes writeLxbCurve(const SLxbCurve& curve) {
  CBinaryWriter out;
  out.put32(curve.version);
  out.put32(static_cast<uint32_t>(curve.scaleByTime));
  out.put32(static_cast<uint32_t>(curve.type));
  if (curve.type == 0) {
    out.putFloat(curve.constant);
  } else if (curve.type == 1) {
    out.put32(curve.keyVersion);
    out.put32(static_cast<uint32_t>(curve.keyMode));
    out.put32(static_cast<uint32_t>(curve.keys.size()));
    for (const auto& key : curve.keys) {
      out.putFloat(key[0]);
      out.putFloat(key[1]);
    }
  } else if (curve.type == 2) {
    out.put32(1);
    out.put32(static_cast<uint32_t>(curve.waveType));
    out.putFloat(curve.bias);
    out.putFloat(curve.amplitude);
    out.putFloat(curve.frequency);
    out.putFloat(curve.phaseShift);
  }
  return out.bytes();
}

// Each key is five floats, time, alpha, red, green and blue, so two keys make 12 + 40 = 52 bytes.
Bytes writeLxbColorTrack(int type, const std::vector<std::array<float, 5>>& keys) {
  CBinaryWriter out;
  out.put32(1);
  out.put32(static_cast<uint32_t>(type));
  out.put32(static_cast<uint32_t>(keys.size()));
  for (const auto& key : keys)
    for (float value : key) out.putFloat(value);
  return out.bytes();
}

Bytes lxbFloats(const std::vector<float>& values) {
  CBinaryWriter out;
  for (float value : values) out.putFloat(value);
  return out.bytes();
}

Bytes lxbInts(const std::vector<int>& values) {
  CBinaryWriter out;
  // The cast keeps the bit pattern, so -1 is stored as the word 0xFFFFFFFF and a colour passed as
  // a negative int comes out unchanged.
  for (int value : values) out.put32(static_cast<uint32_t>(value));
  return out.bytes();
}

Bytes lxbName(const std::string& name) {
  CBinaryWriter out;
  out.putString(name, 4);
  return out.bytes();
}

// Nothing is put between the parts, so the order in the caller's braces is the order in the file.
// That lets a record mix integers, floats and names although each helper writes a single kind.
Bytes lxbJoin(const std::vector<Bytes>& parts) {
  CBinaryWriter out;
  for (const Bytes& part : parts) out.putBytes(part);
  return out.bytes();
}

Bytes lxbSoundModuleFields(const std::string& startSound, const std::string& releaseSound) {
  return lxbJoin({lxbName(startSound), lxbName(releaseSound)});
}

Bytes lxbCameraShakeFields(float trigger, float duration, float strength, float rampUp, float rampDown, float speed) {
  return lxbFloats({trigger, duration, strength, rampUp, rampDown, speed});
}

// The one radius is written for all three axes, after a zero word in the place where the cylinder
// keeps its elliptical flag.
Bytes lxbSphereShape(bool surfaceOnly, float thickness, float radius, bool hemisphere) {
  return lxbJoin({lxbInts({surfaceOnly ? 1 : 0}), lxbFloats({thickness}), lxbInts({0}), lxbFloats({radius, radius, radius}),
                  lxbInts({hemisphere ? 1 : 0})});
}

Bytes lxbBoxShape(bool surfaceOnly, float thickness, float x, float y, float z, bool normalAlongZ) {
  return lxbJoin({lxbInts({surfaceOnly ? 1 : 0}), lxbFloats({thickness, x, y, z}), lxbInts({normalAlongZ ? 1 : 0})});
}

Bytes lxbCylinderShape(bool surfaceOnly, float thickness, float radiusX, float radiusY, float height, bool elliptical) {
  return lxbJoin({lxbInts({surfaceOnly ? 1 : 0}), lxbFloats({thickness}), lxbInts({elliptical ? 1 : 0}),
                  lxbFloats({radiusX, radiusY, height})});
}

Bytes lxbConeShape(bool surfaceOnly, float thickness, float bottom, float top, float height) {
  return lxbJoin({lxbInts({surfaceOnly ? 1 : 0}), lxbFloats({thickness, bottom, top, height})});
}

Bytes lxbParticleSystemFields(bool fixedStep, float fixedStepRate, float startTime, int releaseMode,
                              const std::vector<int>& offsets) {
  // The offsets lie between their count and the fixedStep flag, so the head grows with them: no
  // offsets give -1, 0, flag, and a single offset 5 gives -1, 1, 5, flag.
  std::vector<int> head = {-1, static_cast<int>(offsets.size())};
  head.insert(head.end(), offsets.begin(), offsets.end());
  head.push_back(fixedStep ? 1 : 0);
  return lxbJoin({lxbInts(head), lxbFloats({fixedStepRate, startTime}), lxbInts({releaseMode})});
}

Bytes lxbEmitterFields(const SLxbEmitter& e) {
  return lxbJoin({lxbInts({e.velocityFromNormal ? 1 : 0, e.normalSpeed, e.rate, e.burstMode ? 1 : 0, e.burstCount,
                           e.burstInterval}),
                  lxbFloats({e.lodDistance, e.minRate})});
}

// Opens with the same six words as lxbEmitterFields but leaves out lodDistance and minRate, so
// setting those on e has no effect here.
Bytes lxbOrderedMeshEmitterFields(const SLxbEmitter& e, const std::string& mesh, const std::array<int, 5>& values) {
  return lxbJoin({lxbInts({e.velocityFromNormal ? 1 : 0, e.normalSpeed, e.rate, e.burstMode ? 1 : 0, e.burstCount,
                           e.burstInterval}),
                  lxbName(mesh), lxbInts({values[0], values[1], values[2], values[3], values[4], 0, 0, 0, -3, -3})});
}

// Twenty zero words, the count, then 12 bytes a bone. The first float of a bone is a flag and is
// stored as an integer 0 or 1; two bones make 80 + 4 + 24 = 108 bytes.
Bytes lxbSkeletalEmitterFields(const std::vector<std::array<float, 3>>& bones) {
  CBinaryWriter out;
  for (int i = 0; i < 20; ++i) out.put32(0);
  out.put32(static_cast<uint32_t>(bones.size()));
  for (const auto& bone : bones) {
    out.put32(bone[0] != 0.0f ? 1 : 0);
    out.putFloat(bone[1]);
    out.putFloat(bone[2]);
  }
  return out.bytes();
}

Bytes lxbInitialSizeFields(bool useAspect, int aspect, int x, int y, int z) {
  return lxbInts({useAspect ? 1 : 0, aspect, x, y, z});
}

Bytes lxbAnimatedTextureFields(int playMode, float frameRate, int frameCount, bool blendFrames, int startFrame) {
  return lxbJoin({lxbInts({playMode}), lxbFloats({frameRate}), lxbInts({frameCount, blendFrames ? 1 : 0, startFrame})});
}

Bytes lxbColorModuleFields(int trackType, const std::vector<std::array<float, 5>>& keys, bool modulate) {
  return lxbJoin({writeLxbColorTrack(trackType, keys), lxbInts({modulate ? 1 : 0})});
}

// id is cast to int only to pass through lxbInts, which turns it back into the same 32 bits.
Bytes lxbGeneralParam(uint32_t id, int source, int variable, int attrib, int useEffectTime) {
  return lxbInts({static_cast<int>(id), source, variable, attrib, useEffectTime});
}

namespace {
// A renderer's four general parameters of one effect input, the defaults when none given.
Bytes lxbRendererInputs(const std::vector<Bytes>& given) {
  // A non-empty list replaces the defaults as a whole, so it must bring all four parameters;
  // nothing fills up a shorter one.
  if (!given.empty()) return lxbJoin(given);
  return lxbJoin({lxbGeneralParam(3, 0, -8, -1, 0), lxbGeneralParam(1, 0, -8, -1, 0),
                  lxbGeneralParam(1, 0, -8, -1, 0), lxbGeneralParam(1, 0, -8, -1, 0)});
}
// An input name in its 16 stored bytes, cut or padded with zeros.
Bytes lxbInputName(const std::string& name) {
  // A name of 16 or more characters fills the field and leaves no terminating zero.
  Bytes bytes(16, 0);
  std::memcpy(bytes.data(), name.data(), std::min<size_t>(name.size(), 16));
  return bytes;
}
}  // namespace

// Integers, floats and names alternate in a fixed order, which is why the fields are split over so
// many calls; nearFadeFar goes before nearFadeNear.
Bytes lxbQuadRendererFields(const SLxbQuadRenderer& r) {
  const auto inputs = lxbRendererInputs;
  return lxbJoin({lxbInts({r.billboardAxis, r.billboardStyle, r.destBlend, r.sortMode, r.depthWrite ? 1 : 0,
                           r.depthTest ? 1 : 0}),
                  lxbName(r.texture), lxbInts({r.useMaterial ? 1 : 0}), lxbName(r.material),
                  lxbInts({r.roundNormals ? 1 : 0}), lxbFloats({r.roundNormalAngle}),
                  lxbInts({r.input1AsScalars ? 1 : 0}), inputs(r.input1), lxbInts({r.input2AsScalars ? 1 : 0}),
                  inputs(r.input2), lxbFloats({r.flipUChance, r.flipVChance}),
                  lxbInts({r.pivot, r.renderInAllPasses, r.requestNodeFlag ? 1 : 0}),
                  lxbFloats({r.nearFadeFar, r.nearFadeNear}),
                  lxbInts({r.lodAlphaMax, r.twoSidedLighting ? 1 : 0, r.facePosZ ? 1 : 0})});
}

namespace {
// The fields both model renderers end with: the two inputs, the offset, all passes.
Bytes lxbModelRendererTail(const SLxbModelRenderer& r) {
  return lxbJoin({lxbInputName(r.input1Name), lxbInts({r.input1AsScalars ? 1 : 0}), lxbRendererInputs(r.input1),
                  lxbInputName(r.input2Name), lxbInts({r.input2AsScalars ? 1 : 0}), lxbRendererInputs(r.input2),
                  lxbInts({r.modelOffset, r.renderInAllPasses})});
}
}  // namespace

Bytes lxbModelRendererFields(const SLxbModelRenderer& r) {
  // The count precedes the names, and an empty name still takes its place in the list, so the
  // count and the number of names agree.
  std::vector<Bytes> parts = {lxbInts({r.destBlend, static_cast<int>(r.models.size())})};
  for (const std::string& model : r.models) parts.push_back(lxbName(model));
  parts.push_back(lxbModelRendererTail(r));
  return lxbJoin(parts);
}

Bytes lxbDeformableModelRendererFields(const SLxbModelRenderer& r) {
  // This renderer stores one model and no count: models beyond the first are ignored, and an empty
  // list gives an empty name.
  return lxbJoin({lxbInts({r.destBlend}), lxbName(r.models.empty() ? std::string() : r.models[0]),
                  lxbName(r.animation), lxbModelRendererTail(r)});
}

Bytes lxbStripRendererFields(const SLxbStripRenderer& r) {
  return lxbJoin({lxbInts({r.widthMode, r.destBlend}), lxbName(r.texture), lxbInts({r.useMaterial ? 1 : 0}),
                  lxbName(r.material), lxbFloats({r.vRepeat}),
                  lxbInts({r.vOffset, r.boundsGrowth, r.renderInAllPasses, r.extendHead ? 1 : 0,
                           r.requestNodeFlag ? 1 : 0, r.subdivisions})});
}

Bytes lxbMetaEffectFields(const std::string& effect, int startAt, bool bound) {
  return lxbJoin({lxbName(effect), lxbInts({startAt, bound ? 1 : 0})});
}

Bytes lxbCollisionPlaneFields(const SLxbCollision& c) {
  return lxbJoin({lxbInts({c.radiusFromSize}), lxbFloats({c.radius, c.sizeScale}), lxbInts({c.findGround ? 1 : 0}),
                  lxbFloats({c.groundOffset}),
                  lxbInts({c.killOnHit ? 1 : 0, c.separateBounce ? 1 : 0, c.bounce, c.normalBounce, c.friction}),
                  lxbFloats({c.scatter}), lxbName(c.hitEffect)});
}

// Compared with lxbCollisionPlaneFields, a name comes first, and findGround, groundOffset and
// scatter are not stored.
Bytes lxbCollisionFields(const std::string& name, const SLxbCollision& c) {
  return lxbJoin({lxbName(name), lxbInts({c.radiusFromSize}), lxbFloats({c.radius, c.sizeScale}),
                  lxbInts({c.killOnHit ? 1 : 0, c.separateBounce ? 1 : 0, c.bounce, c.normalBounce, c.friction}),
                  lxbName(c.hitEffect)});
}

// The module's type is not here: writeEffectFile stores it in the table before the records. The
// own fields go last, after the six shared words and the children.
Bytes writeModuleRecord(const SLxbModule& module) {
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(module.frame));
  out.put32(static_cast<uint32_t>(module.shape));
  // -1 means no shape, and then its record is absent; any other value must come with a shapeRecord
  // of that type, as nothing marks where the record ends.
  if (module.shape != -1) out.putBytes(module.shapeRecord);
  out.put32(static_cast<uint32_t>(module.linked));
  out.put32(module.enabled ? 1 : 0);
  out.put32(static_cast<uint32_t>(module.renderOrder));
  out.put32(static_cast<uint32_t>(module.children.size()));
  for (int child : module.children) out.put32(static_cast<uint32_t>(child));
  out.putBytes(module.own);
  return out.bytes();
}

Bytes writeEffectFile(const SLxbEffect& effect) {
  CBinaryWriter out;
  out.put32(effect.version);
  writeDependencyList(out, effect.dependencies);
  out.putFloat(effect.duration);
  out.putFloat(effect.sortBias);
  out.putFloat(effect.startDelay);
  out.putFloat(effect.preRoll);
  // Each list is written as its count, all the types and then all the records, so a reader knows
  // every type before the first record. Merging the two loops would change the format.
  out.put32(static_cast<uint32_t>(effect.variables.size()));
  for (const SLxbVariable& variable : effect.variables) out.put32(static_cast<uint32_t>(variable.type));
  for (const SLxbVariable& variable : effect.variables) out.putBytes(variable.record);
  out.put32(static_cast<uint32_t>(effect.frames.size()));
  for (const SLxbFrame& frame : effect.frames) out.put32(static_cast<uint32_t>(frame.type));
  for (const SLxbFrame& frame : effect.frames) out.putBytes(frame.record);
  out.put32(static_cast<uint32_t>(effect.modules.size()));
  for (const SLxbModule& module : effect.modules) out.put32(static_cast<uint32_t>(module.type));
  for (const SLxbModule& module : effect.modules) out.putBytes(writeModuleRecord(module));
  // The root is a bare record: its type is not written and it is not in the module count.
  out.putBytes(writeModuleRecord(effect.root));
  return out.bytes();
}

SLxbModule lxbModule(int type, const Bytes& own, std::vector<int> children) {
  SLxbModule module;
  module.type = type;
  module.own = own;
  module.children = std::move(children);
  return module;
}

std::vector<std::pair<std::string, Bytes>> effectFileSeeds() {
  SLxbCurve keys;
  keys.type = 1;
  keys.keyMode = 2;
  keys.keys = {{{0, 1}}, {{0.5f, 3}}, {{1, 2}}};
  SLxbCurve wave;
  wave.type = 2;
  wave.waveType = 3;
  wave.amplitude = 1;
  wave.frequency = 2;
  SLxbCurve constant;
  constant.constant = 2;
  constant.scaleByTime = 1;
  const Bytes curve = writeLxbCurve(keys);
  SLxbEffect every;
  every.dependencies = {"sounds/fx.bnk"};
  every.duration = 2;
  // An entry's position here is its number for the frames and modules; the types are tags and need
  // not be in order.
  every.variables = {
      {2, lxbFloats({1})},
      {3, lxbFloats({0, 2})},
      {4, lxbFloats({1, 0.5f})},
      {5, lxbFloats({0, 1})},
      {6, lxbJoin({lxbInts({2}), lxbFloats({1, 1, 2, 3})})},
      {7, lxbJoin({lxbInts({3}), lxbFloats({0, 1, 5, 2, 2, 0})})},
      {8, lxbJoin({lxbName("heat"), lxbFloats({0.5f, 0, 1})})},
      {9, curve},
      {10, lxbJoin({writeLxbCurve(constant), writeLxbCurve(wave)})},
      {11, lxbJoin({curve, lxbFloats({0.25f})})},
      {13, lxbFloats({1, 2, 3})},
      {14, lxbFloats({0, 0, 0, 1, 1, 1})},
      {15, lxbJoin({lxbFloats({-1, -1, -1, 1, 1, 1}), lxbInts({1})})},
      {16, lxbFloats({0, 1, 0, 30})},
      {17, lxbJoin({lxbFloats({0, 0, 0, 2}), lxbInts({0})})},
      {18, lxbJoin({lxbName("aim"), lxbFloats({0, 0, 1, 100})})},
      {19, lxbInts({21, 0})},
      {20, lxbJoin({lxbFloats({0, 1, 0}), curve})},
      {21, lxbJoin({curve, writeLxbCurve(wave), writeLxbCurve(constant)})},
      {23, lxbFloats({0.1f, 0.2f, 0.3f})},
      {24, lxbInts({1, 1, 1})},
      {25, lxbFloats({0, 0, 0, 0.5f, 0.5f, 0.5f})},
      {26, lxbJoin({curve, curve, curve})},
      {30, lxbJoin({lxbName("turn"), lxbFloats({0, 1, 0})})},
      {34, lxbJoin({lxbFloats({0, 1, 0}), lxbInts({0})})},
      {28, lxbInts({static_cast<int>(0xFF336699u)})},
      {29, writeLxbColorTrack(2, {{{0, 1, 1, 0, 0}}, {{1, 1, 0, 0, 1}}})},
      {31, lxbJoin({lxbName("tint"), lxbInts({-1})})},
      {32, lxbJoin({lxbInts({static_cast<int>(0xFF808080u)}), lxbFloats({30, 10, 10})})},
      {33, lxbInts({static_cast<int>(0xFF000000u), -1})},
  };
  every.frames = {SLxbFrame(), {4, lxbInts({0, -2, 12, 22})}, {5, lxbInts({1, 24, 1})}};
  SLxbModule sound;
  sound.type = 22;
  sound.frame = 1;
  sound.children = {1};
  sound.own = lxbSoundModuleFields("Shot", "Loop");
  SLxbModule shake;
  shake.type = 33;
  shake.frame = 2;
  shake.own = lxbCameraShakeFields(0.1f, 1, 0.5f, 0.1f, 0.2f, 4);
  every.modules = {sound, shake};
  // The root points to module 0, the sound, whose own child is module 1, the shake.
  every.root.children = {0};
  SLxbEffect delayed;
  delayed.startDelay = 0.2f;
  delayed.preRoll = 0.5f;
  delayed.modules = {shake};
  // shake was copied with frame 2, which counts the three frames of the first effect; this effect
  // adds none, so the copy goes to frame 0.
  delayed.modules[0].frame = 0;
  delayed.root.children = {0};
  // A particle system with every particle module the writer knows and a region of shapes;
  // a second one with a skeletal emitter of a short bone table.
  SLxbEffect sparks;
  // The modules below refer to these by position: 0 is the lifetime range, 1 the vector, 2 the
  // drag value and 3 the colour. A new entry belongs at the end, or those numbers shift.
  sparks.variables = {{3, lxbFloats({0.5f, 1.5f})}, {13, lxbFloats({0, -9.8f, 0})}, {2, lxbFloats({0.2f})},
                      {28, lxbInts({static_cast<int>(0xFFFF8000u)})}, {14, lxbFloats({-1, -1, -1, 1, 1, 1})}};
  SLxbEmitter burst;
  burst.burstMode = true;
  burst.burstCount = -3;
  burst.burstInterval = 2;
  burst.lodDistance = 4.0f;
  burst.minRate = 1.0f;
  SLxbModule emitter = lxbModule(2, lxbEmitterFields(burst));
  emitter.shape = 3;
  emitter.shapeRecord = lxbSphereShape(true, 0.1f, 0.5f, true);
  SLxbModule sphere = lxbModule(26, lxbSphereShape(false, 0.0f, 3.0f));
  SLxbModule box = lxbModule(27, lxbBoxShape(false, 0.0f, 1, 2, 3));
  SLxbModule drag = lxbModule(10, lxbInts({2, 1}));
  // Module 12 is the type 25 entry below, whose children 13 and 14 are the sphere and the box, so
  // this number must follow changes to the module list.
  drag.linked = 12;
  SLxbQuadRenderer quads;
  quads.sortMode = 1;
  quads.flipUChance = 50;
  quads.pivot = 4;
  quads.nearFadeFar = 2.0f;
  SLxbCollision ground;
  ground.findGround = true;
  ground.separateBounce = true;
  ground.scatter = 10.0f;
  ground.hitEffect = "plain";
  SLxbCollision sweep;
  sweep.radiusFromSize = 0;
  sweep.radius = 0.1f;
  SLxbStripRenderer ribbon;
  ribbon.widthMode = 2;
  ribbon.subdivisions = 3;
  ribbon.boundsGrowth = 0;
  // Indices in children lists count this list from 0: the emitter is 1, the quads 11, the second
  // system 22 and the last entry 25. Inserting an entry in the middle shifts the numbers of those
  // behind it.
  sparks.modules = {
      lxbModule(1, lxbParticleSystemFields(false, 30, 0, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15}),
      emitter,
      lxbModule(8, lxbInts({0})),
      lxbModule(9, lxbInts({1})),
      lxbModule(3, lxbInts({1})),
      lxbModule(4, lxbInitialSizeFields(false, -3, 2, 2, -2)),
      lxbModule(7, lxbInts({3})),
      lxbModule(13, lxbColorModuleFields(2, {{{0, 1, 1, 1, 1}}, {{1, 0, 1, 0, 0}}}, true)),
      lxbModule(14, lxbAnimatedTextureFields(2, 10, 4, true, -2)),
      lxbModule(12, lxbInts({2, -3, 2})),
      lxbModule(5, lxbJoin({lxbInts({-5, 2})})),
      lxbModule(16, lxbQuadRendererFields(quads)),
      lxbModule(25, Bytes(), {13, 14}),
      sphere,
      box,
      drag,
      lxbModule(24, lxbSkeletalEmitterFields({{{1, 0.5f, 4}}, {{0, 1, 1}}})),
      lxbModule(31, lxbInts({-5})),
      lxbModule(32, lxbInts({2})),
      lxbModule(6, lxbInts({-5})),
      lxbModule(11, lxbJoin({lxbInts({2, 1})})),
      lxbModule(17, lxbStripRendererFields(ribbon)),
      // The skeletal emitter's line lives one frame: a system of its own.
      lxbModule(1, lxbParticleSystemFields(true, 30, 0, 1), {16}),
      lxbModule(19, lxbCollisionPlaneFields(ground)),
      lxbModule(23, lxbCollisionFields("sweep", sweep)),
      lxbModule(18, lxbMetaEffectFields("plain", 2, true)),
  };
  // Adds the later modules to the first system. 16 and 22 are left out, since 22 is the second
  // system and 16 its emitter; 12 hangs from the root with 13 and 14 below it.
  sparks.modules[0].children.insert(sparks.modules[0].children.end(), {17, 18, 19, 20, 21, 23, 24, 25});
  sparks.root.children = {0, 12, 22};
  // Models at every particle, with an offset and one model that is on no disc, and an
  // ordered mesh emitter beside the shape emitter.
  SLxbEffect models;
  models.variables = {{13, lxbFloats({0, 0, 1})}};
  SLxbModelRenderer shapes;
  // The empty middle name is counted and written like the others, so the renderer record says 3
  // models.
  shapes.models = {"crate", "", "barrel"};
  // 0 is the position of the vector (0, 0, 1), the one variable of this effect.
  shapes.modelOffset = 0;
  // And an animated skinned model at every particle.
  SLxbModelRenderer skinned;
  skinned.models = {"keeper.bfm"};
  skinned.animation = "idle";
  skinned.destBlend = 1;
  models.modules = {
      lxbModule(1, lxbParticleSystemFields(false, 30, 0, 0), {1, 2, 3, 4, 5}),
      lxbModule(2, lxbEmitterFields(SLxbEmitter())),
      lxbModule(8, lxbInts({-3})),
      lxbModule(20, lxbModelRendererFields(shapes)),
      lxbModule(30, lxbOrderedMeshEmitterFields(SLxbEmitter(), "crate", {{0, 0, 3, 0, 2}})),
      lxbModule(21, lxbDeformableModelRendererFields(skinned)),
  };
  models.root.children = {0};
  // The name "plain" is also what the particle effect gives for its hit effect and its meta
  // effect.
  return {{"every_kind", writeEffectFile(every)},
          {"delayed", writeEffectFile(delayed)},
          {"plain", writeEffectFile(SLxbEffect())},
          {"particles", writeEffectFile(sparks)},
          {"models", writeEffectFile(models)}};
}

namespace {

// A dash stands for no event, since an empty word cannot be written in a line split at spaces.
std::string effectEventName(const std::string& word) { return word == "-" ? std::string() : word; }

// A particle module line; false when the keyword is not one or its words do not read (with
// the reason where the words read but do not make sense).
bool readParticleLine(SLxbEffect& effect, std::istringstream& words, const std::string& keyword, std::string& reason) {
  // Each branch reads its own words and fills type and own; the shared end reads an optional frame
  // and stores the module, so a failed branch leaves effect unchanged.
  SLxbModule module;
  module.frame = 0;
  if (keyword == "system") {
    int fixed, release;
    float rate, start;
    if (!(words >> fixed >> rate >> start >> release)) return false;
    module.type = 1;
    module.own = lxbParticleSystemFields(fixed != 0, rate, start, release);
  } else if (keyword == "emitter") {
    std::string mode;
    SLxbEmitter emitter;
    if (!(words >> mode)) return false;
    emitter.burstMode = mode == "burst";
    // "emitter burst 5 2 1" reads a count of 5, an interval of 2 and a normal speed of 1; with
    // another mode word there is one number, the rate, before the speed.
    if (emitter.burstMode ? !(words >> emitter.burstCount >> emitter.burstInterval) : !(words >> emitter.rate))
      return false;
    if (!(words >> emitter.normalSpeed)) return false;
    module.type = 2;
    module.own = lxbEmitterFields(emitter);
  } else if (keyword == "velocity" || keyword == "lifetime" || keyword == "tint" || keyword == "accel") {
    int variable;
    if (!(words >> variable)) return false;
    module.type = keyword == "velocity" ? 3 : keyword == "lifetime" ? 8 : keyword == "tint" ? 7 : 9;
    module.own = lxbInts({variable});
  } else if (keyword == "size") {
    int size, aspect;
    if (!(words >> size >> aspect)) return false;
    module.type = 4;
    // The text gives the size and the aspect; y and z are fixed at -3 and -2.
    module.own = lxbInitialSizeFields(true, aspect, size, -3, -2);
  } else if (keyword == "drag") {
    int variable, quadratic;
    if (!(words >> variable >> quadratic)) return false;
    module.type = 10;
    module.own = lxbInts({variable, quadratic});
  } else if (keyword == "ramp") {
    int type;
    if (!(words >> type)) return false;
    std::vector<float> numbers;
    for (float number; words >> number;) numbers.push_back(number);
    // A number short or over shifts every later key's channels, so the colours would read
    // misaligned rather than fail: a ramp is whole keys or nothing.
    if (numbers.size() % 5 != 0) {
      reason = "a colour key is five numbers (time, alpha, red, green, blue); " + std::to_string(numbers.size()) +
               " numbers make no whole keys";
      return false;
    }
    std::vector<std::array<float, 5>> keys(numbers.size() / 5);
    // Ten numbers make two keys: counted from 0, number 7 goes to keys[1][2], the red of the
    // second key.
    for (size_t i = 0; i < numbers.size(); ++i) keys[i / 5][i % 5] = numbers[i];
    module.type = 13;
    module.own = lxbColorModuleFields(type, keys, false);
    // Leaves early because the loop has taken the numbers up to the end of the line, so no frame
    // can follow and the module keeps frame 0.
    return effect.modules.push_back(module), true;
  } else if (keyword == "animate") {
    int mode, frames, blend, start;
    float rate;
    if (!(words >> mode >> rate >> frames >> blend >> start)) return false;
    module.type = 14;
    module.own = lxbAnimatedTextureFields(mode, rate, frames, blend != 0, start);
  } else if (keyword == "ribbon") {
    SLxbStripRenderer ribbon;
    if (!(words >> ribbon.texture >> ribbon.destBlend >> ribbon.widthMode >> ribbon.subdivisions)) return false;
    module.type = 17;
    module.own = lxbStripRendererFields(ribbon);
  } else if (keyword == "quads") {
    SLxbQuadRenderer quads;
    if (!(words >> quads.texture >> quads.destBlend >> quads.sortMode >> quads.flipUChance >> quads.flipVChance))
      return false;
    module.type = 16;
    module.own = lxbQuadRendererFields(quads);
  } else {
    return false;
  }
  // The frame is optional. A missing one leaves the stream in a failed state, which
  // readWholeEffectLine clears later.
  if (!(words >> module.frame)) module.frame = 0;
  effect.modules.push_back(module);
  return true;
}

bool readEffectLine(SLxbEffect& effect, std::istringstream& words, const std::string& keyword, std::string& reason) {
  // The stream converts to bool only explicitly, hence the cast; it gives false when the number
  // was missing or unreadable.
  if (keyword == "duration") return static_cast<bool>(words >> effect.duration);
  if (keyword == "sortbias") return static_cast<bool>(words >> effect.sortBias);
  if (keyword == "delay") return static_cast<bool>(words >> effect.startDelay);
  if (keyword == "preroll") return static_cast<bool>(words >> effect.preRoll);
  if (keyword == "depends") {
    std::string file;
    if (!(words >> file)) return false;
    effect.dependencies.push_back(file);
    return true;
  }
  // Each variable line appends one entry, so the first of them in a file is number 0 for the
  // modules, the next 1.
  if (keyword == "float") {
    float value;
    if (!(words >> value)) return false;
    effect.variables.push_back({2, lxbFloats({value})});
    return true;
  }
  if (keyword == "vector") {
    float x, y, z;
    if (!(words >> x >> y >> z)) return false;
    effect.variables.push_back({13, lxbFloats({x, y, z})});
    return true;
  }
  if (keyword == "color") {
    // Read as text because 0xFF336699 does not fit an int, on which >> would fail; base 0 lets
    // strtoul accept hexadecimal with 0x as well as decimal.
    std::string text;
    if (!(words >> text)) return false;
    effect.variables.push_back({28, lxbInts({static_cast<int>(std::strtoul(text.c_str(), nullptr, 0))})});
    return true;
  }
  if (keyword == "frame") {
    std::string kind;
    int a, b, c;
    if (!(words >> kind >> a >> b >> c)) return false;
    if (kind == "orient") {
      effect.frames.push_back({5, lxbInts({a, b, c})});
      return true;
    }
    int d;
    // A child frame takes a fourth number; an unknown kind is refused before that is read.
    if (kind != "child" || !(words >> d)) return false;
    effect.frames.push_back({4, lxbInts({a, b, c, d})});
    return true;
  }
  if (keyword == "sound") {
    std::string start, release;
    if (!(words >> start >> release)) return false;
    SLxbModule module;
    module.type = 22;
    module.own = lxbSoundModuleFields(effectEventName(start), effectEventName(release));
    if (!(words >> module.frame)) module.frame = 0;
    effect.modules.push_back(module);
    return true;
  }
  if (keyword == "shake") {
    float values[6];
    for (float& value : values)
      if (!(words >> value)) return false;
    SLxbModule module;
    module.type = 33;
    module.own = lxbCameraShakeFields(values[0], values[1], values[2], values[3], values[4], values[5]);
    if (!(words >> module.frame)) module.frame = 0;
    effect.modules.push_back(module);
    return true;
  }
  if (keyword == "range") {
    float lo, hi;
    if (!(words >> lo >> hi)) return false;
    effect.variables.push_back({3, lxbFloats({lo, hi})});
    return true;
  }
  if (readParticleLine(effect, words, keyword, reason)) return true;
  // An empty reason may just mean that the keyword is not a particle one, so the search goes on; a
  // filled one is the final answer.
  if (!reason.empty()) return false;
  if (keyword == "shape" && !effect.modules.empty()) {
    std::string kind;
    int surface;
    float thickness;
    if (!(words >> kind >> surface >> thickness)) return false;
    // shape applies to the module stored last, so its line must come after that module and before
    // the next one. Ahead of the first module it is refused, as the list is still empty.
    SLxbModule& module = effect.modules.back();
    if (kind == "sphere") {
      float radius;
      if (!(words >> radius)) return false;
      module.shape = 3;
      module.shapeRecord = lxbSphereShape(surface != 0, thickness, radius);
      return true;
    }
    float x, y, z;
    if (kind != "box" || !(words >> x >> y >> z)) return false;
    module.shape = 4;
    module.shapeRecord = lxbBoxShape(surface != 0, thickness, x, y, z);
    return true;
  }
  if (keyword == "children" && !effect.modules.empty()) {
    // Indices are taken as they stand and may name modules described further down; a repeated line
    // adds to the list. The loop stops at the first word that is no number, which
    // readWholeEffectLine then refuses.
    int child;
    while (words >> child) effect.modules.back().children.push_back(child);
    return true;
  }
  if (keyword == "root") {
    int child;
    while (words >> child) effect.root.children.push_back(child);
    return true;
  }
  return false;
}

// A line whose words its keyword does not use is refused too: a word too many is as likely
// a slip as a word too few.
bool readWholeEffectLine(SLxbEffect& effect, std::istringstream& words, const std::string& keyword,
                         std::string& reason) {
  if (!readEffectLine(effect, words, keyword, reason)) return false;
  // Running out of words, or meeting a word that is no number, leaves the failure flag set, and
  // every later read would fail. After clearing, "sound a b x" still yields x and is refused,
  // while "sound a b" yields nothing and passes.
  words.clear();
  std::string extra;
  if (!(words >> extra)) return true;
  reason = "\"" + extra + "\" is left over after the words of \"" + keyword + "\"";
  return false;
}

}  // namespace

// Lines add to whatever effect already holds, and after a refusal the lines before it stay
// applied, so the caller should start with a fresh effect and drop it on false.
bool readEffectDescription(const std::filesystem::path& path, SLxbEffect& effect, std::string& error) {
  return readDescriptionLines(
      path,
      [&](std::istringstream& words, const std::string& keyword, std::string& reason) {
        return readWholeEffectLine(effect, words, keyword, reason);
      },
      error);
}
