// Host stand-in for the console's texture palette files: a file read into memory is bound
// before its textures are used. Nothing here reads the file's contents.
#pragma once

struct TPLPalette;

void TPLBind(TPLPalette* palette);
