// A placed sound environment volume: a box standing on the actor's origin (or the upright
// elliptic cylinder inside it) that gives the sounds inside it up to four environments.
// A level places it by class name; set-up registers it with gSound and destruction takes
// it out of the table again. It is never processed or drawn, and saves only whether it is
// enabled (a disabled volume still gives its environments).
#pragma once

#include "core/math/Vector.h"
#include "game/actors/Actor.h"
#include "platform/sound/SoundEngine.h"

class CWwiseEnvironment : public CActor {
 public:
  static constexpr int kNameLength = 64;

  static CEntity* CreateFunc() { return new CWwiseEnvironment; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;

  CWwiseEnvironment();
  ~CWwiseEnvironment() override;

  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Keeps the volume off the render and process lists, bounds it by its size and
  // registers it with gSound (a full table leaves it without effect).
  bool setup(String& error, CStrList& warnings) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override { return nullptr; }
  // The actor's state, then one byte: 1 when the volume is enabled.
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;

  // 0 when the point lies inside; otherwise -1 or 1 by the side of the volume's local x.
  int codePoint(const CVector& point) const;
  // The four (name, ratio, 0.0) records; the names are the volume's own members.
  void vGetEnvironmentSettings(CSoundEngine::SoundEnvironmentValue& value1, CSoundEngine::SoundEnvironmentValue& value2,
                               CSoundEngine::SoundEnvironmentValue& value3,
                               CSoundEngine::SoundEnvironmentValue& value4) const;

  int shape;
  CVector triggerSize;
  char m_szEnvironment1Name[kNameLength];
  float m_nEnvironment1Ratio;
  char m_szEnvironment2Name[kNameLength];
  float m_nEnvironment2Ratio;
  char m_szEnvironment3Name[kNameLength];
  float m_nEnvironment3Ratio;
  char m_szEnvironment4Name[kNameLength];
  float m_nEnvironment4Ratio;
};
