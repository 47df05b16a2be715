/*
 * Builds the coordinate systems an effect's modules work in and keeps their local-to-world and
 * world-to-local transforms current. A list loads its frames in two passes, creating the objects
 * first and reading their records second, then refuses loops among their parents. After that,
 * computeAllXForms fills one frame instance per list frame of an effect instance, and child and
 * orientation frames read the transforms of the frames they hang on. The shared frames are globals
 * under negative indices and take no part in that pass, so their instances must be current before
 * it runs.
 */
#include "effects/LumivexFrame.h"

#include "effects/LumivexEffect.h"
#include "effects/LumivexVariables.h"
#include "effects/Lumivex.h"
#include "effects/LxbReader.h"
#include "render/Mini3D.h"

CLxaWorldFrame gLxaWorldFrame;
CLxaScreenFrame gLxaScreenFrame;
CLxaVelocityFrame gLxaVelocityFrame;
CLxaFaceCameraFrame gLxaFaceCameraFrame;
SLxaFrameInstance gLxaWorldFrameInstance;
SLxaFrameInstance gLxaScreenFrameInstance;
SLxaFrameInstance gLxaVelocityFrameInstance;
SLxaFrameInstance gLxaFaceCameraFrameInstance;

// Holds only for a rotation without scale, which its transpose undoes. With rows (0,1,0),
// (-1,0,0), (0,0,1) and translation (5,0,0), the inverse rows are (0,-1,0), (1,0,0), (0,0,1). The
// translation turned by them is (0,-5,0), and negating it gives (0,5,0) for row 3.
CXForm lxaRigidInverse(const CXForm& x) {
  CXForm out;
  for (int r = 0; r < 3; ++r) out.setRow(r, CVector(x.m[0][r], x.m[1][r], x.m[2][r]));
  out.setRow(3, kZeroVector);
  const CVector t = x.extractTrans();
  out.setRow(3, -out.rotate(t));
  return out;
}

// CMatrix turns column vectors, while CXForm multiplies row vectors from the left, as in v * a
// below. The rotation is therefore transposed on the way, and the position becomes row 3.
CXForm lxaXFormFromMatrix(const CMatrix& m, const CVector& position) {
  CXForm out;
  for (int r = 0; r < 3; ++r) out.setRow(r, CVector(m.m[0][r], m.m[1][r], m.m[2][r]));
  out.setRow(3, position);
  return out;
}

int CLumivexRefFrame::getFrameIndex() const {
  // The shared frames are told by their address because their m_index stays at the default 0,
  // which would read as the first frame of an effect's list.
  if (this == &gLxaWorldFrame) return kLxaFrameWorld;
  if (this == &gLxaScreenFrame) return kLxaFrameScreen;
  if (this == &gLxaVelocityFrame) return kLxaFrameVelocity;
  if (this == &gLxaFaceCameraFrame) return kLxaFrameFaceCamera;
  return m_index;
}

namespace {
// The frame instance of a frame for an effect instance: the shared one for shared frames.
const SLxaFrameInstance* lxaFrameInstanceOf(const CLumivexRefFrame* frame, const SLxaFrameInstance* output) {
  const CEffectInstance* instance = output->m_instance;
  // An effect instance that is missing, or has no block for this index, leads to the world
  // instance, so the dependent frame is placed as if its parent were the world.
  const SLxaFrameInstance* found =
      instance ? instance->m_frameInstances.getFrameInstance(frame->getFrameIndex()) : nullptr;
  return found ? found : &gLxaWorldFrameInstance;
}
}  // namespace

void CLxaWorldFrame::computeXForms(float, SLxaFrameInstance* frame) {
  // lxaFrameInstanceOf falls back to the shared world instance, so it has to stay the identity.
  frame->m_localToWorld = kXFormIdentity;
  frame->m_worldToLocal = kXFormIdentity;
}

