// The replication layer's small shared types. The layer is dormant: every entity runs in
// the local mode.
#pragma once

// How an entity is created with respect to the network; only the local mode is used.
enum ENetCreateMode { kNetCreateLocal = 0 };

// What a network viewer sees; only passed through by the entity hooks.
struct SNetViewerInfo;
