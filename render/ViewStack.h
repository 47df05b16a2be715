// One instance level of the render device: how points of one object space reach the
// camera. Level 0 is the camera level (world space, less the origin); every instance push
// adds a level for an object placed within the one before.
#pragma once

#include "core/math/Vector.h"
#include "core/math/XForm.h"

struct SViewStack {
  // Object space to camera space, points as row vectors: rows 0-2 the rotation R with its
  // column 0 scaled by the horizontal zoom and column 1 by the vertical zoom, so that the
  // perspective view volume is |x| <= z, |y| <= z; row 3 the translation, -(v . column j
  // of R) for the view position v below.
  CXForm m_oViewMatrix;
  // The camera position expressed in this level's object space.
  CVector m_vViewPosition;
  // The same transform without the zoom: camera space in world units, x right, y up and z
  // forward. The graphics back end takes this one and applies the zoom in its projection.
  CXForm m_oUnscaledViewMatrix;
};
