#include "actors/Prop.h"

#include "core/StrList.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "script/OstrelVirtualMachine.h"

int CProp::fileVersion = 1;

namespace {

const char* const kPropDefaultModel = "placeholder.smf";
const int kPropShadowBit = 0x4;
const int kPropOpaqueBit = 0x1;
const int kPropTranslucentBit = 0x2;
const int kPropSceneBits = 0x807;
const int kPropFarShadowBit = 0x4000;
const int kPropNoMotionBlurBit = 0x8000;

}  // namespace

CEntityClassType& CProp::registryEntry() {
  static CEntityClassType type("CProp", &CProp::create, &fileVersion, 1, &CActor::registryEntry(), sizeof(CProp),
                               nullptr);
  return type;
}

void CProp::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeModelInstance, "Model", "modelInstance", ENTITY_MEMBER_OFFSET(CProp, m_oModelInstance), true,
             CModelInstance::kModelNameSize);
    type.add(P::kTypeBool, "Use collision parts", "useCollisionParts",
             ENTITY_MEMBER_OFFSET(CProp, m_bUseCollisionParts), true, 1);
    type.add(P::kTypeUnsigned, "Flags", "propFlags", ENTITY_MEMBER_OFFSET(CProp, m_nPropFlags), true, 4);
    type.add(P::kTypeBool, "Draw in far shadow map", "renderInFarShadowMap",
             ENTITY_MEMBER_OFFSET(CProp, m_bRenderInFarShadowMap), true, 1);
    type.add(P::kTypeBool, "Do not motion blur", "doNotMotionBlur", ENTITY_MEMBER_OFFSET(CProp, m_bDoNotMotionBlur),
             true, 1);
  }
  OstrelVirtualMachine::exportClass("CProp", "CActor", sizeof(CProp));
}

CProp::CProp() { m_oModelInstance.setModelName(kPropDefaultModel); }

bool CProp::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings) || !m_oModelInstance.cache(error, warnings, false)) return false;
  setActorFlags(kFlagListedForRendering);
  setBoundingBox(m_oModelInstance.getBoundingBox());
  return true;
}

CDisplayListNode* CProp::addToDisplayList(CDisplayList& list) {
  int flags = m_oModelInstance.getDisplayListFlags();
  if (!(m_nPropFlags & kPropCastsShadows)) flags &= ~kPropShadowBit;
  else if ((flags & kPropOpaqueBit) && getCastShadows()) flags |= kPropShadowBit;
  if (m_bRenderInFarShadowMap) flags |= kPropFarShadowBit;
  if (m_bDoNotMotionBlur) flags |= kPropNoMotionBlurBit;
  instance(list);
  const int result = list.checkBox(getBoundingBox(), flags);
  if ((result & kPropSceneBits) == 0) {
    list.instanceRestore();
    return nullptr;
  }
  setLastVisibleFrame(gFrameNumber);
  CDisplayListNode* first = nullptr;
  if (result & kPropOpaqueBit) {
    SModelRenderOptions opaque;
    opaque.renderTransparent = false;
    first = m_oModelInstance.addToDisplayListNoTrivialReject(list, result & ~kPropTranslucentBit, this, opaque);
  }
  if (result & kPropTranslucentBit) {
    SModelRenderOptions translucent;
    translucent.renderOpaque = false;
    CDisplayListNode* second =
        m_oModelInstance.addToDisplayListNoTrivialReject(list, result & ~kPropOpaqueBit, this, translucent);
    if (first == nullptr) first = second;
  }
  list.instanceRestore();
  return first;
}
