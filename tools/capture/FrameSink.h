// Where a capture's frames go: a folder of PNG pictures or a video through
// ffmpeg. The capture loop hands each chosen frame over in order and ends
// with Finish, also after a failed Write.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tavik::capture {

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Takes frame `number` (words 0x00RRGGBB, of the size the sink was
  // opened for: kFrameWidth x kFrameHeight unless told).
  // False when it could not be written; Error says why.
  [[nodiscard]] virtual bool Write(int64_t number, std::span<const uint32_t> frame) = 0;
  // Completes the output; false when it could not be, Error says why.
  [[nodiscard]] virtual bool Finish() = 0;
  // The last failure, for the message "tavikcap: <Error>".
  [[nodiscard]] virtual const std::string& Error() const = 0;
};

}  // namespace tavik::capture
