/*
 * Gives cinematic events their shared identity: a numbered default name, a class type and the
 * three properties a level text can set on every kind. The class type is a function-local static
 * built on first use, so kinds can name it as their parent whatever the order of static
 * initialisation. initCinematBaseClasses then registers the base, followed by the kinds, in one
 * registry.
 */
#include "framework/cinematics/CinematEventBase.h"

#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/cinematics/CinematEvents.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdio>

int CCinematEventBase::fileVersion = 1;
int CCinematEventBase::s_NextCinematEventID = 0;

CCinematEventBase::CCinematEventBase()
    : m_nextActive(nullptr), startTime(0.0f), duration(0.0f), m_localTime(0.0f) {
  snprintf(eventName, sizeof(eventName), "CE%d", s_NextCinematEventID++);
}

CCinematEventBase::~CCinematEventBase() {}

CEntityClassType& CCinematEventBase::registryEntry() {
  static CEntityClassType type("CCinematEventBase", nullptr, &fileVersion, 1, &CEntity::registryEntry(),
                               sizeof(CCinematEventBase), nullptr);
  return type;
}

CEntityClassType* CCinematEventBase::getClassType() const { return &registryEntry(); }

void CCinematEventBase::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  // Properties go in only when registerClass returns true, while the script export below runs on
  // each call.
  if (type.registerClass(registry)) {
    typedef CEntityProperty P;
    type.add(P::kTypeCString, "Event Name", "eventName", ENTITY_MEMBER_OFFSET(CCinematEventBase, eventName), true,
             kEventNameSize);
    type.add(P::kTypeFloat, "startTime", "startTime", ENTITY_MEMBER_OFFSET(CCinematEventBase, startTime), true, 4);
    type.add(P::kTypeFloat, "duration", "duration", ENTITY_MEMBER_OFFSET(CCinematEventBase, duration), true, 4);
  }
  OstrelVirtualMachine::exportClass("CCinematEventBase", "CEntity", -1);
}

void initCinematBaseClasses() {
  // The registry pointer is read here, so it must be set before this function is called.
  CEntityClassTypeRegistry* registry = gCinematEventRegistry;
  CCinematEventBase::initClass(registry);
  CCinematEventScript::initClass(registry);
  CCinematEventSound::initClass(registry);
  CCinematEventPlaySound::initClass(registry);
  CCinematEventFade::initClass(registry);
  CCinematEventCameraPath::initClass(registry);
  CCinematEventDOF::initClass(registry);
  CCinematEventLumivexEffect::initClass(registry);
}
