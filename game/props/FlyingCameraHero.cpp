#include "game/props/FlyingCameraHero.h"

#include "core/String.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "platform/input/ControlInstance.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

int CFlyingCameraHero::fileVersion = 1;

namespace {

// Block: result, hero, logical control. A null hero or one without a player fails the
// script call and answers false.
template <bool (*Query)(SControlInstance&, int)>
void flyingHeroQuery_proxy(void* block, const char* method) {
  COstrelArguments a(block);
  a.setBool(0, false);
  CFlyingCameraHero* hero = a.thisEntity<CFlyingCameraHero>(4, "CFlyingCameraHero", method);
  if (hero == nullptr) return;
  SControlInstance* controls = hero->poGetControls();
  if (controls == nullptr) {
    FastString message("CFlyingCameraHero::%s - called on non-player character\n", method);
    COstrelArguments::fail(message);
    return;
  }
  const bool bAnswer = Query(*controls, a.integer(8));
  a.setBool(0, bAnswer);
  // Its whole work: the player's control reached the level's script through it.
  if (bAnswer) hero->vNoteAct(eActTriggered);
}

bool debounceQuery(SControlInstance& c, int control) { return c.debounce(control); }
bool isPressedQuery(SControlInstance& c, int control) { return c.isPressed(control); }
bool justReleasedQuery(SControlInstance& c, int control) { return c.justReleased(control); }
bool justPressedQuery(SControlInstance& c, int control) { return c.justPressed(control); }

void CFlyingCameraHero_debounce_proxy(void* block) { flyingHeroQuery_proxy<debounceQuery>(block, "debounce"); }
void CFlyingCameraHero_isPressed_proxy(void* block) { flyingHeroQuery_proxy<isPressedQuery>(block, "isPressed"); }
void CFlyingCameraHero_justReleased_proxy(void* block) {
  flyingHeroQuery_proxy<justReleasedQuery>(block, "justReleased");
}
void CFlyingCameraHero_justPressed_proxy(void* block) { flyingHeroQuery_proxy<justPressedQuery>(block, "justPressed"); }

const SOstrelNativeExport kFlyingCameraHeroNatives[] = {
    {"bool debounce(ELogicalControl button)", CFlyingCameraHero_debounce_proxy},
    {"bool isPressed(ELogicalControl button)", CFlyingCameraHero_isPressed_proxy},
    {"bool justReleased(ELogicalControl button)", CFlyingCameraHero_justReleased_proxy},
    {"bool justPressed(ELogicalControl button)", CFlyingCameraHero_justPressed_proxy},
};

}  // namespace

CEntityClassType& CFlyingCameraHero::registryEntry() {
  static CEntityClassType type("CFlyingCameraHero", &CFlyingCameraHero::CreateFunc, &fileVersion, 1,
                               &CActor::registryEntry(), sizeof(CFlyingCameraHero), nullptr);
  return type;
}

void CFlyingCameraHero::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CFlyingCameraHero", "CActor", -1);
  OstrelVirtualMachine::exportNativeFunctions("CFlyingCameraHero", kFlyingCameraHeroNatives);
}

CFlyingCameraHero::~CFlyingCameraHero() {
  if (gGameBase != nullptr) gGameBase->removeHero(this);
}

bool CFlyingCameraHero::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  m_actorFlags &= ~kFlagMayProcess;
  return true;
}

SControlInstance* CFlyingCameraHero::poGetControls() const {
  if (m_nLocalPlayerIndex < 0 || gGameBase == nullptr) return nullptr;
  return gGameBase->getControlInstance(m_nLocalPlayerIndex);
}
