// Where the dialogs' TrueType faces are found when the program starts: the
// system's own font service first (fontconfig on Linux, the Fonts folder on
// Windows), then the copy installed with the program (share/tavik/fonts
// beside its bin folder), so a moved install or another distribution still
// draws its dialogs in their face.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tavik {

// A face the dialogs are drawn in: its file's name and the fontconfig
// pattern that names it.
struct FontFace {
  std::string_view File;
  std::string_view Pattern;
};

inline constexpr FontFace kDialogRegular = {"DejaVuSans.ttf", "DejaVu Sans:style=Book"};
inline constexpr FontFace kDialogBold = {"DejaVuSans-Bold.ttf", "DejaVu Sans:style=Bold"};

// Where a face may be. System answers the file the system's font service
// names for a face (empty when it knows none); Installed is the folder of the
// copies installed with the program (empty when there is none).
struct FontSources {
  std::function<std::filesystem::path(const FontFace&)> System;
  std::filesystem::path Installed;
};

// The first of the system's answer and the installed copy that is a file of
// the face's very name (the font service answers every question with its
// nearest font, and only the face the dialogs were laid out in will do);
// empty when neither is.
[[nodiscard]] std::filesystem::path FindFontFile(const FontFace& face, const FontSources& sources);

// The sources of this machine: the system's font service and the installed
// copies in `installedShowFolder`/fonts.
[[nodiscard]] FontSources SystemFontSources(const std::filesystem::path& installedShowFolder);

// The dialogs' two faces, looked up once for the process. A face found
// nowhere is an empty path, and the first lookup says so on standard error
// (the dialogs then draw in Dear ImGui's built-in font).
struct DialogFontFiles {
  std::filesystem::path Regular;
  std::filesystem::path Bold;
};
[[nodiscard]] const DialogFontFiles& FindDialogFontFiles();

}  // namespace tavik
