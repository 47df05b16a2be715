// A line path that AI characters walk under script control. Each key adds how large its
// arrival circle is, the script functions called on arriving and on leaving, the
// animations played on entering, while waiting and on leaving, whether to turn to the
// key's orientation and how fast to move toward it. The path says what a walker does at
// its ends (the loop type), where the walk starts, whether the walker's awareness stays
// on and which script function ends the walk. The walker drives everything; the path only
// answers. The moving platform's path derives from it.
#pragma once

#include "game/actors/LinePath.h"
#include "script/EventCommand.h"

class CScriptedPath : public CLinePath {
 public:
  // What a walker does on passing an end of the path.
  enum EPathType { ePathWrap = 0, ePathEnd = 1, ePathReverse = 2, ePathEndState = 3 };
  // A key text equal to this (any case) stands for an empty text.
  static const char* const kEmptyText;

  struct SScriptedKey : SLineKey {
    CEventCommand oArrivedEvent;
    CEventCommand oExitedEvent;
    float fArriveRadius;
    DynamicString szLoopAnim;
    float fLoopAnimTimer;
    DynamicString szOneShotAnimOnEnter;
    DynamicString szOneShotAnimOnExit;
    DynamicString szEnterMovementAnim;
    bool bOrientToKey;
    float fMovementScale;
  };

  CScriptedPath();
  ~CScriptedPath() override;

  static CEntity* CreateFunc() { return new CScriptedPath; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CLinePath) with its path properties; the script class has
  // no methods of its own.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The line path's set-up; then the completed event is bound (false when it cannot be).
  bool setup(String& error, CStrList& warnings) override;
  // Walkers read the path; it does nothing by itself and warns when asked to.
  void process(float dt) override;

  // ---- Keys ----
  void vInitKey(SLineKey* key) const override;
  void initKey(void* key) const override;
  void killKey(void* key) const override;
  // The key properties below (any case), then the line path's; "< empty >" reads as empty.
  bool readKeyProperty(int key, const char* name, CReader& reader, String& error) override;
  bool writeKey(int key, CWriter& writer, String& error) override;

  // ---- What a walker reads of a key (an index outside the keys gives the last value) ----
  float fGetKeyRadius(int key) const;              // 1
  const char* szGetLoopingAnim(int key) const;     // null
  float fGetLoopingAnimTimer(int key) const;       // 0
  const char* szOneShotAnimOnEnter(int key) const; // null
  const char* szOneShotAnimOnExit(int key) const;  // null
  const char* szEnterMovementAnim(int key) const;  // null
  bool bShouldOrientToKey(int key) const;          // false
  float fGetMovementScalar(int key) const;         // 0

  // ---- What a walker reads of the path ----
  bool bAllowAwareness() const { return (m_mAwarenessFlags & 1u) != 0; }
  bool bForceAwareOfPlayerOnComplete() const { return (m_mAwarenessFlags & 2u) != 0; }
  bool bSnapToStartKey() const { return m_bSnapToStartKey; }
  int eGetInitialDirection() const { return m_eInitialDirection; }
  // The start key: a random one for a negative setting, else the setting held to the keys.
  int nGetInitialKey() const;

  // ---- Events ----
  // The key's event with the key index and the user, when the key exists and binds one.
  void vFireArrivedAtEvent(int key, CActor* user) const;
  void vFireExitEvent(int key, CActor* user) const;
  // The completed event with the user and the flag; false (and no call) when none is set.
  bool bFireLeavePathEvent(CActor* user, bool bCompleted) const;

  SScriptedKey* getScriptedKey(int key) const { return static_cast<SScriptedKey*>(getKey(key)); }

  // ---- Properties ----
  int32_t m_ePathType = ePathEnd;
  uint32_t m_mAwarenessFlags = 0;
  int32_t m_eInitialDirection = 1;
  int32_t m_nInitialKey = 0;
  bool m_bSnapToStartKey = false;
  DynamicString m_szDfmForAnimLookup;
  CEventCommand m_oEventCommand_OnPathCompleted;

 private:
  void fireKeyEvent(const CEventCommand& event, int key, CActor* user) const;
};
