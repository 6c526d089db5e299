/*
 * Resolves the two dialog faces to font files on disk. LookUpDialogFonts builds the sources for
 * this machine and asks FindFontFile for each face; that tries the system's answer, then the
 * installed copy, and IsFaceFile must accept either one before it is returned. FindDialogFontFiles
 * keeps the result for the life of the process.
 */
#include "platform/FontLookup.h"

#include <cstdio>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#else
#include <fontconfig/fontconfig.h>
#endif

#include "platform/TavikCommandLine.h"

namespace tavik {

namespace {

#ifdef _WIN32
// Windows has no name service for fonts: a face is a file in the Fonts
// folder or nowhere.
std::filesystem::path SystemFontFile(const FontFace& face) {
  PWSTR folder = nullptr;
  std::filesystem::path file;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &folder))) {
    file = std::filesystem::path(folder) / face.File;
  }
  // Freed on the failing path too: the shell leaves the buffer to the caller whatever the result,
  // and freeing null does nothing.
  CoTaskMemFree(folder);
  return file;
}
#else
// fontconfig's best match for the face's pattern, as the fc-match command
// finds it: the user's and the system's configuration both count.
std::filesystem::path SystemFontFile(const FontFace& face) {
  std::filesystem::path file;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return file;
  // FcNameParse needs a terminated string, which a string_view does not promise.
  const std::string name(face.Pattern);
  if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()))) {
    // Both substitutions have to run before FcFontMatch, which expects a pattern already completed
    // by the configuration's rules and the defaults.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* path = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
        // The string belongs to match, so it is copied into file before match is destroyed.
        file = reinterpret_cast<const char*>(path);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return file;
}
#endif

bool IsFaceFile(const std::filesystem::path& path, const FontFace& face) {
  // With an error code, a path that cannot be examined counts as no match instead of throwing.
  std::error_code error;
  return !path.empty() && path.filename() == face.File && std::filesystem::is_regular_file(path, error);
}

DialogFontFiles LookUpDialogFonts() {
  const FontSources sources = SystemFontSources(InstalledShowFolder());
  DialogFontFiles files{FindFontFile(kDialogRegular, sources), FindFontFile(kDialogBold, sources)};
  for (const auto& [face, path] : {std::pair{kDialogRegular, files.Regular}, std::pair{kDialogBold, files.Bold}}) {
    if (!path.empty()) continue;
    std::fprintf(stderr,
                 "tavik: the dialog font %.*s (%.*s) is neither known to the system nor installed with the "
                 "program; the dialogs use a built-in font\n",
                 static_cast<int>(face.File.size()), face.File.data(), static_cast<int>(face.Pattern.size()),
                 face.Pattern.data());
  }
  return files;
}

}  // namespace

std::filesystem::path FindFontFile(const FontFace& face, const FontSources& sources) {
  if (sources.System) {
    std::filesystem::path system = sources.System(face);
    if (IsFaceFile(system, face)) return system;
  }
  if (!sources.Installed.empty()) {
    std::filesystem::path installed = sources.Installed / face.File;
    if (IsFaceFile(installed, face)) return installed;
  }
  return {};
}

FontSources SystemFontSources(const std::filesystem::path& installedShowFolder) {
  // An empty folder stays empty: joined with "fonts" it would become a relative path, searched for
  // under the current directory.
  return {SystemFontFile, installedShowFolder.empty() ? std::filesystem::path() : installedShowFolder / "fonts"};
}

const DialogFontFiles& FindDialogFontFiles() {
  // Initialised on the first call only, so a missing face is reported once and a font installed
  // later is not noticed until the program restarts.
  static const DialogFontFiles files = LookUpDialogFonts();
  return files;
}

}  // namespace tavik
