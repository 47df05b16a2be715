/*
 * Lets level scripts ask about the controls of the player behind a hero that has no body. A script
 * call enters through one of four small proxies, which share a template that finds the hero, gets
 * its player's controls through poGetControls(), asks the question and writes the answer back.
 * Each yes is also counted on the hero, and vReportActs() prints the counts. A local player index
 * has to be set before the queries can answer anything but false.
 */
#include "game/props/FlyingCameraHero.h"

#include "core/String.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "platform/input/ControlInstance.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

int CFlyingCameraHero::fileVersion = 1;

namespace {

// Indexed by EQuery, so the order must stay that of the enum; the names serve both the error
// messages and the report.
const char* const kQueryNames[CFlyingCameraHero::eQueryCount] = {"debounce", "isPressed", "justReleased",
                                                                 "justPressed"};

// Block: result, hero, logical control. A null hero or one without a player fails the
// script call and answers false.
template <bool (*Query)(SControlInstance&, int), CFlyingCameraHero::EQuery eQuery>
void flyingHeroQuery_proxy(void* block) {
  const char* method = kQueryNames[eQuery];
  COstrelArguments a(block);
  // The answer is written first, so each early return below leaves the script with false instead
  // of whatever the block held.
  a.setBool(0, false);
  CFlyingCameraHero* hero = a.thisEntity<CFlyingCameraHero>(4, "CFlyingCameraHero", method);
  if (hero == nullptr) return;
  SControlInstance* controls = hero->poGetControls();
  if (controls == nullptr) {
    FastString message("CFlyingCameraHero::%s - called on non-player character\n", method);
    COstrelArguments::fail(message);
    return;
  }
  // The block is laid out in four-byte steps: result at 0, hero at 4, control at 8.
  const bool bAnswer = Query(*controls, a.integer(8));
  a.setBool(0, bAnswer);
  // A no is not counted, so the report shows which controls really got through and not how often
  // the script asked.
  if (bAnswer) hero->vNoteAnswer(eQuery);
}

bool debounceQuery(SControlInstance& c, int control) { return c.debounce(control); }
bool isPressedQuery(SControlInstance& c, int control) { return c.isPressed(control); }
bool justReleasedQuery(SControlInstance& c, int control) { return c.justReleased(control); }
bool justPressedQuery(SControlInstance& c, int control) { return c.justPressed(control); }

void CFlyingCameraHero_debounce_proxy(void* block) {
  flyingHeroQuery_proxy<debounceQuery, CFlyingCameraHero::eQueryDebounce>(block);
}
void CFlyingCameraHero_isPressed_proxy(void* block) {
  flyingHeroQuery_proxy<isPressedQuery, CFlyingCameraHero::eQueryIsPressed>(block);
}
void CFlyingCameraHero_justReleased_proxy(void* block) {
  flyingHeroQuery_proxy<justReleasedQuery, CFlyingCameraHero::eQueryJustReleased>(block);
}
void CFlyingCameraHero_justPressed_proxy(void* block) {
  flyingHeroQuery_proxy<justPressedQuery, CFlyingCameraHero::eQueryJustPressed>(block);
}

// The declared signatures have to match the block the template reads: a bool result and one
// control after the object.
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
  // The result is not needed here, as the class has no properties of its own to add.
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CFlyingCameraHero", "CActor", -1);
  OstrelVirtualMachine::exportNativeFunctions("CFlyingCameraHero", kFlyingCameraHeroNatives);
}

CFlyingCameraHero::~CFlyingCameraHero() {
  // The hero list must not keep a pointer to a destroyed actor. The game object may already be
  // gone by then, hence the test.
  if (gGameBase != nullptr) gGameBase->removeHero(this);
}

bool CFlyingCameraHero::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Cleared after the base set-up, so that a flag set there does not stay on.
  m_actorFlags &= ~kFlagMayProcess;
  return true;
}

void CFlyingCameraHero::vNoteAnswer(EQuery query) {
  // Its whole work: the player's control reached the level's script through it.
  vNoteAct(eActTriggered);
  // The query is used as an index unchecked, so it has to be below eQueryCount.
  ++m_anAnswers[query];
}

void CFlyingCameraHero::vReportActs(String& line) const {
  line += " answered";
  for (int query = 0; query < eQueryCount; ++query) line += FastString(" %s %d", kQueryNames[query], m_anAnswers[query]);
}

SControlInstance* CFlyingCameraHero::poGetControls() const {
  // The index starts at -1, so a hero that was never given a player ends here and the script call
  // fails with a message.
  if (m_nLocalPlayerIndex < 0 || gGameBase == nullptr) return nullptr;
  return gGameBase->getControlInstance(m_nLocalPlayerIndex);
}
