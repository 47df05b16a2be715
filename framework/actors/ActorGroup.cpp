/*
 * Keeps actor pointers packed at the front of a fixed array and lets scripts work on them. Entries
 * 0 to m_count - 1 are in use, non-null and distinct, because pointers enter through add, which
 * turns away null and members already present. The group borrows its actors and does not delete
 * them. The script proxies unpack an argument block, call the C++ method and write any result at
 * offset 0; where that method would be fatal, the proxy tests the case first.
 */
#include "framework/actors/ActorGroup.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "game/actors/Actor.h"
#include "script/OstrelArguments.h"

#include <cstdio>
#include <cstring>
#include <new>

// m_actors is left unfilled: entries from m_count on are not read until add has written them.
CActorGroup::CActorGroup() : m_section(0), m_count(0) { m_name[0] = '\0'; }

CActorGroup::~CActorGroup() {
  m_count = 0;
  m_name[0] = '\0';
}

// Null counts as the empty name. The length is tested before the copy, so snprintf has nothing to
// cut: 32 characters and the terminator fill the 33 bytes exactly.
bool CActorGroup::setName(const char* name) {
  if (!name) name = "";
  if (std::strlen(name) > static_cast<size_t>(kMaxNameLength)) return false;
  snprintf(m_name, sizeof(m_name), "%s", name);
  return true;
}

CActor* CActorGroup::get(int index) const {
  if (index < 0 || index >= m_count)
    GTFO("CActorGroup::get - invalid index %d used on actor group '%s', which contains %d actors", index, m_name,
         m_count);
  return m_actors[index];
}

int CActorGroup::find(const CActor* actor) const {
  for (int i = 0; i < m_count; ++i)
    if (m_actors[i] == actor) return i;
  return -1;
}

int CActorGroup::add(CActor* actor) {
  if (!actor) return -1;
  // Looked up before the full test, so adding a member of a full group again returns its index
  // instead of being fatal.
  int index = find(actor);
  if (index >= 0) return index;
  if (isFull())
    GTFO("CActorGroup::add - actor group '%s' is full (%d actors) - can't add actor %s", m_name, m_count,
         actor->getName());
  m_actors[m_count] = actor;
  return m_count++;
}

bool CActorGroup::removeByPointer(const CActor* actor) {
  int index = find(actor);
  if (index < 0) return false;
  removeByIndex(index);
  return true;
}

void CActorGroup::removeByIndex(int index) {
  if (index < 0 || index >= m_count) return;
  // Closes the gap and keeps the order: removing index 1 of 5 moves the three pointers at 2 to 4
  // down to 1 to 3. The last index moves zero bytes. A loop that removes while counting up must
  // look at the same index again, since the next actor now sits there.
  std::memmove(&m_actors[index], &m_actors[index + 1], sizeof(m_actors[0]) * static_cast<size_t>(m_count - index - 1));
  --m_count;
}

// Works out each squared distance once, then exchanges entries in both arrays together so that
// distances[i] keeps belonging to m_actors[i]. Squares order the same as distances and need no
// root. Distances 9, 4, 1 become 4, 9, 1, then 1, 9, 4, then 1, 4, 9.
void CActorGroup::sortByDistanceToPoint(const CVector& point) {
  float distances[kMaxActors];
  for (int i = 0; i < m_count; ++i) distances[i] = (m_actors[i]->getWorldPosition() - point).lengthSq();
  for (int i = 0; i + 1 < m_count; ++i)
    for (int j = i + 1; j < m_count; ++j) {
      if (!(distances[i] > distances[j])) continue;
      CActor* actor = m_actors[i];
      m_actors[i] = m_actors[j];
      m_actors[j] = actor;
      float distance = distances[i];
      distances[i] = distances[j];
      distances[j] = distance;
    }
}

// ---- Script methods ---------------------------------------------------------------------------

namespace {

// The group a method was called on (the word at offset), or null after the script error
// naming the method. A word that addresses no whole group reads as null.
CActorGroup* actorGroupThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisObject<CActorGroup>(offset, "CActorGroup", method);
}

}  // namespace

