// The spline path's class registration, its "Keys" block in the level text, its editor
// drawing and the methods scripts call on it.
#include "actors/SplinePath.h"

#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "framework/EditorTools.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "render/Mini3D.h"
#include "script/OstrelArguments.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Handed to the class type by address in registryEntry(), so this must stay a static object and
// cannot become a plain constant.
int CSplinePath::fileVersion = 1;

namespace {

const int kSplineKeysDisplayFlags = 82;

// The constant colour from an ARGB word.
void splineSetConstantColor(uint32_t argb) {
  // Each byte is scaled from 0..255 to 0..1: 0x80ff0000 gives alpha 128/255, about 0.5, red 1,
  // green and blue 0.
  CMini3D::constantColorA = static_cast<float>((argb >> 24) & 0xff) / 255.0f;
  CMini3D::constantColorR = static_cast<float>((argb >> 16) & 0xff) / 255.0f;
  CMini3D::constantColorG = static_cast<float>((argb >> 8) & 0xff) / 255.0f;
  CMini3D::constantColorB = static_cast<float>(argb & 0xff) / 255.0f;
  // The packed word is kept beside the four floats because renderEditor() saves only this word and
  // passes it back here to restore all five values.
  CMini3D::constantColorARGB = argb;
}

// The offset is where the path lies in the script's argument block: 0 for a method without a
// result, 4 after a one-word result, 12 after a returned vector. Callers must test for null before
// using the path.
CSplinePath* splineScriptThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CSplinePath>(offset, "CSplinePath", method);
}

// Block: return vector, path, key index.
void CSplinePath_ostrel_getWKeyPos_proxy(void* block) {
  // The returned vector takes bytes 0 to 11, so the path follows at 12 and the key index at 16.
  // Without a path the return slot is left unwritten.
  COstrelArguments args(block);
  if (CSplinePath* path = splineScriptThis(args, 12, "ostrel_getWKeyPos")) args.setVector(0, path->getWKeyPos(args.integer(16)));
}

// Same block layout as the position getter. The angles travel as x = pitch, y = heading, z = bank,
// the order ostrel_warpKey reads, so a script can hand the result straight back to warpKey.
void CSplinePath_ostrel_getWKeyOrient_proxy(void* block) {
  COstrelArguments args(block);
  CSplinePath* path = splineScriptThis(args, 12, "ostrel_getWKeyOrient");
  if (!path) return;
  const CEulerAngles e = path->getWKeyOrient(args.integer(16));
  args.setVector(0, CVector(e.pitch, e.heading, e.bank));
}

// Block: return string, path, key index.
void CSplinePath_getKeyName_proxy(void* block) {
  COstrelArguments args(block);
  CSplinePath* path = splineScriptThis(args, 4, "getKeyName");
  if (!path) return;
  // getKey() gives null for an index outside the keys; the script then receives an empty string.
  const CSplinePath::SSplineKey* key = path->getKey(args.integer(8));
  args.setString(0, key ? static_cast<const char*>(key->keyName) : "");
}

// Block: return int, path, name.
void CSplinePath_findKeyByName_proxy(void* block) {
  COstrelArguments args(block);
  CSplinePath* path = splineScriptThis(args, 4, "findKeyByName");
  if (!path) return;
  const int index = path->findKeyByName(args.text(8));
  // The index is stored before the failure is raised, so the return slot holds -1 whatever fail()
  // does next.
  args.setWord(0, static_cast<uint32_t>(index));
  if (index < 0) COstrelArguments::fail("CSplinePath::findKeyByName - Key name not found");
}

// Same lookup and block as findKeyByName, but a missing name is an ordinary result here: the
// script gets -1 and no failure is raised.
void CSplinePath_findKeyByNameGraceful_proxy(void* block) {
  COstrelArguments args(block);
  if (CSplinePath* path = splineScriptThis(args, 4, "findKeyByNameGraceful"))
    args.setWord(0, static_cast<uint32_t>(path->findKeyByName(args.text(8))));
}

// Block: path, key index, position, orientation (pitch, heading, bank).
void CSplinePath_ostrel_warpKey_proxy(void* block) {
  COstrelArguments args(block);
  CSplinePath* path = splineScriptThis(args, 0, "ostrel_warpKey");
  if (!path) return;
  // Each vector takes 12 bytes: the position covers bytes 8 to 19, the orientation 20 to 31.
  const CVector position = args.vector(8);
  const CVector orient = args.vector(20);
  // Checked before the call because warpKey() stores the values in the key and rebuilds the whole
  // path from them; a bad vector leaves the path as it was.
  if (!position.isOk() || !orient.isOk()) return;
  path->warpKey(args.integer(4), position, CEulerAngles(orient.x, orient.y, orient.z));
}

// Block: path, key index, actor.
void CSplinePath_warpKeyToActor_proxy(void* block) {
  COstrelArguments args(block);
  CSplinePath* path = splineScriptThis(args, 0, "warpKeyToActor");
  if (!path) return;
  const CActorBase* actor = args.entity<CActorBase>(8);
  // Without a destination actor the key stays where it is.
  if (actor) path->warpKey(args.integer(4), actor->getWorldPosition(), actor->getOrientation());
}

