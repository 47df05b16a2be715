// The fifteen areas of effect. Each picks one of the fifteen tweak pages and its explosion
// and marker effects; the page (radius, damage, type, telegraph time, camera shake) makes
// the rest of the difference. A few refine the base: the grunt's, the mortar and the
// armoured enemy's mortar warn the hero while their marker shows; the grunt's, the brute's
// and the armoured enemy's grenade and mortar alert the enemies' hearing when they go off;
// the grunt's marker lasts its owner's ground-game loop; the submarine's marker creeps
// toward the hero; the robot's spotlight strike deals damage by difficulty.
#pragma once

#include "game/weapons/AreaOfEffect.h"

class CEntityClassTypeRegistry;

class CAreaOfEffect_AdvancedGrunt : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_AdvancedGrunt();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Explosion alert.
  void vStateSetup_Damage() override;
  // The marker lasts the owner's ground-game loop when the owner is an AI character.
  void vStateSetup_Telegraph() override;
  // Hero warning.
  void vStateProcess_Telegraph(float dt) override;
};

class CAreaOfEffect_Berserker : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_Berserker();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Explosion alert.
  void vStateSetup_Damage() override;
};

class CAreaOfEffect_KolrathGroundPound : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_KolrathGroundPound();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CAreaOfEffect_KolrathJetBootCrush : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_KolrathJetBootCrush();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CAreaOfEffect_Syrelle : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_Syrelle();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CAreaOfEffect_SyrelleGrenade : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_SyrelleGrenade();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CAreaOfEffect_Mortar : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_Mortar();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Hero warning.
  void vStateProcess_Telegraph(float dt) override;
};

class CAreaOfEffect_TrumboltGrenade : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_TrumboltGrenade();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Explosion alert.
  void vStateSetup_Damage() override;
};

class CAreaOfEffect_TrumboltMortar : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_TrumboltMortar();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Explosion alert.
  void vStateSetup_Damage() override;
  // Hero warning.
  void vStateProcess_Telegraph(float dt) override;
};

class CAreaOfEffect_MorthaneSub : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_MorthaneSub();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // The submarine's muzzle effect is cached too.
  bool setup(String& error, CStrList& warnings) override;
  void vStateSetup_Telegraph() override;
  // The marker creeps toward the hero for "TelegraphMoveTime", then the shell is seen
  // leaving the submarine's muzzle once.
  void vStateProcess_Telegraph(float dt) override;

  static const char* const c_szVFX_Muzzle;
  static const char* const c_szTag_Muzzle;
  static float sGVar_fTelegraphMoveLerp;
  static float sGVar_fTelegraphMoveTime;
  float fGetMoveTimer() const { return m_fMoveTimer; }
  bool bGetMuzzleFired() const { return m_bMuzzleFired; }

 protected:
  float m_fMoveTimer;   // seconds since the telegraph began
  bool m_bMuzzleFired;  // the submarine's muzzle effect was played
};

class CAreaOfEffect_Drevlin : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_Drevlin();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CAreaOfEffect_DrevlinWounded : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_DrevlinWounded();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CAreaOfEffect_VexlerArtillery : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_VexlerArtillery();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CAreaOfEffect_VexlerCavalry : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_VexlerCavalry();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CAreaOfEffect_VexlerSpotlight : public CAreaOfEffect {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAreaOfEffect_VexlerSpotlight();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // The damage of the progress data's difficulty.
  float fGetAOEDamage() override;

  static float sGVar_fDamage_Easy;
  static float sGVar_fDamage_Normal;
  static float sGVar_fDamage_Hard;
};
