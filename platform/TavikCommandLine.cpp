/*
 * Turns the program's arguments into one TavikCommandLine, chooses the folder the show is read
 * from and puts together the texts for usage, help and version. ParseCommandLine walks the
 * arguments once, leaves at the first mistake, and checks combinations of options only after the
 * walk. Nothing is printed here: a mistake travels back as an Action with its text. ShowFolder is
 * separate from parsing and takes the parsed folder and the installed one as arguments.
 */
#include "platform/TavikCommandLine.h"

#include <optional>
#include <system_error>

#include "shell/TavikLifeCycle.h"
#include "showscript/TavikScript.h"
#include "system/System.h"
#include "system/Utf8Path.h"

namespace tavik {

namespace {

// Starts right after the opening bracket, so the usage has no blank line above it. The other help
// texts begin with a line break, which sets them apart when TavikHelp joins them.
constexpr std::string_view kUsage =
    R"(usage: tavik [--window | --fullscreen] [--low-memory | --normal-memory] [--dir DIR]
             [--from POSITION[:ROW]] [--preview [--watch]] [--audio-offset MS]
       tavik --calibrate-sound [--audio-offset MS]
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
  --from POSITION[:ROW]
                    start the song at that order position (0 to 33) and row;
                    the show is first played there off screen (a gauge
                    over the show in its window), so every frame is the one
                    a show played from the start would show
  --preview         for people making a show: Page Down / Page Up go to the
                    next / previous position, Home to the start, End to the
                    last position, Space pauses and resumes, L loops the
                    position playing; while paused, Right / Left step one
                    row forward / back to the frame a show from the start
                    shows there (Space resumes from that row); T shows a
                    timeline strip (positions by scene, composition time,
                    frames a second) whose cells a click goes to; the
                    window's title shows position, row, the scene drawn
                    (four rows behind the song) and whether paused
  --watch           with --preview: when Tavik.res or RirudIri.xm changes,
                    read it again and go on at the same place; a broken file
                    shows its message over the show while the last good one
                    plays on
  --audio-offset MS the sound reaches you MS milliseconds later than the
                    system reports (Bluetooth headphones, a television):
                    the pictures follow that much later (-1000 to 1000; a
                    negative value shows them earlier, by no more than the
                    sound played ahead); TAVIK_AUDIO_OFFSET=MS in the
                    environment does the same
  --calibrate-sound finds the offset: plays a click with a white flash each
                    half second; Left and Right move the flashes earlier and
                    later until they land with the clicks, Return (or
                    Escape) ends and prints the --audio-offset to use
  --help            print this and exit
  --version         print the version and exit

Escape ends the show. Exit status: 0 the show ended, 1 no screen could be
made, 2 the archive could not be read, 3 the sound library failed, 64 a
wrong argument (and a --from place the song never reaches).
)";

// Sets one answer; false when the other answer to the same question was
// given before.
bool Answer(std::optional<bool>& slot, bool value) {
  // Repeating the same answer is accepted, so "--window --window" passes while "--window
  // --fullscreen" does not. On a contradiction the first answer stays in the slot.
  if (slot && *slot != value) return false;
  slot = value;
  return true;
}

// Works on a copy, so the result also carries whatever was read before the mistake.
TavikCommandLine Mistake(TavikCommandLine line, std::string what) {
  line.Action = TavikCommandLine::TAction::Mistake;
  line.Mistake = std::move(what);
  return line;
}

// The value of option `name` given as "NAME VALUE" (the next argument, i
// moved past it) or "NAME=VALUE"; nullopt when args[i] is not that option,
// an empty value when it has none.
std::optional<std::string_view> OptionValue(std::span<const char* const> args, size_t& i, std::string_view name) {
  const std::string_view arg = args[i];
  // The next argument is taken whatever it looks like: "--dir --preview" names a folder called
  // "--preview". As the last argument, the bare option yields an empty value, which the callers
  // report as missing.
  if (arg == name) return i + 1 < args.size() ? std::string_view(args[++i]) : std::string_view();
  // The test for '=' keeps a longer word such as "--directory" from being read as --dir. "--dir="
  // yields an empty value, just like a missing one.
  if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
    return arg.substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

// Writes ms only on success, so a caller's earlier value survives a wrong text. For "-250" the
// sign is noted and dropped, the digits build 2, 25, 250, and ms becomes -250.
std::string ParseAudioOffset(std::string_view text, int32_t& ms) {
  const std::string wrong = "'" + std::string(text) + "' is not whole milliseconds from -" +
                            std::to_string(kMaxAudioOffsetMs) + " to " + std::to_string(kMaxAudioOffsetMs);
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  // Removes one sign only; in "--5" the second '-' then fails the digit test.
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  // Four digits at most: the range needs no more, and nothing overflows.
  if (digits.empty() || digits.size() > 4) return wrong;
  int32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return wrong;
    value = value * 10 + (c - '0');
  }
  // The value has no sign yet, so this one comparison covers both ends of the range.
  if (value > kMaxAudioOffsetMs) return wrong;
  ms = negative ? -value : value;
  return {};
}

// Flags local to the loop remember what the result cannot show by itself, such as an option given
// with its default value.
TavikCommandLine ParseCommandLine(std::span<const char* const> args, const char* offsetVariable) {
  TavikCommandLine line;
  bool fromGiven = false;
  bool offsetGiven = false;
  bool calibrate = false;
  bool showOption = false;  // an option that only a show takes
  for (size_t i = 0; i < args.size(); ++i) {
    // Taken before OptionValue may advance i, so the test at the end of the loop body still sees
    // the option's name and not its value.
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Returns at once, skipping the checks after the loop: "--watch --help" prints the help,
      // though --watch alone is a mistake.
      line.Action = TavikCommandLine::TAction::Help;
      return line;
    }
    if (arg == "--version") {
      line.Action = TavikCommandLine::TAction::Version;
      return line;
    }
    if (arg == "--calibrate-sound") {
      calibrate = true;
    } else if (const auto offset = OptionValue(args, i, "--audio-offset")) {
      if (offset->empty()) return Mistake(line, "--audio-offset needs MS");
      if (offsetGiven) return Mistake(line, "--audio-offset given twice");
      offsetGiven = true;
      if (std::string wrong = ParseAudioOffset(*offset, line.AudioOffsetMs); !wrong.empty()) {
        return Mistake(line, "--audio-offset: " + wrong);
      }
    } else if (arg == "--window" || arg == "--fullscreen") {
      // The slot receives true for --fullscreen and false for --window; left untouched it stays
      // empty, which means the question is open.
      if (!Answer(line.Answers.FullScreen, arg == "--fullscreen")) {
        return Mistake(line, "--window and --fullscreen contradict each other");
      }
    } else if (arg == "--low-memory" || arg == "--normal-memory") {
      if (!Answer(line.Answers.LowMemory, arg == "--low-memory")) {
        return Mistake(line, "--low-memory and --normal-memory contradict each other");
      }
    } else if (const auto dir = OptionValue(args, i, "--dir")) {
      if (dir->empty()) return Mistake(line, "--dir needs a folder");
      // A non-empty DataDir doubles as the sign that --dir was given, which works because an empty
      // value was refused just before.
      if (!line.DataDir.empty()) return Mistake(line, "--dir given twice");
      line.DataDir = PathFromUtf8(*dir);
    } else if (const auto from = OptionValue(args, i, "--from")) {
      if (from->empty()) return Mistake(line, "--from needs POSITION or POSITION:ROW");
      // Needs a flag of its own, since a given place may equal the default, the song's start.
      if (fromGiven) return Mistake(line, "--from given twice");
      fromGiven = true;
      if (std::string wrong = ParseSongPlace(*from, line.From); !wrong.empty()) {
        return Mistake(line, "--from: " + wrong);
      }
    } else if (arg == "--preview") {
      line.Preview = true;
    } else if (arg == "--watch") {
      line.Watch = true;
    } else if (arg.starts_with("-")) {
      return Mistake(line, "unknown option '" + std::string(arg) + "'");
    } else {
      return Mistake(line, "unexpected argument '" + std::string(arg) + "'");
    }
    // The prefix test also covers the "--audio-offset=MS" form. Unknown words with that prefix
    // have already returned as mistakes.
    if (arg != "--calibrate-sound" && !arg.starts_with("--audio-offset")) showOption = true;
  }
  // Checked only after all arguments are read, so --watch may stand before --preview. The same
  // holds for --calibrate-sound and the options it excludes.
  if (line.Watch && !line.Preview) return Mistake(line, "--watch works with --preview only");
  if (calibrate && showOption) return Mistake(line, "--calibrate-sound takes --audio-offset only");
  // An empty variable counts as unset. When the option is given the variable is not even parsed,
  // so a wrong value in it goes unreported.
  if (!offsetGiven && offsetVariable != nullptr && *offsetVariable != '\0') {
    if (std::string wrong = ParseAudioOffset(offsetVariable, line.AudioOffsetMs); !wrong.empty()) {
      return Mistake(line, std::string(kAudioOffsetVariable) + ": " + wrong);
    }
  }
  if (calibrate) line.Action = TavikCommandLine::TAction::Calibrate;
  return line;
}

