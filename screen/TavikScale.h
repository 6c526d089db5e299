// TavikScale: a picture shown at another size, nearest neighbour, its aspect
// kept. The display's full screen is the picture scaled by one factor both
// ways until it fills the screen's height or width, centred between black
// bars; every screen pixel takes the picture pixel under its centre.
//
// Usage: Prepare once per pair of sizes, then Scale every frame; ClearBars
// paints the bars, which no frame touches afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavik::scale {

// Where the picture lands in the target: the largest width x height of the
// picture's aspect that fits (the width rounded down when the height fills),
// centred (the odd pixel of a margin goes to the right or bottom).
struct TPlacement {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
[[nodiscard]] TPlacement FitKeepingAspect(int32_t pictureWidth, int32_t pictureHeight, int32_t targetWidth,
                                          int32_t targetHeight);

// Target column or row i of n takes source column or row (2i + 1) * from /
// (2n), rounded down: the one under the centre of the target pixel.
[[nodiscard]] int32_t SourceOf(int32_t i, int32_t n, int32_t from);

// What one target row is made from, worked out once per pair of widths: the
// source column of every target column and, for the vector rows, each block
// of eight target columns as a load of eight source words from Base and the
// lanes Lane picks from them (only where every block's eight source columns
// lie within eight consecutive words, which holds when enlarging).
struct TRowMap {
  std::vector<int32_t> Column;
  std::vector<int32_t> Base;
  std::vector<int32_t> Lane;  // eight a block
  bool Blocks = false;
};
[[nodiscard]] TRowMap MapRow(int32_t sourceWidth, int32_t targetWidth);

// One target row of map.Column.size() words from a source row.
using RowFn = void (*)(uint32_t* target, const uint32_t* source, const TRowMap& map);
void ScaleRowRef(uint32_t* target, const uint32_t* source, const TRowMap& map);

// The row routines this processor runs, the reference first; Scale uses the
// best within the routine limit (system/RoutineChoice.h).
struct ScaleSet {
  const char* Name;
  RowFn Row;
};
[[nodiscard]] std::span<const ScaleSet> SupportedScaleSets();

class TNearestScaler {
 public:
  // A pictureWidth x pictureHeight picture into a targetWidth x
  // targetHeight target.
  void Prepare(int32_t pictureWidth, int32_t pictureHeight, int32_t targetWidth, int32_t targetHeight);
  [[nodiscard]] const TPlacement& Placement() const { return FPlacement; }
  // The bars around the placement in black (byte 3 too).
  void ClearBars(uint8_t* target, int32_t targetPitch) const;
  // The picture (rows of pictureWidth words) into its placement; target rows
  // are targetPitch bytes apart. row is the set's row routine.
  void Scale(const uint32_t* picture, uint8_t* target, int32_t targetPitch, RowFn row) const;
  void Scale(const uint32_t* picture, uint8_t* target, int32_t targetPitch) const;

 private:
  int32_t FPictureWidth = 0, FTargetWidth = 0, FTargetHeight = 0;
  TPlacement FPlacement;
  TRowMap FMap;
  std::vector<int32_t> FSourceRow;
};

}  // namespace tavik::scale
