// The level's sky: up to 50 layers (render/SkyBase.h) drawn behind the world around the
// camera, turned as a whole by three angles that ease toward targets set by scripts. Each
// layer belongs to a numbered sky group, and a room names the group it shows by its sky
// index. A lightning flash brightens the screen with a scripted envelope.
//
// The sky block of the level geometry set file (little-endian, no magic): the layer count
// (at most 50), per layer its kind and the kind's blocks, the moon's direction (3 floats)
// and colour (3 ints), then always 50 sky groups. Main thread only.
#pragma once

#include "core/math/EulerAngles.h"

class CInStream;
class CStrList;
class SkyBoxLayerInfo;
class String;

class CSkyBox {
 public:
  static const int kMaxLayers = 50;

  // The script class (no size), the global "@CSkyBox gSkyBox" and the methods showLayer
  // and setLightning; a call on null reports "CSkyBox::<method> - called on NULL object".
  static void initClass();

  CSkyBox();
  ~CSkyBox();
  CSkyBox(const CSkyBox&) = delete;
  CSkyBox& operator=(const CSkyBox&) = delete;

  // Reads the sky block. False for a refused layer kind (after the whole block is read),
  // for a layer whose data fails (at once), and, with the error filled in, for a count
  // outside 0 to 50, a star count outside 0 to 256 or a block cut short.
  bool LoadBinary(CInStream& stream, String& error, CStrList& warnings);
  // The slot holds a new layer of the kind (kept when it already holds that kind); false
  // when it holds none afterwards (a kind outside 1 to 5, a slot outside 0 to 49).
  bool SetLayerType(int slot, int kind);
  // The sky as the program finds it at start: empty, no flash drawn, and no sky group drawn
  // yet, so that the first draw prepares the layers again. The group drawn last is kept
  // across levels; a game started again in the same process (the tests' runs) would
  // otherwise start its first level's sky from where the last run left it.
  void init();
  // Empties the slots; angles, groups and flash timing to 0.
  void reset();
  void freeMemory() { reset(); }
  bool isEmpty() const;
  // Cache and ReInit of every active layer in slot order; false with the layer's error
  // at the first that fails.
  bool cache(String& error, CStrList& warnings);
  bool reinit(String& error, CStrList& warnings);
  // The layers, the easing of the angles toward their targets and the flash clock.
  void process(float dt);
  void setAngles(float pitch, float bank, float heading, bool snap);
  // Draws the layers of one sky group, then the lightning flash.
  void draw(int group);

  // The script methods. showLayer refuses a slot that holds no layer (a native-call error)
  // and answers false; setLightning starts a flash of attack + sustain + decay seconds.
  bool showLayer(int layer, bool show);
  void setLightning(float attack, float sustain, float decay);

  SkyBoxLayerInfo* getLayer(int slot) const { return slot >= 0 && slot < kMaxLayers ? m_apoLayers[slot] : nullptr; }
  int getSkyGroup(int slot) const { return slot >= 0 && slot < kMaxLayers ? m_anSkyGroups[slot] : 0; }
  float getFlashIntensity() const { return m_fFlashIntensity; }
  float getFlashTimeLeft() const { return m_fFlashTimeLeft; }
  const CEulerAngles& getAngles() const { return m_oCurrentAngles; }
  const CEulerAngles& getTargetAngles() const { return m_oTargetAngles; }

 private:
  bool readBlockTail(CInStream& stream);
  void drawFlash();

  SkyBoxLayerInfo* m_apoLayers[kMaxLayers];
  CEulerAngles m_oTargetAngles;
  CEulerAngles m_oCurrentAngles;
  float m_fFlashTimeLeft;
  float m_fFlashAttack;
  float m_fFlashSustain;
  float m_fFlashDecay;
  float m_fFlashIntensity;
  int m_anSkyGroups[kMaxLayers];
  int m_nLastDrawnGroup;
};

extern CSkyBox the_SkyBox;
extern CSkyBox* gSkyBox;