// Uses the view that CMini3D holds at the moment of the call. computeAllXForms does not get here,
// since loaded lists hold only frame types 3 to 5.
void CLxaScreenFrame::computeXForms(float, SLxaFrameInstance* frame) {
  const CVector position(CMini3D::vx, CMini3D::vy, CMini3D::vz);
  frame->m_localToWorld.setupLocalToParent(position, CMini3D::getViewOrientation());
  frame->m_worldToLocal.setupParentToLocal(position, CMini3D::getViewOrientation());
}

void CLxaEffectFrame::computeXForms(float, SLxaFrameInstance* frame) {
  const CEffectInstance* instance = frame->m_instance;
  // Without an effect instance the transforms keep their values, which are identities in a fresh
  // frame instance.
  if (!instance) return;
  frame->m_localToWorld = lxaXFormFromMatrix(instance->m_orientation, instance->m_position);
  frame->m_worldToLocal = lxaRigidInverse(frame->m_localToWorld);
}

// The constant variables let computeXForms use both pointers without a null test. The two frames
// stay null until loadBinary sets them, so a child frame must be loaded before it is computed.
CLxaChildFrame::CLxaChildFrame() : m_positionVar(&kLumivexConstantZeroVector), m_orientVar(&kLumivexConstantZeroOrient) {}

// Origin and rotation may come from different parents. The position goes through the whole
// transform of its frame: with that frame at (10,0,0) and not turned, a variable value of (0,2,0)
// puts the origin at (10,2,0). The parents' transforms are read as they stand, so a parent at a
// lower list index gives the values of the current pass.
void CLxaChildFrame::computeXForms(float time, SLxaFrameInstance* frame) {
  const CVector v = m_positionVar->get(time, frame->m_instance);
  const CMatrix o = m_orientVar->getAsMatrix(time, frame->m_instance);
  const CXForm& a = lxaFrameInstanceOf(m_positionFrame, frame)->m_localToWorld;
  // A copy, unlike the reference above, because noTrans changes it and the parent's own transform
  // must keep its translation.
  CXForm b = lxaFrameInstanceOf(m_orientFrame, frame)->m_localToWorld;
  b.noTrans();
  // Row vectors meet the left factor first: the variable's rotation applies, then the rotation of
  // the orientation frame.
  CXForm out = lxaXFormFromMatrix(o, kZeroVector) * b;
  out.setRow(3, v * a);
  frame->m_localToWorld = out;
  frame->m_worldToLocal = lxaRigidInverse(out);
}

// Both slots are tested on their own, since one frame can serve as position and orientation parent
// at once.
bool CLxaChildFrame::updateParentFrames(CLumivexRefFrame* oldFrame, CLumivexRefFrame* newFrame) {
  bool changed = false;
  if (m_positionFrame == oldFrame) m_positionFrame = newFrame, changed = true;
  if (m_orientFrame == oldFrame) m_orientFrame = newFrame, changed = true;
  return changed;
}

// Looks at the direct parents first, then climbs through theirs. The climb ends at shared and
// effect frames, whose inherited version returns false.
bool CLxaChildFrame::dependsOnFrame(const CLumivexRefFrame* frame) const {
  return frame == m_positionFrame || frame == m_orientFrame || m_positionFrame->dependsOnFrame(frame) ||
         m_orientFrame->dependsOnFrame(frame);
}

// Puts the constant back instead of null, so a frame whose variable goes away can still be
// computed, with a zero offset or no turn.
void CLxaChildFrame::removeVariablePointer(CLumivexVariable* variable) {
  if (variable == m_positionVar) m_positionVar = &kLumivexConstantZeroVector;
  if (variable == m_orientVar) m_orientVar = &kLumivexConstantZeroOrient;
}

