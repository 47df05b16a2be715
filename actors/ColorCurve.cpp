/*
 * Turns the file name and slot number of a placed volume into a loaded curve during set-up. The
 * shared setup calls the derived class's loadSlot, which hands its own global manager to one
 * template, so the ordinary and HDR classes differ only in manager and registration. A failed load
 * travels back through setup as false with an error text.
 */
#include "actors/ColorCurve.h"

#include "core/CString.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "render/ColorCurves.h"
#include "render/ColorCurvesHDR.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdio>

int CColorCurve::fileVersion = 1;
int CColorCurveHDR::fileVersion = 1;

namespace {

// Three separate bits, 0xD together; setup clears them and leaves the other actor flags as they
// were.
const uint32_t kColorCurveVolumeFlags = 0x1u | 0x4u | 0x8u;

template <class TManager>
bool loadColorCurveSlot(TManager* manager, const DynamicString& name, int slot, String& error, CStrList& warnings) {
  // Without a manager there is nowhere to put the curve, so set-up succeeds and the name goes
  // unchecked.
  if (!manager) return true;
  // An already cached curve is used again, so volumes that name the same file do not each load it.
  auto* curve = TManager::findCCByName(name);
  if (!curve) curve = TManager::cacheCC(name, error, warnings);
  if (!curve) {
    // The manager leaves the text empty for a wrong version.
    if (error.isEmpty()) error.printf("Can't load colour curve '%s'", static_cast<const char*>(name));
    return false;
  }
  // The cast cannot wrap, since setup returns before this point for a slot below 0.
  manager->load(static_cast<unsigned int>(slot), curve);
  return true;
}

}  // namespace

// Called once for each derived type, because the shared base has no registry entry to hold the
// properties. Only the label of the file name differs.
void CColorCurveVolume::addProperties(CEntityClassType& type, const char* fileLabel) {
  typedef CEntityProperty P;
  type.add(P::kTypeInt, "Shape", "shape", ENTITY_MEMBER_OFFSET(CColorCurveVolume, m_nShape), true, 4);
  type.add(P::kTypeVector, "Size", "size", ENTITY_MEMBER_OFFSET(CColorCurveVolume, m_vecSize), true, 12);
  type.add(P::kTypeInt, "Slot", "ccslot", ENTITY_MEMBER_OFFSET(CColorCurveVolume, m_nSlot), true, 4);
  type.add(P::kTypeString, fileLabel, "ccfilename", ENTITY_MEMBER_OFFSET(CColorCurveVolume, m_szFileName), true,
           sizeof(DynamicString));
}

bool CColorCurveVolume::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Cleared before the name and slot are looked at, so a volume that loads nothing loses these
  // flags too.
  m_actorFlags &= ~kColorCurveVolumeFlags;
  // The slot starts at -1, so a volume whose level data gives no slot passes set-up without
  // loading.
  if (m_szFileName.isEmpty() || m_nSlot < 0) return true;
  if (!loadSlot(error, warnings)) return false;
  // Its whole work: the curve waits in its slot for the view to select it.
  vNoteAct(eActShowed);
  return true;
}

void CColorCurveVolume::getFilesNeeded(CStrList& list) {
  if (m_szFileName.isEmpty()) return;
  char path[300];
  std::snprintf(path, sizeof(path), "%s\\%s", "colorcurves", static_cast<const char*>(m_szFileName));
  // The comparison ignores case: "Dusk" and "dusk" make one entry.
  for (int i = 0; i < list.getCount(); ++i)
    if (__qev_stricmp(list.get(i), path) == 0) return;
  list.add(path);
}

CEntityClassType& CColorCurve::registryEntry() {
  static CEntityClassType type("CColorCurve", &CColorCurve::create, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CColorCurve), nullptr);
  return type;
}

void CColorCurve::initClass(CEntityClassTypeRegistry* registry) {
  // The properties are added only when registerClass answers true, while the script export runs
  // either way.
  if (registryEntry().registerClass(registry)) addProperties(registryEntry(), "Color Curve File");
  OstrelVirtualMachine::exportClass("CColorCurve", "CActor", sizeof(CColorCurve));
}

bool CColorCurve::loadSlot(String& error, CStrList& warnings) {
  return loadColorCurveSlot(gColorCurvesManager, m_szFileName, m_nSlot, error, warnings);
}

CEntityClassType& CColorCurveHDR::registryEntry() {
  static CEntityClassType type("CColorCurveHDR", &CColorCurveHDR::create, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CColorCurveHDR), nullptr);
  return type;
}

void CColorCurveHDR::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) addProperties(registryEntry(), "Color Curve HDR File");
  OstrelVirtualMachine::exportClass("CColorCurveHDR", "CActor", sizeof(CColorCurveHDR));
}

bool CColorCurveHDR::loadSlot(String& error, CStrList& warnings) {
  return loadColorCurveSlot(gColorCurvesHDRManager, m_szFileName, m_nSlot, error, warnings);
}
