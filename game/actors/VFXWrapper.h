// One named particle effect kept for an owner that starts, moves, restarts and stops "its"
// effect without handling effect handles: projectiles, beams and bosses keep their muzzle,
// trail and impact effects in wrappers. The wrapper remembers the name, the running
// instance and how the effect is attached when it starts: to a bone or a tag of a skinned
// model, as a skeletal emitter over a whole model, or to a followed position and
// orientation. Nothing it points to is owned: the owner keeps the name, the model and the
// followed placement alive while the wrapper lives.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

class CDeformableModelInstance;
class CStrList;
class CXForm;
class String;

class CVFXWrapper {
 public:
  CVFXWrapper() = default;
  // A still-running effect is let go where it is: it stops following and finishes alone.
  ~CVFXWrapper();
  CVFXWrapper(const CVFXWrapper&) = delete;
  CVFXWrapper& operator=(const CVFXWrapper&) = delete;

  // Preloads the named effect; false with the error (nothing to do without a name: true).
  bool cache(String& error, CStrList& warnings);
  // Starts the named effect and attaches it as set up. A still-running earlier instance is
  // released, not cut off: it finishes by itself. Nothing without a name.
  void start();
  void setPos(const CVector& pos);
  void setPosOrient(const CVector& pos, const CEulerAngles& angles);
  void setPosOrient(const CXForm& xform);
  // Ends the held effect at once; the handle is kept.
  void kill();
  // Lets the held effect finish (no new particles); the handle is kept.
  void release();
  // The same pointer again does nothing. A new name while the old effect runs cuts the old
  // one off and starts the new; otherwise only the name changes.
  void setEffectName(const char* name);
  // The effect follows the placement (neither model, bone, tag nor skeletal emitter).
  void setAttachToPosOrient(const CVector* pos, const CMatrix* orient);
  bool bIsActive() const;
  const char* getName() const { return m_szEffectName; }
  int getHandle() const { return m_hEffect; }

  int m_hEffect = 0;
  const char* m_szEffectName = nullptr;
  CDeformableModelInstance* m_poModel = nullptr;
  const CVector* m_pvecAttachPos = nullptr;
  const CMatrix* m_poAttachOrient = nullptr;
  int m_nBone = -1;
  const char* m_szTag = nullptr;
  bool m_bSkeletalEmitter = false;
};