namespace {
// A frame a record names: one that exists, and never the frame itself (a frame cannot be
// placed by itself).
bool readLxbFrameReference(CLxbReader& in, CLumivexRefFrameArray* array, const CLumivexRefFrame* self,
                           CLumivexRefFrame** out) {
  int32_t index = 0;
  if (!in.s32(index)) return false;
  // Negative indices reach the shared frames here, but -3 (no frame) finds nothing and fails the
  // load. A list frame may be named before its own record is read, because the objects already
  // exist.
  CLumivexRefFrame* frame = array->getFrame(index);
  if (!frame || frame == self) return in.fail("Frame %d names frame %d, which it cannot use", self->m_index, index);
  *out = frame;
  return true;
}
}  // namespace

bool CLxaChildFrame::loadBinary(CLxbReader& in) {
  CLumivexVariable* position = nullptr;
  CLumivexVariable* orient = nullptr;
  if (!readLxbFrameReference(in, m_array, this, &m_positionFrame) ||
      !readLxbFrameReference(in, m_array, this, &m_orientFrame) || !in.variable(&position, kLumivexCategoryVector) ||
      !in.variable(&orient, kLumivexCategoryOrient))
    return false;
  // The casts rely on the category passed to in.variable. A record that names no variable gets the
  // constant.
  m_positionVar = position ? static_cast<CVectorBase*>(position) : &kLumivexConstantZeroVector;
  m_orientVar = orient ? static_cast<COrientBase*>(orient) : &kLumivexConstantZeroOrient;
  return true;
}

CLxaOrientFrame::CLxaOrientFrame() : m_orientVar(&kLumivexConstantZeroOrient) {}

// Works like the rotation half of a child frame: the variable's turn comes first, then the
// parent's. The parent's translation is dropped, so the frame stays at the world origin wherever
// the parent moves.
void CLxaOrientFrame::computeXForms(float time, SLxaFrameInstance* frame) {
  const CMatrix o = m_orientVar->getAsMatrix(time, frame->m_instance);
  CXForm p = lxaFrameInstanceOf(m_parentFrame, frame)->m_localToWorld;
  p.noTrans();
  CXForm out = lxaXFormFromMatrix(o, kZeroVector) * p;
  out.setRow(3, kZeroVector);
  frame->m_localToWorld = out;
  frame->m_worldToLocal = lxaRigidInverse(out);
}

bool CLxaOrientFrame::updateParentFrames(CLumivexRefFrame* oldFrame, CLumivexRefFrame* newFrame) {
  if (m_parentFrame != oldFrame) return false;
  m_parentFrame = newFrame;
  return true;
}

bool CLxaOrientFrame::dependsOnFrame(const CLumivexRefFrame* frame) const {
  return frame == m_parentFrame || m_parentFrame->dependsOnFrame(frame);
}

void CLxaOrientFrame::removeVariablePointer(CLumivexVariable* variable) {
  if (variable == m_orientVar) m_orientVar = &kLumivexConstantZeroOrient;
}

bool CLxaOrientFrame::loadBinary(CLxbReader& in) {
  CLumivexVariable* orient = nullptr;
  if (!readLxbFrameReference(in, m_array, this, &m_parentFrame) || !in.variable(&orient, kLumivexCategoryOrient) ||
      !in.flag(m_option))
    return false;
  m_orientVar = orient ? static_cast<COrientBase*>(orient) : &kLumivexConstantZeroOrient;
  return true;
}

// The list ------------------------------------------------------------------------------

