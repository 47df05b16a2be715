// Clipping a segment to an oriented box, as the box colliders and the collision library's
// box tests use it.
#pragma once

// Clips the segment a to b (three floats each, moved in place) to the box given by its
// centre, a rotation of three rows of four floats whose columns are the box axes, and its
// three half extents, one axis slab at a time. False when nothing of the segment is left
// inside (a and b are then unspecified). A segment without length is kept when its point
// lies inside.
bool clipSegToBox(float* a, float* b, const float* centre, const float* rotation, const float* halfExtents);
