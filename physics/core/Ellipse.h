// The distance from a point to an ellipse in the plane, as the colliders and the cylinder
// tests use it.
#pragma once

// A 2D ellipse: two leading floats the distance routine does not read, a 2 by 2 frame that
// maps a point into the ellipse's own axes (local x = m00 px + m01 py, local y = m10 px +
// m11 py), and the semi-axes a (local x) and b (local y).
struct SEllipse {
  float m_fSpare0, m_fSpare1;
  float m00, m01, m10, m11;
  float a, b;
};

// Distance from the point (two floats) to the ellipse, negative inside; the closest point
// and the unit outward normal there (both in the caller's frame) into closest and normal.
// Start mode 0 starts the Newton steps at t = 0 inside and sqrt((x^2 + y^2) max(a^2, b^2))
// outside; any other mode at the larger root of (t + a^2)(t + b^2) = a^2 x^2 + b^2 y^2.
// When the steps do not settle, or the closest point would divide by zero, the point
// itself is taken as the closest point with (x, y) as the gradient.
float distPtEll(const float* point, const SEllipse& ellipse, float* closest, float* normal, int startMode);
