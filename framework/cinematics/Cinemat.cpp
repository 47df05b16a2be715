/*
 * Reads a cinematic from text into a table of events and plays them against a clock. The calls run
 * in order: setName, readText, setup, begin, then process with each time step while it returns
 * true. m_events owns the events, while m_activeEvents only links the running ones through their
 * m_nextActive. process starts events in table order as m_time reaches them, and an event can hold
 * the clock through m_held while active events go on being processed. freeMemory returns the
 * object to its empty state.
 */
#include "framework/cinematics/Cinemat.h"

#include "core/CString.h"
#include "core/StrList.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/cinematics/CinematEventBase.h"
#include "io/text/Reader.h"
#include "script/EventCommand.h"

#include <cstdio>
#include <cstring>

namespace {

// Events are told this long before they start.
const float kPreExecuteLead = 2.0f;
// The time to the next event when there is none to wait for.
const float kNoEventAhead = 1e30f;

bool isCinematTag(const char* tag, const char* name) { return __qev_stricmp(tag, name) == 0; }

}  // namespace

CCinemat::CCinemat()
    : m_setupFailed(false),
      m_events(0, Array<CCinematEventBase*>::kUnbounded),
      m_time(0.0f),
      m_duration(0.0f),
      m_activeEvents(nullptr),
      m_nextEvent(0),
      m_held(false) {
  m_name[0] = '\0';
  m_skipSubroutine[0] = '\0';
  m_nSkipSubroutineLine = 0;
}

CCinemat::~CCinemat() { freeMemory(); }

// Must come before the text is read, since readBlock knows the end of the cinematic by this name.
// Null becomes the empty name, and a name longer than the buffer is cut.
void CCinemat::setName(const char* name) { snprintf(m_name, sizeof(m_name), "%s", name ? name : ""); }

// ---- The text ----------------------------------------------------------------------------------

bool CCinemat::readText(CReader& reader, String& error) { return readBlock(reader, error, nullptr); }

bool CCinemat::readTextNotingEvents(CReader& reader, String& error, Array<SEventPropertyLine>& eventLines) {
  return readBlock(reader, error, &eventLines);
}

