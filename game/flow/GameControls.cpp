// The game object's logical controls: the 53 controls with their display names and parser
// tags, every player's control instance with the default bindings on the remote with
// nunchuk, the alternative button scheme, the enable flags and the players' ports.
#include "game/flow/Game.h"

#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"

#include <strings.h>

namespace {

// Axis numbers of the controller record.
const int kGameAxisPointerX = 8;
// Read with the other axis numbers as the nPhysical of axis rows, so these values must match the
// controller record's axis order.
const int kGameAxisPointerY = 9;
const int kGameAxisStickX = 11;
const int kGameAxisStickY = 12;

// One table row. A negative nPhysical makes setDefaultControlMapping leave the mapping as it was,
// so nType is not read for such a row.
struct SGameControlDefault {
  const char* szDisplayName;  // null: no name
  const char* szParserTag;
  int nPhysical;  // -1: unbound
  int nType;
};

// Fills a number in the table so that the controls after it keep their index. With no tag it is
// passed over by findLogicalControlByTag.
const SGameControlDefault kNoControl = {nullptr, nullptr, -1, 0};

SGameControlDefault button(const char* name, const char* tag, int physical) {
  return SGameControlDefault{name, tag, physical, kMappingButton};
}

SGameControlDefault axis(const char* name, const char* tag, int physical) {
  return SGameControlDefault{name, tag, physical, kMappingAxis};
}

// The table of the logical controls, by number.
const SGameControlDefault kGameControlDefaults[CGame::kLogicalControlCount] = {
    kNoControl,
    kNoControl,
    kNoControl,
    button("Down Action", "DownActionButtonName", kButtonDPadDown),
    kNoControl,
    button("Up Action", "UpActionButtonName", kButtonDPadUp),
    button("Center View", "CenterViewButtonName", kButtonDPadDown),
    button("View 180", "View180ButtonName", kButtonDPadUp),
    button("View Left", "ViewLeftButtonName", kButtonDPadLeft),
    button("View Right", "ViewRightButtonName", kButtonDPadRight),
    button("Start", "StartButtonName", kButtonPlus),
    axis("Axis Turn", "TurnAxisName", kGameAxisPointerX),
    axis("Axis Move", "MoveAxisName", kGameAxisStickX),
    axis("Axis Strafe", "StrafeAxisName", kGameAxisStickY),
    axis("Axis Camera H", "CameraHAxisName", kGameAxisPointerX),
    axis("Axis Camera P", "CameraPAxisName", kGameAxisPointerY),
    button("Action", "ACTION", kButtonA),
    button("Attack", "ATTACK", kButtonB),
    button("Block", "BLOCK", kButtonZ),
    button("Interact", "InteractButtonName", kButtonZ),
    button("ShieldFocus", "FOCUS_THROW", kButtonC),
    button("ShieldThrow", "QUICKTHROW", kButtonC),
    kNoControl,
    SGameControlDefault{"CharacterNext", "NextCharacterButtonName", -1, 0},
    button("AnimationNext", "AnimationNextButtonName", kButtonOne),
    button("AnimationPrevious", "AnimationPreviousButtonName", kButtonTwo),
    button("Metrics", "Metrics", kButtonMinus),
    kNoControl,
    button("ToggleHUD", "ToggleHUD", kButtonTwo),
    button("CinemaSkip1", "MENU_SKIP", kButtonA),
    button("CinemaSkip2", "CinemaSkip2ButtonName", kButtonB),
    button("CinemaSkip3", "CinemaSkip3ButtonName", kButtonC),
    button("CinemaSkip4", "CinemaSkip4ButtonName", kButtonZ),
    kNoControl,
    kNoControl,
    kNoControl,
    kNoControl,
    kNoControl,
    kNoControl,
    SGameControlDefault{"WaggleA", "WaggleAButtonName", -1, 0},
    SGameControlDefault{"WaggleB", "WaggleBButtonName", -1, 0},
    SGameControlDefault{"WaggleC", "WaggleCButtonName", -1, 0},
    button(nullptr, nullptr, kButtonA),
    button("Menu Accept", "MENU_ACCEPT", kButtonA),
    button("Menu Select", "MENU_SELECT", kButtonA),
    button("Menu Cancel", "MENU_CANCEL", kButtonB),
    button("Menu Back", "MENU_BACK", kButtonB),
    button("Menu Delete", "MENU_DELETE", kButtonMinus),
    kNoControl,
    button("Menu Up", "MENU_UP", kButtonDPadUp),
    button("Menu Down", "MENU_DOWN", kButtonDPadDown),
    button("Menu Left", "MENU_LEFT", kButtonDPadLeft),
    button("Menu Right", "MENU_RIGHT", kButtonDPadRight),
};

// The controls the button scheme rewrites.
const int kControlAction = 16;
// These numbers are row positions in kGameControlDefaults: counting from 0, "ATTACK" is row 17.
// Inserting or removing a row above them means changing them too.
const int kControlAttack = 17;
const int kControlBlock = 18;
const int kControlInteract = 19;
const int kControlShieldFocus = 20;

// Changes only the physical input and its kind; the mapping's other fields stay as defaultControls
// left them.
void setGameButton(SControlMapping& mapping, int button) {
  mapping.m_nPhysical = button;
  mapping.m_nType = kMappingButton;
}

// Guards the per-player arrays, which the functions below index directly with the player number.
bool isGamePlayer(int player) { return player >= 0 && player < CGame::kPlayerCount; }

// The player's mapping of the tagged control when it is of the kind; else -1.
int mappingOfKind(const CGame& game, const char* tag, int player, int type) {
  const int control = game.findLogicalControlByTag(tag);
  // Tested before control is used as an index, because the lookup gives -1 for a null or unknown
  // tag.
  if (control < 0 || !isGamePlayer(player)) return -1;
  const SControlInstance& instance = game.m_aoControlInstance[player];
  if (instance.m_poMappings == nullptr || control >= instance.m_nMappings) return -1;
  const SControlMapping& mapping = instance.m_poMappings[control];
  // Asking for the wrong kind looks the same as unbound: under the defaults "ATTACK" gives
  // kButtonB as a button and -1 as an axis.
  return mapping.m_nType == type ? mapping.m_nPhysical : -1;
}

}  // namespace

