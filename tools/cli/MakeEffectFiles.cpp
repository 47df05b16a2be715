// Makes a disc's effect files from their descriptions:
//   make_effect_files <disc folder>
// Every "<name>.lxb.txt" becomes "<name>.lxb" beside it; the descriptions leave the disc.
// "#" starts a comment; each other line is a keyword and its words:
//   duration <s> | sortbias <v> | delay <s> | preroll <s> | depends <file>
//   float <value> | vector <x y z> | color <0xAARRGGBB>  (a constant variable, numbered in order)
//   frame child <position frame> <orientation frame> <position variable> <orientation variable> |
//   frame orient <parent frame> <orientation variable> <option>  (frame 0, the effect's own, is
//   always there; these follow it)
//   sound <start event or -> <release event or -> [frame] |
//   shake <trigger> <duration> <strength> <ramp-up> <ramp-down> <speed> [frame]  (modules,
//   numbered in order)
//   root <module>...  (the root modules)
#include "tools/DescriptionFile.h"
#include "tools/EffectWriter.h"

#include <cstdlib>

namespace {

std::string effectEventName(const std::string& word) { return word == "-" ? std::string() : word; }

bool readEffectLine(SLxbEffect& effect, std::istringstream& words, const std::string& keyword) {
  if (keyword == "duration") return static_cast<bool>(words >> effect.duration);
  if (keyword == "sortbias") return static_cast<bool>(words >> effect.sortBias);
  if (keyword == "delay") return static_cast<bool>(words >> effect.startDelay);
  if (keyword == "preroll") return static_cast<bool>(words >> effect.preRoll);
  if (keyword == "depends") {
    std::string file;
    if (!(words >> file)) return false;
    effect.dependencies.push_back(file);
    return true;
  }
  if (keyword == "float") {
    float value;
    if (!(words >> value)) return false;
    effect.variables.push_back({2, lxbFloats({value})});
    return true;
  }
  if (keyword == "vector") {
    float x, y, z;
    if (!(words >> x >> y >> z)) return false;
    effect.variables.push_back({13, lxbFloats({x, y, z})});
    return true;
  }
  if (keyword == "color") {
    std::string text;
    if (!(words >> text)) return false;
    effect.variables.push_back({28, lxbInts({static_cast<int>(std::strtoul(text.c_str(), nullptr, 0))})});
    return true;
  }
  if (keyword == "frame") {
    std::string kind;
    int a, b, c;
    if (!(words >> kind >> a >> b >> c)) return false;
    if (kind == "orient") {
      effect.frames.push_back({5, lxbInts({a, b, c})});
      return true;
    }
    int d;
    if (kind != "child" || !(words >> d)) return false;
    effect.frames.push_back({4, lxbInts({a, b, c, d})});
    return true;
  }
  if (keyword == "sound") {
    std::string start, release;
    if (!(words >> start >> release)) return false;
    SLxbModule module;
    module.type = 22;
    module.own = lxbSoundModuleFields(effectEventName(start), effectEventName(release));
    if (!(words >> module.frame)) module.frame = 0;
    effect.modules.push_back(module);
    return true;
  }
  if (keyword == "shake") {
    float values[6];
    for (float& value : values)
      if (!(words >> value)) return false;
    SLxbModule module;
    module.type = 33;
    module.own = lxbCameraShakeFields(values[0], values[1], values[2], values[3], values[4], values[5]);
    if (!(words >> module.frame)) module.frame = 0;
    effect.modules.push_back(module);
    return true;
  }
  if (keyword == "root") {
    int child;
    while (words >> child) effect.root.children.push_back(child);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  return makeDescribedFiles(argc, argv, {".lxb.txt"},
                            [](const std::filesystem::path& description, const std::filesystem::path& out) {
                              SLxbEffect effect;
                              return readDescriptionLines(description,
                                                          [&](std::istringstream& words, const std::string& keyword) {
                                                            return readEffectLine(effect, words, keyword);
                                                          }) &&
                                     writeDescribedFile(out, writeEffectFile(effect));
                            });
}
