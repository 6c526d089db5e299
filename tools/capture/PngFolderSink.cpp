/*
 * Stores frames as separate PNG files; Open comes first, because it sets the folder and size that
 * Write uses.
 */
#include "tools/capture/PngFolderSink.h"

#include <cstdio>
#include <system_error>

#include "png/PngWrite.h"
#include "system/Utf8Path.h"
#include "tools/capture/ShowCapture.h"

namespace tavik::capture {

bool PngFolderSink::Open(const std::filesystem::path& folder, int32_t width, int32_t height) {
  FFolder = folder;
  FWidth = width;
  FHeight = height;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) FError = "cannot create " + Utf8FromPath(folder) + ": " + ec.message();
  return !ec;
}

bool PngFolderSink::Write(int64_t number, std::span<const uint32_t> frame) {
  char name[32];
  // Zero padding keeps names sorting in frame order: 7 gives frame_00007.png, while 100000 simply
  // takes a sixth digit.
  std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(number));
  return WritePng(FFolder / name, frame, FWidth, FHeight, FError);
}

}  // namespace tavik::capture