// Walks the items by peeking at each and passing it to the code that consumes it. With eventLines
// set, events read themselves through readTextNotingEvents, otherwise through readText; nothing
// else differs.
bool CCinemat::readBlock(CReader& reader, String& error, Array<SEventPropertyLine>* eventLines) {
  bool bInProperties = false;
  int eventsRead = 0;
  DynamicString tag;
  for (;;) {
    int kind = reader.peek(tag, error);
    if (kind == CReader::kItemEnd) {
      error.empty();
      return true;
    }
    if (kind == CReader::kItemProperty) {
      if (!readProperty(reader, tag, bInProperties, eventsRead, error)) return false;
    } else if (kind == CReader::kItemBlockStart && isCinematTag(tag, "properties")) {
      DynamicString readerError;
      if (!reader.beginBlock(tag, readerError)) {
        error.printf("Failed to start block (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
        return false;
      }
      bInProperties = true;
    } else if (kind == CReader::kItemBlockStart) {
      if (!readEventBlock(reader, tag, eventsRead, error, eventLines)) return false;
    } else if (kind == CReader::kItemBlockEnd && bInProperties && isCinematTag(tag, "properties")) {
      DynamicString readerError;
      if (!reader.endBlock(readerError)) {
        error.printf("Failed at end block (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
        return false;
      }
      bInProperties = false;
    } else if (kind == CReader::kItemBlockEnd && !bInProperties && isCinematTag(tag, m_name)) {
      // The cinematic's own end is only peeked at, not consumed: endBlock is left to the caller.
      return true;
    } else if (kind == CReader::kItemBlockEnd) {
      // Any other end would close a block other than the one it names: the loader's
      // reading would go on out of step with the text.
      error.printf("Unexpected block end (%s) in cinemat %s", static_cast<const char*>(tag), m_name);
      return false;
    } else {
      return false;
    }
  }
}

bool CCinemat::readProperty(CReader& reader, const String& tag, bool bInProperties, int& eventsRead, String& error) {
  DynamicString readerError;
  bool bOk = true;
  if (!bInProperties) {
    error = "Unknown Cinemat Property";
    return false;
  }
  if (isCinematTag(tag, "duration")) {
    bOk = reader.read_float(tag, &m_duration, readerError, false);
  } else if (isCinematTag(tag, "numEvents")) {
    int count = 0;
    if (!reader.read_int(tag, &count, readerError)) {
      error = readerError;
      return false;
    }
    // Resizing a table that holds events would lose them.
    if (eventsRead > 0) {
      error.printf("numEvents after the first event in cinemat %s", m_name);
      return false;
    }
    if (count < 0 || count > kMaxEvents) {
      error.printf("numEvents (%d) out of range in cinemat %s: 0 to %d allowed", count, m_name, kMaxEvents);
      return false;
    }
    // Entries start as null so that setup can tell which ones no event block filled, and so that
    // freeMemory can delete the whole table after a reading that stopped halfway.
    m_events.n(0);
    m_events.allocate(count);
    m_events.n(count);
    for (int i = 0; i < count; ++i) m_events[i] = nullptr;
  } else if (isCinematTag(tag, "skipSubroutine")) {
    bOk = reader.read_cstring(tag, m_skipSubroutine, sizeof(m_skipSubroutine) - 1, readerError);
    m_nSkipSubroutineLine = reader.getItemLine();
  } else if (isCinematTag(tag, "previewSetupSubroutine")) {
    // Accepted in the text, but its value is not kept.
    bOk = reader.skip(readerError);
  } else if (isCinematTag(tag, "autoComputeDurationBasedOnLastEvent")) {
    // Read for the text's sake: the duration stays as given.
    bool bAutoCompute = false;
    bOk = reader.read_bool(tag, &bAutoCompute, readerError);
  } else {
    error = "Unknown Cinemat Property";
    return false;
  }
  if (!bOk) error = readerError;
  return bOk;
}

bool CCinemat::readEventBlock(CReader& reader, const String& tag, int& eventsRead, String& error,
                              Array<SEventPropertyLine>* eventLines) {
  DynamicString readerError;
  if (!reader.beginBlock(tag, readerError)) {
    error.printf("Failed to start block (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
    return false;
  }
  int length = static_cast<int>(strlen(tag));
  if (length > kMaxEventClassNameLength) {
    error.printf("Event class name length (%s) too long expected %d found %d characters.", static_cast<const char*>(tag),
                 kMaxEventClassNameLength, length);
    return false;
  }
  // The table has exactly "numEvents" entries: a block past them has nowhere to go.
  if (eventsRead >= m_events.n()) {
    error.printf("More event blocks than numEvents (%d) in cinemat %s", m_events.n(), m_name);
    return false;
  }
  CEntity* entity = gCinematEventRegistry->createByClassName(tag, error);
  if (!entity) return false;
  // The cast checks nothing, so every class in gCinematEventRegistry must derive from
  // CCinematEventBase.
  CCinematEventBase* event = static_cast<CCinematEventBase*>(entity);
  // Stored before its text is read, so that freeMemory also deletes an event whose reading fails.
  m_events[eventsRead++] = event;
  if (!(eventLines ? event->readTextNotingEvents(reader, error, *eventLines) : event->readText(reader, error)))
    return false;
  if (!reader.endBlock(readerError)) {
    error.printf("Failed at end block (%s). %s", static_cast<const char*>(tag), static_cast<const char*>(readerError));
    return false;
  }
  return true;
}

// ---- Set-up and runs ---------------------------------------------------------------------------

bool CCinemat::setup(String& error, CStrList& warnings) {
  for (int i = 0; i < m_events.n(); ++i) {
    // An entry the text left empty could never start: the cinematic is refused.
    if (!m_events[i] || !m_events[i]->setup(this, i)) {
      const char* why = m_events[i] ? m_events[i]->getSetupFailure() : "";
      error.printf("Error setting up cinemat %s%s%s", m_name, why[0] ? ": " : "", why);
      return false;
    }
  }
  return true;
}

bool CCinemat::begin(String& error) {
  m_time = 0.0f;
  m_nextEvent = 0;
  m_held = false;
  // Takes the events of an earlier run off the list one by one, so that none keeps a stale
  // m_nextActive.
  while (m_activeEvents) {
    CCinematEventBase* event = m_activeEvents;
    m_activeEvents = event->m_nextActive;
    event->m_nextActive = nullptr;
  }
  for (int i = 0; i < m_events.n(); ++i)
    if (m_events[i]) m_events[i]->startup();
  return true;
}

// Adds at the end, so active events are processed in the order they started. An event already
// listed is left alone: linking the last one again would make it point to itself, and walks of the
// list would not end.
void CCinemat::appendActive(CCinematEventBase* event) {
  CCinematEventBase** link = &m_activeEvents;
  while (*link) {
    if (*link == event) return;
    link = &(*link)->m_nextActive;
  }
  event->m_nextActive = nullptr;
  *link = event;
}

bool CCinemat::process(float dt) {
  const int count = m_events.n();
  // While the clock is held m_time stands still, so the window test below would pass again in
  // every held frame.
  if (!m_held) {
    for (int i = 0; i < count; ++i) {
      CCinematEventBase* event = m_events[i];
      if (!event) continue;
      // An event starting at 10 has a lead of 8; with dt 0.5 and frames at 7.7, 8.2 and 8.7, only
      // the one at 8.2 falls in the window from 8 to 8.5.
      float lead = event->startTime - kPreExecuteLead;
      if (lead < kPreExecuteLead && m_time == 0.0f) event->preExecute();
      else if (m_time >= lead && m_time < lead + dt) event->preExecute();
    }
  }
  // Cuts the frame at event starts. With m_time 1.0, dt 0.5 and an event at 1.2, the first pass
  // steps 0.2 and starts the event, and the second steps the other 0.3 to reach 1.5. Several
  // events can start in one frame. The table must be in startTime order, because only the entry at
  // m_nextEvent is looked at.
  float remaining = dt;
  while (remaining > 0.0f) {
    // Only a table the set-up refused holds empty entries; they never start.
    while (m_nextEvent < count && !m_events[m_nextEvent]) ++m_nextEvent;
    CCinematEventBase* next = m_nextEvent < count ? m_events[m_nextEvent] : nullptr;
    float step = remaining;
    float until = kNoEventAhead;
    if (next && !m_held) {
      until = next->startTime - m_time;
      if (until < remaining) step = until;
    }
    processActiveEvents(step);
    // m_held is tested again because processActiveEvents may just have set it. If it was just
    // cleared instead, until is still kNoEventAhead and the event waits for a later pass. An event
    // exactly at the frame's end starts in this frame.
    if (next && !m_held && until <= step) {
      // The event's local time counts the whole frame past its start.
      next->m_localTime = m_time + dt - next->startTime;
      int result = next->execute();
      if (result == CCinematEventBase::eHoldClock) {
        appendActive(next);
        m_held = true;
      } else if (result == CCinematEventBase::eRunning) {
        appendActive(next);
      }
      ++m_nextEvent;
    }
    if (!m_held) m_time += step;
    remaining -= step;
  }
  // Only the clock decides: active events do not keep the cinematic going, and a held clock puts
  // off its end.
  return m_time < m_duration;
}

void CCinemat::processActiveEvents(float step) {
  // Events with equal start times give a step of 0 between them, which must not reach the active
  // events.
  if (!(step > 0.0f)) return;
  bool bHeld = false;
  CCinematEventBase** link = &m_activeEvents;
  while (*link) {
    CCinematEventBase* event = *link;
    int result = event->process(step);
    // Added after the call, so an event's process sees its local time as of the start of the step.
    event->m_localTime += step;
    if (result == CCinematEventBase::eHoldClock) bHeld = true;
    if (result == CCinematEventBase::eHoldClock || result == CCinematEventBase::eRunning) {
      link = &event->m_nextActive;
    } else {
      *link = event->m_nextActive;
      event->m_nextActive = nullptr;
    }
  }
  // Worked out afresh from all active events: the clock runs again once none of them asks to hold
  // it, and one holder is enough to stop it.
  m_held = bHeld;
}

bool CCinemat::onSkip(String& error) {
  m_nextEvent = 0;
  for (int i = 0; i < m_events.n(); ++i)
    if (m_events[i]) m_events[i]->onSkip();
  m_time = 0.0f;
  // Keeps the next process call from starting events; processActiveEvents then works the flag out
  // again.
  m_held = true;
  CEventCommand skip(kSkipSubroutinePrototype, 0);
  skip.setData(m_skipSubroutine);
  skip.call(nullptr, 0, &error);
  return true;
}

// ---- Release -----------------------------------------------------------------------------------

void CCinemat::freeMemory() {
  m_name[0] = '\0';
  m_duration = 0.0f;
  m_skipSubroutine[0] = '\0';
  m_nSkipSubroutineLine = 0;
  // The list is dropped before the deletes because it points into the events m_events owns.
  m_activeEvents = nullptr;
  for (int i = 0; i < m_events.n(); ++i) delete m_events[i];
  m_events.n(0);
  m_events.allocate(0);
  m_time = 0.0f;
  m_nextEvent = 0;
  m_held = false;
}

int CCinemat::getMemoryUsageReport(COutStream& stream, bool bVerbose) {
  int bytes = 0;
  for (int i = 0; i < m_events.n(); ++i)
    if (m_events[i]) bytes += m_events[i]->getMemorySizeInBytes();
  return bytes;
}
