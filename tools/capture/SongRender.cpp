#include "tools/capture/SongRender.h"

#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <exception>
#include <sstream>

#include "shell/TavikMain.h"

namespace tavik::capture {

std::optional<SongRender> RenderSong(std::span<const uint8_t> module, double fps, int32_t lastPosition,
                                     std::string& error) {
  std::ostringstream log;
  try {
    openmpt::module song(reinterpret_cast<const std::byte*>(module.data()), module.size(), log);
    // Played once: the show ends before the song could loop.
    song.set_repeat_count(0);
    // The library's default dither adds random noise to 16-bit sound; without
    // it a capture's sound is the same on every run.
    song.ctl_set_integer("dither", 0);
    SongRender render;
    int64_t rendered = 0;
    std::vector<int16_t> chunk;
    for (int64_t k = 1;; ++k) {
      const auto target = static_cast<int64_t>(std::floor(static_cast<double>(k) * kSampleRate / fps + 1e-9));
      while (rendered < target) {
        const auto want = static_cast<std::size_t>(std::min<int64_t>(target - rendered, 4096));
        chunk.resize(want * 2);
        const std::size_t got = song.read_interleaved_stereo(kSampleRate, want, chunk.data());
        if (got == 0) return render;  // the song ended
        render.Audio.insert(render.Audio.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * 2));
        rendered += static_cast<int64_t>(got);
      }
      const TimerEvent event{LagOfFrame(k, fps), song.get_current_order(), song.get_current_row()};
      render.Events.push_back(event);
      render.SampleAt.push_back(rendered);
      if (SceneRowOf(event.Position, event.Row).Position >= lastPosition) return render;
    }
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace tavik::capture
