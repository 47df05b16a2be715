// The line path's class registration, its "Keys" block in the level text, its editor
// drawing and the methods scripts call on it.
#include "game/actors/LinePath.h"

#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "framework/EditorTools.h"
#include "framework/GlobalVarTable.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "render/Mini3D.h"
#include "script/OstrelArguments.h"

#include <strings.h>

namespace {

const int kLinePathDisplayFlags = 0x52;

// A persistent tweak set up in initClass. When it is off, renderEditor returns before it touches
// any drawing state.
bool sGVar_bRenderInEditorGame = true;

// The offset is the byte position of the path in the argument block. On null the script methods
// below return without writing a result.
CLinePath* linePathScriptThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CLinePath>(offset, "CLinePath", method);
}

// Block: return vector, path, key index.
void CLinePath_ostrel_getWKeyPos_proxy(void* block) {
  COstrelArguments args(block);
  // The returned vector takes bytes 0 to 11 of the block, which puts the path at 12 and the key
  // index at 16.
  CLinePath* path = linePathScriptThis(args, 12, "ostrel_getWKeyPos");
  if (!path) return;
  const int key = args.integer(16);
  // getKey is asked first so that a script index outside the path gives zero without the warning
  // getWKeyPos would print.
  args.setVector(0, path->getKey(key) ? path->getWKeyPos(key) : kZeroVector);
}

// Block: path, key index, world position.
void CLinePath_ostrel_warpKey_proxy(void* block) {
  COstrelArguments args(block);
  CLinePath* path = linePathScriptThis(args, 0, "ostrel_warpKey");
  if (!path) return;
  const CVector position = args.vector(8);
  // A vector that passes isOk still has to meet warpKey's own test against the world's bounds.
  if (position.isOk()) path->warpKey(args.integer(4), position);
}

// Block: path, key index, actor.
void CLinePath_warpKeyToActor_proxy(void* block) {
  COstrelArguments args(block);
  CLinePath* path = linePathScriptThis(args, 0, "warpKeyToActor");
  if (!path) return;
  // The key takes the actor's position at the moment of the call and does not follow it
  // afterwards.
  if (const CActorBase* actor = args.entity<CActorBase>(8)) path->warpKey(args.integer(4), actor->getWorldPosition());
}

// Block: return float, path, world point.
void CLinePath_ostrel_findClosestTimeToPoint_proxy(void* block) {
  COstrelArguments args(block);
  if (CLinePath* path = linePathScriptThis(args, 4, "ostrel_findClosestTimeToPoint"))
    args.setNumber(0, path->findClosestTimeToPoint(args.vector(8)));
}

// Each signature must agree with the offsets its function reads. For warpKey the path is at 0, the
// int at 4 and the vector at 8; a changed parameter list needs new offsets in the function.
const SOstrelNativeExport kLinePathNatives[] = {
    {"Vector getKeyPos(int keyIndex)", CLinePath_ostrel_getWKeyPos_proxy},
    {"void warpKey(int whichKey, Vector newPos)", CLinePath_ostrel_warpKey_proxy},
    {"void warpKeyToActor(int whichKey, @CActor destActor)", CLinePath_warpKeyToActor_proxy},
    {"float findClosestTimeToPoint(Vector wSearchPos)", CLinePath_ostrel_findClosestTimeToPoint_proxy},
};

}  // namespace

CEntityClassType& CLinePath::registryEntry() {
  // Built on the first call, which also builds the CActor entry it points to, so the parent exists
  // whatever the order of the callers.
  static CEntityClassType type("CLinePath", &CLinePath::CreateFunc, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CLinePath), nullptr);
  return type;
}

void CLinePath::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // The properties are added only when registerClass answers true, while the tweak and the script
  // exports below are made on each call.
  if (type.registerClass(registry)) {
    type.add(P::kTypeUnsigned, "Key Color", "renderKeyColor", ENTITY_MEMBER_OFFSET(CLinePath, renderKeyColor), true, 4);
    type.add(P::kTypeUnsigned, "Spline Color", "renderLineColor", ENTITY_MEMBER_OFFSET(CLinePath, renderLineColor), true,
             4);
    type.add(P::kTypeBool, "Rail Slide", "m_bRailSlide", ENTITY_MEMBER_OFFSET(CLinePath, m_bRailSlide), true, 1);
    type.add(P::kTypeBool, "Zip Line", "m_bZipLine", ENTITY_MEMBER_OFFSET(CLinePath, m_bZipLine), true, 1);
    type.add(P::kTypeFloat, "Platform Speed", "m_fSpeed", ENTITY_MEMBER_OFFSET(CLinePath, m_fSpeed), true, 4);
  }
  if (gGVars) gGVars->insertPersistentBool("LinePath", "RenderInEditorGame", &sGVar_bRenderInEditorGame);
  OstrelVirtualMachine::exportClass("CLinePath", "CActor", -1);
  OstrelVirtualMachine::exportNativeFunctions("CLinePath", kLinePathNatives);
}

