/*
 * Blends a row of animation inputs by one variable, whose normalized value slides along the row
 * and mixes the two neighbours it falls between. The pose, frame rate, root motion and tag queries
 * start from the same pick and share its cutoffs: a weight under 0.01 or over 0.99 asks one input
 * alone, anything between asks both and interpolates. Frames arrive in this node's units and are
 * rescaled to an input's frame count before it is asked, so inputs of different lengths stay in
 * step. The input and variable lists must be set before the queries can give more than the answers
 * of a missing input.
 */
#include "anim/SkeletalAnimationCrossfade.h"

#include "anim/AnimationVarContext.h"
#include "core/Fatal.h"
#include "core/FastMath.h"
#include "core/ScratchMemory.h"
#include "entity/EntityClassType.h"

#include <cmath>
#include <new>

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationCrossfade, CSkeletalAnimation, 1)

CSkeletalAnimationCrossfade::~CSkeletalAnimationCrossfade() {
  // Frees the array of pointers only; the input nodes themselves are not deleted here.
  delete[] m_inputs;
  m_inputs = nullptr;
  m_inputCount = 0;
}

CSkeletalAnimation* CSkeletalAnimationCrossfade::getAnimationInput(int index) const {
  return index >= 0 && index < m_inputCount ? m_inputs[index] : nullptr;
}

// Replaces the input array with a copy of the list; the nodes stay owned elsewhere. The old array
// is freed before the copy, so list must not point to it. A count of zero or less leaves the node
// without inputs.
void CSkeletalAnimationCrossfade::initAnimationInputList(int count, CSkeletalAnimation** list) {
  delete[] m_inputs;
  m_inputs = nullptr;
  m_inputCount = 0;
  if (count <= 0) return;
  m_inputs = new (std::nothrow) CSkeletalAnimation*[count];
  if (!m_inputs) GTFO("Out of memory");
  for (int i = 0; i < count; ++i) m_inputs[i] = list[i];
  m_inputCount = count;
}

// Keeps the first variable only. With none, pick uses 0 and so selects the first input.
void CSkeletalAnimationCrossfade::initVariableInputList(int count, const SAnimationVarDef** list) {
  m_variable = count > 0 ? list[0] : nullptr;
}

// Turns the variable into two neighbouring inputs and the weight of the second. With 4 inputs and
// a value of 0.5 the position is 1.5, giving inputs 1 and 2 at weight 0.5. A NaN fails the
// greater-than test and becomes 0. Without inputs both pointers are null and the weight is 0.
CSkeletalAnimationCrossfade::SPick CSkeletalAnimationCrossfade::pick(const CAnimationVarContext& context) const {
  SPick picked = {nullptr, nullptr, 0.0f};
  if (m_inputCount <= 0) return picked;
  float v = m_variable ? context.getNormalizedValue(m_variable) : 0.0f;
  // A default or range from the file can put v outside 0 to 1; the index must stay inside.
  if (!(v > 0.0f)) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  const float position = v * static_cast<float>(m_inputCount - 1);
  int i = static_cast<int>(position);
  if (i > m_inputCount - 1) i = m_inputCount - 1;
  picked.first = m_inputs[i];
  // At value 1 the position is exactly the last index, so there is no second input; the weight is
  // then 0 and the callers use the first alone.
  picked.second = i + 1 < m_inputCount ? m_inputs[i + 1] : nullptr;
  picked.weight = m_inputCount > 1 ? position - static_cast<float>(i) : 0.0f;
  return picked;
}

// Poses one input into the given buffer through a copy of the request, so the caller's frame and
// pose pointer stay intact for the other input. A null input gives the identity pose, for which
// the frame does not matter.
void CSkeletalAnimationCrossfade::poseInput(const CSkeletalAnimation* input, const SGetPoseInfo& request,
                                            SPoseBone* pose, const CSkeleton* skeleton) const {
  SGetPoseInfo inputRequest = request;
  inputRequest.m_pose = pose;
  if (input) inputRequest.m_frame = rescaleFrame(request.m_frame, input->getFrameCount());
  poseOrIdentity(input, inputRequest, skeleton);
}

