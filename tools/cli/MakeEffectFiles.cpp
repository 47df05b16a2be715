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
//   range <lo> <hi>  (a random float variable)
//   system <fixed step 0|1> <step rate> <start time> <release mode> [frame]
//   emitter rate <rate variable> <normal speed variable> [frame] |
//   emitter burst <count variable> <interval variable> <normal speed variable> [frame]
//   velocity <vector variable> | size <size variable> <aspect variable> | lifetime <variable> |
//   tint <colour variable> | accel <vector variable> | drag <variable> <quadratic 0|1> |
//   ramp <track type> (<time> <a> <r> <g> <b>)... | animate <mode> <rate> <frames> <blend 0|1> <start variable> |
//   quads <texture> <dest blend> <sort mode> <flip u %> <flip v %> [frame] |
//   ribbon <texture> <dest blend> <width mode> <subdivisions> [frame]  (particle modules, in
//   the numbering of modules)
//   shape sphere <surface 0|1> <thickness> <radius> | shape box <surface 0|1> <thickness> <x> <y> <z>
//   (the shape of the last module)
//   children <module>...  (the children of the last module)
//   root <module>...  (the root modules)
#include "tools/DescriptionFile.h"
#include "tools/EffectWriter.h"

#include <cstdlib>

namespace {

std::string effectEventName(const std::string& word) { return word == "-" ? std::string() : word; }

// A particle module line; false when the keyword is not one or its words do not read.
bool readParticleLine(SLxbEffect& effect, std::istringstream& words, const std::string& keyword) {
  SLxbModule module;
  module.frame = 0;
  if (keyword == "system") {
    int fixed, release;
    float rate, start;
    if (!(words >> fixed >> rate >> start >> release)) return false;
    module.type = 1;
    module.own = lxbParticleSystemFields(fixed != 0, rate, start, release);
  } else if (keyword == "emitter") {
    std::string mode;
    SLxbEmitter emitter;
    if (!(words >> mode)) return false;
    emitter.burstMode = mode == "burst";
    if (emitter.burstMode ? !(words >> emitter.burstCount >> emitter.burstInterval) : !(words >> emitter.rate))
      return false;
    if (!(words >> emitter.normalSpeed)) return false;
    module.type = 2;
    module.own = lxbEmitterFields(emitter);
  } else if (keyword == "velocity" || keyword == "lifetime" || keyword == "tint" || keyword == "accel") {
    int variable;
    if (!(words >> variable)) return false;
    module.type = keyword == "velocity" ? 3 : keyword == "lifetime" ? 8 : keyword == "tint" ? 7 : 9;
    module.own = lxbInts({variable});
  } else if (keyword == "size") {
    int size, aspect;
    if (!(words >> size >> aspect)) return false;
    module.type = 4;
    module.own = lxbInitialSizeFields(true, aspect, size, -3, -2);
  } else if (keyword == "drag") {
    int variable, quadratic;
    if (!(words >> variable >> quadratic)) return false;
    module.type = 10;
    module.own = lxbInts({variable, quadratic});
  } else if (keyword == "ramp") {
    int type;
    if (!(words >> type)) return false;
    std::vector<std::array<float, 5>> keys;
    std::array<float, 5> key;
    while (words >> key[0] >> key[1] >> key[2] >> key[3] >> key[4]) keys.push_back(key);
    module.type = 13;
    module.own = lxbColorModuleFields(type, keys, false);
    return effect.modules.push_back(module), true;
  } else if (keyword == "animate") {
    int mode, frames, blend, start;
    float rate;
    if (!(words >> mode >> rate >> frames >> blend >> start)) return false;
    module.type = 14;
    module.own = lxbAnimatedTextureFields(mode, rate, frames, blend != 0, start);
  } else if (keyword == "ribbon") {
    SLxbStripRenderer ribbon;
    if (!(words >> ribbon.texture >> ribbon.destBlend >> ribbon.widthMode >> ribbon.subdivisions)) return false;
    module.type = 17;
    module.own = lxbStripRendererFields(ribbon);
  } else if (keyword == "quads") {
    SLxbQuadRenderer quads;
    if (!(words >> quads.texture >> quads.destBlend >> quads.sortMode >> quads.flipUChance >> quads.flipVChance))
      return false;
    module.type = 16;
    module.own = lxbQuadRendererFields(quads);
  } else {
    return false;
  }
  if (!(words >> module.frame)) module.frame = 0;
  effect.modules.push_back(module);
  return true;
}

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
  if (keyword == "range") {
    float lo, hi;
    if (!(words >> lo >> hi)) return false;
    effect.variables.push_back({3, lxbFloats({lo, hi})});
    return true;
  }
  if (readParticleLine(effect, words, keyword)) return true;
  if (keyword == "shape" && !effect.modules.empty()) {
    std::string kind;
    int surface;
    float thickness;
    if (!(words >> kind >> surface >> thickness)) return false;
    SLxbModule& module = effect.modules.back();
    if (kind == "sphere") {
      float radius;
      if (!(words >> radius)) return false;
      module.shape = 3;
      module.shapeRecord = lxbSphereShape(surface != 0, thickness, radius);
      return true;
    }
    float x, y, z;
    if (kind != "box" || !(words >> x >> y >> z)) return false;
    module.shape = 4;
    module.shapeRecord = lxbBoxShape(surface != 0, thickness, x, y, z);
    return true;
  }
  if (keyword == "children" && !effect.modules.empty()) {
    int child;
    while (words >> child) effect.modules.back().children.push_back(child);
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