void CSplinePath_getTotalTime_proxy(void* block) {
  COstrelArguments args(block);
  if (CSplinePath* path = splineScriptThis(args, 4, "getTotalTime")) args.setNumber(0, path->getTotalTime());
}

// Block: return float, path, world point.
void CSplinePath_ostrel_findClosestTimeToPoint_proxy(void* block) {
  // Null hints mean the search is not started from a known segment and no segment or parameter is
  // handed back; the script gets only the time.
  COstrelArguments args(block);
  if (CSplinePath* path = splineScriptThis(args, 4, "ostrel_findClosestTimeToPoint"))
    args.setNumber(0, path->findClosestTimeToPoint(args.vector(8), nullptr, nullptr, 0.01f));
}

// Each signature decides the argument block its proxy reads by fixed offsets. A changed parameter
// or return type therefore needs the offsets in the proxy changed with it.
const SOstrelNativeExport kSplinePathNatives[] = {
    {"Vector getKeyPos(int keyIndex)", CSplinePath_ostrel_getWKeyPos_proxy},
    {"Vector getKeyOrient(int keyIndex)", CSplinePath_ostrel_getWKeyOrient_proxy},
    {"string getKeyName(int key)", CSplinePath_getKeyName_proxy},
    {"int findKeyByName(string keyName)", CSplinePath_findKeyByName_proxy},
    {"int findKeyByNameGraceful(string keyName)", CSplinePath_findKeyByNameGraceful_proxy},
    {"void warpKey(int whichKey, Vector newPos, Vector newOrient)", CSplinePath_ostrel_warpKey_proxy},
    {"void warpKeyToActor(int whichKey, @CActor destActor)", CSplinePath_warpKeyToActor_proxy},
    {"float getTotalTime()", CSplinePath_getTotalTime_proxy},
    {"float findClosestTimeToPoint(Vector wSearchPos)", CSplinePath_ostrel_findClosestTimeToPoint_proxy},
};

}  // namespace

// The function-local static is built on first use, and the parent's entry is fetched as an
// argument, so the parent's type exists first whatever the start-up order. The null second
// argument stands where a creatable class passes its create function: this class is abstract.
CEntityClassType& CSplinePath::registryEntry() {
  static CEntityClassType type("CSplinePath", nullptr, &fileVersion, 1, &CActor::registryEntry(), sizeof(CSplinePath),
                               nullptr);
  return type;
}

void CSplinePath::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // Properties are added only when registerClass() returns true, while the script exports below
  // run on every call.
  if (type.registerClass(registry)) {
    type.add(P::kTypeUnsigned, "Key Color", "renderKeyColor", ENTITY_MEMBER_OFFSET(CSplinePath, renderKeyColor), true, 4);
    type.add(P::kTypeUnsigned, "Spline Color", "renderLineColor", ENTITY_MEMBER_OFFSET(CSplinePath, renderLineColor),
             true, 4);
    type.add(P::kTypeInt, "Loop Type", "loopType", ENTITY_MEMBER_OFFSET(CSplinePath, loopType), true, 4);
    type.add(P::kTypeInt, "Orient Interpolation", "orientInterpolation",
             ENTITY_MEMBER_OFFSET(CSplinePath, orientInterpolation), true, 4);
  }
  OstrelVirtualMachine::exportClass("CSplinePath", "CActor", -1);
  OstrelVirtualMachine::exportNativeFunctions("CSplinePath", kSplinePathNatives);
}

// ---- Level text ------------------------------------------------------------------------

bool CSplinePath::writeText(CWriter& writer, String& error) {
  // The actor's part goes first; if it fails, the keys block is not attempted and the error stays
  // as the actor's writer left it.
  return CActor::writeText(writer, error) && writeKeysBlock(writer, error);
}

// Writes only the authored fields. Start time, ease factors, segment and quaternions are left out
// because setupPath() derives them again. The names must match those readKeyProperty() compares
// with, or a written value is skipped on reading.
bool CSplinePath::writeKey(int key, CWriter& writer, String& error) {
  SSplineKey* k = getKey(key);
  if (!bKeyHeld(k, key, error)) return false;
  int mode = k->tangentMode;
  // The chain stops at the first write that fails, so no later property is written after an error.
  return writeKeyPlace(writer, {&k->keyName, &k->position, &k->orient}, error) &&
         writer.write_CVector("tanIn", &k->tanIn, error) &&
         writer.write_CVector("tanOut", &k->tanOut, error) && writer.write_float("easeIn", &k->easeIn, error) &&
         writer.write_float("easeOut", &k->easeOut, error) && writer.write_float("duration", &k->duration, error) &&
         writer.write_int("tangentMode", &mode, error) &&
         writer.write_bool("orientationFollowPath", &k->orientationFollowPath, error);
}

bool CSplinePath::readBlockText(const char* blockName, CReader& reader, String& error) {
  // A null name or any block other than the keys goes to the actor's reader, so the base class's
  // own blocks still load.
  if (!blockName || strcasecmp(blockName, kKeysBlockName) != 0) return CActor::readBlockText(blockName, reader, error);
  return readKeysBlock(blockName, reader, kMaxSplineKeys, error);
}

