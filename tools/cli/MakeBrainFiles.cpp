// Makes a disc's AI brain files from their descriptions:
//   make_brain_files <disc folder>
// Every "<name>.aib.txt" becomes "<name>.aib" beside it; the descriptions leave the disc.
// "#" starts a comment; each other line is a keyword and its words:
//   default <action index>
//   action <name> max=<f> initial=<f> cost=<f> regrowth=<f>
//   condition <name> expected=<0|1> value=<f>   (to the last action)
//   adjust <action index> <value>               (to the last action)
#include "tools/BrainFileWriter.h"
#include "tools/DescriptionFile.h"

int main(int argc, char** argv) {
  return makeDescribedFiles(argc, argv, {".aib.txt"},
                            [](const std::filesystem::path& description, const std::filesystem::path& out) {
                              SBrainFileDesc brain;
                              return readBrainDescription(description, brain) &&
                                     writeDescribedFile(out, writeBrainFile(brain));
                            });
}
