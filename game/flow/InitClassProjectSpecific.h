// The registration of the game's entity classes: the one list through which a level can
// name any class of the game, in an order that puts every class after its ancestors (a
// class copies its parent's property list when it registers, so a parent registered
// later would leave its children without the inherited properties).
#pragma once

class CEntityClassTypeRegistry;

struct SProjectClassEntry {
  const char* szName;
  // The class's registration (null: the class has none and only keeps its place).
  void (*pfnInitClass)(CEntityClassTypeRegistry* registry);
};

// The 181 entity classes of the game, CActor first, each after its ancestors.
extern const SProjectClassEntry gProjectClassTable[];
extern const int kProjectClassCount;

// The AI's spline paths and nodes, which the AI's own registration adds after the game's
// list. The vehicle base, the fog volume and the render gizmos are not registered: no level
// the game plays can place one.
extern const SProjectClassEntry gPlaceableEngineClassTable[];
extern const int kPlaceableEngineClassCount;

// The script array classes, the base before the element classes that name it as their
// script parent.
struct SProjectScriptClassEntry {
  const char* szName;
  void (*pfnInitClass)();
};
extern const SProjectScriptClassEntry gProjectScriptClassTable[];
extern const int kProjectScriptClassCount;

// Registers the built classes of the table in its order with the registry, then the
// placeable engine classes. CEntity and CActorBase must be registered there first.
void registerProjectClasses(CEntityClassTypeRegistry* registry);

// Called once by the game's start-up, right after CActorBase's registration: the entity
// classes with the actor class registry, then the script array classes.
void InitClass_ProjectSpecific();
