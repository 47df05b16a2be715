// A fixed-size registry of entity class types: creates entities by class name, looks classes
// up by name or name hash, sets the file versions stored data was written in, and tests a
// class type against class-type expressions.
//
// The three registries of the engine are function-local statics, built on first use; the
// global pointers reach the same objects once static initialisation is over, so code that
// runs before main calls the functions.
#pragma once

class CEntity;
class CEntityClassType;
class CReader;
class String;

class CEntityClassTypeRegistry {
 public:
  // Longest class name a lookup accepts.
  static const int kMaxClassNameLength = 64;

  // Room for capacity types; failing to get it is fatal.
  explicit CEntityClassTypeRegistry(int capacity);
  ~CEntityClassTypeRegistry();
  CEntityClassTypeRegistry(const CEntityClassTypeRegistry&) = delete;
  CEntityClassTypeRegistry& operator=(const CEntityClassTypeRegistry&) = delete;

  // Appends the type, keeping registration order; a type already registered stays where
  // it is. A type beyond the capacity is fatal: the registries are sized for the game.
  void registerEntityClassType(CEntityClassType* type);

  int getCount() const { return m_count; }
  int getCapacity() const { return m_capacity; }
  // The type registered at that position from 0, or null outside 0 .. count - 1.
  CEntityClassType* findByIndex(int index) const;

  // The class-name hash: letters and digits only, case folded, so "C_Trigger" and
  // "ctrigger" hash alike.
  static int computeHash(const char* name);
  // The first registered type with the hash, or null.
  CEntityClassType* findByHash(int hash) const;
  // Null for a null name or one over 64 characters, else findByHash.
  CEntityClassType* findByClassName(const char* name) const;

  // A new, only constructed entity of the class, or null with the reason in error (none
  // for a null type or name).
  CEntity* createByClassType(const CEntityClassType* type, String& error) const;
  CEntity* createByClassName(const char* name, String& error) const;

  void goLatestFileVersions();
  void goOriginalFileVersions();
  // Reads a block of "class = version" lines into the classes' file-version variables;
  // listed classes not registered are ignored, registered classes not listed get version
  // 1. A version newer than a class supports leaves a message in error, keeps that class's
  // version and still returns true. False on a reader error.
  bool readClassTypeVersions(CReader& reader, String& error);

  // Class-type expressions: names, "*", "(...)", "!" or "~", joined left to right without
  // precedence by "|"/"||", "&"/"&&" or nothing (an or). 1 true, 0 false, -1 malformed.
  // The cursor is left after what was read; a top-level ")" ends the expression unread.
  static int isOfTypeExp(const CEntityClassType* type, const char*& cursor);
  // One operand.
  static int isOfTypeUnary(const CEntityClassType* type, const char*& cursor);
  // False for a null or empty expression; otherwise whether its form is sound (names of
  // unknown classes are fine).
  static bool isValidClassTypeExp(const char* expression);

 private:
  int m_count;
  CEntityClassType** m_types;
  int m_capacity;
};

// Places in the actor class registry: every engine and game actor class, the two human
// character classes that a level may place since the sample level's walker is one, and the
// vehicles and render gizmos that the gallery of views places.
const int kActorClassRegistryCapacity = 195;

// The actor classes, the cinematic event classes (15) and the skeletal blend node
// classes (10).
CEntityClassTypeRegistry& theActorClassRegistry();
CEntityClassTypeRegistry& theCinematEventRegistry();
CEntityClassTypeRegistry& theSkeletalBlendClassTypeRegistry();

extern CEntityClassTypeRegistry* gActorClassRegistry;
extern CEntityClassTypeRegistry* gCinematEventRegistry;
extern CEntityClassTypeRegistry* gSkeletalBlendClassTypeRegistry;
