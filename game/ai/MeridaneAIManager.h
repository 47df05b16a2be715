// The AI brain manager: holds the game's condition table (brain files name conditions by
// text, decisions address them by row) and the list of brain files the game reads at
// start-up. One instance, gMeridaneAIManager, made by the game object.
//
// So far it answers the table's rows and names the brain files; reading the files and the
// brains that use them arrive with the AI.
#pragma once

#include "game/ai/AIConditionDef.h"

class CStrList;

class CMeridaneAIManager {
 public:
  // The table is not copied: it must live as long as the manager.
  CMeridaneAIManager(const SAIConditionDef* table, int rows);
  virtual ~CMeridaneAIManager();
  CMeridaneAIManager(const CMeridaneAIManager&) = delete;
  CMeridaneAIManager& operator=(const CMeridaneAIManager&) = delete;

  // The brain files to read, by name: each entry of the caller's list becomes its base
  // name (no folder, no extension) followed by ".aib", and sets how many brains the
  // manager can hold. A null list names none.
  void init(CStrList* brainNames);
  // The AI's debug page; nothing to show until brains run.
  void initDebugInfo();

  // A row's name, yes/no test and scalar function; null (with a warning) outside the table.
  const char* szGetCondition(int row) const;
  AIConditionFunction pfbGetConditionFunction(int row) const;
  AIConditionScalarFunction pffGetConditionScalarFunction(int row) const;
  // Whether the row's condition is tested per target actor; true (with a warning) outside
  // the table.
  bool bConditionTargetActorDependent(int row) const;
  // The first row whose name matches ignoring case; -1 with a warning for an empty name or
  // one the table lacks.
  int nGetCondition(const char* name) const;

  int getConditionCount() const { return m_nConditions; }
  // How many brain files init named.
  int getMaxBrainDatas() const { return m_nMaxBrainDatas; }

 private:
  bool bRowInTable(int row) const { return row >= 0 && row < m_nConditions; }
  const SAIConditionDef* m_poConditions;
  int m_nConditions;
  int m_nMaxBrainDatas;
};

extern CMeridaneAIManager* gMeridaneAIManager;
