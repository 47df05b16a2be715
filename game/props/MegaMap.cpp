/*
 * Keeps a wall map's lit parts in step with five flags: m_abRoomLit for the four rooms and
 * m_bMegaRoomLit for the central one. setup puts flags and parts into their starting state, and
 * scripts then reach disableRoom through the proxy, which hides parts and clears a flag. process
 * polls the flags, so the central room lights in the next frame and not inside disableRoom.
 */
#include "game/props/MegaMap.h"

#include "collision/CollisionInfo.h"
#include "entity/EntityClassType.h"
#include "game/flow/SMTables.h"
#include "game/props/PropSupport.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdio>

int CMegaMap::fileVersion = 1;

namespace {

const char* const kMegaRoomParts = "part_megaroom_on";
// The two part patterns of each room, by the number disableRoom takes less one.
const char* const kRoomParts[CMegaMap::kRoomCount][2] = {
    {"part_ass1_bulb_on", "part_ass1_on"},
    {"part_weap_bulb_on", "part_weap_on"},
    {"part_ass2_bulb_on", "part_ass2_on"},
    {"part_range_bulb_on", "part_range_on"},
};

void CMegaMap_disableRoom_proxy(void* block) {
  COstrelArguments args(block);
  // Argument 0 is the map and 4 the room number; when thisEntity yields no map the call does
  // nothing.
  if (CMegaMap* map = args.thisEntity<CMegaMap>(0, "CMegaMap", "disableRoom")) map->disableRoom(args.integer(4));
}

}  // namespace

CEntityClassType& CMegaMap::registryEntry() {
  static CEntityClassType type("CMegaMap", &CMegaMap::create, &fileVersion, 1, &CMultiStateSwitch::registryEntry(),
                               sizeof(CMegaMap), nullptr);
  return type;
}

void CMegaMap::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CMegaMap", "CMultiStateSwitch", -1);
  static const SOstrelNativeExport natives[] = {{"void disableRoom(int roomNum)", CMegaMap_disableRoom_proxy}};
  OstrelVirtualMachine::exportNativeFunctions("CMegaMap", natives);
}

CEntity* CMegaMap::create() {
  CMegaMap* map = new CMegaMap;
  map->modelFileName = "objects\\mega_map\\mega_map.dfm";
  map->activationType = eActivationScript;
  map->m_nInitialState = 1;
  return map;
}

bool CMegaMap::setup(String& error, CStrList& warnings) {
  // The base set-up comes first, and its failure returns before a part or flag is touched.
  if (!CMultiStateSwitch::setup(error, warnings)) return false;
  for (int room = 0; room < kRoomCount; ++room) {
    for (const char* pattern : kRoomParts[room]) showParts(pattern, true);
    m_abRoomLit[room] = true;
  }
  showParts(kMegaRoomParts, false);
  m_bMegaRoomLit = false;
  return true;
}

void CMegaMap::showParts(const char* pattern, bool bShow) { showPropParts(m_oModelInstance, pattern, bShow); }

bool CMegaMap::bReportState(String& state) const {
  // Each lit room adds two characters, so four rooms and the terminator need 9. With rooms 1 and 3
  // lit the text is " 1 3" and at ends at 4; at 0 means none was written.
  char lit[kRoomCount * 2 + 1] = "";
  int at = 0;
  for (int room = 0; room < kRoomCount; ++room)
    if (m_abRoomLit[room]) at += std::snprintf(lit + at, sizeof lit - at, " %d", room + 1);
  state.printf("%s rooms lit%s%s, central room %s", szStateName(eGetCurrentState()), lit, at == 0 ? " none" : "",
               m_bMegaRoomLit ? "lit" : "dark");
  return true;
}

void CMegaMap::disableRoom(int roomNum) {
  // Rooms count from 1 and the arrays from 0: room 3 uses index 2, "part_ass2_bulb_on" and
  // "part_ass2_on".
  if (roomNum < 1 || roomNum > kRoomCount) return;
  // The map shows a room gone dark.
  if (m_abRoomLit[roomNum - 1]) vNoteAct(eActShowed);
  for (const char* pattern : kRoomParts[roomNum - 1]) showParts(pattern, false);
  m_abRoomLit[roomNum - 1] = false;
}

void CMegaMap::process(float dt) {
  bool bAnyLit = false;
  for (bool bLit : m_abRoomLit) bAnyLit = bAnyLit || bLit;
  // m_bMegaRoomLit is the latch that keeps the event from being raised again each frame; only
  // setup clears it.
  if (!bAnyLit && !m_bMegaRoomLit) {
    showParts(kMegaRoomParts, true);
    m_bMegaRoomLit = true;
    vNoteAct(eActTriggered);
    callEventCommandPassingThisAndTriggerActor(ActivateEvent, nullptr);
  }
  CMultiStateSwitch::process(dt);
}

bool CMegaMap::collideWithMe(CCollisionInfo& info) {
  const bool bHit = collideWithMyBoundingBox(info);
  // Set after the box test, on a miss as well, so it replaces whatever surface the test left
  // there.
  info.m_context.m_nSurface = 0;
  return bHit;
}
