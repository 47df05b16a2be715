// The synchronized properties of one entity class. The replication layer is dormant; class
// types ask only how many synchronized properties a class adds.
#pragma once

class CNetEntityClassType {
 public:
  CNetEntityClassType() : m_nProperties(0) {}

  int getNumProperties() const { return m_nProperties; }

 protected:
  int m_nProperties;
};
