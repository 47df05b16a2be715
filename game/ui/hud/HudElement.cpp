/*
 * Blends an element's position, bank, scale, opacity and colour over time and draws it as part of
 * a tree. Each setter picks a start, lets blendTimes work out the time left and the length, and
 * stores the value at once; process then recomputes the values before it takes the seconds off.
 * State changes made by activate, deactivate and process pass through changeState, which runs the
 * leave and enter hooks. Updates, input and drawing go down the child lists, while the screen
 * getters climb the parent pointers, so addChild sets both links.
 */
#include "game/ui/hud/HudElement.h"

#include "framework/EditorTools.h"
#include "render/BitFont.h"
#include "render/Mini3D.h"

#include <cmath>
#include <cstdio>

namespace {

const float kHudTwoPi = 6.28318530718f;

// Blends each byte of the colour by itself, since blending the whole number would carry between
// channels. Fractions are dropped: from 0x00 to 0xff with half the time left gives 127.5, stored
// as 127. The clamp keeps a channel from spilling into the next one and avoids converting a
// negative float to unsigned.
uint32_t blendColor(uint32_t start, uint32_t target, float timeLeft, float length) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float from = static_cast<float>((start >> shift) & 0xffu);
    const float to = static_cast<float>((target >> shift) & 0xffu);
    float value = std::floor(CHudElement::blendValue(from, to, timeLeft, length));
    value = value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value;
    result |= static_cast<uint32_t>(value) << shift;
  }
  return result;
}

// The device colour, saved and set to opaque white for as long as it lives.
struct SHudWhiteColour {
  float afSaved[4];
  SHudWhiteColour() {
    CMini3D::getARGB(&afSaved[0], &afSaved[1], &afSaved[2], &afSaved[3]);
    CMini3D::setARGB(1.0f, 1.0f, 1.0f, 1.0f);
  }
  ~SHudWhiteColour() { CMini3D::setARGB(afSaved[0], afSaved[1], afSaved[2], afSaved[3]); }
};

void countDown(float* timeLeft, float seconds) {
  *timeLeft -= seconds;
  // Stopping at zero keeps blendValue from overshooting: -0.1 left of a length of 1 would give 1.1
  // of the way to the target.
  if (*timeLeft < 0.0f) *timeLeft = 0.0f;
}

}  // namespace

// The inner offset goes through this transform's rotation and scale before this offset is added.
// An outer scale of 2 at (10, 0) with an inner offset of (3, 4) gives (16, 8). Swapping the
// operands gives a different result.
SHudTransform SHudTransform::operator*(const SHudTransform& inner) const {
  SHudTransform out;
  out.a = a * inner.a + c * inner.b;
  out.b = b * inner.a + d * inner.b;
  out.c = a * inner.c + c * inner.d;
  out.d = b * inner.c + d * inner.d;
  out.tx = a * inner.tx + c * inner.ty + tx;
  out.ty = b * inner.tx + d * inner.ty + ty;
  return out;
}

CHudElement::CHudElement() { CHudElement::reset(); }

CHudElement::~CHudElement() = default;

void CHudElement::reset() {
  m_bEnabled = true;
  m_eState = eState_Active;
  m_fStateTimeLeft = m_fStateTime = 0.0f;
  m_vecPos = m_vecPosStart = m_vecPosTarget = CVector(0.0f, 0.0f, 0.0f);
  m_fPosTimeLeft = m_fPosTime = 0.0f;
  m_fBank = m_fBankStart = m_fBankTarget = m_fBankTimeLeft = m_fBankTime = 0.0f;
  m_fScale = m_fScaleStart = m_fScaleTarget = 1.0f;
  m_fScaleTimeLeft = m_fScaleTime = 0.0f;
  m_fOpacity = m_fOpacityStart = m_fOpacityTarget = 1.0f;
  m_fOpacityTimeLeft = m_fOpacityTime = 0.0f;
  m_uColor = m_uColorStart = m_uColorTarget = 0xffffffffu;
  m_fColorTimeLeft = m_fColorTime = 0.0f;
  m_poParent = nullptr;
  // A child's own reset clears its parent pointer, so emptying the list afterwards leaves neither
  // side linked. A derived class that wants children must add them again after calling this.
  for (int i = 0; i < m_aoChildren.n(); ++i) m_aoChildren[i]->reset();
  m_aoChildren.n(0);
}

