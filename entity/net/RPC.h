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

// A remote call that carries no data: carried out, it runs the owner's method of the same
// name as a script would.
template <class TOwner, void (TOwner::*TMethod)()>
class CRPC_NoData : public CRPC {
 public:
  explicit CRPC_NoData(TOwner& owner) : m_owner(owner) {}
  CRPC_NoData(const CRPC_NoData&) = delete;
  CRPC_NoData& operator=(const CRPC_NoData&) = delete;
  void unpack_exec_local() override { (m_owner.*TMethod)(); }

 private:
  TOwner& m_owner;
};
