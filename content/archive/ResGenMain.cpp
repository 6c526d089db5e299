// tavik-resgen: writes the default "Tavik.res" from code.
//
//   tavik-resgen [--font FONT.ttf] OUTPUT.res
//   tavik-resgen [--font FONT.ttf] --preview DIR    PNGs of every asset
//   tavik-resgen [--font FONT.ttf] --icon SIZE OUTPUT.png
//                                                   the program's icon
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "png/PngWrite.h"
#include "content/archive/Icon.h"
#include "content/archive/PreviewPng.h"
#include "content/archive/ShowContent.h"

namespace {

// Returns 2 so that main can pass it straight on as the exit code for a bad command line; failures
// during the work itself give 1.
int Usage() {
  std::fprintf(stderr,
               "usage: tavik-resgen [--font FONT.ttf] OUTPUT.res\n"
               "       tavik-resgen [--font FONT.ttf] --preview DIR\n"
               "       tavik-resgen [--font FONT.ttf] --icon SIZE OUTPUT.png\n"
               "Writes the default show archive (or PNG previews of its assets, or the\n"
               "program's SIZE x SIZE icon).\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fontPath(tavik::kDefaultFontPath);
  std::string output, previewDir;
  int32_t iconSize = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    }
    // The i + 1 < argc test guards the argv[++i] read. An option given last without its value
    // falls through to the final else, since its leading dash also keeps it from being taken as
    // the output name.
    if (arg == "--font" && i + 1 < argc) {
      fontPath = argv[++i];
    } else if (arg == "--icon" && i + 1 < argc) {
      const std::string_view size = argv[++i];
      const auto [end, failure] = std::from_chars(size.data(), size.data() + size.size(), iconSize);
      // The whole argument must be a number: 64px stops at the p, leaves end short and is refused.
      // The lower bound of 1 also keeps 0 free to mean that no icon was asked for.
      if (failure != std::errc() || end != size.data() + size.size() || iconSize < 1 || iconSize > 1024) {
        return Usage();
      }
    } else if (arg == "--preview" && i + 1 < argc) {
      previewDir = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
      output = arg;
    } else {
      return Usage();
    }
  }
  // Equal emptiness means that neither or both of output file and preview directory were given. An
  // icon needs an output file, so it cannot be combined with a preview.
  if (output.empty() == previewDir.empty() || (iconSize != 0 && !previewDir.empty())) return Usage();

  std::string error;
  const auto font = tavik::Lettering::Load(fontPath, error);
  if (!font) {
    std::fprintf(stderr, "tavik-resgen: %s\n", error.c_str());
    return 1;
  }
  if (!previewDir.empty()) {
    if (!tavik::WritePreview(previewDir, *font)) {
      std::fprintf(stderr, "tavik-resgen: cannot write the previews into %s\n", previewDir.c_str());
      return 1;
    }
    return 0;
  }
  if (iconSize != 0) {
    try {
      const tavik::RgbImage icon = tavik::BuildIcon(iconSize, *font);
      if (!tavik::WritePng(output, icon.Pixels, icon.Width, icon.Height, error)) {
        std::fprintf(stderr, "tavik-resgen: %s\n", error.c_str());
        return 1;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tavik-resgen: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  std::vector<uint8_t> archive;
  try {
    // Built completely in memory before the output is opened, so an exception here leaves an
    // existing file as it was instead of truncated.
    archive = tavik::BuildDefaultArchive(*font);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavik-resgen: %s\n", e.what());
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  out.close();
  // One test after close covers every step, because a failed open, write or final flush leaves the
  // stream in a failed state.
  if (!out) {
    std::fprintf(stderr, "tavik-resgen: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("tavik-resgen: wrote %s (%zu bytes)\n", output.c_str(), archive.size());
  return 0;
}
