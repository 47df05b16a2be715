// The replication layer's small shared types. The layer is dormant: every entity runs in
// the local mode.
#pragma once

// How an entity is created with respect to the network; only the local mode is used.
enum ENetCreateMode { kNetCreateLocal = 0 };

class CActorBase;

// A network viewer: its index selects its records in an entity's history of past values;
// the actors it sees from weigh an entity's priority by their distance and facing.
struct SNetViewerInfo {
  static const int kMaxViewerActors = 16;
  int m_nIndex = 0;
  int m_nViewerCount = 0;
  const CActorBase* m_apoViewerActors[kMaxViewerActors] = {};
};
