/*
 * Counts binds of non-null palettes in the menu's host record.
 */
#include "sdk/hbm/TPL.h"

#include "sdk/hbm/HBMHost.h"

void TPLBind(TPLPalette* palette) {
  if (palette) HBMHostCountTPLBind();
}