void CSkeletalAnimationCrossfade::getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const {
  // The pick needs a variable context; without one the caller's pose is left unwritten.
  if (!request.m_varContext) return;
  const SPick picked = pick(*request.m_varContext);
  if (picked.weight < 0.01f) {
    poseInput(picked.first, request, request.m_pose, skeleton);
    return;
  }
  if (picked.weight > 0.99f) {
    poseInput(picked.second, request, request.m_pose, skeleton);
    return;
  }
  const int bytes = skeleton->getBoneCount() * static_cast<int>(sizeof(SPoseBone));
  if (bytes <= 0) return;
  poseInput(picked.first, request, request.m_pose, skeleton);
  // Pushed only after the first input is posed, so that input's own temporaries never stack on top
  // of this buffer. The pop below must match its size and come after the tween has read it.
  SPoseBone* second = static_cast<SPoseBone*>(pushScratchMemoryFunction(bytes, __FILE__, __LINE__));
  poseInput(picked.second, request, second, skeleton);
  tweenPoses(request.m_pose, second, picked.weight, request.m_boneSet ? *request.m_boneSet : skeleton->getAllBones());
  popScratchMemoryFunction(bytes, __FILE__, __LINE__);
}

// Scales the input's rate to this node's frame units so that its duration is kept. If this node
// has 31 frames and the input 16 at 30 fps, the scale is 30 / 15 = 2 and the result 60: both take
// half a second.
float CSkeletalAnimationCrossfade::inputFps(const CSkeletalAnimation* input, const CAnimationVarContext& context,
                                            const CSkeleton* skeleton) const {
  if (!input) return kDefaultFps;
  const int own = m_frameCount - 1, theirs = input->getFrameCount() - 1;
  const float scale = own > 0 && theirs > 0 ? static_cast<float>(own) / static_cast<float>(theirs) : 1.0f;
  return input->getFPS(context, skeleton) * scale;
}

float CSkeletalAnimationCrossfade::getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const {
  const SPick picked = pick(context);
  if (picked.weight < 0.01f) return inputFps(picked.first, context, skeleton);
  if (picked.weight > 0.99f) return inputFps(picked.second, context, skeleton);
  const float first = inputFps(picked.first, context, skeleton);
  return first + picked.weight * (inputFps(picked.second, context, skeleton) - first);
}

int CSkeletalAnimationCrossfade::inputMovement(const CSkeletalAnimation* input, float from, float to, CVector* move,
                                               CQuat* turn, bool mirror, const CAnimationVarContext& context,
                                               const CSkeleton* skeleton) const {
  if (!input) return 0;
  return input->sumCanceledMovement(rescaleFrame(from, input->getFrameCount()), rescaleFrame(to, input->getFrameCount()),
                                    move, turn, mirror, context, skeleton);
}

int CSkeletalAnimationCrossfade::sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                                                     const CAnimationVarContext& context,
                                                     const CSkeleton* skeleton) const {
  *move = CVector(0.0f, 0.0f, 0.0f);
  // Cleared first because a null input leaves both outputs untouched.
  turn->identity();
  const SPick picked = pick(context);
  if (picked.weight < 0.01f) return inputMovement(picked.first, from, to, move, turn, mirror, context, skeleton);
  if (picked.weight > 0.99f) return inputMovement(picked.second, from, to, move, turn, mirror, context, skeleton);
  // A null input's frame count does not matter, since the blend below skips that input.
  const int firstFrames = picked.first ? picked.first->getFrameCount() : 0;
  const int secondFrames = picked.second ? picked.second->getFrameCount() : 0;
  return sumCanceledMovementForAnimations(picked.first, picked.second, picked.weight, rescaleFrame(from, firstFrames),
                                          rescaleFrame(to, firstFrames), rescaleFrame(from, secondFrames),
                                          rescaleFrame(to, secondFrames), move, turn, mirror, context, skeleton);
}

