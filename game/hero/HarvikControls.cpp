// The hero's controls, camera and music. Least form until they are built: the combat
// character's own gamepad handling and camera.
#include "game/hero/Harvik.h"

void CHarvik::vCalculateViewPos(float dt) { CBCCharacter::vCalculateViewPos(dt); }
void CHarvik::vGamepadUpdate(float dt) { CBCCharacter::vGamepadUpdate(dt); }
void CHarvik::vUpdateJoystickState(float fStickMagnitude) { CBCCharacter::vUpdateJoystickState(fStickMagnitude); }
void CHarvik::vSendMotionEvent() {}
void CHarvik::vUpdateCameraOverrideAndMusic(float /*dt*/) {}
