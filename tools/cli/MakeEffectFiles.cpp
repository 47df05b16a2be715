// Makes a disc's effect files from their descriptions (readEffectDescription in
// tools/EffectWriter.h gives their lines):
//   make_effect_files <disc folder>
// Every "<name>.lxb.txt" becomes "<name>.lxb" beside it; the descriptions leave the disc.
// A description that does not read stops the tool with its file and line, and a status
// other than 0, so the disc is not assembled with it.
#include "tools/DescriptionFile.h"
#include "tools/EffectWriter.h"

#include <cstdio>

int main(int argc, char** argv) {
  return makeDescribedFiles(argc, argv, {".lxb.txt"},
                            [](const std::filesystem::path& description, const std::filesystem::path& out) {
                              SLxbEffect effect;
                              std::string error;
                              if (!readEffectDescription(description, effect, error)) {
                                fprintf(stderr, "%s\n", error.c_str());
                                return false;
                              }
                              return writeDescribedFile(out, writeEffectFile(effect));
                            });
}
