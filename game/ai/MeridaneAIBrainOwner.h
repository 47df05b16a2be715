// The brains of one character: up to six in numbered slots, one of them active. A mixin:
// the AI character inherits it beside its combat character base and overrides the three
// hooks, which the owner calls when a brain becomes active, every frame, and when it stops.
#pragma once

class CActor;
class CMeridaneAIBrain;
class CStrList;
class String;

class CMeridaneAIBrainOwner {
 public:
  static constexpr int kMaxBrains = 6;

  // All slots empty, no active slot.
  CMeridaneAIBrainOwner();
  // Entering the active brain.
  virtual void vBrainSetup() {}
  // Every frame, after every brain's regrowth.
  virtual void vBrainProcess(float dt) {}
  // Leaving the active brain.
  virtual void vBrainExit() {}
  // Deletes the brains.
  virtual ~CMeridaneAIBrainOwner();
  CMeridaneAIBrainOwner(const CMeridaneAIBrainOwner&) = delete;
  CMeridaneAIBrainOwner& operator=(const CMeridaneAIBrainOwner&) = delete;

  // No active slot, then every spawned brain set up; always true.
  bool setup(String& error, CStrList& warnings);
  // Regrowth of every spawned brain, active or not, then vBrainProcess.
  void process(float dt, CActor* poOwner);
  // Slots 0-5: rebinds the brain in the slot to the name, or makes one for the actor.
  // Another slot warns and does nothing.
  void vBrainSpawn(CActor* poActor, int nBrain, const char* szBrain);
  // Switches the active brain: nothing when the slot is already active; otherwise exit,
  // then the slot (none for a negative one or, with a warning, one above 5; an empty slot
  // warns and is taken all the same) and setup.
  void vBrainSet(int nBrain);

  // The brain in the slot; null for an empty slot or one outside 0-5.
  CMeridaneAIBrain* poGetBrain(int nBrain) const;
  // The active brain; null when none is active or its slot is empty.
  CMeridaneAIBrain* poGetActiveBrain() const { return poGetBrain(m_nActiveBrain); }
  // The active slot, -1 for none.
  int nGetActiveBrain() const { return m_nActiveBrain; }

 private:
  CMeridaneAIBrain* m_apoBrain[kMaxBrains];
  int m_nActiveBrain;
};