bool CSkeletalAnimationCrossfade::inputTag(const CSkeletalAnimation* input, const CDeformableModelInstance* instance,
                                           const char* tag, CXForm* out, float frame, bool mirror,
                                           const CAnimationVarContext& context, const CSkeleton* skeleton) const {
  if (!input) return false;
  return input->getTagToBodyMatrix(instance, tag, out, rescaleFrame(frame, input->getFrameCount()), mirror, context,
                                   skeleton);
}

bool CSkeletalAnimationCrossfade::getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag,
                                                     CXForm* out, float frame, bool mirror,
                                                     const CAnimationVarContext& context,
                                                     const CSkeleton* skeleton) const {
  const SPick picked = pick(context);
  if (picked.weight < 0.01f) return inputTag(picked.first, instance, tag, out, frame, mirror, context, skeleton);
  if (picked.weight > 0.99f) return inputTag(picked.second, instance, tag, out, frame, mirror, context, skeleton);
  // Identity gives the tween a defined matrix for a null input. On this path out is written even
  // when the answer is false.
  CXForm first = kXFormIdentity, second = kXFormIdentity;
  const bool bFirst = inputTag(picked.first, instance, tag, &first, frame, mirror, context, skeleton);
  const bool bSecond = inputTag(picked.second, instance, tag, &second, frame, mirror, context, skeleton);
  *out = xformTween(first, second, picked.weight);
  return bFirst || bSecond;
}

// Blends the root motion of two nodes, each over its own frame span; a null node counts as no
// motion. The result bits are those of either node. The turn is always written, but move stays as
// it was when both movements are at most 0.001 long, so the caller must initialize it.
int sumCanceledMovementForAnimations(const CSkeletalAnimation* a, const CSkeletalAnimation* b, float w,
                                     float aFrom, float aTo, float bFrom, float bTo, CVector* move, CQuat* turn,
                                     bool mirror, const CAnimationVarContext& context, const CSkeleton* skeleton) {
  CVector moveA(0.0f, 0.0f, 0.0f), moveB(0.0f, 0.0f, 0.0f);
  CQuat turnA(1.0f, 0.0f, 0.0f, 0.0f), turnB(1.0f, 0.0f, 0.0f, 0.0f);
  int result = 0;
  if (a) result |= a->sumCanceledMovement(aFrom, aTo, &moveA, &turnA, mirror, context, skeleton);
  if (b) result |= b->sumCanceledMovement(bFrom, bTo, &moveB, &turnB, mirror, context, skeleton);
  *turn = slerp(turnA, turnB, w);
  const float lengthA = moveA.length(), lengthB = moveB.length();
  const float length = lengthA + w * (lengthB - lengthA);
  // Direction and length are blended apart so that a turn between them does not shorten the step:
  // (10,0,0) and (0,10,0) at weight 0.5 give a length of 10, where a plain mix gives about 7.07. A
  // movement too short to have a reliable direction falls to the plain mix.
  if (lengthA > 0.001f && lengthB > 0.001f) {
    CVector directionA = moveA, directionB = moveB;
    directionA.normalize();
    directionB.normalize();
    CVector direction = slerpVector(directionA, directionB, w);
    direction.normalize();
    *move = direction * length;
  } else if (lengthA > 0.001f || lengthB > 0.001f) {
    *move = moveA * (1.0f - w) + moveB * w;
  }
  return result;
}

// Interpolates along the arc between two directions; a and b must be unit length, as their dot
// product is taken as the cosine of the angle.
CVector slerpVector(const CVector& a, const CVector& b, float t) {
  if (t <= 0.0f) return a;
  if (t >= 1.0f) return b;
  const float d = a.dotProduct(b);
  // Nearly parallel or opposite vectors make s close to 0, and the divisions below would blow up.
  // The linear mix is not exactly unit length, so the caller normalizes the result.
  if (std::fabs(d) > 0.99999f) return a * (1.0f - t) + b * t;
  const float s = sqrtfWii(1.0f - d * d);
  const float theta = std::atan2(s, d);
  return a * (std::sin((1.0f - t) * theta) / s) + b * (std::sin(t * theta) / s);
}
