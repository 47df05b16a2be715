#include "game/ai/AiSplinePath.h"

#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

int CAiSplinePath::fileVersion = 1;

namespace {

// How closely the chord and the control polygon must agree when a segment is measured.
const float kLengthTolerance = 0.01f;

}  // namespace

CEntityClassType& CAiSplinePath::registryEntry() {
  static CEntityClassType type("CAiSplinePath", &CAiSplinePath::CreateFunc, &fileVersion, 1,
                               &CSplinePath::registryEntry(), sizeof(CAiSplinePath), nullptr);
  return type;
}

void CAiSplinePath::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CAiSplinePath", "CSplinePath", -1);
}

CEntity* CAiSplinePath::CreateFunc() { return new (std::nothrow) CAiSplinePath; }

CAiSplinePath::CAiSplinePath() : CSplinePath(static_cast<int>(sizeof(SSplineKey))) {}

bool CAiSplinePath::setup(String& error, CStrList& warnings) {
  if (!CSplinePath::setup(error, warnings)) return false;
  timeKeysByLength();
  // The start times and the time table were derived from the old durations: rebuilt, the
  // path's time runs with its length. Durations do not shape the segments, so the lengths
  // just measured still hold.
  setupPath();
  m_actorFlags &= ~(kFlagListedForRendering | kFlagCollides | kFlagMayProcess);
  return true;
}

void CAiSplinePath::timeKeysByLength() {
  for (int key = 0; key < getKeyCount(); ++key) {
    const C3DCubicSpline* segment = getSplineFromKey(key);
    if (!segment) continue;
    CVector p0, p1, p2, p3;
    segment->extractBezier(p0, p1, p2, p3);
    setKeyDuration(key, approxBezierLength(p0, p1, p2, p3, kLengthTolerance));
  }
}
