// Development aids: the memory report that gathers every subsystem's usage into one file,
// and the marker files that switch the file system and the statistics display.
#include "framework/GameBase.h"

#include "framework/cinematics/Cinemat.h"

#include "anim/SkeletalSystem.h"
#include "core/Heap.h"
#include "core/Language.h"
#include "game/actors/Actor.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/DevOutput.h"
#include "io/FileInfo.h"
#include "io/OutStreamFile.h"
#include "io/Pod.h"
#include "platform/Startup.h"
#include "platform/sound/SoundEngineBase.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "render/BitFont.h"
#include "render/ModelInstance.h"
#include "render/ParticleFx.h"
#include "render/TextureCache.h"

#include <cstdio>

const char* const kStagingYes = "staging.yes";
const char* const kHideStatsYes = "hidestats.yes";
// Both flags hold defaults until initFileSystem and checkDebugPrintPerformanceStatistics set them
// from the marker files.
bool gUsePods = true;
bool gDebugPrintPerformanceStatistics = true;

namespace {

const int kDiagnosticsMem1Budget = 24 * 1024 * 1024;
const int kDiagnosticsMem2Budget = 64 * 1024 * 1024;
const int kDiagnosticsSearchMinimum = 0x8000;
// Exactly 1/1024, so multiplying turns bytes into K: 1536 bytes print as 1.5K.
const double kDiagnosticsKilo = 0.0009765625;
// No stack-trace buffer is kept by this program.
const int kDiagnosticsStackTraceBytes = 0;

// Only the file's existence counts, its content is not read. The lookup calls getLocalFileInfo
// directly instead of going through the registered hooks, so initFileSystem can use it before any
// hook is added.
bool diagnosticsMarkerExists(const char* name) {
  SFileInfo info = {};
  snprintf(info.name, sizeof info.name, "%s", name);
  return getLocalFileInfo(&info);
}

// A section's heading; the set geometry and the skeletal models keep no report of their own.
void diagnosticsSection(COutStream& stream, const char* heading) { stream.printf("%s", heading); }

}  // namespace

