/*
 * Plays a prop's baked animation under script control. Script calls land in the proxies, which
 * read their arguments from a raw block and hand them to the object. play and stop only change
 * state; process, run each frame, ramps m_fSpeed towards m_fTargetSpeed and calls
 * advanceAnimation, which either steps the position once to an end or reads it from m_oWaveform at
 * m_fWaveTime. Pattern, speed and position feed the waveform, so play and setFrame call
 * setupWaveform after changing them.
 */
#include "actors/AnimatedModel.h"

#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "render/Model.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>

int CAnimatedModel::fileVersion = 1;

namespace {

const char* const kAnimatedModelDefaultModel = "placeholder_ani.smf";
const float kAnimatedModelRampEpsilon = 0.0001f;

// The offset is that of the object in the block: 0 for methods without a result, 4 where the
// result takes the first slot. On null the proxies skip the call and write no result.
CAnimatedModel* animatedModelThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CAnimatedModel>(offset, "CAnimatedModel", method);
}

// Block: object, forward, pattern, speed, ramp time.
void CAnimatedModel_play_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedModel* m = animatedModelThis(args, 0, "play"))
    m->play(args.flag(4), args.integer(8), args.number(12), args.number(16));
}
void CAnimatedModel_stop_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedModel* m = animatedModelThis(args, 0, "stop")) m->stop(args.number(4));
}
void CAnimatedModel_isPlaying_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedModel* m = animatedModelThis(args, 4, "isPlaying")) args.setBool(0, m->isPlaying());
}
void CAnimatedModel_setFrame_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedModel* m = animatedModelThis(args, 0, "setFrame")) m->setFrame(args.number(4));
}
void CAnimatedModel_getFrame_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedModel* m = animatedModelThis(args, 4, "getFrame")) args.setNumber(0, m->getFrame());
}
void CAnimatedModel_getLastFrame_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedModel* m = animatedModelThis(args, 4, "getLastFrame")) args.setNumber(0, m->getLastFrame());
}

}  // namespace

void AnimatedModelGlobals::initClass() {
  // A name's index is exported as its value, so the order here must match
  // EAnimatedModelPlayPattern, and a new pattern also needs the loop's count of 5 raised.
  static const char* const names[] = {"eAnimatedModelPlayPattern_None", "eAnimatedModelPlayPattern_Saw",
                                      "eAnimatedModelPlayPattern_Triangle", "eAnimatedModelPlayPattern_Sine",
                                      "eAnimatedModelPlayPattern_Max"};
  OstrelVirtualMachine::exportEnum("EAnimatedModelPlayPattern");
  for (int i = 0; i < 5; ++i) OstrelVirtualMachine::exportEnumValue("EAnimatedModelPlayPattern", names[i], i);
}

CEntityClassType& CAnimatedModel::registryEntry() {
  static CEntityClassType type("CAnimatedModel", &CAnimatedModel::create, &fileVersion, 1, &CProp::registryEntry(),
                               sizeof(CAnimatedModel), nullptr);
  return type;
}

void CAnimatedModel::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeInt, "Wave Form", "playPattern", ENTITY_MEMBER_OFFSET(CAnimatedModel, m_ePlayPattern), true, 4);
  type.add(P::kTypeBool, "Play", "playing", ENTITY_MEMBER_OFFSET(CAnimatedModel, m_bPlaying), true, 1);
  type.add(P::kTypeFloat, "Speed", "speed", ENTITY_MEMBER_OFFSET(CAnimatedModel, m_fSpeed), true, 4);
  type.add(P::kTypeBool, "Play forward", "playsForward", ENTITY_MEMBER_OFFSET(CAnimatedModel, m_bPlaysForward), true,
           1);
}

