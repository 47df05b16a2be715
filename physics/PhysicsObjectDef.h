// Physics definition files (".phys2b"): what a physics object (a barrel, a crate, a
// breakable prop) draws and collides with, how it falls apart into components, which parts
// carry mass and collision shapes, what debris it throws, and its property records.
//
// Files are read from "physics" on demand (getPhysicsFile) or from "phy2" package chunks,
// and kept in a cache of at most 256 files until resetPhysicsManager. Every read is
// checked: a file that ends early, a wrong version, a count the file cannot hold, or an
// index outside what it points into is refused with a message, and nothing is cached.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "core/math/BoundingBox3D.h"
#include "physics/GeomInfo.h"
#include "physics/core/Mass.h"

#include <cstdint>

class CChunkList;
class CInStream;
class CModel;
class CPhysicsFile;
class CPhysicsObjectProperties;
class CStrList;

struct SPhysicsObjectGib {
  int32_t modelIndex;    // into the file's models
  int32_t gibPartIndex;  // the part of that model that flies off
};

class CPhysicsObjectGibSet {
 public:
  Array<SPhysicsObjectGib> gibs;
};

class CPhysicsObjectComponent {
 public:
  static const int kMaxNeighbours = 27;

  CPhysicsObjectComponent();
  // The low two bits of the flags: nonzero means anchored.
  int getAnchorType() const { return flags & 3; }

  int32_t kind;  // 1: treated specially when attached components are flood-filled
  class CPhysicsObjectDefinition* subDefinition;  // what the component becomes when knocked loose
  int32_t flags;
  CBoundingBox3D bounds;
  float hitPoints;
  int32_t componentPropertiesIndex;  // -1 none
  int32_t extraValue1;
  int32_t gibSetIndex;  // -1 none
  int32_t extraValue2;
  int32_t neighbourCount;
  int32_t neighbours[kMaxNeighbours];
  int32_t status;
};

class CPhysicsObjectLogicalPart {
 public:
  static const int kNoComponent = 5;  // a kind that belongs to no component
  enum { kUsedByRenderPart = 1, kUsedByCollisionPart = 2 };

  CPhysicsObjectLogicalPart();

  int32_t kind;
  int32_t componentIndex;
  int32_t partValue;
  CBoundingBox3D bounds;
  Mass mass;
  int32_t partFlags;
};

class CPhysicsObjectRenderPart {
 public:
  int32_t logicalPartIndex = 0;
  int32_t modelIndex = 0;
  int32_t modelPartIndex = 0;
};

class CPhysicsObjectCollisionPart {
 public:
  SGeomInfo geom;
  int32_t logicalPartIndex = -1;
  int32_t modelIndex = -1;
  int32_t collisionPartHandle = -1;
};

class CPhysicsObjectDefinition {
 public:
  CPhysicsObjectDefinition();

  // One definition record. Sub-definitions are looked up among the records read before
  // this one (the file's later slots). False with the reason.
  bool loadBinary(CInStream& stream, int nSlot, String& error);

  DynamicString name;
  int32_t propertiesIndex;
  Array<CPhysicsObjectComponent> components;
  Array<CPhysicsObjectLogicalPart> logicalParts;
  Array<CPhysicsObjectRenderPart> renderParts;
  Array<CPhysicsObjectCollisionPart> collisionParts;
  CPhysicsFile* file;
  CBoundingBox3D bounds;
  float defValue;
  Mass mass;
  int32_t defValue2;

  CPhysicsObjectDefinition(const CPhysicsObjectDefinition&) = delete;
  CPhysicsObjectDefinition& operator=(const CPhysicsObjectDefinition&) = delete;
};

class CPhysicsFile {
 public:
  static const int kVersion = 7;
  static const int kBasePropertiesVersion = 4;
  static const int kPropertiesVersion = 5;

  struct Model {
    DynamicString name;
    CModel* model = nullptr;
    CChunkList* chunks = nullptr;  // for models used by gibs, made by cache
  };

  CPhysicsFile();
  // Releases the models, deletes the chunk lists, the arrays and the names.
  ~CPhysicsFile();

  // Opens the name with its extension changed to ".phys2b" in "physics" and reads it;
  // the file keeps the name as given. False with "Can't open '%s'" (a name that would
  // leave the folder or does not fit is not opened) or the reader's message.
  bool loadPhys(const char* fileName, String& error, CStrList& warnings);
  // The whole file at the stream's position. False with the reason; what was read is
  // dropped with the file.
  bool loadBinary(CInStream& stream, String& error);
  // Loads the models, computes the boxes, fills the convex collision parts from their
  // models, makes the gib models' chunk lists and caches the properties.
  bool cache(String& error, CStrList& warnings);
  // The definition of that name (letter case ignored), -1 when none.
  int findObjectByName(const char* objectName) const;
  void computeBoundingBoxes();
  bool setupCollisionParts(String& error, CStrList& warnings);

  int getModelCount() const { return m_nModelCount; }
  Model& getModel(int i) { return m_paModels[i]; }
  int getGibSetCount() const { return m_nGibSetCount; }
  CPhysicsObjectGibSet& getGibSet(int i) { return m_paGibSets[i]; }
  int getDefinitionCount() const { return m_nDefinitionCount; }
  CPhysicsObjectDefinition& getDefinition(int i) { return m_paDefinitions[i]; }
  int getPropertiesCount() const { return m_nPropertiesCount; }
  CPhysicsObjectProperties& getProperties(int i);

  DynamicString name;

 private:
  bool readHeader(CInStream& stream, String& error);
  bool validateIndices(String& error) const;
  bool validateModelParts(String& error) const;
  void freeAll();

  // Definitions point into these, so they are sized once and never grow.
  int m_nModelCount;
  Model* m_paModels;
  int m_nGibSetCount;
  CPhysicsObjectGibSet* m_paGibSets;
  int m_nDefinitionCount;
  CPhysicsObjectDefinition* m_paDefinitions;
  int m_nPropertiesCount;
  CPhysicsObjectProperties* m_paProperties;

  CPhysicsFile(const CPhysicsFile&) = delete;
  CPhysicsFile& operator=(const CPhysicsFile&) = delete;
};

const int kPhysicsFileCacheSize = 256;
extern CPhysicsFile* physicsFileCacheList[kPhysicsFileCacheSize];
extern int physicsFileCacheCount;

// The cached file of that name (letter case ignored), else loaded, cached and returned;
// null with the error ("Physics object definition cache is full. (%d definitions)." when
// 256 are cached).
CPhysicsFile* getPhysicsFile(const char* fileName, String& error, CStrList& warnings);
// Definition 0 of that file, or null.
CPhysicsObjectDefinition* getPhysicsObjectDefinition(const char* fileName, String& error, CStrList& warnings);
// The loader of "phy2" package chunks; name is the chunk's name, the int is not used. A
// file of that name already cached is passed over; a full cache and a file that cannot be
// read or cached are fatal.
void packageHandler_phy2(int tag, const char* name, CInStream& stream);
// Destroys every cached definition file and empties the cache.
void resetPhysicsManager();
