// A named group of the level's actors, kept by the game base in file order; level scripts
// reach it by name.
//
// The least form the level file asks of it: a name, the level section it was read in and
// its members. Sorting and the script methods come with the groups' own work.
#pragma once

class CActor;

class CActorGroup {
 public:
  static const int kNameSize = 32;  // 31 characters and the terminator
  static const int kMaxMembers = 256;

  CActorGroup();
  // Cut to 31 characters.
  void setName(const char* name);
  const char* getName() const { return m_szName; }
  // A member past the group's capacity, or one already in it, is not added; false then.
  bool add(CActor* actor);
  // Forgets the actor wherever it is a member.
  void remove(const CActor* actor);
  bool contains(const CActor* actor) const;
  int getCount() const { return m_nCount; }
  CActor* get(int index) const { return m_apMembers[index]; }

  int m_nLevelSection;

 private:
  char m_szName[kNameSize];
  int m_nCount;
  CActor* m_apMembers[kMaxMembers];
};
