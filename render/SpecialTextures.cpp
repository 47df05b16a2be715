/*
 * Defines the one global special-texture table, zeroed at program start.
 */
#include "render/SpecialTextures.h"

SSpecialTextureTable gSpecialTextures;
