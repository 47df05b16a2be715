// A remote call object: embedded in an entity and registered as one of its properties, it
// packs a call's arguments for the network and carries the call out locally. The
// replication layer is dormant, so only the local path ever runs.
#pragma once

class CRPC {
 public:
  virtual ~CRPC() {}
  // Unpacks the packed arguments and, unless a transport claims the call, carries it out
  // on the owner.
  virtual void unpack_exec_local() {}
};
