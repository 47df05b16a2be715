// Makes the vector-UI movies of a disc from their descriptions:
//   make_vector_movies <disc folder>
// Every "<name>.txt" below the disc's "flash" folder is a movie description
// (tools/VectorMovieWriterText.h): it becomes "<name>.gfx" beside it, with the pictures it
// describes, and the description is removed from the disc.
#include "tools/VectorMovieWriterText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool saveFile(const std::filesystem::path& path, const Bytes& bytes) {
  FILE* file = fopen(path.string().c_str(), "wb");
  bool bOk = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file) bOk = fclose(file) == 0 && bOk;
  if (!bOk) fprintf(stderr, "could not write %s\n", path.string().c_str());
  return bOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <disc folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path flash = std::filesystem::path(argv[1]) / "flash";
  if (!std::filesystem::is_directory(flash)) return 0;
  std::vector<std::filesystem::path> descriptions;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(flash))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") descriptions.push_back(entry.path());
  for (const std::filesystem::path& description : descriptions) {
    std::ifstream in(description);
    std::stringstream text;
    text << in.rdbuf();
    SVmMovie movie;
    std::vector<SVmPicture> pictures;
    std::string error;
    Bytes bytes;
    if (!readVectorMovieText(text.str(), movie, pictures, error) || !writeVectorMovie(movie, bytes, error)) {
      fprintf(stderr, "%s: %s\n", description.string().c_str(), error.c_str());
      return 1;
    }
    std::filesystem::path out = description;
    out.replace_extension(".gfx");
    if (!saveFile(out, bytes)) return 1;
    for (const SVmPicture& picture : pictures) {
      const Bytes tga = writeTga(picture.nWidth, picture.nHeight, picture.oPixels, true);
      if (!saveFile(description.parent_path() / picture.szFile, tga)) return 1;
    }
    std::filesystem::remove(description);
  }
  return 0;
}
