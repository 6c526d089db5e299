// Frames as PNG pictures in a folder, frame n as frame_NNNNN.png.
#pragma once

#include <filesystem>

#include "tools/capture/FrameSink.h"

namespace tavik::capture {

class PngFolderSink final : public FrameSink {
 public:
  // Creates the folder with its parents; false when it cannot.
  [[nodiscard]] bool Open(const std::filesystem::path& folder);

  bool Write(int64_t number, std::span<const uint32_t> frame) override;
  bool Finish() override { return true; }
  const std::string& Error() const override { return FError; }

 private:
  std::filesystem::path FFolder;
  std::string FError;
};

}  // namespace tavik::capture