namespace {
// Walks the frames a file's frame is placed by, depth first, visiting each frame once: a
// chain into a loop that does not come back to its start, or parents shared along a long
// chain, would otherwise make the walk endless or exponential. marks holds, per index,
// 1 while a frame's parents are walked and 2 once they are known to end. Returns the index
// of a frame met again while its own parents are walked, or -1.
int lxbFrameInLoop(const CLumivexRefFrame* frame, uint8_t* marks) {
  const int index = frame->getFrameIndex();
  // Shared frames have no parents, and their negative indices must not reach marks, which is
  // indexed by list position.
  if (index < 0 || marks[index] == 2) return -1;
  // If frame 0 hangs on 1, 1 on 2 and 2 on 1, the walk from 0 marks all three with 1, meets 1
  // again and returns 1, not the starting frame.
  if (marks[index] == 1) return index;
  marks[index] = 1;
  const CLumivexRefFrame* parents[2] = {};
  if (frame->getFrameType() == 4) {
    const CLxaChildFrame* child = static_cast<const CLxaChildFrame*>(frame);
    parents[0] = child->m_positionFrame, parents[1] = child->m_orientFrame;
  } else if (frame->getFrameType() == 5) {
    parents[0] = static_cast<const CLxaOrientFrame*>(frame)->m_parentFrame;
  }
  for (const CLumivexRefFrame* parent : parents) {
    const int looped = parent ? lxbFrameInLoop(parent, marks) : -1;
    if (looped >= 0) return looped;
  }
  // Set only after both parents have been walked; setting it earlier would hide a loop that leads
  // back to this frame.
  marks[index] = 2;
  return -1;
}
}  // namespace

// The list owns its frames. Null entries left by a load that stopped early are harmless to delete.
void CLumivexRefFrameArray::clear() {
  for (int i = 0; i < m_frames.n(); ++i) delete m_frames[i];
  m_frames.n(0);
  m_frames.allocate(0);
}

bool CLumivexRefFrameArray::loadBinary(CLxbReader& in) {
  clear();
  uint32_t count = 0;
  if (!in.count(count, kLumivexMaxFrames, 4, "frames")) return false;
  m_frames.n(static_cast<int>(count));
  // Should a later read fail, clear will find null in the slots not yet filled instead of stray
  // pointers.
  for (int i = 0; i < m_frames.n(); ++i) m_frames[i] = nullptr;
  for (int i = 0; i < m_frames.n(); ++i) {
    int32_t type = 0;
    if (!in.s32(type)) return false;
    CLumivexRefFrame* frame = nullptr;
    if (type == 3) {
      frame = new CLxaEffectFrame;
    } else if (type == 4) {
      frame = new CLxaChildFrame;
    } else if (type == 5) {
      frame = new CLxaOrientFrame;
    } else {
      return in.fail("Unknown frame type %d", type);
    }
    // Set before any record is read, because loadBinary of a frame looks up its parents through
    // m_array and names m_index in its errors.
    frame->m_array = this;
    frame->m_index = i;
    m_frames[i] = frame;
  }
  // A second pass, so that a record can name a frame that stands later in the list.
  for (int i = 0; i < m_frames.n(); ++i)
    if (!m_frames[i]->loadBinary(in)) return false;
  // A frame that depends on itself through others would never end its dependency walk.
  uint8_t marks[kLumivexMaxFrames] = {};
  for (int i = 0; i < m_frames.n(); ++i) {
    const int looped = lxbFrameInLoop(m_frames[i], marks);
    if (looped >= 0) return in.fail("Frame %d depends on itself", looped);
  }
  return true;
}

CLumivexRefFrame* CLumivexRefFrameArray::getFrame(int index) const {
  switch (index) {
    case kLxaFrameScreen: return &gLxaScreenFrame;
    case kLxaFrameWorld: return &gLxaWorldFrame;
    case kLxaFrameVelocity: return &gLxaVelocityFrame;
    case kLxaFrameFaceCamera: return &gLxaFaceCameraFrame;
    default: return index >= 0 && index < m_frames.n() ? m_frames[index] : nullptr;
  }
}

bool CLumivexRefFrameArray::placementMoved(const CEffectInstance* instance) const {
  // Every effect frame holds the same placement: the first one answers for all.
  for (int i = 0; i < m_frames.n(); ++i) {
    if (m_frames[i]->getFrameType() != 3) continue;
    const SLxaFrameInstance* frame = instance->m_frameInstances.getFrameInstance(i);
    // Both sides come from lxaXFormFromMatrix, so an unmoved instance compares equal. A missing
    // frame instance counts as not moved.
    return frame && !(frame->m_localToWorld == lxaXFormFromMatrix(instance->m_orientation, instance->m_position));
  }
  return false;
}

