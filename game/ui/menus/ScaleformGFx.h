// The vector-UI glue of the front-end menus: the controller side of it that the platform
// layer drives. The glue exists once the vector-UI kit is set up; until then gScaleform is
// null and every caller checks it.
#pragma once

class CScaleformGFx {
 public:
  CScaleformGFx();
  virtual ~CScaleformGFx();

  // Discards the pending controller input of one controller slot.
  virtual void clearControllerInput(int slot);
  // Hands the frame's controller input of every slot to the movies; dt in seconds.
  virtual void handleAllControllerInput(float dt);
};

extern CScaleformGFx* gScaleform;
