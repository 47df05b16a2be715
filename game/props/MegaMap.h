// A wall map of a base with four lit rooms. Scripts switch a room's lights off with
// "disableRoom" as the hero clears it; the first frame all four are dark, the map lights
// its central room and raises its "On Activate Event", once. Its states do nothing; the
// room lights are set again by each set-up and are not saved.
#pragma once

#include "game/props/InertSwitch.h"

class CMegaMap : public CInertSwitch {
 public:
  static const int kRoomCount = 4;

  static CEntity* create();
  static CEntityClassType& registryEntry();
  // Registers the class (after CMultiStateSwitch) and exports "disableRoom".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The switch's set-up; every room lit, the central room dark.
  bool setup(String& error, CStrList& warnings) override;
  // Lights the central room when all four rooms are dark; then the switch's frame.
  void process(float dt) override;
  // Every query meets the map's bounding box.
  bool collideWithMe(CCollisionInfo& info) override;
  // The switch's state, then the rooms lit (by number) and whether the central one is.
  bool bReportState(String& state) const override;

  // Rooms 1 to 4 go dark; any other number does nothing.
  void disableRoom(int roomNum);

  bool m_abRoomLit[kRoomCount] = {true, true, true, true};
  bool m_bMegaRoomLit = false;

 private:
  void showParts(const char* pattern, bool bShow);
};
