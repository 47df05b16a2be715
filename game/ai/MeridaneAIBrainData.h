// The records of one brain file, as the brain manager reads them: named actions whose
// weights the conditions scale per target, spent when chosen and regrown over time. The
// manager owns every record; the strings and arrays are owned copies.
#pragma once

class CInStream;
class CMeridaneAIManager;
class String;

// The most actions one brain holds; a file that declares more is read up to this many.
const int MERIDANEAI_MAXACTIONSPERBRAIN = 17;
// The longest action, condition or brain name read from a file (without its zero).
const int kMeridaneAIMaxNameLength = 63;

struct SAICondition {
  int m_nCondition = 0;  // row of the condition table; -1 when the file named none it has
  bool m_bExpected = false;
  float m_fValue = 0.0f;  // multiplies the weight when the condition is satisfied
};

struct SAIWeightAdjust {
  int m_nAction = -1;  // the action whose weight changes; -1 for none
  float m_fValue = 0.0f;
};

struct SAIAction {
  SAIAction() = default;
  ~SAIAction() { vFree(); }
  SAIAction(const SAIAction&) = delete;
  SAIAction& operator=(const SAIAction&) = delete;

  // Names the action and sizes its arrays (their entries at their defaults). The initial
  // weight is kept at most the maximum. A negative count warns and leaves both counts 0.
  // A record already named or sized warns and stays as it was.
  void vInitialize(const char* szName, float fWeightMax, float fWeightInitial, float fUseCost, float fRegrowth,
                   int nConditions, int nWeightAdjusts);
  void vFree();

  char* m_pszAction = nullptr;
  float m_fWeightMax = 0.0f;
  float m_fWeightInitial = 0.0f;
  float m_fUseCost = 0.0f;
  float m_fRegrowth = 0.0f;  // per second
  int m_nConditions = 0;
  SAICondition* m_paoCondition = nullptr;
  int m_nWeightAdjusts = 0;
  SAIWeightAdjust* m_paoWeightAdjust = nullptr;
};

struct SAIBrainData {
  SAIBrainData() = default;
  ~SAIBrainData() { vFree(); }
  SAIBrainData(const SAIBrainData&) = delete;
  SAIBrainData& operator=(const SAIBrainData&) = delete;

  // Names the brain and makes nActions empty actions; a negative count warns and makes
  // none. A record already named or holding actions warns and stays as it was.
  void vInitialize(const char* szName, int nActions);
  void vFree();
  // The first action named so, ignoring case; -1 for a null or empty name or none.
  int nGetAction(const char* szName) const;

  char* m_pszName = nullptr;  // the file's base name
  int m_nActions = 0;
  int m_nDefaultAction = -1;  // reported when a decision chooses nothing
  SAIAction* m_paoAction = nullptr;
};

// Reads one brain from the stream into an empty record, every value checked: a count is
// bounded by the bytes left in the stream, names end within kMeridaneAIMaxNameLength, and
// a stream that ends early, a negative count of an action's lists, a value that is not a
// finite number or a name too long refuses the whole brain. Conditions are resolved through
// the manager's table. Warnings name the brain and szFile, the file read; on refusal the
// record is left empty, why holds the refusal's warning and the answer is false.
bool bReadAIBrainData(CInStream& stream, const char* szName, const char* szFile, const CMeridaneAIManager& manager,
                      SAIBrainData& out, String& why);
