// The vector-UI glue of the front-end menus: the controller side of it that the platform
// layer drives. The glue exists once the vector-UI kit is set up; until then gScaleform is
// null and every caller checks it.
#pragma once

class COutStream;

class CScaleformGFx {
 public:
  CScaleformGFx();
  virtual ~CScaleformGFx();

  // Discards the pending controller input of one controller slot.
  virtual void clearControllerInput(int slot);
  // Hands the frame's controller input of every slot to the movies; dt in seconds.
  virtual void handleAllControllerInput(float dt);
  // Releases the movies and the kit's resources; the game base calls it at shut-down.
  virtual void kill();
  // Loads and drops the assets the level's menus share; the level loader brackets a level
  // with them.
  virtual void loadAssetCache();
  virtual void unloadAssetCache();
  // One line per movie and the kit's memory; with detail, per asset.
  virtual void getMemoryUsageReport(COutStream& stream, bool bDetail);
};

extern CScaleformGFx* gScaleform;