// Writes the bound rows only and stops at the shorter of the table and the instance. Unbound rows
// keep their old content, which is why defaultControls clears the mappings first.
void CGame::setDefaultControlMapping(SControlInstance& instance) {
  for (int control = 0; control < kLogicalControlCount && control < instance.m_nMappings; ++control) {
    const SGameControlDefault& binding = kGameControlDefaults[control];
    if (binding.nPhysical < 0) continue;
    SControlMapping& mapping = instance.m_poMappings[control];
    mapping.m_nPhysical = binding.nPhysical;
    mapping.m_nType = binding.nType;
    if (binding.nType == kMappingAxis) mapping.m_nInvert = -1;
  }
}

// Fills the names and tags that the tag lookup searches, then rebuilds each player's bindings.
// These equal scheme 0, and m_anControlScheme is not touched, so call setControlMapping afterwards
// when another scheme is wanted.
void CGame::defaultControls() {
  for (int control = 0; control < kLogicalControlCount; ++control)
    m_aoLogicalControl[control] =
        SLogicalControl{kGameControlDefaults[control].szDisplayName, kGameControlDefaults[control].szParserTag};
  for (int player = 0; player < kPlayerCount; ++player) {
    SControlInstance& instance = m_aoControlInstance[player];
    // The instance points into the game object's own array and owns nothing. Edits that
    // setControlMapping makes in that array are therefore seen through the instance at once.
    instance.m_poMappings = m_aaoControlMapping[player];
    instance.m_nMappings = kLogicalControlCount;
    // Clears the row to unbound before the defaults go in, so a binding from an earlier setup
    // cannot survive on a control the table leaves unbound.
    for (SControlMapping& mapping : m_aaoControlMapping[player]) mapping = SControlMapping{-1, -1, -1, 0, 0, 0, -1};
    setDefaultControlMapping(instance);
    instance.m_bInvert[0] = instance.m_bInvert[1] = 0;
  }
}

