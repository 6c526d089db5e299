#include "tools/capture/SongRender.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "music/ModuleSong.h"
#include "shell/TavikMain.h"

namespace tavik::capture {

namespace {

// A rendered sample (full scale +-1) as 16 bits: scaled by 2^15, rounded,
// and held to the range, so +1 becomes 32767.
int16_t ToInt16(float sample) {
  const long scaled = std::lround(std::clamp(sample, -1.0f, 1.0f) * 32768.0f);
  return static_cast<int16_t>(std::clamp<long>(scaled, -32768, 32767));
}

}  // namespace

std::optional<SongRender> RenderSong(std::span<const uint8_t> module, double fps, int32_t lastPosition,
                                     std::string& error) {
  // The song the program plays, from the same source, rendered once: the
  // show ends before the song could loop.
  const std::unique_ptr<ModuleSong> song = ModuleSong::Open(std::as_bytes(module), kSampleRate, error);
  if (!song || !song->PlayFrom(0, 0, false, error)) return std::nullopt;
  SongRender render;
  int64_t rendered = 0;
  std::vector<float> chunk;
  for (int64_t k = 1;; ++k) {
    const auto target = static_cast<int64_t>(std::floor(static_cast<double>(k) * kSampleRate / fps + 1e-9));
    while (rendered < target) {
      const auto want = static_cast<std::size_t>(std::min<int64_t>(target - rendered, 4096));
      chunk.resize(want * 2);
      const std::size_t got = song->Render(chunk);
      if (got == 0) {
        render.Ended = true;
        return render;
      }
      std::transform(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * 2),
                     std::back_inserter(render.Audio), ToInt16);
      rendered += static_cast<int64_t>(got);
    }
    const SongCursor at = song->Cursor();
    const TimerEvent event{LagOfFrame(k, fps), at.Order, at.Row};
    render.Events.push_back(event);
    render.SampleAt.push_back(rendered);
    if (SceneRowOf(event.Position, event.Row).Position >= lastPosition) return render;
  }
}

}  // namespace tavik::capture
