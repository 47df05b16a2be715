/*
 * Turns a brain description into the bytes of a brain file, and a text description into that
 * structure. On reading, readBrainLine handles one line at a time and builds the action list, with
 * conditions and adjusts going to the action added last, so the order of lines matters. On
 * writing, the structure is put out in order without checks, which lets overridden counts disagree
 * with the lists that follow them.
 */
#include "tools/BrainFileWriter.h"

#include "tools/DescriptionFile.h"

#include <cstdlib>
#include <map>

namespace {

// The name=value words after a line's fixed words.
std::map<std::string, std::string> brainOptions(std::istringstream& words) {
  // A repeated key keeps its last value: "max=2 max=3" leaves 3. A stray word gives a map with
  // just an empty key, which takeFloats refuses because the key tables below have no empty name.
  std::map<std::string, std::string> options;
  std::string word;
  while (words >> word) {
    const size_t equals = word.find('=');
    if (equals == std::string::npos) return {{"", word}};  // a stray word: refused below
    options[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return options;
}

// Takes the known keys into the values; false for an unknown key.
bool takeFloats(const std::map<std::string, std::string>& options, const std::map<std::string, float*>& keys) {
  // Keys not given leave their targets untouched, so the defaults of the structures stand.
  for (const auto& option : options) {
    const auto key = keys.find(option.first);
    if (key == keys.end()) return false;
    *key->second = std::strtof(option.second.c_str(), nullptr);
  }
  return true;
}

bool readBrainLine(SBrainFileDesc& brain, std::istringstream& words, const std::string& keyword) {
  if (keyword == "default") return static_cast<bool>(words >> brain.nDefaultAction);
  if (keyword == "action") {
    SBrainActionDesc action;
    if (!(words >> action.szName)) return false;
    brain.actions.push_back(action);
    // The pointers below must aim at the element inside the vector, not at the local copy. They
    // stay valid because nothing is pushed while the options are taken.
    SBrainActionDesc& added = brain.actions.back();
    return takeFloats(brainOptions(words), {{"max", &added.fWeightMax},
                                            {"initial", &added.fWeightInitial},
                                            {"cost", &added.fUseCost},
                                            {"regrowth", &added.fRegrowth}});
  }
  // Keeps back() from being called on an empty list: a condition or adjust before the first action
  // is refused.
  if (brain.actions.empty()) return false;
  SBrainActionDesc& action = brain.actions.back();
  if (keyword == "condition") {
    SBrainConditionDesc condition;
    // takeFloats fills floats only, so the expected value passes through one and is then cut to an
    // integer: 1 gives 1, 0.5 gives 0.
    float fExpected = 1.0f;
    if (!(words >> condition.szName)) return false;
    if (!takeFloats(brainOptions(words), {{"expected", &fExpected}, {"value", &condition.fValue}})) return false;
    condition.nExpected = static_cast<int>(fExpected);
    action.conditions.push_back(condition);
    return true;
  }
  if (keyword == "adjust") {
    SBrainWeightAdjustDesc adjust;
    if (!(words >> adjust.nAction >> adjust.fValue)) return false;
    action.weightAdjusts.push_back(adjust);
    return true;
  }
  return false;
}

}  // namespace

Bytes writeBrainFile(const SBrainFileDesc& brain) {
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(brain.bOverrideActionCount ? brain.nActionCountOverride
                                                             : static_cast<int>(brain.actions.size())));
  // The default of -1 goes out as 0xFFFFFFFF.
  out.put32(static_cast<uint32_t>(brain.nDefaultAction));
  for (const SBrainActionDesc& action : brain.actions) {
    out.putString(action.szName, 1);
    out.putFloat(action.fWeightMax);
    out.putFloat(action.fWeightInitial);
    out.putFloat(action.fUseCost);
    out.putFloat(action.fRegrowth);
    // One flag switches both counts. With two conditions, the flag set and only the condition
    // count overridden to 5, the file states 5 conditions and 0 adjusts, yet both real conditions
    // and all listed adjusts still follow.
    out.put32(static_cast<uint32_t>(action.bOverrideCounts ? action.nConditionCountOverride
                                                           : static_cast<int>(action.conditions.size())));
    out.put32(static_cast<uint32_t>(action.bOverrideCounts ? action.nWeightAdjustCountOverride
                                                           : static_cast<int>(action.weightAdjusts.size())));
    for (const SBrainConditionDesc& condition : action.conditions) {
      out.putString(condition.szName, 1);
      out.put32(static_cast<uint32_t>(condition.nExpected));
      out.putFloat(condition.fValue);
    }
    for (const SBrainWeightAdjustDesc& adjust : action.weightAdjusts) {
      out.put32(static_cast<uint32_t>(adjust.nAction));
      out.putFloat(adjust.fValue);
    }
  }
  return out.bytes();
}

bool readBrainDescription(const std::filesystem::path& path, SBrainFileDesc& brain) {
  // Starts from the defaults so nothing of an earlier description remains; after a refused line
  // the actions read before it stay in place.
  brain = SBrainFileDesc();
  return readDescriptionLines(path, [&](std::istringstream& words, const std::string& keyword) {
    return readBrainLine(brain, words, keyword);
  });
}
