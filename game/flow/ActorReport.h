// The closing report's line for a placed actor that is no character but has a state worth
// seeing at the end of a run: "Actor <name> <class> <state>", where the state says in words
// what the actor was doing (a boat's place and who drives it, a model playing, a focus
// circle lit, ...).
#pragma once

class CActor;
class CGameView;
class String;

// The actor's state in words; false, and the line untouched, for an actor of a class the
// report has nothing to say of.
bool bActorStateText(CActor& actor, String& line);

// "Camera <name> view modes <n> <n>... cinematic modes <n>..." for the view: every mode it
// ran during the level, in order.
void vCameraModesText(const CGameView& view, const char* szName, String& line);
