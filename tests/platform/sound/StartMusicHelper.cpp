// Test helper: starts the music from a file name given on the command line,
// on the SDL device ("sdl") or the silent device ("silent"). A failure ends
// the process inside StartMusic; reaching the end means the start worked,
// and the line printed then says which device played.
#include <cstdio>
#include <cstring>

#include "platform/sound/MidasPlayer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE sdl|silent\n", argv[0]);
    return 64;
  }
  tavik::MidasPlayer player(tavik::SoundOptions{.SilentDevice = std::strcmp(argv[2], "silent") == 0});
  player.StartMusic(argv[1], {});
  const bool silent = player.Sound().SilentDevice();
  player.StopMusic();
  std::puts(silent ? "started on the silent device" : "started on an SDL audio device");
  return 0;
}
