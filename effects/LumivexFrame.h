// Reference frames of effects: the coordinate systems modules work in. Four shared frames
// exist once (world, screen, velocity, face camera); an effect file adds its own (the
// effect's placement, child frames and orientation frames). Each effect instance keeps
// one frame instance per frame of its effect with the frame's two transforms.
#pragma once

#include "core/Array.h"
#include "core/math/XForm.h"

class CEffect;
class CEffectInstance;
class CLumivexRefFrameArray;
class CLumivexVariable;
class COrientBase;
class CVectorBase;
class CLxbReader;

enum : int {
  kLxaFrameScreen = -1,
  kLxaFrameWorld = -2,
  kLxaFrameNone = -3,
  kLxaFrameVelocity = -4,
  kLxaFrameFaceCamera = -5,
};
const int kLumivexMaxFrames = 96;

struct SLxaFrameInstance {
  CXForm m_localToWorld = kXFormIdentity;
  CXForm m_worldToLocal = kXFormIdentity;
  CEffectInstance* m_instance = nullptr;
};

class CLumivexRefFrame {
 public:
  virtual ~CLumivexRefFrame() {}
  virtual void computeXForms(float time, SLxaFrameInstance* frame) {}
  virtual int getFrameType() const = 0;
  virtual int getMemorySizeInBytes() const { return sizeof(*this); }
  virtual bool isSameAsParent(const CLumivexRefFrame** parent) { return false; }
  virtual bool updateParentFrames(CLumivexRefFrame* oldFrame, CLumivexRefFrame* newFrame) { return false; }
  virtual bool loadBinary(CLxbReader& in) { return true; }
  virtual bool dependsOnFrame(const CLumivexRefFrame* frame) const { return false; }
  virtual void removeVariablePointer(CLumivexVariable* variable) {}
  // -2, -1, -4 or -5 for the shared frames, else the index in the effect's list.
  int getFrameIndex() const;

  CLumivexRefFrameArray* m_array = nullptr;
  int m_index = 0;
};

class CLxaWorldFrame : public CLumivexRefFrame {
 public:
  void computeXForms(float time, SLxaFrameInstance* frame) override;
  int getFrameType() const override { return 1; }
};

class CLxaScreenFrame : public CLumivexRefFrame {
 public:
  void computeXForms(float time, SLxaFrameInstance* frame) override;
  int getFrameType() const override { return 2; }
};

class CLxaEffectFrame : public CLumivexRefFrame {
 public:
  void computeXForms(float time, SLxaFrameInstance* frame) override;
  int getFrameType() const override { return 3; }
};

// Positioned by a vector variable in one frame, turned by an orientation variable
// relative to another.
class CLxaChildFrame : public CLumivexRefFrame {
 public:
  CLxaChildFrame();
  void computeXForms(float time, SLxaFrameInstance* frame) override;
  int getFrameType() const override { return 4; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool updateParentFrames(CLumivexRefFrame* oldFrame, CLumivexRefFrame* newFrame) override;
  bool loadBinary(CLxbReader& in) override;
  bool dependsOnFrame(const CLumivexRefFrame* frame) const override;
  void removeVariablePointer(CLumivexVariable* variable) override;

  CLumivexRefFrame* m_positionFrame = nullptr;
  CVectorBase* m_positionVar;
  CLumivexRefFrame* m_orientFrame = nullptr;
  COrientBase* m_orientVar;
};

// At the origin, turned by an orientation variable relative to a parent frame.
class CLxaOrientFrame : public CLumivexRefFrame {
 public:
  CLxaOrientFrame();
  void computeXForms(float time, SLxaFrameInstance* frame) override;
  int getFrameType() const override { return 5; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool updateParentFrames(CLumivexRefFrame* oldFrame, CLumivexRefFrame* newFrame) override;
  bool loadBinary(CLxbReader& in) override;
  bool dependsOnFrame(const CLumivexRefFrame* frame) const override;
  void removeVariablePointer(CLumivexVariable* variable) override;

  CLumivexRefFrame* m_parentFrame = nullptr;
  COrientBase* m_orientVar;
  bool m_option = false;
};

class CLxaVelocityFrame : public CLumivexRefFrame {
 public:
  int getFrameType() const override { return 6; }
};

class CLxaFaceCameraFrame : public CLumivexRefFrame {
 public:
  int getFrameType() const override { return 7; }
};

extern CLxaWorldFrame gLxaWorldFrame;
extern CLxaScreenFrame gLxaScreenFrame;
extern CLxaVelocityFrame gLxaVelocityFrame;
extern CLxaFaceCameraFrame gLxaFaceCameraFrame;
extern SLxaFrameInstance gLxaWorldFrameInstance;
extern SLxaFrameInstance gLxaScreenFrameInstance;
extern SLxaFrameInstance gLxaVelocityFrameInstance;
extern SLxaFrameInstance gLxaFaceCameraFrameInstance;

class CLumivexRefFrameArray {
 public:
  CLumivexRefFrameArray() {}
  ~CLumivexRefFrameArray() { clear(); }
  CLumivexRefFrameArray(const CLumivexRefFrameArray&) = delete;
  CLumivexRefFrameArray& operator=(const CLumivexRefFrameArray&) = delete;

  // The count (at most 96), the type codes (3 to 5) and the records.
  bool loadBinary(CLxbReader& in);
  // -1 screen, -2 world, -4 velocity, -5 face camera, 0 to count - 1 the list's; else null.
  CLumivexRefFrame* getFrame(int index) const;
  int getFrameCount() const { return m_frames.n(); }
  // Recomputes the instance's frame instances unless the view, the time and the instance's
  // placement are those of their last computation. The effect frames are written here
  // only, with the frames that hang on them, so no frame is left behind a moved instance.
  void computeAllXForms(float time, CEffectInstance* instance);
  // True when the instance's effect frames no longer hold its position and orientation.
  bool placementMoved(const CEffectInstance* instance) const;
  int getMemorySizeInBytes() const;
  void removeVariablePointer(CLumivexVariable* variable);
  void clear();

  CEffect* m_effect = nullptr;

 private:
  Array<CLumivexRefFrame*> m_frames;
};

// One frame instance per frame of an effect, each a block of the instance's memory.
class SLxaFrameInstanceArray {
 public:
  SLxaFrameInstanceArray() {}
  ~SLxaFrameInstanceArray() { reset(); }
  SLxaFrameInstanceArray(const SLxaFrameInstanceArray&) = delete;
  SLxaFrameInstanceArray& operator=(const SLxaFrameInstanceArray&) = delete;

  void reset();
  // False (count 0) above 96 frames or when the instance's memory runs out.
  bool setFrameInstanceCount(int count, CEffectInstance* instance);
  // The shared frame instances for -1, -2, -4 and -5; null for other indices outside.
  SLxaFrameInstance* getFrameInstance(int index) const;
  int getInstanceMemoryUsed() const { return m_count * static_cast<int>(sizeof(SLxaFrameInstance)); }
  int getCount() const { return m_count; }

  CEffectInstance* m_instance = nullptr;
  int m_count = 0;
  SLxaFrameInstance* m_frames[kLumivexMaxFrames] = {};
};

// The inverse of a rotation-and-translation transform: R transposed, -t x R transposed.
CXForm lxaRigidInverse(const CXForm& x);
// A transform whose rotation rows are the columns of the matrix.
CXForm lxaXFormFromMatrix(const CMatrix& m, const CVector& position);
