#include "platform/TavikCommandLine.h"

#include <system_error>

#include "assets/Utf8Path.h"
#include "script/TavikScript.h"

namespace tavik {

namespace {

constexpr std::string_view kUsage =
    R"(usage: tavik [--window | --fullscreen] [--low-memory | --normal-memory] [--dir DIR]
       tavik --help | --version
)";

// Where the show is looked for when the working folder holds none.
#ifdef _WIN32
constexpr std::string_view kInstalledShow = R"(
The show is read from Tavik.res and RirudIri.xm in the working folder; when
that holds no Tavik.res, tavik plays the show that lies beside tavik.exe.
)";
#else
constexpr std::string_view kInstalledShow = R"(
The show is read from Tavik.res and RirudIri.xm in the working folder; when
that holds no Tavik.res, an installed tavik plays the show installed with it
(share/tavik beside the program's folder: /usr/share/tavik for /usr/bin/tavik).
)";
#endif

constexpr std::string_view kHelpIntro = R"(
Plays the show. Without arguments the start menu asks for full screen or a
window and for low-memory mode. Answering either question here skips the
menu; a question left open takes the menu's pre-set (full screen; low memory
on a machine with less than 65 MiB).
)";

constexpr std::string_view kHelpOptions = R"(
  --window          play in a 640 x 480 window
  --fullscreen      play full screen
  --low-memory      keep most pictures compressed until shortly before
                    their scenes
  --normal-memory   decode every picture while loading
  --dir DIR         read Tavik.res and RirudIri.xm from DIR instead of the
                    working folder
  --help            print this and exit
  --version         print the version and exit

Escape ends the show. Exit status: 0 the show ended, 1 no screen could be
made, 2 the archive could not be read, 3 the sound library failed, 64 a
wrong argument.
)";

// Sets one answer; false when the other answer to the same question was
// given before.
bool Answer(std::optional<bool>& slot, bool value) {
  if (slot && *slot != value) return false;
  slot = value;
  return true;
}

TavikCommandLine Mistake(TavikCommandLine line, std::string what) {
  line.Action = TavikCommandLine::TAction::Mistake;
  line.Mistake = std::move(what);
  return line;
}

}  // namespace

TavikCommandLine ParseCommandLine(std::span<const char* const> args) {
  TavikCommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      line.Action = TavikCommandLine::TAction::Help;
      return line;
    }
    if (arg == "--version") {
      line.Action = TavikCommandLine::TAction::Version;
      return line;
    }
    if (arg == "--window" || arg == "--fullscreen") {
      if (!Answer(line.Answers.FullScreen, arg == "--fullscreen")) {
        return Mistake(line, "--window and --fullscreen contradict each other");
      }
    } else if (arg == "--low-memory" || arg == "--normal-memory") {
      if (!Answer(line.Answers.LowMemory, arg == "--low-memory")) {
        return Mistake(line, "--low-memory and --normal-memory contradict each other");
      }
    } else if (arg == "--dir" || arg.starts_with("--dir=")) {
      std::string_view dir;
      if (arg == "--dir") {
        if (i + 1 == args.size()) return Mistake(line, "--dir needs a folder");
        dir = args[++i];
      } else {
        dir = arg.substr(6);
      }
      if (dir.empty()) return Mistake(line, "--dir needs a folder");
      if (!line.DataDir.empty()) return Mistake(line, "--dir given twice");
      line.DataDir = PathFromUtf8(dir);
    } else if (arg.starts_with("-")) {
      return Mistake(line, "unknown option '" + std::string(arg) + "'");
    } else {
      return Mistake(line, "unexpected argument '" + std::string(arg) + "'");
    }
  }
  return line;
}

std::filesystem::path ShowFolder(const std::filesystem::path& dirArgument,
                                 const std::filesystem::path& installedFolder) {
  if (!dirArgument.empty()) return dirArgument;
  std::error_code error;
  if (std::filesystem::exists(kArchiveFileName, error) || installedFolder.empty()) return {};
  if (std::filesystem::exists(installedFolder / kArchiveFileName, error)) return installedFolder;
  return {};
}

std::filesystem::path InstalledShowFolder() {
  const std::filesystem::path folder = ProgramFolder();
  if (folder.empty()) return {};
  return (folder / TAVIK_SHOW_FROM_BIN).lexically_normal();
}

std::string_view TavikUsage() { return kUsage; }

std::string TavikHelp() {
  return std::string(kUsage) + std::string(kHelpIntro) + std::string(kInstalledShow) + std::string(kHelpOptions);
}

std::string TavikVersionLine() { return std::string("tavik ") + TAVIK_VERSION; }

}  // namespace tavik
