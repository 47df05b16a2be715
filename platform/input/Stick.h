// Shaping of stick values.
#pragma once

// Maps |value| <= zone to 0 and stretches the rest over the full range: 0 for zone >= 1,
// value unchanged for zone <= 0.
float applyNullzone(float value, float zone);
// Maps a circular stick gate onto the square: scales (x, y) by length / max(|x|, |y|) and
// clamps both to [-1, 1]. Values within 0.0001 of the centre are left alone.
void circleToSquare(float& x, float& y);
