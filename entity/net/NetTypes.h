// The replication layer's small shared types. The layer is dormant: every entity runs in
// the local mode.
#pragma once

// How an entity is created with respect to the network; only the local mode is used.
enum ENetCreateMode { kNetCreateLocal = 0 };

// A network viewer: its index selects its records in an entity's history of past values.
struct SNetViewerInfo {
  int m_nIndex = 0;
};
