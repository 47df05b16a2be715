// The overlay's engine-drawn elements: a small retained tree drawn over the scene. Every
// element has a four-state life (inactive, activating, active, deactivating) with a
// transition time, and five properties (position, bank, scale, opacity, colour), each
// blending from a start to a target over its own time. An element is drawn relative to its
// parent: its screen transform is its own combined with every ancestor's.
#pragma once

#include "core/Array.h"
#include "core/math/Vector.h"

#include <cstdint>

class textureStruct;

// Element alignments: 1 left or top, 2 right or bottom, 3 centre.
enum EHAlignment : int { eHAlign_Left = 1, eHAlign_Right = 2, eHAlign_Center = 3 };
enum EVAlignment : int { eVAlign_Top = 1, eVAlign_Bottom = 2, eVAlign_Center = 3 };

// An image description, not owned by the elements that show it.
struct SHudImage {
  textureStruct* poTexture;
  float fU0, fU1, fV0, fV1;  // left, right, top, bottom
  float fWidth, fHeight;     // screen units
};

// A 2D transform of the screen plane: x' = a x + c y + tx, y' = b x + d y + ty.
struct SHudTransform {
  float a, b, c, d, tx, ty;
  // This transform applied after the inner one.
  SHudTransform operator*(const SHudTransform& inner) const;
};

class CHudElement {
 public:
  enum EState { eState_Inactive = 0, eState_Activating = 1, eState_Active = 2, eState_Deactivating = 3 };

  CHudElement();
  virtual ~CHudElement();
  CHudElement(const CHudElement&) = delete;
  CHudElement& operator=(const CHudElement&) = delete;

  // Enabled, active, nothing blending, every value at its default, no parent; the children
  // are reset first, then the list is emptied.
  virtual void reset();
  // Only when enabled: from inactive or deactivating toward active over the fade.
  virtual void activate(float fade);
  virtual void deactivate(float fade);
  // Hooks around every state change.
  virtual void enter(int state, float time) {}
  virtual void leave(int state, float time) {}
  // The blended values for the time left, the children, the end of a transition, then
  // every time left goes down by the seconds. Nothing while inactive.
  virtual void process(float seconds);
  virtual void processInput(float seconds);
  // The children in order, each with the device colour opaque white; nothing while
  // inactive.
  virtual void render();
  // Lines with the debug font from the text cursor (x, y), which moves down a line each:
  // the state and every blended value (time left and length, current and target value),
  // then the local-to-screen transform.
  virtual void renderDebug(float& x, float& y);

  bool isActive() const { return m_eState != eState_Inactive; }
  // Sets the child's parent and appends it; the parent does not own it.
  void addChild(CHudElement* child);
  void setPosition(float x, float y, float time);
  void setBank(float bank, float time);
  void setScale(float scale, float time);
  void setOpacity(float opacity, float time);
  void setColor(uint32_t color, float time);
  // For an enter hook: the whole element fades in over the time while activating and out
  // while deactivating, and shows or hides at once on becoming active or inactive.
  void fadeWithState(int state, float time);
  float getBank() const { return m_fBank; }
  float getScale() const { return m_fScale; }
  float getOpacity() const { return m_fOpacity; }
  uint32_t getColor() const { return m_uColor; }
  // Rotation by the bank, uniform scale, then the position.
  SHudTransform getTransform() const;
  SHudTransform getLocalToScreenTransform() const;
  CVector getScreenPosition() const;
  float getScreenScale() const;
  float getScreenOpacity() const;
  float getScreenBank() const;

  // The shared blend rule: a blend reversed part-way runs back from where it stood.
  static void blendTimes(float newTime, float* timeLeft, float* length);
  // start + (1 − left / length) × (target − start); the target once the length is 0.
  static float blendValue(float start, float target, float timeLeft, float length);

  bool m_bEnabled;
  int m_eState;
  float m_fStateTimeLeft, m_fStateTime;
  CVector m_vecPos, m_vecPosStart, m_vecPosTarget;
  float m_fPosTimeLeft, m_fPosTime;
  float m_fBank, m_fBankStart, m_fBankTarget, m_fBankTimeLeft, m_fBankTime;
  float m_fScale, m_fScaleStart, m_fScaleTarget, m_fScaleTimeLeft, m_fScaleTime;
  float m_fOpacity, m_fOpacityStart, m_fOpacityTarget, m_fOpacityTimeLeft, m_fOpacityTime;
  uint32_t m_uColor, m_uColorStart, m_uColorTarget;
  float m_fColorTimeLeft, m_fColorTime;
  CHudElement* m_poParent;
  Array<CHudElement*> m_aoChildren;

 private:
  void changeState(int state, float timeLeft, float length);
};
