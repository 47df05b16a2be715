/*
 * Keeps a bounded log of formatted calls, one-shot refusal flags and a running count of hook
 * bytes. The kit's parts add to them, and the AkHost functions read the log and the count and set
 * the flags. The log has a mutex of its own and the rest is atomic, so the kit can use them while
 * holding its own locks.
 */
#include "kits/sound/AkRecord.h"

#include "kits/sound/SoundKitHost.h"
#include "sdk/os/OSHost.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

const size_t kMaxRecordLines = 20000;

std::mutex s_recordMutex;
std::deque<std::string> s_record;
std::atomic<bool> s_refusals[kAkHostRefusalCount];
std::atomic<int64_t> s_hookBytes{0};

}  // namespace

void akRecord(const char* format, ...) {
  if (!OSHostRecordsKept()) return;
  // Longer lines are cut to 511 characters. Formatting needs no lock, as the buffer is local.
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(s_recordMutex);
  if (s_record.size() >= kMaxRecordLines) s_record.pop_front();
  s_record.emplace_back(line);
}

bool akTakeRefusal(int what) {
  if (what < 0 || what >= kAkHostRefusalCount) return false;
  // Reads and clears in one step, so one request refuses a single call even if two threads ask
  // together.
  return s_refusals[what].exchange(false);
}

void akCountHookBytes(int64_t delta) { s_hookBytes += delta; }

std::vector<std::string> AkHostGetCalls() {
  std::lock_guard<std::mutex> lock(s_recordMutex);
  return std::vector<std::string>(s_record.begin(), s_record.end());
}

std::vector<std::string> AkHostGetCallsStartingWith(const char* prefix) {
  std::vector<std::string> lines;
  std::lock_guard<std::mutex> lock(s_recordMutex);
  for (const std::string& line : s_record) {
    if (line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) lines.push_back(line);
  }
  return lines;
}

void AkHostClearCalls() {
  std::lock_guard<std::mutex> lock(s_recordMutex);
  s_record.clear();
}

void AkHostRefuseNext(EAkHostRefusal what) {
  if (what >= 0 && what < kAkHostRefusalCount) s_refusals[what] = true;
}

uint32_t AkHostGetHookBytes() { return static_cast<uint32_t>(s_hookBytes.load()); }
