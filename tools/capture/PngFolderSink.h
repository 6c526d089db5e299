// Frames as PNG pictures in a folder, frame n as frame_NNNNN.png.
#pragma once

#include <filesystem>

#include "tools/capture/FrameSink.h"
#include "tools/capture/ShowCapture.h"

namespace tavik::capture {

class PngFolderSink final : public FrameSink {
 public:
  // Creates the folder with its parents, for frames of width x height;
  // false when it cannot.
  [[nodiscard]] bool Open(const std::filesystem::path& folder, int32_t width = kFrameWidth,
                          int32_t height = kFrameHeight);

  bool Write(int64_t number, std::span<const uint32_t> frame) override;
  bool Finish() override { return true; }
  const std::string& Error() const override { return FError; }

 private:
  std::filesystem::path FFolder;
  int32_t FWidth = kFrameWidth;
  int32_t FHeight = kFrameHeight;
  std::string FError;
};

}  // namespace tavik::capture
