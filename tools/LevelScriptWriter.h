// Writer of a level's script program from its readable description (the disc's
// "<name>.ostrel.txt"): one line per function, "function <prototype>", each a function the
// program exports, followed by its body's lines
//   call <native key> <argument>...
//   callactor <native key> "<class> <actor>" <argument>...
// each a call of the native whose export key is given (such as
// "void display(string,float,int)" or "void CGlass::shatter{@CGlass}(Vector)"). The
// arguments fill the native's argument block as the machine lays it out: the return slot
// (4 bytes, 12 for a Vector, none for void), the object for a method, then the parameters
// in order. Each parameter takes one argument by its type: a quoted text for a string, a
// quoted "<class> <actor>" for an object reference (the level's actor of that declaration;
// a quoted declaration of an object global, such as "@CGameView gMainView", for the object
// that global holds),
// three numbers for a Vector, a float for a float, 0, 1, true or false for a bool and an
// integer for anything else (ints, enumeration values). Parameters left without an
// argument are zero: the key carries no default values. "callactor" says that the first
// argument is an actor. A parameter of one word (an object, a string, a number) given as _
// takes the word the previous call returned (its result slot is the block's first word),
// wherever the parameter stands: a float read from a script array, a text made of it;
//   member <offset> <integer, float (with a decimal point) or "<class> <actor>">
// stores one word at that byte offset of the object the previous call returned: a level
// sets up what a native handed it (a mission's node mesh, say) and passes it on; and
//   object <bytes>
// makes a record of that size, zeroed, in the program's data the one object the following
// lines keep, as if a call had returned it: a level fills a record a native reads (a walk
// command, say), calling its constructor with _ for its defaults.
// "#" starts a comment.
#pragma once

#include <string>

// Whether the game exports a native of that key.
typedef bool (*LevelScriptNativeCheck)(const std::string& key);

// The check against the script machine's exports, the one the level's loader makes: the
// key is exported, as a native. A tool registers the game's natives first.
bool levelScriptNativeExported(const std::string& key);

// The program text for the description; false with the reason (which names the line) when
// a line is not one of the above, its native is not one knowsNative knows (when given) or
// its arguments do not fit its native.
bool writeLevelScript(const std::string& programName, const std::string& description, std::string& program,
                      std::string& error, LevelScriptNativeCheck knowsNative = nullptr);