// A folder given by --dir is returned without looking inside it, so a missing archive there never
// falls back to another show.
std::filesystem::path ShowFolder(const std::filesystem::path& dirArgument,
                                 const std::filesystem::path& installedFolder) {
  if (!dirArgument.empty()) return dirArgument;
  std::error_code error;
  // The overload with an error code does not throw; a folder that cannot be examined counts as
  // holding no archive.
  if (std::filesystem::exists(kArchiveFileName, error) || installedFolder.empty()) return {};
  if (std::filesystem::exists(installedFolder / kArchiveFileName, error)) return installedFolder;
  return {};
}

std::filesystem::path InstalledShowFolder() {
  const std::filesystem::path folder = sys::ProgramFolder();
  if (folder.empty()) return {};
  // Normalising works on the path's text alone: it folds any ".." without touching the disk or
  // following links.
  return (folder / TAVIK_SHOW_FROM_BIN).lexically_normal();
}

// The view points at a constant, so it stays valid for the whole run.
std::string_view TavikUsage() { return kUsage; }

// The note on the installed show differs by platform and is chosen when compiling; the order here
// is the order printed.
std::string TavikHelp() {
  return std::string(kUsage) + std::string(kHelpIntro) + std::string(kInstalledShow) + std::string(kHelpOptions);
}

std::string TavikVersionLine() { return std::string("tavik ") + TAVIK_VERSION; }

}  // namespace tavik
