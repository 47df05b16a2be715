// The root of every object the engine creates by class name: world actors, cinematic
// timeline events and skeletal blend nodes.
//
// An entity knows its class type, holds a slot of the entity handle table from
// construction to destruction (so handles to it can tell when it is gone), and exposes
// its data members through its class type's property list: the same code reads it from
// level text, writes it back and copies one entity's data into another. It also carries
// the hooks of the replication layer, which stays dormant: every entity is local.
#pragma once

#include "entity/net/NetHandleBase.h"
#include "entity/net/NetTypes.h"

#include <cstdint>

class CEntity;
class CEntityClassType;
class CEntityProperty;
class CEntityClassTypeRegistry;
class CInStream;
class COutStream;
class CReader;
class CWriter;
class String;
template <class T>
class Array;

// An event binding property (a command or a condition) that an entity's text wrote, the
// entity, and the line, from 1, of the text it stood on (0 when the reader cannot tell):
// where to send the author of a binding that names no function.
struct SEventPropertyLine {
  const CEntity* poEntity;
  const CEntityProperty* poProperty;
  int nLine;
};

// Copies an error text into a caller's buffer of size bytes, cut to fit and terminated.
void copyErrorText(const String& text, char* buffer, int size);

class CEntity {
 public:
  // Room for the properties of one class: one bit each.
  static const int kSyncWords = 4;

  CEntity();
  CEntity(const CEntity&) = delete;
  CEntity& operator=(const CEntity&) = delete;

  virtual CEntityClassType* getClassType() const = 0;
  // The instance size recorded in the class type.
  virtual int getMemorySizeInBytes();
  virtual int getLocalRole() const;
  virtual float getNetworkPriority(SNetViewerInfo& viewer);
  virtual bool needNetworking();
  virtual void onNetworkCreated(bool bDynamic);
  virtual void onNetworkDestroyed();
  virtual void sendJoinProgressUpdate();
  virtual void createNetworkEntity(ENetCreateMode mode, CEntity* owner);
  // A new entity of this class from the actor class registry, with this entity's written
  // properties, owned by this entity; null on failure. The error text (empty on success)
  // is copied into error, cut to errorSize bytes with its terminator, when error is not null.
  virtual CEntity* createFromTemplate(char* error, int errorSize);
  virtual void sync(float time, unsigned int flags);
  virtual void onSyncFrameBegin(float time);
  virtual void onSyncFrameEnd();
  // Reads the properties of the block the caller has entered, up to its end; the caller
  // leaves the block. Properties may come in any order; unknown tags are ignored and a
  // missing property keeps its value. On failure what was read stays.
  virtual bool readText(CReader& reader, String& error);
  // As this class's readText, appending each event binding property read to eventLines.
  bool readTextNotingEvents(CReader& reader, String& error, Array<SEventPropertyLine>& eventLines);
  // Writes every property but the network-only ones and those flagged not written; the
  // caller writes the block around them.
  virtual bool writeText(CWriter& writer, String& error);
  // One property by tag (letter case ignored) from or to one value stream. Reading an
  // unknown tag succeeds and reads nothing; writing one fails.
  virtual bool readPropertyText(const char* tag, CInStream& value, String& error);
  virtual bool writePropertyText(const char* tag, COutStream& value, String& error);
  // A block nested in the entity's block; this class skips it whole.
  virtual bool readBlockText(const char* blockName, CReader& reader, String& error);
  // Gives the handle slot back.
  virtual ~CEntity();

  // Registers "CEntity" in the registry.
  static void initClass(CEntityClassTypeRegistry* registry);
  static CEntityClassType& registryEntry();
  static int fileVersion;

  const char* getClassName() const;
  // Evaluates a class-type expression against the class; false for a malformed or null
  // expression and for a null entity.
  bool isOfType(const char* expression) const;
  bool isOfTypeHash(int hash) const;
  // The entity itself when it is of the class with that name hash, else null.
  static CEntity* cast(CEntity* entity, int hash);
  static const CEntity* cast(const CEntity* entity, int hash);

  // Gives the handle slot back now, for objects that need no handle. Calling it again, or
  // destroying the entity afterwards, releases nothing more.
  void unregisterMe();
  // Copies the properties writeText writes into an entity of the same class; false, with
  // the target unchanged, for a null target or one of another class.
  bool copyProperties(CEntity* target);
  // The template's createFromTemplate; the new entity is local.
  static CEntity* createDynamic(CEntity* entityTemplate, char* error, int errorSize);
  // The local mode makes the entity its own owner; other modes change nothing.
  void setupNetworking(ENetCreateMode mode);
  void setLocalRole(int role) { m_localRole = role; }

  // Marks a synchronized property changed in both bit sets (index 0 to 127).
  void setPropertyChanged(int propertyIndex);
  bool isPropertyDirty(int propertyIndex) const;

  CEntity* getOwner() const { return m_owner; }
  uint16_t getSlot() const { return m_handleSlot; }
  uint16_t getSerial() const { return m_handleSerial; }
  const CNetHandleBase& getNetHandle() const { return m_netHandle; }

 protected:
  // First, beside the virtual table's pointer: making a handle to an entity reads them, and
  // a frame that calls the entity's virtual functions has that cache line already.
  uint16_t m_handleSlot;
  uint16_t m_handleSerial;
  int m_localRole;
  CEntity* m_owner;
  bool m_startDisabled;
  float m_networkPriority;
  CNetHandleBase m_netHandle;
  uint32_t m_syncDirty[kSyncWords];
  uint32_t m_syncChanged[kSyncWords];

 private:
  // readText's walk; eventLines, when not null, takes the event binding properties read.
  bool readProperties(CReader& reader, String& error, Array<SEventPropertyLine>* eventLines);
  void noteEventLine(const char* tag, CReader& reader, Array<SEventPropertyLine>& eventLines) const;
  bool readPropertyValue(const CEntityProperty& property, CInStream& value, String& error);
  bool writePropertyValue(const CEntityProperty& property, COutStream& value, String& error);
};
