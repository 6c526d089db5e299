// The show's command line. Without arguments the program starts with the
// start menu, as it always has; arguments answer the menu's questions
// beforehand (for a show started from a script), say where the two files
// are, or ask for the usage or the version.
//
//   tavik [--window | --fullscreen] [--low-memory | --normal-memory] [--dir DIR]
//         [--from POSITION[:ROW]] [--preview [--watch]] [--audio-offset MS]
//   tavik --calibrate-sound [--audio-offset MS]
//   tavik --help | --version
//
// Kept apart from SDL so it can be tested on its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "music/TavikMusic.h"

namespace tavik {

// The start menu's answers given before it is shown. With either one given
// the menu is not shown at all and the other takes the menu's own pre-set,
// the answer Return would have given: full screen, and low memory below
// 65 MiB. Whoever answers one question on the command line is starting the
// show unattended; a menu left waiting for the other would stop it.
struct StartAnswers {
  std::optional<bool> FullScreen;
  std::optional<bool> LowMemory;
  [[nodiscard]] bool Any() const { return FullScreen.has_value() || LowMemory.has_value(); }
};

struct TavikCommandLine {
  enum class TAction : uint8_t { Run, Calibrate, Help, Version, Mistake };
  TAction Action = TAction::Run;
  StartAnswers Answers;
  std::filesystem::path DataDir;  // --dir; empty when not given
  SongPlace From;                 // --from; the song's start when not given
  bool Preview = false;           // --preview
  bool Watch = false;             // --watch (only with --preview)
  int32_t AudioOffsetMs = 0;      // --audio-offset, or TAVIK_AUDIO_OFFSET
  std::string Mistake;            // one line saying what is wrong
};

// Where the show's two files are read from: --dir's folder when given;
// otherwise the working folder when it holds an archive of its own, or else
// the installed show's folder when that holds one; otherwise the working
// folder, whose missing archive is then reported as it always was. An empty
// path is the working folder.
[[nodiscard]] std::filesystem::path ShowFolder(const std::filesystem::path& dirArgument,
                                               const std::filesystem::path& installedFolder);
// The folder an install puts the default show in, found beside the running
// program's own folder (share/tavik for bin/tavik), so a DESTDIR or moved
// install finds it as well as one in its configured prefix. Empty when the
// program's path is unknown.
[[nodiscard]] std::filesystem::path InstalledShowFolder();

// The range of --audio-offset, in milliseconds.
inline constexpr int32_t kMaxAudioOffsetMs = 1000;
// The environment variable that gives --audio-offset's value when the
// option is not given (for a desktop entry).
inline constexpr const char* kAudioOffsetVariable = "TAVIK_AUDIO_OFFSET";

// Reads an audio offset: whole milliseconds, signed, from -1000 to 1000.
// Returns what is wrong with the text, or nothing when ms was set.
[[nodiscard]] std::string ParseAudioOffset(std::string_view text, int32_t& ms);

// Reads the arguments after the program's name, left to right: --help and
// --version take effect where they stand, and so does the first mistake (an
// unknown argument, a missing or repeated --dir, --from or --audio-offset, a
// --from that is no place or lies past the show's end, an offset out of its
// range, both answers to one question, --watch without --preview, another
// option beside --calibrate-sound but --audio-offset). offsetVariable is
// TAVIK_AUDIO_OFFSET's value (null when unset), read when --audio-offset is
// not given; a wrong value there is a mistake too.
[[nodiscard]] TavikCommandLine ParseCommandLine(std::span<const char* const> args,
                                                const char* offsetVariable = nullptr);

// The two usage lines, printed after a mistake.
[[nodiscard]] std::string_view TavikUsage();
// What --help prints: the usage lines, then every option explained.
[[nodiscard]] std::string TavikHelp();
// "tavik 1.0.0": what --version prints.
[[nodiscard]] std::string TavikVersionLine();

// The exit code of a wrong argument (sysexits' EX_USAGE).
inline constexpr int32_t kExitWrongArgument = 64;

}  // namespace tavik