void CLumivexRefFrameArray::computeAllXForms(float time, CEffectInstance* instance) {
  const CEulerAngles& view = gLXACurrentViewOrient;
  const CEulerAngles& cached = instance->m_cachedViewOrient;
  // View and time alone do not suffice: with both at rest, an instance attached to a moving object
  // still needs new transforms, and placementMoved catches that.
  if (instance->m_cachedViewPos == gLXACurrentViewPos && cached.pitch == view.pitch &&
      cached.heading == view.heading && cached.bank == view.bank && instance->m_cachedFrameTime == time &&
      !placementMoved(instance))
    return;
  for (int i = 0; i < m_frames.n(); ++i) {
    SLxaFrameInstance* frame = instance->m_frameInstances.getFrameInstance(i);
    // Null when the instance holds fewer frame instances than the list has frames, as after a
    // failed allocation.
    if (frame) m_frames[i]->computeXForms(time, frame);
  }
  instance->m_cachedViewPos = gLXACurrentViewPos;
  instance->m_cachedViewOrient = gLXACurrentViewOrient;
  instance->m_cachedFrameTime = time;
}

int CLumivexRefFrameArray::getMemorySizeInBytes() const {
  // Counts the pointer slots by capacity, so spare ones are included, at 4 bytes each.
  int size = 4 * m_frames.getCapacity();
  for (int i = 0; i < m_frames.n(); ++i) size += m_frames[i]->getMemorySizeInBytes();
  return size;
}

void CLumivexRefFrameArray::removeVariablePointer(CLumivexVariable* variable) {
  for (int i = 0; i < m_frames.n(); ++i) m_frames[i]->removeVariablePointer(variable);
}

// Frame instances ------------------------------------------------------------------------

void SLxaFrameInstanceArray::reset() {
  // The blocks go back through the effect instance that supplied them, so m_instance is cleared
  // only after the loop.
  for (int i = 0; i < m_count; ++i) {
    if (!m_frames[i]) continue;
    *m_frames[i] = SLxaFrameInstance();
    if (m_instance) m_instance->freeInstanceMemory(m_frames[i]);
    m_frames[i] = nullptr;
  }
  m_count = 0;
  m_instance = nullptr;
}

bool SLxaFrameInstanceArray::setFrameInstanceCount(int count, CEffectInstance* instance) {
  reset();
  // Has to follow reset, which clears m_instance; without it the blocks made below could not be
  // given back.
  m_instance = instance;
  if (count > kLumivexMaxFrames || count < 0) return false;
  for (int i = 0; i < count; ++i) {
    void* block = instance->allocInstanceMemory(sizeof(SLxaFrameInstance));
    if (!block) {
      // If the block for index 2 cannot be had, the count is 2 and reset frees blocks 0 and 1,
      // leaving nothing half built.
      m_count = i;
      reset();
      return false;
    }
    m_frames[i] = new (block) SLxaFrameInstance;
    m_count = i + 1;
  }
  return true;
}

// Uses the same index scheme as CLumivexRefFrameArray::getFrame, so one index finds a frame and
// its transforms; the two must stay in step.
SLxaFrameInstance* SLxaFrameInstanceArray::getFrameInstance(int index) const {
  switch (index) {
    case kLxaFrameScreen: return &gLxaScreenFrameInstance;
    case kLxaFrameWorld: return &gLxaWorldFrameInstance;
    case kLxaFrameVelocity: return &gLxaVelocityFrameInstance;
    case kLxaFrameFaceCamera: return &gLxaFaceCameraFrameInstance;
    default: return index >= 0 && index < m_count ? m_frames[index] : nullptr;
  }
}
