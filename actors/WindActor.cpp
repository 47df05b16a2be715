/*
 * Keeps one wind vector built from heading, pitch and magnitude, and varies its strength at
 * random. The setters and setup rebuild the vector through computeWindVector at the maximum
 * magnitude. process and getWindVel then keep its direction and draw a new length; process stores
 * the result, while getWindVel only hands it out. initGlobalWind has to run before gWind is used.
 */
#include "actors/WindActor.h"

#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "core/math/MathUtil.h"

#include <cmath>

CWindActor* gWind = nullptr;

int CWindActor::fileVersion = 1;

CEntityClassType& CWindActor::registryEntry() {
  static CEntityClassType type("CWindActor", &CWindActor::create, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CWindActor), nullptr);
  return type;
}

void initGlobalWind() {
  // Built on the first call; later calls set the same pointer again.
  static CWindActor ourWind;
  gWind = &ourWind;
}

void CWindActor::computeWindVector() {
  const float kDegrees = 0.017453292f;
  const float heading = m_fHeading * kDegrees;
  const float pitch = m_fPitch * kDegrees;
  // Heading 0 points along +z and heading 90 along +x. A positive pitch tips the direction down,
  // so pitch 90 gives (0, -1, 0).
  const CVector direction(std::sin(heading) * std::cos(pitch), -std::sin(pitch), std::cos(heading) * std::cos(pitch));
  const float length = direction.length();
  const CVector scaled = length > 0.0f ? direction * (m_fMagnitudeMax / length) : CVector(0.0f, 0.0f, 0.0f);
  CMatrix orientation;
  orientation.genMatrix(getOrientation());
  m_vecWind = orientation.xformB2I(scaled);
}

void CWindActor::setHeading(float heading) {
  // Written as a negated range test so that NaN is refused too.
  if (!(heading >= 0.0f && heading <= 360.0f)) return;
  m_fHeading = heading;
  computeWindVector();
}

void CWindActor::setPitch(float pitch) {
  if (!(pitch >= -180.0f && pitch <= 180.0f)) return;
  m_fPitch = pitch;
  computeWindVector();
}

void CWindActor::setMagnitudeMax(float magnitude) {
  if (!(magnitude >= 0.0f)) return;
  m_fMagnitudeMax = magnitude;
  computeWindVector();
}

void CWindActor::setMagnitudeMin(float magnitude) {
  if (!(magnitude >= 0.0f)) return;
  m_fMagnitudeMin = magnitude;
  computeWindVector();
}

CVector CWindActor::drawWind() const {
  // With a minimum of 2, a maximum of 6 and a draw of 0.25, the magnitude is 3.
  const float magnitude = m_fMagnitudeMin + (m_fMagnitudeMax - m_fMagnitudeMin) * fRandUnit();
  const float length = m_vecWind.length();
  return length > 0.0f ? m_vecWind * (magnitude / length) : m_vecWind;
}

void CWindActor::process(float dt) { m_vecWind = drawWind(); }

bool CWindActor::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  m_actorFlags &= ~(kFlagCollides | kFlagListedForRendering);
  const CBoundingBox3D box(CVector(-m_vecSize.x * 0.5f, 0.0f, -m_vecSize.z * 0.5f),
                           CVector(m_vecSize.x * 0.5f, m_vecSize.y, m_vecSize.z * 0.5f));
  setBoundingBox(box);
  // The default size of 5 by 9 by 5 has a diagonal of about 11.45, so the radius becomes 22.
  m_fRadius = std::ceil(10.0f + (box.max - box.min).length());
  computeWindVector();
  return true;
}

bool CWindActor::getWindVel(const CVector& position, CVector* velocity) {
  *velocity = drawWind();
  return true;
}

CDisplayListNode* CWindActor::addToDisplayList(CDisplayList& displayList) {
  addMyBoxToDisplayList(displayList, 0x20808000u);
  return nullptr;
}
