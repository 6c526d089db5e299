// tavik: the show. Reads "Tavik.res" and "RirudIri.xm" from the working
// folder, from --dir, or from the installed show; see TavikCommandLine.h.
#include <cstdio>

#include "platform/TavikCommandLine.h"
#include "platform/TavikProgram.h"

int main(int argc, char** argv) {
  using TAction = tavik::TavikCommandLine::TAction;
  const tavik::TavikCommandLine line =
      tavik::ParseCommandLine(std::span<const char* const>(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)));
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