// Scheme 0 puts action on A and attack on B, scheme 1 swaps the two; block, interact and shield
// focus get the same buttons in both.
void CGame::setControlMapping(int player, int scheme) {
  if (!isGamePlayer(player)) return;
  // Stored before the scheme is checked: a value such as 2 is reported by getControlScheme while
  // the bindings stay as they were.
  m_anControlScheme[player] = scheme;
  if (scheme != 0 && scheme != 1) return;
  SControlMapping* mappings = m_aaoControlMapping[player];
  setGameButton(mappings[kControlAction], scheme == 0 ? kButtonA : kButtonB);
  setGameButton(mappings[kControlAttack], scheme == 0 ? kButtonB : kButtonA);
  setGameButton(mappings[kControlBlock], kButtonZ);
  setGameButton(mappings[kControlInteract], kButtonZ);
  setGameButton(mappings[kControlShieldFocus], kButtonC);
}

int CGame::getControlScheme(int player) const { return isGamePlayer(player) ? m_anControlScheme[player] : 0; }

// With false the latches of the physical controllers are cleared too. Those are shared, so a press
// that the debug keys have not yet taken is lost as well.
void CGame::debounceControls(bool bInstancesOnly) {
  if (!bInstancesOnly)
    for (SController& controller : gController)
      for (int& latch : controller.m_nButtonLatch) latch = 0;
  for (SControlInstance& instance : m_aoControlInstance) instance.debounceAll();
}

// Covers only players that have a hero, and skips one whose port leads to no controller.
void CGame::resetControls() {
  for (int player = 0; player < gHeroCount && player < kPlayerCount; ++player) {
    SController* controller = getPlayerPhysicalController(player);
    if (controller != nullptr) controller->resetState();
  }
}

SControlInstance* CGame::getControlInstance(int player) {
  return isGamePlayer(player) ? &m_aoControlInstance[player] : nullptr;
}

// Checks only that the port is in range. The record is returned even when nothing is connected
// there, so a caller that cares must look at m_nKind.
SController* CGame::getPlayerPhysicalController(int player) {
  if (!isGamePlayer(player)) return nullptr;
  const int port = m_aoControlInstance[player].m_nController;
  return port >= 0 && port < kMaxControllers ? &gController[port] : nullptr;
}

int CGame::getPlayerPhysicalControllerPort(int player) {
  return isGamePlayer(player) ? m_aoControlInstance[player].m_nController : -1;
}

// The port is stored unchecked; one out of range, such as -1, makes getPlayerPhysicalController
// return null for that player.
void CGame::setPlayerPhysicalControllerPort(int player, int port) {
  if (isGamePlayer(player)) m_aoControlInstance[player].m_nController = port;
}

// The control number is not checked and must lie in 0 to kLogicalControlCount - 1. The result is
// null for a control without a name.
const char* CGame::getLogicalControlDisplayName(int control) { return m_aoLogicalControl[control].m_szDisplayName; }

const char* CGame::getLogicalControlParserTag(int control) { return m_aoLogicalControl[control].m_szParserTag; }

// Ignores case and returns the lowest control number whose tag matches, or -1.
int CGame::findLogicalControlByTag(const char* tag) const {
  if (tag == nullptr) return -1;
  for (int control = 0; control < kLogicalControlCount; ++control) {
    const char* candidate = m_aoLogicalControl[control].m_szParserTag;
    // The null test has to come first: control 0, for one, has no tag, and strcasecmp needs two
    // real strings.
    if (candidate != nullptr && strcasecmp(candidate, tag) == 0) return control;
  }
  return -1;
}

// For example "TurnAxisName" gives 8, the pointer's X axis, under the defaults.
int CGame::getAxisMappingForLogicalControl(const char* tag, int player) {
  return mappingOfKind(*this, tag, player, kMappingAxis);
}

int CGame::getButtonMappingForLogicalControl(const char* tag, int player) {
  return mappingOfKind(*this, tag, player, kMappingButton);
}

// Neither the default table nor the button schemes bind a key, so with those alone the answer is
// -1.
int CGame::getKeyMappingForLogicalControl(const char* tag, int player) {
  return mappingOfKind(*this, tag, player, kMappingKey);
}

// Overwrites each flag without remembering it, so switching back on also enables a control that
// had been off by itself before.
void CGame::setLogicalControlsEnabled(bool bEnabled) {
  for (bool& bControl : m_abLogicalControlEnabled) bControl = bEnabled;
}
