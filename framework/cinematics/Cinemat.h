// A named timeline of events that a level defines in its level file.
//
// The level loader names it and has it read its text; the game base sets it up once the
// level's actors exist, begins it when a script starts it, processes it every frame while
// it runs, skips it on request and frees it with the level. The events start in the order
// of the table (expected in order of start time) when the clock reaches their start
// times; a running event may hold the clock, and the timeline then waits for it.
#pragma once

#include "core/Array.h"
#include "core/String.h"

class CCinematEventBase;
struct SEventPropertyLine;
class COutStream;
class CReader;
class CStrList;

class CCinemat {
 public:
  static const int kNameSize = 64;
  static const int kSkipSubroutineSize = 64;
  // The prototype the skip subroutine is bound with, wherever it is called or checked.
  static constexpr const char* kSkipSubroutinePrototype = "void skipCinemat()";
  // An event class name in the text is at most this long.
  static const int kMaxEventClassNameLength = 64;
  // Every event holds an entity handle slot, of which at most 7,999 are live at once: a
  // table larger than that could never be filled.
  static const int kMaxEvents = 7999;

  CCinemat();
  // Frees what freeMemory frees.
  ~CCinemat();
  CCinemat(const CCinemat&) = delete;
  CCinemat& operator=(const CCinemat&) = delete;

  // Cut to 63 characters.
  void setName(const char* name);
  const char* getName() const { return m_name; }

  // Reads the inside of the cinematic's block, which the caller has entered, up to its
  // end, which the caller consumes: one "properties" block ("numEvents" before any event)
  // and one block per event, named by its class. False with the reason in error; the
  // events read so far stay in the table for freeMemory.
  bool readText(CReader& reader, String& error);
  // As readText, appending each event binding property the events' text wrote to
  // eventLines, and noting the skip subroutine's line.
  bool readTextNotingEvents(CReader& reader, String& error, Array<SEventPropertyLine>& eventLines);
  // Sets every event up in table order; an entry left empty by the text, or an event that
  // fails, fails the cinematic with "Error setting up cinemat <name>" (and the event's
  // reason, where it gives one).
  bool setup(String& error, CStrList& warnings);
  // Starts a run: the clock at 0, nothing running, every event's startup.
  bool begin(String& error);
  // Advances the timeline by the frame time (seconds); true while the clock is below the
  // duration.
  bool process(float dt);
  // One step of every running event; events that are done leave the running list.
  void processActiveEvents(float step);
  // Closes a run; the events keep whatever state they reached.
  bool end(String& error) { return true; }
  // Every event's onSkip, the clock back to 0 and held, then the skip subroutine; its
  // failure leaves its message in error and the skip still happens.
  bool onSkip(String& error);
  // Empties the cinematic for the next level: name, duration, skip subroutine, events.
  void freeMemory();
  // The memory of the events; writes nothing to the stream.
  int getMemoryUsageReport(COutStream& stream, bool bVerbose);

  int getEventCount() const { return m_events.n(); }
  CCinematEventBase* getEvent(int index) const { return m_events[index]; }
  CCinematEventBase* getActiveEvents() const { return m_activeEvents; }
  float getTime() const { return m_time; }
  float getDuration() const { return m_duration; }
  const char* getSkipSubroutine() const { return m_skipSubroutine; }
  // The line, from 1, of the text that wrote the skip subroutine (0: none, or not noted).
  int getSkipSubroutineLine() const { return m_nSkipSubroutineLine; }
  bool isHeld() const { return m_held; }
  int getNextEvent() const { return m_nextEvent; }

  bool m_setupFailed;

 private:
  // readText's walk; eventLines, when not null, takes the events' binding properties read.
  bool readBlock(CReader& reader, String& error, Array<SEventPropertyLine>* eventLines);
  bool readProperty(CReader& reader, const String& tag, bool bInProperties, int& eventsRead, String& error);
  bool readEventBlock(CReader& reader, const String& tag, int& eventsRead, String& error,
                      Array<SEventPropertyLine>* eventLines);
  // Puts the event at the end of the running list, unless it is on it already.
  void appendActive(CCinematEventBase* event);

  char m_name[kNameSize];
  Array<CCinematEventBase*> m_events;
  float m_time;
  char m_skipSubroutine[kSkipSubroutineSize];
  int m_nSkipSubroutineLine;
  float m_duration;
  CCinematEventBase* m_activeEvents;
  int m_nextEvent;
  bool m_held;
};
