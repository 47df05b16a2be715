// The synchronized properties of one entity class, and one such property: what the
// replication layer would send of an entity and how. The layer is dormant (no transport
// exists), so these records are built and read but nothing is ever sent with them.
#pragma once

#include <cstdint>

class CEntity;
class CEntityClassType;
class CEntityProperty;
class CNetworkHistory;
struct SNetViewerInfo;

class CSynchronizedProperty {
 public:
  typedef void* (*InterpFunction)(CEntity* entity, CSynchronizedProperty* property, float time);
  typedef void (*SendFunction)(CEntity* entity, CSynchronizedProperty* property, void* data, SNetViewerInfo* viewer);
  typedef void (*RecvFunction)(CEntity* entity, CSynchronizedProperty* property, void* data, bool bFlag);
  // True when the value must be sent again.
  typedef bool (*ReckoningFunction)(CEntity* entity, CSynchronizedProperty* property, float time,
                                    SNetViewerInfo* viewer, float threshold, int parameter);
  typedef int (*PackFunction)(CEntity* entity, CSynchronizedProperty* property, void* buffer);
  typedef int (*UnpackFunction)(CEntity* entity, CSynchronizedProperty* property, const void* source,
                                void* destination);

  // Clears every function and the reliable flag; copies the property's index and tag hash.
  void init(const CEntityProperty* property, CEntityClassType* classType);
  void setNetInterpFunction(InterpFunction function) { m_poInterp = function; }
  void setNetSendFunction(SendFunction function) { m_poSend = function; }
  void setNetRecvFunction(RecvFunction function) { m_poRecv = function; }
  void setNetReckoningFunction(ReckoningFunction function, float threshold, int parameter) {
    m_poReckoning = function;
    m_fReckoningThreshold = threshold;
    m_nReckoningParameter = parameter;
  }
  void setNetDataPackingFunction(PackFunction function) { m_poPack = function; }
  void setNetDataUnPackingFunction(UnpackFunction function) { m_poUnpack = function; }
  void setReliable(bool bReliable) { m_bReliable = bReliable ? 1 : 0; }
  bool isReliable() const { return m_bReliable != 0; }
  InterpFunction getNetInterpFunction() const { return m_poInterp; }
  RecvFunction getNetRecvFunction() const { return m_poRecv; }
  ReckoningFunction getNetReckoningFunction() const { return m_poReckoning; }
  int getPropertyIndex() const { return m_nPropertyIndex; }
  uint32_t getTagHash() const { return m_nTagHash; }
  CEntityClassType* getClassType() const { return m_poClassType; }
  // The entity's history of past values: none is kept without a transport.
  static CNetworkHistory* getAs_networkHistory(CEntity* entity) { return nullptr; }

 private:
  InterpFunction m_poInterp = nullptr;
  SendFunction m_poSend = nullptr;
  RecvFunction m_poRecv = nullptr;
  ReckoningFunction m_poReckoning = nullptr;
  PackFunction m_poPack = nullptr;
  UnpackFunction m_poUnpack = nullptr;
  uint8_t m_bReliable = 0;
  int m_nPropertyIndex = -1;
  uint32_t m_nTagHash = 0;
  CEntityClassType* m_poClassType = nullptr;
  float m_fReckoningThreshold = 0.0f;
  int m_nReckoningParameter = 0;
};

class CNetEntityClassType {
 public:
  static constexpr int kMaxSynchronizedProperties = 128;

  CNetEntityClassType() : m_nProperties(0), m_nRemoteCalls(0), m_poClassType(nullptr) {}

  // Appends a record for the property; null once the class has 128 (a 129th would write
  // past the table).
  CSynchronizedProperty* add(const CEntityProperty* property, CEntityClassType* classType, bool bReliable);
  // The record, or null outside 0 .. count - 1.
  CSynchronizedProperty* getSynchronizedPropertyByIndex(int index);
  int getNumProperties() const { return m_nProperties; }
  // The class's remote-call properties are counted apart from its synchronised ones.
  void countRemoteCall() { ++m_nRemoteCalls; }
  int getNumRemoteCalls() const { return m_nRemoteCalls; }
  void setAssociatedClassType(CEntityClassType* classType) { m_poClassType = classType; }
  CEntityClassType* getAssociatedClassType() const { return m_poClassType; }

 protected:
  int m_nProperties;
  int m_nRemoteCalls;

 private:
  CSynchronizedProperty m_aProperties[kMaxSynchronizedProperties];
  CEntityClassType* m_poClassType;
};
