// A placed spline path timed by distance: every key's duration is the arc length of the
// segment that starts at it, so that whatever follows the path by time moves along it at
// an even pace (one foot a second). It keeps the spline path's key record as it is.
#pragma once

#include "actors/SplinePath.h"

class CAiSplinePath : public CSplinePath {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static CEntity* CreateFunc();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CAiSplinePath();

  // The spline path's own set-up (which builds the segments), then the key timing; false
  // when the spline path's set-up fails.
  bool setup(String& error, CStrList& warnings) override;
  // Sets each key's duration to its segment's arc length.
  void timeKeysByLength();
};
