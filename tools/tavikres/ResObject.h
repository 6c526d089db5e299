// The 3D object for the archive tool: Wavefront OBJ files to V3D bodies and
// back, and the test that the mesh stays inside the engine's depth window
// while it turns.
//
// Reading an OBJ (tinyobjloader): every "v" in file order becomes a vertex,
// every face in file order is cut into triangles (a polygon into a fan of
// triangles), corners kept in their written order. Normals, texture
// coordinates, lines, points and materials are ignored.
//
// Scaling rule, option scale=:
//   auto (default)  If every coordinate is a whole number within -32768..32767
//                   and the mesh already stays inside the depth window at the
//                   show's half scale, the coordinates are kept unchanged.
//                   Otherwise the mesh is scaled about its origin so that its
//                   widest vertex in the xz-plane (the plane it turns in) sits
//                   at radius 798, which is 399 at half scale, just inside the
//                   window's near limit of -400; less when the 16-bit range
//                   binds first. Coordinates are then rounded to nearest.
//   S (a number)    Every coordinate is multiplied by S and rounded to
//                   nearest; a result outside -32768..32767 is an error. The
//                   depth window is left to "check". scale=1 keeps whole
//                   numbers exactly (unpack writes it).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "showscript/TavikScript.h"

namespace tavik {

// The show draws the archive's object at kObjectScale (half size) and the
// engine drops every face with a corner whose depth leaves its window
// (kDepthNear..kDepthFar in engine3d/zel3De.h) after rotation.
inline constexpr double kShowObjectScale = kObjectScale;
// Radius in stored units that auto scaling gives the widest vertex:
// 399 at half scale, one inside the near limit so rounding cannot cross it.
inline constexpr double kAutoScaleRadius = 798.0;

struct V3DMesh {
  std::vector<std::array<int32_t, 3>> Vertices;  // stored 16-bit coordinates
  std::vector<std::array<int32_t, 3>> Faces;     // 1-based vertex numbers
};

// The body words: V, F, vertices, faces (no texture coordinates).
[[nodiscard]] std::vector<uint8_t> EncodeV3DBody(const V3DMesh& mesh);
// Reads a body that ValidateV3DBody accepts; `exact` tells whether the body
// is exactly 4 + 6V + 6F bytes (nothing after the faces).
[[nodiscard]] V3DMesh DecodeV3DBody(std::span<const uint8_t> body, bool* exact = nullptr);

[[nodiscard]] std::string WriteObjText(const V3DMesh& mesh, const std::string& title);
// scaleOption: "" or "auto", or a positive number. notes receives what was
// done to the coordinates, for the user.
[[nodiscard]] V3DMesh ReadObjFile(const std::filesystem::path& path, const std::string& scaleOption,
                                  std::vector<std::string>& notes);

// How far the mesh reaches in depth when drawn at half scale and turned
// about the vertical axis through every angle 0..35999 with the engine's
// integer rotation. Only vertices that faces name count: the others are
// never drawn.
struct DepthReach {
  bool Inside = true;
  int32_t Vertex = 0;  // 1-based vertex of the first break, 0 when inside
  int32_t Angle = 0;   // its angle in hundredths of a degree
  int32_t Depth = 0;   // its depth there
  int32_t MaxRadius = 0;  // largest xz-radius at half scale, rounded up
};
[[nodiscard]] DepthReach MeasureDepthReach(const V3DMesh& mesh);

}  // namespace tavik
