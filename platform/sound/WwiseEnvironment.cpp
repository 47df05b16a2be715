/*
 * Gives a placed volume its editable properties, its life in the sound engine's table and its
 * inside test. initClass has to run before a level can create the class by name; setup then sizes
 * the bounding box from triggerSize and enters the volume in gSound, and the destructor takes it
 * out. codePoint tests a point against the same size in the volume's own axes, and
 * vGetEnvironmentSettings hands over the names and ratios as they were set.
 */
#include "platform/sound/WwiseEnvironment.h"

#include "actors/EnabledState.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

int CWwiseEnvironment::fileVersion = 35;

namespace {
// The height test is widened a little so a point on the floor or ceiling counts as inside.
const float kHeightSlack = 0.01f;
// Any other shape value is treated as the box.
const int kShapeCylinder = 1;
}  // namespace

CEntityClassType& CWwiseEnvironment::registryEntry() {
  // Built on the first call, so the entry exists whenever another class or initClass asks for it,
  // whatever the order of static initialization.
  static CEntityClassType type("CWwiseEnvironment", &CWwiseEnvironment::CreateFunc, &fileVersion, 35,
                               &CActor::registryEntry(), sizeof(CWwiseEnvironment), nullptr);
  return type;
}

void CWwiseEnvironment::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  typedef CWwiseEnvironment S;
  // The last number of each entry is the member's size in bytes and has to follow its type: 4 for
  // an int or float, 12 for a vector of three floats, kNameLength for a name.
  type.add(P::kTypeInt, "Shape", "shape", ENTITY_MEMBER_OFFSET(S, shape), true, 4);
  type.add(P::kTypeVector, "Size", "triggerSize", ENTITY_MEMBER_OFFSET(S, triggerSize), true, 12);
  type.add(P::kTypeCString, "Environment 1", "m_szEnvironment1Name", ENTITY_MEMBER_OFFSET(S, m_szEnvironment1Name),
           true, kNameLength);
  type.add(P::kTypeFloat, "Percentage for Environment 1", "m_nEnvironment1Ratio",
           ENTITY_MEMBER_OFFSET(S, m_nEnvironment1Ratio), true, 4);
  type.add(P::kTypeCString, "Environment 2", "m_szEnvironment2Name", ENTITY_MEMBER_OFFSET(S, m_szEnvironment2Name),
           true, kNameLength);
  type.add(P::kTypeFloat, "Percentage for Environment 2", "m_nEnvironment2Ratio",
           ENTITY_MEMBER_OFFSET(S, m_nEnvironment2Ratio), true, 4);
  type.add(P::kTypeCString, "Environment 3", "m_szEnvironment3Name", ENTITY_MEMBER_OFFSET(S, m_szEnvironment3Name),
           true, kNameLength);
  type.add(P::kTypeFloat, "Percentage for Environment 3", "m_nEnvironment3Ratio",
           ENTITY_MEMBER_OFFSET(S, m_nEnvironment3Ratio), true, 4);
  type.add(P::kTypeCString, "Environment 4", "m_szEnvironment4Name", ENTITY_MEMBER_OFFSET(S, m_szEnvironment4Name),
           true, kNameLength);
  type.add(P::kTypeFloat, "Percentage for Environment 4", "m_nEnvironment4Ratio",
           ENTITY_MEMBER_OFFSET(S, m_nEnvironment4Ratio), true, 4);
}

void CWwiseEnvironment::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CWwiseEnvironment", "CActor", sizeof(CWwiseEnvironment));
}

CWwiseEnvironment::CWwiseEnvironment()
    : shape(0), triggerSize(10.0f, 10.0f, 9.0f), m_szEnvironment1Name(), m_nEnvironment1Ratio(1.0f),
      m_szEnvironment2Name(), m_nEnvironment2Ratio(1.0f), m_szEnvironment3Name(), m_nEnvironment3Ratio(1.0f),
      m_szEnvironment4Name(), m_nEnvironment4Ratio(1.0f) {}

// Also runs for a volume whose setup failed or was never called, which is then not in the table.
CWwiseEnvironment::~CWwiseEnvironment() { gSound->unregisterEnvironmentObject(this); }

bool CWwiseEnvironment::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Cleared after the base set-up, so that nothing it sets in these flags survives.
  m_actorFlags &= ~(kFlagListedForRendering | kFlagMayProcess);
  // Centred on the origin in x and z but rising from it in y: the default size of 10, 10, 9 spans
  // -5 to 5, 0 to 10 and -4.5 to 4.5.
  setBoundingBox(CBoundingBox3D(CVector(-triggerSize.x * 0.5f, 0.0f, -triggerSize.z * 0.5f),
                                CVector(triggerSize.x * 0.5f, triggerSize.y, triggerSize.z * 0.5f)));
  gSound->registerEnvironmentObject(this);
  return true;
}

int CWwiseEnvironment::getSaveStateSize() { return getEnabledStateSize(*this); }

void CWwiseEnvironment::saveState(COutStream& stream) { saveEnabledState(*this, stream); }

bool CWwiseEnvironment::loadState(CInStream& stream, String& error) {
  return loadEnabledState(*this, "CWwiseEnvironment", stream, error);
}

int CWwiseEnvironment::codePoint(const CVector& point) const {
  CMatrix oRotation;
  oRotation.genMatrix(getOrientation());
  CVector d = point - getWorldPosition();
  const float(*m)[3] = oRotation.m;
  // Each local coordinate is the offset's dot product with one column of the matrix. That applies
  // the transpose, which for a rotation is the inverse, so world space turns into local space
  // without inverting anything.
  float x = d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0];
  float y = d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1];
  float z = d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2];
  // A point exactly on the dividing plane counts as side 1.
  int nSide = x < 0.0f ? -1 : 1;
  float fHalfX = triggerSize.x * 0.5f;
  float fHalfZ = triggerSize.z * 0.5f;
  if (x < -fHalfX || x > fHalfX || y < -kHeightSlack || y > triggerSize.y + kHeightSlack || z < -fHalfZ || z > fHalfZ) {
    return nSide;
  }
  if (shape != kShapeCylinder) return 0;
  // Scales the ellipse to a unit circle. At size 10 by 9, the point x 3, z 3 gives 0.36 + 0.44 =
  // 0.80 and is inside; x 4.5, z 4 gives 0.81 + 0.79 = 1.60 and is outside, though the box holds
  // it. A zero width divides 0 by 0, and the comparison then fails, so the point is outside.
  float fU = 2.0f * x / triggerSize.x;
  float fV = 2.0f * z / triggerSize.z;
  return fU * fU + fV * fV <= 1.0f ? 0 : nSide;
}

void CWwiseEnvironment::vGetEnvironmentSettings(CSoundEngine::SoundEnvironmentValue& value1,
                                                CSoundEngine::SoundEnvironmentValue& value2,
                                                CSoundEngine::SoundEnvironmentValue& value3,
                                                CSoundEngine::SoundEnvironmentValue& value4) const {
  value1 = {m_szEnvironment1Name, m_nEnvironment1Ratio, 0.0f};
  value2 = {m_szEnvironment2Name, m_nEnvironment2Ratio, 0.0f};
  value3 = {m_szEnvironment3Name, m_nEnvironment3Ratio, 0.0f};
  value4 = {m_szEnvironment4Name, m_nEnvironment4Ratio, 0.0f};
}
