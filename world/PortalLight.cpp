/*
 * Reads one light record of a set file into the renderer's light description. loadBinary first
 * resets the light, then reads the fields in file order, partly straight into the light and partly
 * into locals, and checks the type, room count and texture names before it applies the locals.
 * After a failure the light keeps whatever was read directly, such as its name and position, so it
 * should be reset or loaded again before use.
 */
#include "world/PortalLight.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "render/TextureStruct.h"
#include "world/SetFileRead.h"

#include <cstring>
#include <new>

// m_poThirdTexture has to be null before the body runs, because resetLight deletes it.
CPortalLight::CPortalLight() : m_bEnabled(true), m_nSwitch2(1), m_fLightValue2(1.0f), m_poThirdTexture(nullptr) {
  resetLight();
}

CPortalLight::~CPortalLight() { delete m_poThirdTexture; }

void CPortalLight::resetLight() {
  delete m_poThirdTexture;
  m_poThirdTexture = nullptr;
  freeMemory();
  setDefaults();
  m_szName[0] = '\0';
  m_bEnabled = true;
  m_nSwitch2 = 1;
  m_fLightValue2 = 1.0f;
}

namespace {

template <typename T>
bool readLightValue(CInStream& stream, T* value) {
  return readBinary(stream, value);
}

bool readLightVector(CInStream& stream, CVector* vector) {
  // Read into locals first, so the vector changes only when all three numbers have arrived.
  float xyz[3];
  for (float& value : xyz)
    if (!readBinary(stream, &value)) return false;
  *vector = CVector(xyz[0], xyz[1], xyz[2]);
  return true;
}

// A texture name field; false when it ends early or has no terminator.
bool readLightTextureName(CInStream& stream, char (&name)[CPortalLight::kTextureNameSize], String& error) {
  if (stream.read(name, sizeof name) != static_cast<int>(sizeof name)) {
    error = "The file ends inside a light record";
    return false;
  }
  // Checked before the name is used as a C string; without a terminator, comparing it would read
  // past the array.
  if (std::memchr(name, '\0', sizeof name) == nullptr) {
    error = "A light's texture name in the file has no end";
    return false;
  }
  return true;
}

// How many of the names are neither empty nor in the shared light texture list yet.
int newLightTextureNames(const char* first, const char* second) {
  int fresh = 0, used = 0;
  // A second name equal to the first, ignoring case, counts as listed, since both share one place.
  bool firstListed = first[0] == '\0', secondListed = second[0] == '\0' || __qev_stricmp(first, second) == 0;
  for (const textureStruct& texture : CBasicLightInfo::textureList) {
    // The first empty name ends the used part of the list.
    if (texture.getName()[0] == '\0') break;
    ++used;
    firstListed = firstListed || __qev_stricmp(texture.getName(), first) == 0;
    secondListed = secondListed || __qev_stricmp(texture.getName(), second) == 0;
  }
  fresh = (firstListed ? 0 : 1) + (secondListed ? 0 : 1);
  // The count is returned only when the new names do not fit. With one place free, one new name
  // gives 0 and two give 2.
  return used + fresh <= CBasicLightInfo::kTextureListSize ? 0 : fresh;
}

}  // namespace

bool CPortalLight::loadBinary(CInStream& stream, String& error) {
  resetLight();
  const char* shortRecord = "The file ends inside a light record";
  float angles[3];
  int32_t type = 0, switches[7], roomCount = 0;
  // Once a read fails, the && chain skips all later ones, so a single test at the end covers the
  // whole record.
  bool whole = readSetText(stream, m_szName, kNameSize) && readLightVector(stream, &m_vPosition);
  for (float& angle : angles) whole = whole && readLightValue(stream, &angle);
  whole = whole && readLightValue(stream, &m_fFocalLength) && readLightValue(stream, &type) &&
          readLightValue(stream, &m_nColor) && readLightValue(stream, &m_fInnerFalloff) &&
          readLightValue(stream, &m_fFallOff);
  for (int32_t& value : switches) whole = whole && readLightValue(stream, &value);
  whole = whole && readLightValue(stream, &m_fLightValue2) && readLightVector(stream, &m_vSize) &&
          readLightValue(stream, &m_fIntensity) && readLightValue(stream, &roomCount);
  if (!whole) {
    error = shortRecord;
    return false;
  }
  // Tested while still a plain number, before it is cast to ELightType.
  if (type < 0 || type >= eLightTypeCount) {
    error.printf("Light %s has the unknown type %d", m_szName, type);
    return false;
  }
  // The light's own room list is not used; it is only passed over.
  if (!setFileCanHold(stream, roomCount, 4)) {
    error.printf("Light %s lists %d rooms, more than the file holds", m_szName, roomCount);
    return false;
  }
  for (int i = 0; i < roomCount; ++i) {
    // The numbers must be consumed although they are dropped, because the texture names follow
    // them in the stream.
    int32_t room = 0;
    if (!readLightValue(stream, &room)) {
      error = shortRecord;
      return false;
    }
  }
  char falloff[kTextureNameSize], gobo[kTextureNameSize], third[kTextureNameSize];
  if (!readLightTextureName(stream, falloff, error) || !readLightTextureName(stream, gobo, error) ||
      !readLightTextureName(stream, third, error))
    return false;
  // The light texture list is shared and fixed; a file naming more textures than it holds
  // is refused rather than filling it.
  if (newLightTextureNames(falloff, gobo) > 0) {
    error.printf("Light %s names more light textures than the %d the list holds", m_szName,
                 CBasicLightInfo::kTextureListSize);
    return false;
  }
  m_oOrientation = CEulerAngles(angles[0], angles[1], angles[2]);
  m_eLightType = static_cast<ELightType>(type);
  m_nLightSetFlag = switches[0];
  m_nLightActorFlag = switches[1];
  m_nSwitch2 = switches[2];
  m_nCastActorShadows = switches[3];
  m_nCastSetShadows = switches[4];
  m_nRenderSwitchA = switches[5];
  m_nRenderSwitchB = switches[6];
  setFalloffTexture(falloff);
  setGoboTexture(gobo);
  // An empty name leaves the pointer null, as resetLight set it.
  if (third[0] != '\0') {
    m_poThirdTexture = new (std::nothrow) textureStruct;
    if (!m_poThirdTexture) GTFO("CPortalLight::loadBinary - Out of memory");
    m_poThirdTexture->setName(third);
  }
  // Comes last because the derived values depend on the fields set above.
  precomputeStuff();
  return true;
}