// With an earlier length, the share already run becomes the share still to run. An opacity going
// from 0 to 1 over 2 seconds with 0.5 left stands at 0.75; sent back to 0 over 1 second it gets
// 0.75 left of 1, and from a start of 1 that is again 0.75. A finished blend has nothing left, so
// the new one gets its full time. A time of zero or less clears the length, which makes blendValue
// return the target.
void CHudElement::blendTimes(float newTime, float* timeLeft, float* length) {
  if (newTime > 0.0f && *length > 0.0f) {
    *timeLeft = newTime * (1.0f - *timeLeft / *length);
    *length = newTime;
  } else {
    *timeLeft = *length = newTime;
  }
}

float CHudElement::blendValue(float start, float target, float timeLeft, float length) {
  // Handles a jump without a blend and also keeps the division below from dividing by zero.
  if (length <= 0.0f) return target;
  return start + (1.0f - timeLeft / length) * (target - start);
}

void CHudElement::setPosition(float x, float y, float time) {
  const CVector target(x, y, 0.0f);
  // The start must match the case blendTimes takes: the old target when the time is turned round,
  // the current value when it starts afresh or jumps. The other setters choose their start by the
  // same test.
  if (time > 0.0f && m_fPosTime > 0.0f) m_vecPosStart = m_vecPosTarget;
  else m_vecPosStart = m_vecPos;
  m_vecPosTarget = target;
  blendTimes(time, &m_fPosTimeLeft, &m_fPosTime);
  m_vecPos.x = blendValue(m_vecPosStart.x, m_vecPosTarget.x, m_fPosTimeLeft, m_fPosTime);
  m_vecPos.y = blendValue(m_vecPosStart.y, m_vecPosTarget.y, m_fPosTimeLeft, m_fPosTime);
  m_vecPos.z = 0.0f;
}

void CHudElement::setBank(float bank, float time) {
  m_fBankStart = time > 0.0f && m_fBankTime > 0.0f ? m_fBankTarget : m_fBank;
  m_fBankTarget = bank;
  blendTimes(time, &m_fBankTimeLeft, &m_fBankTime);
  m_fBank = blendValue(m_fBankStart, m_fBankTarget, m_fBankTimeLeft, m_fBankTime);
}

void CHudElement::setScale(float scale, float time) {
  m_fScaleStart = time > 0.0f && m_fScaleTime > 0.0f ? m_fScaleTarget : m_fScale;
  m_fScaleTarget = scale;
  blendTimes(time, &m_fScaleTimeLeft, &m_fScaleTime);
  m_fScale = blendValue(m_fScaleStart, m_fScaleTarget, m_fScaleTimeLeft, m_fScaleTime);
}

void CHudElement::setOpacity(float opacity, float time) {
  m_fOpacityStart = time > 0.0f && m_fOpacityTime > 0.0f ? m_fOpacityTarget : m_fOpacity;
  m_fOpacityTarget = opacity;
  blendTimes(time, &m_fOpacityTimeLeft, &m_fOpacityTime);
  m_fOpacity = blendValue(m_fOpacityStart, m_fOpacityTarget, m_fOpacityTimeLeft, m_fOpacityTime);
}

void CHudElement::setColor(uint32_t color, float time) {
  m_uColorStart = time > 0.0f && m_fColorTime > 0.0f ? m_uColorTarget : m_uColor;
  m_uColorTarget = color;
  blendTimes(time, &m_fColorTimeLeft, &m_fColorTime);
  m_uColor = blendColor(m_uColorStart, m_uColorTarget, m_fColorTimeLeft, m_fColorTime);
}

// Becoming inactive sets the opacity with no time, which also clears the blend length, so the next
// activation starts from the current opacity with its full time.
void CHudElement::fadeWithState(int state, float time) {
  switch (state) {
    case eState_Inactive: setOpacity(0.0f, 0.0f); break;
    case eState_Activating: setOpacity(1.0f, time); break;
    case eState_Active: setOpacity(1.0f, 0.0f); break;
    case eState_Deactivating: setOpacity(0.0f, time); break;
    default: break;
  }
}

// The leave hook still sees the old state's time, while the enter hook runs with the new times but
// the old m_eState. The state is stored last, so a state change made inside enter would be
// overwritten here.
void CHudElement::changeState(int state, float timeLeft, float length) {
  leave(m_eState, m_fStateTimeLeft);
  m_fStateTimeLeft = timeLeft;
  m_fStateTime = length;
  enter(state, timeLeft);
  m_eState = state;
}

