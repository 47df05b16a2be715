// What an actor did over its life, for the run's closing report: how often it attacked (a
// blow, shot, beam or blast of its own struck), fired, blew, moved, spawned and triggered,
// showed (its work reached the picture: a bulb lit, a colour curve put in its slot, a
// mirror's picture made), sounded (a speaker played), blocked (a barrier stopped someone, a
// pane turned a shot aside), held (a weld joined its pair, water bore a body up), hit (a
// weapon's blow, a shot, a beam or a falling object's crash struck an actor, the hero's
// shield among them; a strike on the world is no hit) and was collected (a pickup), counted
// where each class does it.
//
// Not every act is an actor's job: a shot that flew and struck nothing moved but did not do
// what it is for. Each kind's own job is a set of acts, written in one table
// (ActorActs.cpp): a weapon, shot or beam hits, an area or an explosive blows, a pickup is
// collected, a fighter attacks, and motion counts only where motion is the job. An actor
// that did an act of its job has acted, and its class's tally counts it once, so that the
// report can say of every class how many of its actors were created and how many did their
// job, those deleted before the end included.
//
// A class's own counts join the same line: it overrides CActor::vReportActs, which
// appends words after the common ones (a gun's "manned 2 shots 14", a spinner's
// "angle 182"), and notes its acts through CActor::vNoteAct as they happen.
#pragma once

class CEntityClassType;
class String;

// The kinds after eActTriggered came last so that every line the report gave before keeps
// its words and their order.
enum EActorAct {
  eActAttacked,
  eActFired,
  eActBlew,
  eActMoved,
  eActSpawned,
  eActTriggered,
  eActShowed,
  eActSounded,
  eActBlocked,
  eActHeld,
  eActHit,
  eActCollected,
  eActCount
};

struct SActorActs {
  int m_anCount[eActCount] = {};
  bool bAny() const;
  // "attacked 2 fired 3 ...": each act done at least once, in the order of EActorAct.
  void vAppendText(String& text) const;
};

// The acts that are the job of the class's actors, a bit (1 << act) for each: the entry of
// the job table for the class or, failing one, for its nearest ancestor that has one.
unsigned nActorJobActs(const CEntityClassType* type);
// "hit or blocked": the acts of the bits, in the order of EActorAct, joined by "or".
void vAppendJobText(unsigned mActs, String& text);

// The number of the class's actors that did their job in this run.
int nActorClassActed(const CEntityClassType* type);
// Counts one more actor of the class that did its job (the first act of its job).
void vActorClassNoteActed(const CEntityClassType* type);
// For each class the actor registry can create, "Class <name> created <n> acted <n> job
// <acts>": the actors its factory made in this run, those of them that did their job, and
// what that job is, in the registry's order.
void vReportActorClassTallies();