// Writes the sections in a fixed order, each under its heading, and passes bDetail on so that a
// subsystem can choose between a full listing and a summary. The set geometry section consists of
// its heading alone.
void CGameBase::getMemoryUsageReport(COutStream& stream, bool bDetail) {
  stream.printf("\n");
  stream.printf("\n-- Memory 1 Stats ----------------------------------\n");
  const int largest = getLargestAvailableMemoryBlock(kDiagnosticsSearchMinimum);
  // The detailed report replaces the single largest-block line with a fragmentation listing that
  // uses the same search minimum.
  if (bDetail) dumpMemoryFragmentationReport(stream, kDiagnosticsSearchMinimum);
  else stream.printf("Largest available block: %.1fK\n", largest * kDiagnosticsKilo);
  stream.printf("Actual available memory (%dMB budget): %.1fK\n", 24, largest * kDiagnosticsKilo);
  stream.printf("Largest available block at program startup: %.1f K\n",
                gLargestAvailableMemoryBlockAtProgramStartup * kDiagnosticsKilo);
  // Whatever part of the 24 MB budget was not in the largest block at startup counts as overhead:
  // a 20 MB block gives 4 MB, printed as 4096.0K.
  stream.printf("Code, stack, static data, OS overhead, etc: %.1fK\n",
                (kDiagnosticsMem1Budget - gLargestAvailableMemoryBlockAtProgramStartup) * kDiagnosticsKilo);

  stream.printf("\n-- Memory 2 Stats ----------------------------------\n");
  const int largest2 = getLargestAvailableMemoryBlockOnMem2(kDiagnosticsSearchMinimum);
  stream.printf("Actual available memory (64MB budget) (MEM2): %.1fK\n", largest2 * kDiagnosticsKilo);
  int startup2 = gLargestAvailableMemoryBlockAtProgramStartupMem2;
  // A startup figure above 64 MB has the budget taken off before printing: 70 MB is shown as 6 MB,
  // while 60 MB is left as it is.
  if (startup2 > kDiagnosticsMem2Budget) startup2 -= kDiagnosticsMem2Budget;
  stream.printf("Largest available block at program startup (MEM2): %.1f K\n", startup2 * kDiagnosticsKilo);

  diagnosticsSection(stream, "\n-- Set geometry ------------------------------------\n");
  diagnosticsSection(stream, "\n-- Textures ----------------------------------------\n");
  // This call takes the flag negated, unlike the other subsystem reports here.
  textureMemoryUsageReport(stream, !bDetail);
  diagnosticsSection(stream, "\n-- Skeletal models and animations ------------------\n");
  skeletalModelMemoryUsageReport(stream, bDetail);
  diagnosticsSection(stream, "\n-- Simple models -----------------------------------\n");
  CModelCache::memoryUsageReport(stream, bDetail);
  diagnosticsSection(stream, "\n-- Actors ------------------------------------------\n");
  getActorMemoryUsageReport(stream, bDetail);
  diagnosticsSection(stream, "\n-- Particle FX effects --------------------------------\n");
  gFx.getMemoryUsageReport(stream, bDetail);
  diagnosticsSection(stream, "\n-- POD ---------------------------------------------\n");
  // The pointer tests for the pod, sound and Scaleform let the report run without those
  // subsystems; their headings are still printed, with nothing beneath.
  if (gPod) gPod->getMemoryUsageReport(stream, bDetail);
  diagnosticsSection(stream, "\n-- Sound -------------------------------------------\n");
  if (gSoundBase) gSoundBase->memoryUsageReport(stream, bDetail);
  diagnosticsSection(stream, "\n-- Cinemat -----------------------------------------\n");
  getCinematMemoryUsageReport(stream, bDetail);
  diagnosticsSection(stream, "\n-- Fonts -----------------------------------\n");
  CFontCache::memoryUsageReport(stream, bDetail);
  diagnosticsSection(stream, "\n-- Scaleform -----------------------------------\n");
  if (gScaleform) gScaleform->getMemoryUsageReport(stream, bDetail);
  diagnosticsSection(stream, "\n-- Misc --------------------------------------------\n");
  stream.printf("Stack Trace: %d bytes, %.1fK\n", kDiagnosticsStackTraceBytes,
                kDiagnosticsStackTraceBytes * kDiagnosticsKilo);
}

// Walks the whole actor list once for each registered class, so the cost is classes times actors.
// An actor counts only under its exact class, not under a base class, and one whose class is not
// in the registry is left out of the totals.
void CGameBase::getActorMemoryUsageReport(COutStream& stream, bool bDetail) {
  if (bDetail) stream.printf("Memory usage for actors by type\n");
  int totalCount = 0;
  long long totalBytes = 0;
  // The registry is tested in the loop condition, so without one the report still ends with totals
  // of zero.
  for (int index = 0; gActorClassRegistry && index < gActorClassRegistry->getCount(); ++index) {
    const CEntityClassType* type = gActorClassRegistry->findByIndex(index);
    int count = 0;
    long long bytes = 0;
    for (CActor* actor = m_pFirstActor; actor; actor = actor->getNextActor()) {
      if (actor->getClassType() != type) continue;
      ++count;
      bytes += actor->getMemorySizeInBytes();
    }
    // The count test also protects the division. The size shown for each actor is a truncated
    // average: three actors using 1000 bytes print as 333 each. The sums are narrowed to int to
    // match %d.
    if (count > 0 && bDetail)
      stream.printf("%-30s%5d @ %6dea = %7d bytes\n", type->getName(), count, static_cast<int>(bytes / count),
                    static_cast<int>(bytes));
    totalCount += count;
    totalBytes += bytes;
  }
  if (bDetail) {
    stream.printf("---------------------------------------\n");
    stream.printf("%-30s%5d              %7d bytes\n", "TOTAL", totalCount, static_cast<int>(totalBytes));
  } else {
    stream.printf("%d actors: %.1fK\n", totalCount, totalBytes * kDiagnosticsKilo);
  }
}

