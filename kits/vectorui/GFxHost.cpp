/*
 * Gathers what the kit reports about itself and hands it to tests: lines per view, system reports
 * and live counts. The vuiHost functions take the data in and the GFxHost functions give it out,
 * through one shared record. Drawn items are not stored but passed straight to a listener, if one
 * is set. GFxHostFireCallback works the other way, sending a call into a view as if its movie had
 * made it.
 */
#include "kits/vectorui/GFxHost.h"

#include "kits/vectorui/GFxMovieView.h"
#include "kits/vectorui/VuiHostRecords.h"
#include "kits/vectorui/VuiMovie.h"
#include "sdk/os/OSHost.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Once a view has this many lines, new ones are dropped and the oldest stay.
const size_t kVuiHostMaxLinesPerView = 20000;

// oLock guards the lines and reports; the two counts are atomics and are used without it.
struct SVuiHostRecords {
  std::mutex oLock;
  std::map<UInt32, std::vector<std::string>> oLines;
  std::vector<std::string> oReports;
  std::atomic<int> nViews{0};
  std::atomic<int> nValues{0};
};

// Built on first use, so it is ready even for a caller that runs during static initialisation.
SVuiHostRecords& vuiHost() {
  static SVuiHostRecords s_records;
  return s_records;
}

// Set by the game before its frames are drawn and read by whichever thread draws.
std::atomic<GFxHostDrawnListener> gVuiDrawnListener{nullptr};
std::atomic<void*> gVuiDrawnListenerUser{nullptr};

}  // namespace

bool vuiHostKeepingRecords() { return OSHostRecordsKept(); }

void vuiHostRecordLine(UInt32 viewSerial, const char* line) {
  if (!OSHostRecordsKept()) return;
  SVuiHostRecords& host = vuiHost();
  std::lock_guard<std::mutex> lock(host.oLock);
  std::vector<std::string>& lines = host.oLines[viewSerial];
  if (lines.size() < kVuiHostMaxLinesPerView) lines.push_back(line);
}

void vuiHostNoteSystemReport(const char* line) {
  SVuiHostRecords& host = vuiHost();
  std::lock_guard<std::mutex> lock(host.oLock);
  host.oReports.push_back(line);
}

bool vuiHostListeningToDrawing() { return gVuiDrawnListener.load() != nullptr; }

// The listener is loaded once, so clearing it between the test and the call cannot lead to a call
// through null.
void vuiHostNoteDrawn(const GFxHostDrawn& drawn) {
  const GFxHostDrawnListener listener = gVuiDrawnListener.load();
  if (listener != nullptr) listener(drawn, gVuiDrawnListenerUser.load());
}

// The user pointer is stored first, so a thread that sees a newly set listener finds its user
// pointer in place.
void GFxHostSetDrawnListener(GFxHostDrawnListener listener, void* user) {
  gVuiDrawnListenerUser.store(user);
  gVuiDrawnListener.store(listener);
}

void vuiHostCountView(int delta) { vuiHost().nViews += delta; }
void vuiHostCountValue(int delta) { vuiHost().nValues += delta; }

// Returns a copy made under the lock, so later lines do not alter the caller's list. An unknown
// serial gives an empty list and adds no entry.
std::vector<std::string> GFxHostViewRecords(UInt32 viewSerial) {
  SVuiHostRecords& host = vuiHost();
  std::lock_guard<std::mutex> lock(host.oLock);
  auto found = host.oLines.find(viewSerial);
  return found == host.oLines.end() ? std::vector<std::string>() : found->second;
}

std::vector<std::string> GFxHostViewRecords(const GFxMovieView* view) {
  return view ? GFxHostViewRecords(view->GetSerial()) : std::vector<std::string>();
}

std::vector<std::string> GFxHostViewRecordsStartingWith(const GFxMovieView* view, const char* prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : GFxHostViewRecords(view))
    if (line.compare(0, std::strlen(prefix), prefix) == 0) lines.push_back(line);
  return lines;
}

// Drops the lines of every view, but neither the system reports nor the live counts.
void GFxHostClearRecords() {
  SVuiHostRecords& host = vuiHost();
  std::lock_guard<std::mutex> lock(host.oLock);
  host.oLines.clear();
}

std::vector<std::string> GFxHostSystemReports() {
  SVuiHostRecords& host = vuiHost();
  std::lock_guard<std::mutex> lock(host.oLock);
  return host.oReports;
}

void GFxHostClearSystemReports() {
  SVuiHostRecords& host = vuiHost();
  std::lock_guard<std::mutex> lock(host.oLock);
  host.oReports.clear();
}

int GFxHostLiveViewCount() { return vuiHost().nViews; }
int GFxHostLiveValueCount() { return vuiHost().nValues; }

// The count is checked first because the converted arguments go into a fixed array of kVuiMaxArgs.
// Conversion uses the view's own heap.
bool GFxHostFireCallback(GFxMovieView* view, const char* name, const GFxValue* args, unsigned count) {
  if (view == nullptr || name == nullptr || count > static_cast<unsigned>(kVuiMaxArgs)) return false;
  CVuiMovieViewImpl* impl = static_cast<CVuiMovieViewImpl*>(view);
  SVuiValue values[kVuiMaxArgs];
  for (unsigned i = 0; i < count; ++i) values[i] = SVuiValueBridge::fromGFx(args[i], impl->heap());
  impl->programExternal(name, values, static_cast<int>(count));
  return true;
}
