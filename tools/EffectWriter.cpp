#include "tools/EffectWriter.h"

#include "tools/MaterialWriter.h"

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
  for (int value : values) out.put32(static_cast<uint32_t>(value));
  return out.bytes();
}

Bytes lxbName(const std::string& name) {
  CBinaryWriter out;
  out.putString(name, 4);
  return out.bytes();
}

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

Bytes writeModuleRecord(const SLxbModule& module) {
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(module.frame));
  out.put32(static_cast<uint32_t>(module.shape));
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
  out.put32(static_cast<uint32_t>(effect.variables.size()));
  for (const SLxbVariable& variable : effect.variables) out.put32(static_cast<uint32_t>(variable.type));
  for (const SLxbVariable& variable : effect.variables) out.putBytes(variable.record);
  out.put32(static_cast<uint32_t>(effect.frames.size()));
  for (const SLxbFrame& frame : effect.frames) out.put32(static_cast<uint32_t>(frame.type));
  for (const SLxbFrame& frame : effect.frames) out.putBytes(frame.record);
  out.put32(static_cast<uint32_t>(effect.modules.size()));
  for (const SLxbModule& module : effect.modules) out.put32(static_cast<uint32_t>(module.type));
  for (const SLxbModule& module : effect.modules) out.putBytes(writeModuleRecord(module));
  out.putBytes(writeModuleRecord(effect.root));
  return out.bytes();
}