// An element already activating or active is left alone. One caught while deactivating gets the
// time matching the part already gone: with 0.25 left of 1 second, a fade of 2 seconds starts with
// 1.5 left. A fade of zero goes straight to active.
void CHudElement::activate(float fade) {
  if (!m_bEnabled) return;
  if (m_eState == eState_Inactive) {
    if (fade > 0.0f) changeState(eState_Activating, fade, fade);
    else changeState(eState_Active, 0.0f, 0.0f);
  } else if (m_eState == eState_Deactivating) {
    if (fade > 0.0f && m_fStateTime > 0.0f)
      changeState(eState_Activating, fade * (1.0f - m_fStateTimeLeft / m_fStateTime), fade);
    else changeState(eState_Active, 0.0f, 0.0f);
  }
}

// Mirrors activate but doesn't look at m_bEnabled, so a disabled element can still be hidden.
// Inactive and deactivating elements are unaffected, which makes repeated calls harmless.
void CHudElement::deactivate(float fade) {
  if (m_eState == eState_Activating) {
    if (fade > 0.0f && m_fStateTime > 0.0f)
      changeState(eState_Deactivating, fade * (1.0f - m_fStateTimeLeft / m_fStateTime), fade);
    else changeState(eState_Inactive, 0.0f, 0.0f);
  } else if (m_eState == eState_Active) {
    if (fade > 0.0f) changeState(eState_Deactivating, fade, fade);
    else changeState(eState_Inactive, 0.0f, 0.0f);
  }
}

void CHudElement::process(float seconds) {
  // No time runs while inactive, so blends set on a hidden element wait until it is activated.
  if (m_eState == eState_Inactive) return;
  m_vecPos.x = blendValue(m_vecPosStart.x, m_vecPosTarget.x, m_fPosTimeLeft, m_fPosTime);
  m_vecPos.y = blendValue(m_vecPosStart.y, m_vecPosTarget.y, m_fPosTimeLeft, m_fPosTime);
  // Keeps the bank from 0 up to a full turn. fmod keeps the sign of its input, so a quarter turn
  // backwards, about -1.57, needs the full turn added and becomes about 4.71. The start and target
  // stay unwrapped, so a blend may cover several turns.
  m_fBank = std::fmod(blendValue(m_fBankStart, m_fBankTarget, m_fBankTimeLeft, m_fBankTime), kHudTwoPi);
  if (m_fBank < 0.0f) m_fBank += kHudTwoPi;
  m_fScale = blendValue(m_fScaleStart, m_fScaleTarget, m_fScaleTimeLeft, m_fScaleTime);
  m_fOpacity = blendValue(m_fOpacityStart, m_fOpacityTarget, m_fOpacityTimeLeft, m_fOpacityTime);
  m_uColor = blendColor(m_uColorStart, m_uColorTarget, m_fColorTimeLeft, m_fColorTime);
  for (int i = 0; i < m_aoChildren.n(); ++i) m_aoChildren[i]->process(seconds);
  // Tested before the countdown, so a transition ends one call after its time reaches zero: with
  // 0.1 left and steps of 0.2, the first call brings it to 0 and the second changes the state.
  if (m_fStateTimeLeft <= 0.0f) {
    if (m_eState == eState_Deactivating) changeState(eState_Inactive, 0.0f, 0.0f);
    else if (m_eState == eState_Activating) changeState(eState_Active, 0.0f, 0.0f);
  }
  countDown(&m_fStateTimeLeft, seconds);
  countDown(&m_fPosTimeLeft, seconds);
  countDown(&m_fBankTimeLeft, seconds);
  countDown(&m_fScaleTimeLeft, seconds);
  countDown(&m_fOpacityTimeLeft, seconds);
  countDown(&m_fColorTimeLeft, seconds);
}

void CHudElement::processInput(float seconds) {
  // Input stops for the whole subtree as soon as it starts to deactivate, although process and
  // render carry on until it is inactive.
  if (m_eState == eState_Inactive || m_eState == eState_Deactivating) return;
  for (int i = 0; i < m_aoChildren.n(); ++i) m_aoChildren[i]->processInput(seconds);
}

void CHudElement::render() {
  if (m_eState == eState_Inactive) return;
  for (int i = 0; i < m_aoChildren.n(); ++i) {
    // Made anew for each child, so a device colour one child sets is put back before the next is
    // drawn.
    SHudWhiteColour white;
    m_aoChildren[i]->render();
  }
  // The fonts are flushed while the colour is white; the caller's colour returns when this goes
  // out of scope.
  SHudWhiteColour white;
  CBitFont::flushAllFonts();
}