void CAnimatedModel::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) initProperties(type);
  OstrelVirtualMachine::exportClass("CAnimatedModel", "CProp", sizeof(CAnimatedModel));
  static const SOstrelNativeExport natives[] = {
      {"void play(bool forward = true, EAnimatedModelPlayPattern pattern = eAnimatedModelPlayPattern_None, float "
       "newSpeed = 1.0f, float rampTime = 0.0f)",
       CAnimatedModel_play_proxy},
      {"void stop(float rampTime = 0.0f)", CAnimatedModel_stop_proxy},
      {"bool isPlaying()", CAnimatedModel_isPlaying_proxy},
      {"void setFrame(float frame)", CAnimatedModel_setFrame_proxy},
      {"float getFrame()", CAnimatedModel_getFrame_proxy},
      {"float getLastFrame()", CAnimatedModel_getLastFrame_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CAnimatedModel", natives);
}

CAnimatedModel::CAnimatedModel()
    : m_ePlayPattern(eAnimatedModelPlayPattern_Saw), m_bPlaying(false), m_fSpeed(1.0f), m_bPlaysForward(true),
      m_fTargetSpeed(1.0f), m_fSpeedRamp(0.0f), m_fWaveTime(0.0f) {
  m_oModelInstance.setModelName(kAnimatedModelDefaultModel);
  m_oWaveform.reset();
}

int CAnimatedModel::frameCount() const {
  const CModel* model = m_oModelInstance.getModelPtr();
  return model ? model->frameCount : 1;
}

float CAnimatedModel::frameRate() const {
  const CModel* model = m_oModelInstance.getModelPtr();
  return model && model->frameRate > 0.0f ? model->frameRate : 30.0f;
}

float CAnimatedModel::getLastFrame() const { return m_oModelInstance.getModelPtr() ? m_oModelInstance.getEndFrame() : 0.0f; }

float CAnimatedModel::getFraction() const {
  return m_oModelInstance.getModelPtr() ? m_oModelInstance.getCurrentPercent() : 0.0f;
}

void CAnimatedModel::setFraction(float fraction) {
  if (!m_oModelInstance.getModelPtr()) return;
  m_oModelInstance.setToPercent(fraction);
  setBoundingBox(m_oModelInstance.getBoundingBox());
}

bool CAnimatedModel::setup(String& error, CStrList& warnings) {
  if (!CProp::setup(error, warnings)) return false;
  m_actorFlags |= kFlagMayProcess;
  m_oWaveform.reset();
  setupWaveform();
  // setupWaveform derives a wave time from the position; a fresh prop discards it and starts its
  // wave at 0.
  m_fWaveTime = 0.0f;
  return true;
}

void CAnimatedModel::setupWaveform() {
  // A run of n frames has n - 1 intervals: 61 frames at 30 per second last 2 seconds, so the saw
  // gets a frequency of 0.5 and covers the animation once in that time.
  const float duration = static_cast<float>(frameCount() - 1) / frameRate();
  const float frequency = duration > 0.0f ? 1.0f / duration : 0.0f;
  m_fWaveTime = m_fSpeed * duration * getFraction();
  switch (m_ePlayPattern) {
    case eAnimatedModelPlayPattern_Saw:
    case eAnimatedModelPlayPattern_Triangle:
      // A repeating pattern starts from its own shape: nothing of a sine before it stays.
      m_oWaveform.type = m_ePlayPattern == eAnimatedModelPlayPattern_Saw ? eWaveType_Saw : eWaveType_Triangle;
      m_oWaveform.bias = 0.0f;
      m_oWaveform.amplitude = 1.0f;
      m_oWaveform.phaseShift = 0.0f;
      m_oWaveform.frequency = frequency;
      if (m_ePlayPattern == eAnimatedModelPlayPattern_Triangle) {
        // One triangle period goes there and back, so it takes two durations: with 61 frames at 30
        // the frequency drops from 0.5 to 0.25.
        m_oWaveform.frequency *= 0.5f;
        m_fWaveTime *= 0.5f;
      }
      break;
    case eAnimatedModelPlayPattern_Sine:
      m_oWaveform.type = eWaveType_Sine;
      // A sine runs from -1 to 1; bias and amplitude of 0.5 bring it to 0 to 1, the range of the
      // fraction. Three quarters through its cycle it is at its lowest, which gives 0.
      m_oWaveform.bias = 0.5f;
      m_oWaveform.amplitude = 0.5f;
      m_oWaveform.phaseShift = 0.75f;
      m_oWaveform.frequency = frequency * 0.5f;
      m_fWaveTime *= 0.5f;
      break;
    default:  // None does not use the waveform; Max keeps it
      break;
  }
}

void CAnimatedModel::play(bool bForward, int pattern, float newSpeed, float rampTime) {
  m_bPlaying = true;
  m_bPlaysForward = bForward;
  m_ePlayPattern = pattern;
  // A ramp keeps the present speed and leaves the change to process: from 1 to 3 over 2 seconds is
  // 1 per second. The position is not rewound, so a forward play with pattern None from the last
  // frame ends at its next step.
  if (rampTime > 0.0f && newSpeed >= 0.0f) {
    m_fTargetSpeed = newSpeed;
    m_fSpeedRamp = (newSpeed - m_fSpeed) / rampTime;
  } else {
    m_fSpeed = newSpeed;
  }
  if (m_fSpeed < 0.0f) m_fSpeed = 0.0f;
  setupWaveform();
}

void CAnimatedModel::stop(float rampTime) {
  if (rampTime > 0.0f) {
    m_fTargetSpeed = 0.0f;
    // process brings the speed down and clears m_bPlaying once it reaches 0; from speed 2 over 4
    // seconds the ramp is -0.5 per second. Until then isPlaying stays true.
    m_fSpeedRamp = -m_fSpeed / rampTime;
  } else {
    m_bPlaying = false;
  }
}

void CAnimatedModel::setFrame(float frame) {
  const float previous = m_oModelInstance.getCurrentFrame();
  if (m_oModelInstance.getModelPtr()) {
    m_oModelInstance.setToFrame(frame);
    setBoundingBox(m_oModelInstance.getBoundingBox());
  }
  setupWaveform();
  if (frame != previous && m_bUseCollisionParts) updateGeoms();
}

void CAnimatedModel::advanceAnimation(float dt) {
  const float step = m_fSpeed > 0.0f ? dt * m_fSpeed : dt;
  if (m_ePlayPattern == eAnimatedModelPlayPattern_None) {
    // With 31 frames at 30 per second, speed 1 and a dt of 0.1, delta is 0.1 * 30 / 30 = 0.1, a
    // tenth of the animation; at speed 2 it is 0.4. A single frame has nothing to step through, so
    // a delta of 1 ends the play at once.
    const int n = frameCount();
    // The speed enters twice, once in the step and once here, as the levels were tuned.
    const float delta = n > 1 ? step * m_fSpeed * frameRate() / static_cast<float>(n - 1) : 1.0f;
    float fraction = getFraction() + (m_bPlaysForward ? delta : -delta);
    if (m_bPlaysForward && fraction >= 1.0f) {
      fraction = 1.0f;
      m_bPlaying = false;
    } else if (!m_bPlaysForward && fraction <= 0.0f) {
      fraction = 0.0f;
      m_bPlaying = false;
    }
    setFraction(fraction);
    return;
  }
  m_fWaveTime += step;
  const float value = m_oWaveform.compute(m_fWaveTime);
  // Backward play mirrors the wave: a value of 0.25 shows the animation at 0.75.
  setFraction(m_bPlaysForward ? value : 1.0f - value);
}

void CAnimatedModel::process(float dt) {
  if (m_bPlaying) {
    if (std::fabs(m_fSpeedRamp) > kAnimatedModelRampEpsilon) {
      m_fSpeed += m_fSpeedRamp * dt;
      // The sign of the ramp tells which side of the target counts as past it, and the speed is
      // then set to the target itself: 0.9 rising by 0.2 towards 1 ends at 1, not 1.1.
      if ((m_fSpeedRamp > 0.0f && m_fSpeed >= m_fTargetSpeed) || (m_fSpeedRamp < 0.0f && m_fSpeed <= m_fTargetSpeed)) {
        m_fSpeed = m_fTargetSpeed;
        m_fSpeedRamp = 0.0f;
      }
      if (m_fSpeed < 0.0f) m_fSpeed = 0.0f;
    }
    advanceAnimation(dt);
    // Its parts move though the actor stands where it is.
    vNoteAct(eActMoved);
    if (m_bUseCollisionParts) updateGeoms();
    // Tested after the ramp, so a play that starts from speed 0 with a ramp gets its first
    // increase before this could end it.
    if (m_fSpeed <= 0.0f) m_bPlaying = false;
  }
  positionAttachedActors();
}
