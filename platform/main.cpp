// tavik: the show. Reads "Tavik.res" and "RirudIri.xm" from the working
// folder, from --dir, or from the installed show; see TavikCommandLine.h.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/TavikCommandLine.h"
#include "platform/TavikProgram.h"
#include "system/Utf8Path.h"

namespace {

#ifdef _WIN32
// On Windows the show is a program of the graphical kind, so a double
// click opens no console window, and such a program starts without one.
// Started from a console (the command prompt), its text goes to that
// console; a standard handle its starter redirected (to a file or a pipe)
// stays as it is.
void UseStartersConsole() {
  const bool outOpen = ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN;
  const bool errOpen = ::GetFileType(::GetStdHandle(STD_ERROR_HANDLE)) != FILE_TYPE_UNKNOWN;
  if ((outOpen && errOpen) || !::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!outOpen) (void)std::freopen("CONOUT$", "w", stdout);
  if (!errOpen) (void)std::freopen("CONOUT$", "w", stderr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  UseStartersConsole();
#endif
  using TAction = tavik::TavikCommandLine::TAction;
  const std::vector<std::string> arguments = tavik::Utf8Arguments(argc, argv);
  std::vector<const char*> args;
  for (const std::string& argument : arguments) args.push_back(argument.c_str());
  const tavik::TavikCommandLine line = tavik::ParseCommandLine(args);
  const std::string_view usage = tavik::TavikUsage();
  switch (line.Action) {
    case TAction::Help:
      std::fputs(tavik::TavikHelp().c_str(), stdout);
      return 0;
    case TAction::Version:
      std::printf("%s\n", tavik::TavikVersionLine().c_str());
      return 0;
    case TAction::Mistake:
      std::fprintf(stderr, "tavik: %s\n", line.Mistake.c_str());
      std::fwrite(usage.data(), 1, usage.size(), stderr);
      return tavik::kExitWrongArgument;
    case TAction::Run: break;
  }
  tavik::TavikRunOptions options;
  options.DataDir = tavik::ShowFolder(line.DataDir, tavik::InstalledShowFolder());
  options.Platform.Answers = line.Answers;
  options.Show.From = line.From;
  options.Show.Preview = line.Preview;
  options.Show.Watch = line.Watch;
  return tavik::RunTavik(options);
}
