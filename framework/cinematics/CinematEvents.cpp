#include "framework/cinematics/CinematEvents.h"

#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

namespace {

// Registers an event kind whose only properties are the base's, and exports it.
void registerPlainCinematEventKind(CEntityClassType& type, CEntityClassTypeRegistry* registry, int size) {
  type.registerClass(registry);
  OstrelVirtualMachine::exportClass(type.getName(), type.getParent()->getName(), size);
}

}  // namespace

// The class types: file version 1, latest 1, no network class type.
#define CINEMAT_EVENT_CLASS_TYPE(Class, factory, Parent)                                                   \
  int Class::fileVersion = 1;                                                                              \
  CEntityClassType& Class::registryEntry() {                                                               \
    static CEntityClassType type(#Class, factory, &fileVersion, 1, &Parent::registryEntry(), sizeof(Class), \
                                 nullptr);                                                                 \
    return type;                                                                                           \
  }                                                                                                        \
  CEntityClassType* Class::getClassType() const { return &registryEntry(); }

CINEMAT_EVENT_CLASS_TYPE(CCinematEventScript, &CCinematEventScript::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventSound, nullptr, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventPlaySound, &CCinematEventPlaySound::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventFade, &CCinematEventFade::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventCameraPath, &CCinematEventCameraPath::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventDOF, &CCinematEventDOF::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventLumivexEffect, &CCinematEventLumivexEffect::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematMaxMaya, &CCinematMaxMaya::create, CCinematEventBase)

#undef CINEMAT_EVENT_CLASS_TYPE

// ---- The script event --------------------------------------------------------------------------

CCinematEventScript::CCinematEventScript() : command("void <actor>_cinematEvent()", 0) {}

void CCinematEventScript::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry))
    type.add(CEntityProperty::kTypeEventCommand, "Event", "command", ENTITY_MEMBER_OFFSET(CCinematEventScript, command),
             true, 20);
  OstrelVirtualMachine::exportClass("CCinematEventScript", "CCinematEventBase", sizeof(CCinematEventScript));
}

int CCinematEventScript::execute() {
  // What the function does is the level script's business; its failure is reported by
  // the call itself.
  command.call(nullptr, 0, nullptr);
  return eDone;
}

// ---- Kinds without properties of their own yet -------------------------------------------------

void CCinematEventSound::initClass(CEntityClassTypeRegistry* registry) {
  registerPlainCinematEventKind(registryEntry(), registry, -1);
}
void CCinematEventPlaySound::initClass(CEntityClassTypeRegistry* registry) {
  registerPlainCinematEventKind(registryEntry(), registry, sizeof(CCinematEventPlaySound));
}
void CCinematEventFade::initClass(CEntityClassTypeRegistry* registry) {
  registerPlainCinematEventKind(registryEntry(), registry, sizeof(CCinematEventFade));
}
void CCinematEventCameraPath::initClass(CEntityClassTypeRegistry* registry) {
  registerPlainCinematEventKind(registryEntry(), registry, sizeof(CCinematEventCameraPath));
}
void CCinematEventDOF::initClass(CEntityClassTypeRegistry* registry) {
  registerPlainCinematEventKind(registryEntry(), registry, sizeof(CCinematEventDOF));
}
void CCinematEventLumivexEffect::initClass(CEntityClassTypeRegistry* registry) {
  registerPlainCinematEventKind(registryEntry(), registry, sizeof(CCinematEventLumivexEffect));
}
void CCinematMaxMaya::initClass(CEntityClassTypeRegistry* registry) {
  registerPlainCinematEventKind(registryEntry(), registry, sizeof(CCinematMaxMaya));
}