bool CSplinePath::readKeyProperty(int key, const char* name, CReader& reader, String& error) {
  SSplineKey* k = getKey(key);
  if (!bKeyHeld(k, key, error)) return false;
  // Separates the two ways readKeyPlace() can succeed: true means it consumed a name, position or
  // orientation; false means the property is not one of those and the tests below must handle it.
  bool bRead = false;
  if (!readKeyPlace(name, reader, {&k->keyName, &k->position, &k->orient}, bRead, error)) return false;
  if (bRead) return true;
  if (strcasecmp(name, "tanIn") == 0) return reader.read_CVector(name, &k->tanIn, error);
  if (strcasecmp(name, "tanOut") == 0) return reader.read_CVector(name, &k->tanOut, error);
  if (strcasecmp(name, "easeIn") == 0) return reader.read_float(name, &k->easeIn, error, false);
  if (strcasecmp(name, "easeOut") == 0) return reader.read_float(name, &k->easeOut, error, false);
  if (strcasecmp(name, "duration") == 0) {
    if (!reader.read_float(name, &k->duration, error, false)) return false;
    // A key that takes no time or more is all the path can play: with a negative one the
    // path's time runs backwards and whatever rides it never moves; past an hour the keys
    // after it are never reached, and the path's times lose their precision.
    if (k->duration < 0.0f) {
      error.printf("duration %g is negative", static_cast<double>(k->duration));
      return false;
    }
    if (k->duration > kMaxSplineKeyDuration) {
      error.printf("duration %g is more than %g seconds", static_cast<double>(k->duration),
                   static_cast<double>(kMaxSplineKeyDuration));
      return false;
    }
    return true;
  }
  if (strcasecmp(name, "tangentMode") == 0) {
    int mode = 0;
    if (!reader.read_int(name, &mode, error)) return false;
    k->tangentMode = mode;
    return true;
  }
  if (strcasecmp(name, "orientationFollowPath") == 0) return reader.read_bool(name, &k->orientationFollowPath, error);
  // The value of an unknown property still has to be consumed, otherwise the reader would take it
  // for the next property.
  return reader.skip(error);
}

// ---- Editor drawing --------------------------------------------------------------------

CDisplayListNode* CSplinePath::addToDisplayList(CDisplayList& list) {
  // The base shouldRender() returns false, so a path draws nothing unless a derived class
  // overrides it.
  if (!shouldRender()) return nullptr;
  return addBasicCallbackToDisplayList(list, kSplineKeysDisplayFlags, 0, nullptr, true);
}

void CSplinePath::basicDisplayListCallback(SDisplayListCallbackInfo*, void*) { renderEditor(); }

void CSplinePath::renderEditor() {
  if (keyCount < 1) return;
  // These render settings are global. They are saved here and put back at the end, so no return
  // may be added between the two places.
  const int savedBlend = CMini3D::blendFlag;
  const int savedPolyFlag = CMini3D::polyFlag;
  const uint32_t savedColor = CMini3D::constantColorARGB;
  CMini3D::blendFlag = 1;
  CMini3D::polyFlag |= 0x40;
  // Lines are drawn at three quarters of their alpha: the default 0xc0 (192) becomes 144. Integer
  // division turns an alpha of 1 into 0, and at 0 the key gizmos are skipped along with the lines.
  const uint32_t alpha = ((renderLineColor >> 24) & 0xff) * 3 / 4;
  if (alpha != 0) {
    splineSetConstantColor((renderLineColor & 0x00ffffffu) | (alpha << 24));
    CXForm placement;
    getPathToWorld(placement);
    // The segments are in the path's own space, so its placement is instanced around them. It is
    // taken off again before the gizmos, which use world positions and orientations.
    CMini3D::instance(placement);
    for (int i = 0; i < keyCount; ++i) gEd.drawSpline(keyAt(i)->segment, 4.0f);
    CMini3D::instanceRestore();
    if (keyGizmoSize > 0.0f) {
      const float s = keyGizmoSize;
      for (int i = 0; i < keyCount; ++i) {
        // Must stay ahead of the instance() call: skipping a key after it would leave an instance
        // without its restore.
        if (!shouldRenderKeyAsGizmo(i)) continue;
        splineSetConstantColor(getRenderKeyColor(i));
        CMini3D::instance(getWKeyOrient(i), getWKeyPos(i));
        // The cone's end points lie on the key's own z axis at s and -s, so the default gizmo size
        // of 0.3 spans 0.6 units.
        gEd.drawCone(CVector(0.0f, 0.0f, s), CVector(0.0f, 0.0f, -s), s, s / 4.0f, true, true, 8, false);
        CMini3D::instanceRestore();
      }
    }
  }
  CMini3D::blendFlag = savedBlend;
  CMini3D::polyFlag = savedPolyFlag;
  // Restores the float components as well as the word, since all of them are recomputed from the
  // saved word.
  splineSetConstantColor(savedColor);
}
