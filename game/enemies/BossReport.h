// What a boss fight leaves in the game's output, so that a run shows how far each boss was
// fought: a line each time a boss moves to another phase, and the phase each boss ends in,
// which the closing report adds to its line.
#pragma once

class CActor;

// The boss's phase in words ("1", "5 exhausted", "Wounded", "vulnerable, hatch open",
// "present", ...);
// false, and out empty, for an actor that is no boss.
bool bBossPhaseText(const CActor& actor, char* out, int size);

// "Boss <name> <class> phase <phase>" on the game's output: for a boss that has just
// changed phase, and at the close for a boss that is no character; nothing for an actor
// that is no boss.
void vBossReportPhase(const CActor& boss);

// The line of vBossReportPhase for a boss whose fight goes by steps rather than numbered
// phases (the brute), when the state it has just entered from ePreviousState begins
// another of those steps.
void vBossReportStep(const CActor& boss, int eState, int ePreviousState);

// The part a giant robot's beam struggle is over ("left arm", "right arm", "head"), "none"
// for any other kind.
const char* szBossStruggleName(int eMiniGame);

// "Boss <name> <class> <event>" on the game's output: a step of a fight that is no phase of
// the boss's own (the giant robot's beam struggles).
void vBossEvent(const CActor& boss, const char* szEvent);
