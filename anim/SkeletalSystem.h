// The start, sweep and end of the three skeletal asset caches (animation files, skeletons,
// skinned models). The game base starts them once, sweeps them between levels with each
// cache's removeUnused and ends them at shut-down, when no asset may be referenced.
#pragma once

class COutStream;

// Marks the three caches started, so that their sweeps run.
void initSkeletalSystem();
// Sweeps the caches in the order models, skeletons, animation files (a model references
// its skeleton, a skeleton its files) and marks each ended. An asset still referenced is
// fatal, naming how many are left in that cache.
void killSkeletalSystem();
// The animation file report, then the skeleton report, then the model report.
void skeletalModelMemoryUsageReport(COutStream& out, bool bDetailed);
