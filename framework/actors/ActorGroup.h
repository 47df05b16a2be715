// A named, ordered list of up to 256 of the level's actors. Levels declare groups in their
// level file, scripts look them up by name, fill them by wildcard or create their own, and
// address many actors at once through them. The game base removes an actor from every
// group when the actor is deleted. No operation allocates.
#pragma once

class CActor;
class CVector;

class CActorGroup {
 public:
  static constexpr int kMaxNameLength = 32;  // the longest name the level file may give
  static constexpr int kMaxActors = 256;

  // Count 0, section 0, empty name.
  CActorGroup();
  // Count 0, empty name.
  ~CActorGroup();

  // False, the name unchanged, for a name over 32 characters.
  bool setName(const char* name);
  const char* getName() const { return m_name; }
  int n() const { return m_count; }
  // The actor at the index; an index outside the group is fatal.
  CActor* get(int index) const;
  // The first index holding the actor, or -1.
  int find(const CActor* actor) const;
  // Appends the actor and returns its index: -1 for null, the index it has when it is a
  // member already; adding to a full group is fatal.
  int add(CActor* actor);
  bool isFull() const { return m_count >= kMaxActors; }
  // Removes the first occurrence, the later actors moving forward; false when absent.
  bool removeByPointer(const CActor* actor);
  // Nothing for an index outside the group.
  void removeByIndex(int index);
  void removeAll() { m_count = 0; }
  // Ascending by distance to the point, nearest first (an exchange sort: equal distances
  // do not keep their order in every case).
  void sortByDistanceToPoint(const CVector& point);

  // Exports the script class "CActorGroup" and its methods.
  static void initClass();

  int m_section;  // the level section that declared the group

 private:
  char m_name[kMaxNameLength + 1];
  int m_count;
  CActor* m_actors[kMaxActors];
};

// The script methods; blocks as the script machine lays them out.
void CActorGroup_constructor_proxy(void* block);
void CActorGroup_destructor_proxy(void* block);
void CActorGroup_n_proxy(void* block);
void CActorGroup_ostrel_get_proxy(void* block);
void CActorGroup_find_proxy(void* block);
void CActorGroup_add_proxy(void* block);
void CActorGroup_ostrel_removeByIndex_proxy(void* block);
void CActorGroup_removeByPointer_proxy(void* block);
void CActorGroup_removeAll_proxy(void* block);
void CActorGroup_sortByDistanceToPoint_proxy(void* block);
