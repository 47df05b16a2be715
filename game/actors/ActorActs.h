// What an actor did over its life, for the run's closing report: how often it attacked,
// fired, blew, moved, spawned and triggered, showed (its work reached the picture: a bulb
// lit, a colour curve put in its slot, a mirror's picture made), sounded (a speaker played),
// blocked (a barrier stopped someone, a pane turned a shot aside) and held (a weld joined its
// pair, water bore a body up), counted where each class does it. An actor
// that did any of these has acted, and its class's tally of acting actors counts it once,
// so that the report can say of every class how many of its actors were created and how
// many acted, those deleted before the end included.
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
  eActCount
};

struct SActorActs {
  int m_anCount[eActCount] = {};
  bool bAny() const;
  // "attacked 2 fired 3 ...": each act done at least once, in the order of EActorAct.
  void vAppendText(String& text) const;
};

// The number of the class's actors that acted in this run.
int nActorClassActed(const CEntityClassType* type);
// Counts one more acting actor of the class (the first act of each actor).
void vActorClassNoteActed(const CEntityClassType* type);
// For each class the actor registry can create, "Class <name> created <n> acted <n>": the
// actors its factory made in this run and those of them that acted, in the registry's order.
void vReportActorClassTallies();
