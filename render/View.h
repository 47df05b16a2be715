// A view of the scene: where the camera is and how the world maps into it.
#pragma once

#include "core/math/XForm.h"

class CView {
 public:
  // World to view: rows 0-2 the view's right, up and forward axes in world coordinates
  // turned into columns, row 3 the translation (points are row vectors).
  CXForm m_oWorldToView;
};