void CHudElement::renderDebug(float& x, float& y) {
  static const char* const kStateNames[] = {"inactive", "activating", "active", "deactivating"};
  CBitFont* font = gEdFont;
  // Without the debug font the cursor stays where it was.
  if (font == nullptr) return;
  const float line = static_cast<float>(font->getCharHeight("X"));
  char text[128];
  auto write = [&]() {
    font->drawText(text, static_cast<int>(x), static_cast<int>(y), 0xffffffffu, 0);
    y += line;
  };
  // The names are indexed by the state's number, so their order must follow EState; a number
  // outside it prints as a question mark.
  const char* state = m_eState >= 0 && m_eState <= eState_Deactivating ? kStateNames[m_eState] : "?";
  std::snprintf(text, sizeof text, "[%.2f/%.2f] state: %s", m_fStateTimeLeft, m_fStateTime, state);
  write();
  std::snprintf(text, sizeof text, "[%.2f/%.2f] pos: [%.2f, %.2f, %.2f] | [%.2f, %.2f, %.2f]", m_fPosTimeLeft,
                m_fPosTime, m_vecPos.x, m_vecPos.y, m_vecPos.z, m_vecPosTarget.x, m_vecPosTarget.y, m_vecPosTarget.z);
  write();
  std::snprintf(text, sizeof text, "[%.2f/%.2f] bank: %.2f | %.2f", m_fBankTimeLeft, m_fBankTime, m_fBank, m_fBankTarget);
  write();
  std::snprintf(text, sizeof text, "[%.2f/%.2f] scale: %.2f | %.2f", m_fScaleTimeLeft, m_fScaleTime, m_fScale,
                m_fScaleTarget);
  write();
  std::snprintf(text, sizeof text, "[%.2f/%.2f] opacity: %.2f | %.2f", m_fOpacityTimeLeft, m_fOpacityTime, m_fOpacity,
                m_fOpacityTarget);
  write();
  std::snprintf(text, sizeof text, "[%.2f/%.2f] color: 0x%x | 0x%x", m_fColorTimeLeft, m_fColorTime, m_uColor,
                m_uColorTarget);
  write();
  std::snprintf(text, sizeof text, "transform");
  write();
  const SHudTransform t = getLocalToScreenTransform();
  const float rows[3][3] = {{t.a, t.c, t.tx}, {t.b, t.d, t.ty}, {0.0f, 0.0f, 1.0f}};
  for (const auto& row : rows) {
    std::snprintf(text, sizeof text, "| %0.02f %0.02f %0.02f |", row[0], row[1], row[2]);
    write();
  }
}

// The list isn't searched, so a child added twice is updated and drawn twice. An element must not
// be added below itself, or the walks up the parents would never end.
void CHudElement::addChild(CHudElement* child) {
  if (child == nullptr) return;
  child->m_poParent = this;
  const int count = m_aoChildren.n();
  m_aoChildren.n(count + 1);
  m_aoChildren[count] = child;
}

// With a bank of a quarter turn, a scale of 2 and a position of (10, 5), the local point (1, 0)
// lands on (10, 7).
SHudTransform CHudElement::getTransform() const {
  const float cosine = std::cos(m_fBank) * m_fScale, sine = std::sin(m_fBank) * m_fScale;
  return SHudTransform{cosine, sine, -sine, cosine, m_vecPos.x, m_vecPos.y};
}

SHudTransform CHudElement::getLocalToScreenTransform() const {
  SHudTransform transform = getTransform();
  // Goes from the nearest parent to the root, putting each ancestor on the left so that it applies
  // after everything below it.
  for (const CHudElement* parent = m_poParent; parent != nullptr; parent = parent->m_poParent)
    transform = parent->getTransform() * transform;
  return transform;
}

CVector CHudElement::getScreenPosition() const {
  const SHudTransform transform = getLocalToScreenTransform();
  return CVector(transform.tx, transform.ty, 0.0f);
}

// Multiplying the scales is enough because each element scales both axes alike.
float CHudElement::getScreenScale() const {
  float scale = m_fScale;
  for (const CHudElement* parent = m_poParent; parent != nullptr; parent = parent->m_poParent) scale *= parent->m_fScale;
  return scale;
}

// Opacities multiply, so a half-faded child of a half-faded parent shows at 0.25.
float CHudElement::getScreenOpacity() const {
  float opacity = m_fOpacity;
  for (const CHudElement* parent = m_poParent; parent != nullptr; parent = parent->m_poParent)
    opacity *= parent->m_fOpacity;
  return opacity;
}

// The sum isn't wrapped and can exceed a full turn.
float CHudElement::getScreenBank() const {
  float bank = m_fBank;
  for (const CHudElement* parent = m_poParent; parent != nullptr; parent = parent->m_poParent) bank += parent->m_fBank;
  return bank;
}
