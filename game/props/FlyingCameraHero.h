// The hero of levels flown with a free camera: no body and no model, only a place in the
// game's hero list and the four queries level scripts make of its player's controls.
#pragma once

#include "game/actors/Actor.h"

struct SControlInstance;

class CFlyingCameraHero : public CActor {
 public:
  static CEntity* CreateFunc() { return new CFlyingCameraHero; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) and exports "debounce", "isPressed",
  // "justReleased" and "justPressed".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  // Leaves the game's hero slot when it holds this actor.
  ~CFlyingCameraHero() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The actor's set-up; it is then left out of the frame's processing.
  bool setup(String& error, CStrList& warnings) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override { return nullptr; }
  void setLocalPlayerIndex(int index) override { m_nLocalPlayerIndex = index; }
  int getLocalPlayerIndex() const override { return m_nLocalPlayerIndex; }

  // The game's controls of this actor's player; null when no player drives it.
  SControlInstance* poGetControls() const;

  // The four queries, in the order the report names them.
  enum EQuery { eQueryDebounce, eQueryIsPressed, eQueryJustReleased, eQueryJustPressed, eQueryCount };
  // Counts a yes the player's control gave the script through the query.
  void vNoteAnswer(EQuery query);
  // " answered debounce <n> isPressed <n> justReleased <n> justPressed <n>": the yes answers
  // of each query, so a level's check can tell which of them its player's controls reached.
  void vReportActs(String& line) const override;

 private:
  int m_nLocalPlayerIndex = -1;
  int m_anAnswers[eQueryCount] = {};
};
