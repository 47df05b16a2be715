// The game's script globals and the few free functions game code calls beside them.
#pragma once

// Starts a screen fade to the colour (opacity, red, green, blue, each 0 to 255) over the
// seconds; a component outside 0..255, a negative time or a value that is no number
// changes nothing.
void fade(float opacity, float r, float g, float b, float duration);