// Each cinemat writes its own lines and returns its size, so it has to be called for the summary
// as well. Empty slots add no bytes.
void CGameBase::getCinematMemoryUsageReport(COutStream& stream, bool bDetail) {
  if (bDetail) stream.printf("Memory usage for cinemats\n");
  int bytes = 0;
  for (int i = 0; i < m_nCinematCount; ++i)
    if (m_apCinemats[i]) bytes += m_apCinemats[i]->getMemoryUsageReport(stream, bDetail);
  if (bDetail) stream.printf("%-30s%5d              %7d bytes\n", "TOTAL", m_nCinematCount, bytes);
  else stream.printf("%d cinemats: %.1fK\n", m_nCinematCount, bytes * kDiagnosticsKilo);
}

// Writes the detailed report to a text file named after the platform and level. Level "cave" with
// suffix "end" gives a name ending in "_cave_end.txt"; a null or empty suffix leaves out the last
// part. Returns false if the output path cannot be made or the file cannot be opened.
bool CGameBase::dumpMemoryReports(const char* suffix) {
  char reportName[160];
  if (suffix && *suffix) snprintf(reportName, sizeof reportName, "%s_%s", m_szLevelName, suffix);
  else snprintf(reportName, sizeof reportName, "%s", m_szLevelName);
  char fileName[kMaxPath];
  snprintf(fileName, sizeof fileName, "level_mem_%s_%s.txt", getPlatformCode(kThisPlatform), reportName);
  char path[kMaxPath];
  if (!makeDevOutputPath(path, fileName)) return false;
  COutStreamFile report;
  if (!report.open(path, "wt")) return false;
  getMemoryUsageReport(report, true);
  report.close();
  return true;
}

// The first argument is ignored and either pointer may be null. Overhead is the 24 MB budget less
// the largest free block, so the current figure also grows when the heap fragments. Asking for it
// searches the heap anew, while the startup figure uses a stored value.
void CGameBase::getFixedMemoryOverhead(int, int* current, int* atStartup) const {
  if (atStartup) *atStartup = kDiagnosticsMem1Budget - gLargestAvailableMemoryBlockAtProgramStartup;
  if (current) *current = kDiagnosticsMem1Budget - getLargestAvailableMemoryBlock(kDiagnosticsSearchMinimum);
}

bool CGameBase::checkUseStagingArea() { return diagnosticsMarkerExists(kStagingYes); }

// The marker hides the statistics; without it they are shown.
void CGameBase::checkDebugPrintPerformanceStatistics() {
  gDebugPrintPerformanceStatistics = !diagnosticsMarkerExists(kHideStatsYes);
}

// Chooses between the staging area and the pods as the file source, then adds the local file
// lookup in both cases. The hooks are reset first so that a repeated call starts from an empty
// set.
void CGameBase::initFileSystem() {
  resetGetFileInfoHooks();
  // The marker can only turn this on; its absence leaves the present value alone.
  if (diagnosticsMarkerExists("skipmip.yes")) gForceSkipFirstMIP = true;
  if (checkUseStagingArea()) {
    gUsePods = false;
    gUseStagingArea = 1;
    addGetFileInfoHook(getStagingAreaFileInfo);
  } else {
    gUsePods = true;
    gUseStagingArea = 0;
    addGetFileInfoHook(getFileInfoPod);
  }
  addGetFileInfoHook(getLocalFileInfo);
  // Runs last, once the hooks are registered, and is skipped in staging mode or when there is no
  // pod object.
  if (gUsePods && gPod) gPod->init();
}
