// The AI brain manager: holds the game's condition table (brain files name conditions by
// text, decisions address them by row) and every brain file, read once at start-up from
// "data\Ai\Meridane". One instance, gMeridaneAIManager, made by the game object; brains
// find their data in it by name.
#pragma once

#include "core/StrList.h"
#include "game/ai/AIConditionDef.h"
#include "game/ai/MeridaneAIBrainData.h"

class CInStream;

class CMeridaneAIManager {
 public:
  // The table is not copied: it must live as long as the manager. No brain data; the
  // shared decision scratch is freed.
  CMeridaneAIManager(const SAIConditionDef* table, int rows);
  virtual ~CMeridaneAIManager();
  CMeridaneAIManager(const CMeridaneAIManager&) = delete;
  CMeridaneAIManager& operator=(const CMeridaneAIManager&) = delete;

  // Forgets every brain and reads the brain files: each entry of the caller's list becomes
  // its base name (no folder, no extension) followed by ".aib" and is read from the brain
  // folder, in list order; a null list reads every "*.aib" of the folder. A file missing or
  // bad is warned about and skipped. Then the shared decision scratch is made.
  void init(CStrList* brainNames);
  // Registers the "AI Debug" tweak page.
  static void initDebugInfo();

  // Reads one brain file (the path's base name names the brain) into the next record; a
  // name already read, a full manager, a file that cannot be opened or a bad file warns
  // and reads nothing.
  void vReadFile_Binary(const char* szPath);
  // The same from a stream already open; true when the brain was added.
  bool bReadStream_Binary(CInStream& stream, const char* szPath);
  // Forgets every brain and makes room for that many, to be read from streams.
  void vSetCapacity(int nMaxBrainDatas);

  // The brain data named so, ignoring case; null (with a warning) for an empty name or one
  // not loaded.
  const SAIBrainData* poGetBrainData(const char* szBrain) const;
  // Why the brain of that name, ignoring case, was not read (its warning, naming the file);
  // null for a brain read or never asked for. Valid until the next init or read.
  const char* szUnreadReason(const char* szBrain) const;
  int getBrainDataCount() const { return m_nBrainDatas; }
  const SAIBrainData* getBrainData(int index) const {
    return index >= 0 && index < m_nBrainDatas ? &m_paoBrainData[index] : nullptr;
  }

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
  // How many brains the manager can hold: the number of names init was given.
  int getMaxBrainDatas() const { return m_nMaxBrainDatas; }

  // The "AI Debug" page's values; nothing reads them.
  struct SDebugTweaks {
    bool bOptimizations = true;
    bool bDisplay = false;
    bool bDisplayAllActions = true;
    float fActorMarkerRadius = 1.0f;
    float fTextScale = 1.2f;
    int nTextLineSpacing = 12;
    int nTextX = 20;
    int nTextY = 20;
  };
  static SDebugTweaks sGVar_oDebug;

 private:
  bool bRowInTable(int row) const { return row >= 0 && row < m_nConditions; }
  int getBrainDataIndex(const char* szBrain) const;
  void vFreeBrainData();
  void vNoteUnread(const char* szBrain, const String& why);
  const SAIConditionDef* m_poConditions;
  int m_nConditions;
  int m_nMaxBrainDatas;
  int m_nBrainDatas;
  SAIBrainData* m_paoBrainData;
  // The brains a file was named for but could not be read from, and each one's warning:
  // an actor given such a brain reports it with its level.
  CStrList m_oUnreadNames;
  CStrList m_oUnreadReasons;
};

extern CMeridaneAIManager* gMeridaneAIManager;

// The brains' folder on the disc and the brain files' extension.
extern const char* const kMeridaneAIBrainFolder;     // "data\Ai\Meridane"
extern const char* const kMeridaneAIBrainExtension;  // ".aib"
