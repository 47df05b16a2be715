// The AI brain file ".aib" (read by game/ai/MeridaneAIBrainData.h): the action count, the
// default action, then per action its name, maximum, initial, cost, regrowth, condition
// and weight-adjust counts, conditions (name, expected, value) and weight adjusts (action,
// value); little-endian 4-byte values, zero-terminated names.
#pragma once

#include "tools/BinaryWriter.h"

#include <filesystem>
#include <string>
#include <vector>

struct SBrainConditionDesc {
  std::string szName;
  int nExpected = 1;
  float fValue = 1.0f;
};

struct SBrainWeightAdjustDesc {
  int nAction = -1;
  float fValue = 0.0f;
};

struct SBrainActionDesc {
  std::string szName;
  float fWeightMax = 1.0f;
  float fWeightInitial = 1.0f;
  float fUseCost = 0.0f;
  float fRegrowth = 1.0f;
  std::vector<SBrainConditionDesc> conditions;
  std::vector<SBrainWeightAdjustDesc> weightAdjusts;
  // When set, written in place of the list sizes (tests write lying counts).
  int nConditionCountOverride = 0;
  int nWeightAdjustCountOverride = 0;
  bool bOverrideCounts = false;
};

struct SBrainFileDesc {
  int nDefaultAction = -1;
  std::vector<SBrainActionDesc> actions;
  // When set, written in place of the number of actions.
  int nActionCountOverride = 0;
  bool bOverrideActionCount = false;
};

// The file's bytes; nothing is checked, so tests can write bad files too.
Bytes writeBrainFile(const SBrainFileDesc& brain);

// Reads a readable brain description (one keyword a line, "#" comments):
//   default <action index>
//   action <name> max=<f> initial=<f> cost=<f> regrowth=<f>
//   condition <name> expected=<0|1> value=<f>        (to the last action)
//   adjust <action index> <value>                    (to the last action)
// False, with the line on stderr, for a line it does not know.
bool readBrainDescription(const std::filesystem::path& path, SBrainFileDesc& brain);
