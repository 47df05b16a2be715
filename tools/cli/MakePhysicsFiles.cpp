// Makes a disc's physics definitions from their descriptions:
//   make_physics_files <disc folder>
// Every "<name>.phys2b.txt" becomes "<name>.phys2b" beside it; the descriptions leave the
// disc. The description's keywords are readPhysicsDescription's (tools/PhysicsDefWriter.h).
#include "tools/DescriptionFile.h"
#include "tools/PhysicsDefWriter.h"

int main(int argc, char** argv) {
  return makeDescribedFiles(argc, argv, {".phys2b.txt"},
                            [](const std::filesystem::path& description, const std::filesystem::path& out) {
                              SPhysFileDesc physics;
                              return readPhysicsDescription(description, physics) &&
                                     writeDescribedFile(out, writePhysicsDefFile(physics));
                            });
}
