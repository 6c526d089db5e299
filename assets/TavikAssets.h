// The asset slots of the show and the loader that fills them from the
// resource archive "Tavik.res": 45 records in one fixed order, no header,
// no index, all integers 32-bit little-endian.
//
// (Interface sketch laid down first so the shell can be written against it;
// the loader's owner fills in the rest.)
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>



namespace tavik {

// A raw picture: 640 x Height words 0x00RRGGBB, top row first, no gap.
// Every picture keeps its height, so nothing reads past its last row.
struct TRawPicture {
  uint32_t* Bits = nullptr;
  int32_t Height = 0;
};

inline constexpr int32_t kPictureWidth = 640;
inline constexpr int32_t kPictureCount = 32;
inline constexpr int32_t kDotAnimCount = 12;

// Told once per picture record and once per dot record while loading.
class LoadingProgress {
 public:
  virtual ~LoadingProgress() = default;
  virtual void StepLoading(std::string_view text) = 0;
};

}  // namespace tavik
