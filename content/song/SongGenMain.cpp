// tavik-songgen OUTPUT.xm: writes the show's song, composed and synthesised
// from code, to OUTPUT.xm. The same bytes come out on every run.
#include <cstdio>
#include <exception>
#include <fstream>

#include "content/song/SongComposer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavik-songgen OUTPUT.xm\n");
    return 2;
  }
  try {
    const std::vector<uint8_t> bytes = tavik::songgen::GenerateSongFile();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "tavik-songgen: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavik-songgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