// Block: group.
void CActorGroup_constructor_proxy(void* block) {
  // Builds the group in storage the script already holds; initClass gives the script machine its
  // size.
  if (CActorGroup* group = COstrelArguments(block).object<CActorGroup>(0)) new (group) CActorGroup();
}

// Block: group.
void CActorGroup_destructor_proxy(void* block) {
  if (CActorGroup* group = COstrelArguments(block).object<CActorGroup>(0)) group->~CActorGroup();
}

// Block: return, group.
void CActorGroup_n_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorGroup* group = actorGroupThis(args, 4, "n")) args.setWord(0, static_cast<uint32_t>(group->n()));
}

// Block: return, group, index. Null outside the group.
void CActorGroup_ostrel_get_proxy(void* block) {
  COstrelArguments args(block);
  CActorGroup* group = actorGroupThis(args, 4, "ostrel_get");
  if (!group) return;
  const int index = args.integer(8);
  args.setPointer(0, index >= 0 && index < group->n() ? group->get(index) : nullptr);
}

// Block: return, group, actor.
void CActorGroup_find_proxy(void* block) {
  COstrelArguments args(block);
  CActorGroup* group = actorGroupThis(args, 4, "find");
  if (!group) return;
  args.setWord(0, static_cast<uint32_t>(group->find(args.entity<CActor>(8))));
}

// Block: return, group, actor. A script adding past the group's limit fails its thread
// rather than stopping the game.
void CActorGroup_add_proxy(void* block) {
  COstrelArguments args(block);
  CActorGroup* group = actorGroupThis(args, 4, "add");
  if (!group) return;
  CActor* actor = args.entity<CActor>(8);
  // Only a new actor on a full group fails here. Null and existing members go on to add, which
  // returns -1 or the index before it reaches its own fatal test.
  if (actor && group->isFull() && group->find(actor) < 0) {
    args.setWord(0, static_cast<uint32_t>(-1));
    FastString message("CActorGroup::add - actor group '%s' is full (%d actors) - can't add actor %s",
                       group->getName(), group->n(), actor->getName());
    COstrelArguments::fail(message);
    return;
  }
  args.setWord(0, static_cast<uint32_t>(group->add(actor)));
}

// Block: group, index.
void CActorGroup_ostrel_removeByIndex_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorGroup* group = actorGroupThis(args, 0, "ostrel_removeByIndex")) group->removeByIndex(args.integer(4));
}

// Block: return, group, actor.
void CActorGroup_removeByPointer_proxy(void* block) {
  COstrelArguments args(block);
  CActorGroup* group = actorGroupThis(args, 4, "removeByPointer");
  if (!group) return;
  CActor* actor = args.entity<CActor>(8);
  args.setBool(0, actor && group->removeByPointer(actor));
}

// Block: group.
void CActorGroup_removeAll_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorGroup* group = actorGroupThis(args, 0, "removeAll")) group->removeAll();
}

// Block: group, point (12).
void CActorGroup_sortByDistanceToPoint_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorGroup* group = actorGroupThis(args, 0, "sortByDistanceToPoint"))
    group->sortByDistanceToPoint(args.vector(4));
}

void CActorGroup::initClass() {
  OstrelVirtualMachine::exportClass("CActorGroup", nullptr, static_cast<int>(sizeof(CActorGroup)));
  // Each signature must agree with the offsets its proxy reads, so a changed parameter list needs
  // the same change in the proxy.
  const SOstrelNativeExport methods[] = {
      {"void constructor()", CActorGroup_constructor_proxy},
      {"void destructor()", CActorGroup_destructor_proxy},
      {"int n()", CActorGroup_n_proxy},
      {"@CActor get(int index)", CActorGroup_ostrel_get_proxy},
      {"int find(@CActor actor)", CActorGroup_find_proxy},
      {"int add(@CActor actor)", CActorGroup_add_proxy},
      {"void removeByIndex(int index)", CActorGroup_ostrel_removeByIndex_proxy},
      {"bool removeByPointer(@CActor actor)", CActorGroup_removeByPointer_proxy},
      {"void removeAll()", CActorGroup_removeAll_proxy},
      {"void sortByDistanceToPoint(vector point)", CActorGroup_sortByDistanceToPoint_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CActorGroup", methods);
}
