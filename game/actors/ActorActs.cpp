#include "game/actors/ActorActs.h"

#include "core/CString.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "io/OutStream.h"

namespace {

const char* const kActNames[eActCount] = {"attacked",  "fired",  "blew",    "moved",   "spawned",
                                         "triggered", "showed", "sounded", "blocked", "held"};

// One entry a class that has had an actor act; the registry holds a few hundred classes, and
// an entry is looked for once an actor, at its first act.
struct SClassActed {
  const CEntityClassType* poType;
  int nActed;
};
const int kMaxClasses = 512;
SClassActed s_aClassActed[kMaxClasses];
int s_nClassActed = 0;

}  // namespace

bool SActorActs::bAny() const {
  for (int count : m_anCount)
    if (count != 0) return true;
  return false;
}

void SActorActs::vAppendText(String& text) const {
  for (int act = 0; act < eActCount; ++act)
    if (m_anCount[act] != 0) text += FastString(" %s %d", kActNames[act], m_anCount[act]);
}

int nActorClassActed(const CEntityClassType* type) {
  for (int i = 0; i < s_nClassActed; ++i)
    if (s_aClassActed[i].poType == type) return s_aClassActed[i].nActed;
  return 0;
}

void vActorClassNoteActed(const CEntityClassType* type) {
  for (int i = 0; i < s_nClassActed; ++i) {
    if (s_aClassActed[i].poType != type) continue;
    ++s_aClassActed[i].nActed;
    return;
  }
  // The table has room for every class the registry can hold.
  if (s_nClassActed == kMaxClasses) return;
  s_aClassActed[s_nClassActed++] = {type, 1};
}

void vReportActorClassTallies() {
  const CEntityClassTypeRegistry& registry = theActorClassRegistry();
  for (int i = 0; i < registry.getCount(); ++i) {
    const CEntityClassType* type = registry.findByIndex(i);
    // Every class the registry can create, made in this run or not: a class never made is as
    // idle as one whose actors did nothing.
    if (!type || !type->getFactory()) continue;
    gOutStreamDebug.printf("Class %s created %d acted %d\n", type->getName(), type->getCreatedCount(),
                           nActorClassActed(type));
  }
}