// ---- Level text ------------------------------------------------------------------------

bool CLinePath::writeText(CWriter& writer, String& error) {
  // The actor's properties come first; if they fail, no keys are written.
  return CActor::writeText(writer, error) && writeKeysBlock(writer, error);
}

bool CLinePath::writeKey(int key, CWriter& writer, String& error) {
  SLineKey* k = getKey(key);
  // The order matters: the fields of k are reached only after bKeyHeld has accepted the key.
  return bKeyHeld(k, key, error) && writeKeyPlace(writer, {&k->keyName, &k->position, &k->orient}, error);
}

bool CLinePath::readBlockText(const char* blockName, CReader& reader, String& error) {
  if (!blockName || strcasecmp(blockName, kKeysBlockName) != 0) return CActor::readBlockText(blockName, reader, error);
  // The limit goes along because setKeyCount treats a failed allocation as fatal, so a count from
  // level text has to be bounded beforehand.
  return readKeysBlock(blockName, reader, kMaxLineKeys, error);
}

bool CLinePath::readKeyProperty(int key, const char* name, CReader& reader, String& error) {
  SLineKey* k = getKey(key);
  if (!bKeyHeld(k, key, error)) return false;
  bool bRead = false;
  if (!readKeyPlace(name, reader, {&k->keyName, &k->position, &k->orient}, bRead, error)) return false;
  // An unknown property must still be skipped, or the reader would stand on its value when the
  // next property is due.
  return bRead || reader.skip(error);
}

// ---- Editor drawing --------------------------------------------------------------------

CDisplayListNode* CLinePath::addToDisplayList(CDisplayList& list) {
  // shouldRender is false in this class, so a plain path adds no node; a derived path has to
  // override it to be drawn.
  if (!shouldRender()) return nullptr;
  return addBasicCallbackToDisplayList(list, kLinePathDisplayFlags, 0, nullptr, true);
}

void CLinePath::basicDisplayListCallback(SDisplayListCallbackInfo*, void*) { renderEditor(); }

void CLinePath::renderEditor() {
  if (m_nKeyCount < 1 || !sGVar_bRenderInEditorGame) return;
  // The blend flag and the constant colour are shared by all drawing, so they are saved here and
  // put back at the end.
  const int savedBlend = CMini3D::blendFlag;
  const uint32_t savedColor = CMini3D::constantColorARGB;
  const uint32_t savedSampleColor = sampleColor;
  // The samples along the path are not drawn here.
  sampleColor = 0;
  CMini3D::blendFlag = 1;
  // The line is drawn at three quarters of its alpha: the default 0xc0 (192) becomes 144, or 0x90,
  // so 0xc037ffff is drawn as 0x9037ffff.
  const uint32_t alpha = ((renderLineColor >> 24) & 0xff) * 3 / 4;
  const uint32_t lineColor = (renderLineColor & 0x00ffffffu) | (alpha << 24);
  // From here to instanceRestore the drawing happens in the path's space, so key positions are
  // passed without conversion.
  instance();
  for (int i = 0; i + 1 < m_nKeyCount; ++i) gEd.drawLine(keyAt(i)->position, keyAt(i + 1)->position, lineColor);
  // A line colour with zero alpha hides the key markers too, whatever their own colour.
  if (((renderLineColor >> 24) & 0xff) != 0 && keyMarkerSize > 0.0f) {
    const float s = keyMarkerSize;
    for (int i = 0; i < m_nKeyCount; ++i) {
      if (!shouldRenderKeyAsGizmo(i)) continue;
      CMini3D::setARGB(getRenderKeyColor(i));
      // Nested inside the path's own instance and undone for each key; without that, the next
      // marker would be placed relative to this one.
      CMini3D::instance(keyAt(i)->orient, keyAt(i)->position);
      gEd.drawCone(CVector(0.0f, 0.0f, s), CVector(0.0f, 0.0f, -s), s, s / 4.0f, true, true, 8, false);
      CMini3D::instanceRestore();
    }
  }
  instanceRestore();
  sampleColor = savedSampleColor;
  CMini3D::blendFlag = savedBlend;
  CMini3D::setARGB(savedColor);
}
