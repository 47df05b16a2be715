// Registration of the animation tree node classes in the skeletal blend class registry
// (gSkeletalBlendClassTypeRegistry), whose class list every skeleton file must match.
#pragma once

// Registers the ten classes, in their fixed order, with their properties; the game calls
// it once at start-up, and later calls change nothing.
void initAnimationSystemClasses();
