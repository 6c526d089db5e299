// The engine's private face: what its eight-lane forms share with the scalar
// pipeline in zel3De.cpp, and the routines of each family (zel3DeAvx2.cpp:
// AVX2). Nothing outside engine3d/ includes this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine3d/zel3De.h"
#include "polyfill/zelPolyFiller.h"

// The vertices, the depth keys and the faces handed to the filler go eight
// at a time with AVX2 where the processor has it.
#if defined(__x86_64__)
#define TAVIK_ENGINE_AVX2 1
#else
#define TAVIK_ENGINE_AVX2 0
#endif

namespace tavik::engine3d_local {

// Sines and cosines of one object's three angles, looked up once per object.
struct TRotation {
  int32_t cy, sy, cx, sx, cz, sz;
};

// The engine's routines of one family that go eight vertices or faces at a
// time; each is null where the family has no such form, and the engine then
// goes one at a time. Transform rotates and projects the whole groups of
// eight of an object's vertices (and its normals, with normals) and returns
// how many it did; DepthKeys gives eight faces' depth keys and a bit for
// each face inside the depth window; Faces reads eight queued faces of one
// object into a batch for the filler.
struct TLanes {
  const char* Name;
  size_t (*Transform)(const TRotation& rot, T3DObject& o, const T3DPoint& camera, int32_t focal, bool normals);
  uint32_t (*DepthKeys)(const T3DObject& o, int32_t from, int32_t bias3, std::array<int32_t, 8>& keys);
  void (*Faces)(const T3DObject& o, const int* queueWords, size_t queueStride, size_t faceWord, const uint32_t* slots,
                polyfill::TTriangleBatch& batch, size_t lane);
};

// Round to nearest, ties to even, for |x| <= 2^51: adding 1.5 * 2^52 moves
// the binary point to the last bit of the significand, where the default
// rounding mode rounds exactly as nearbyint does; subtracting it again is
// exact. Plain arithmetic, unlike a library call that saves and restores the
// floating-point state; the eight-lane projection rounds the same way.
inline constexpr double kRoundingShifter = 6755399441055744.0;

#if TAVIK_ENGINE_AVX2
__attribute__((target("avx2"))) size_t TransformAvx2(const TRotation& rot, T3DObject& o, const T3DPoint& camera,
                                                     int32_t focal, bool normals);
__attribute__((target("avx2"))) uint32_t DepthKeysAvx2(const T3DObject& o, int32_t from, int32_t bias3,
                                                       std::array<int32_t, 8>& keys);
__attribute__((target("avx2"))) void FacesAvx2(const T3DObject& o, const int* queueWords, size_t queueStride,
                                               size_t faceWord, const uint32_t* slots, polyfill::TTriangleBatch& b,
                                               size_t lane);
#endif

}  // namespace tavik::engine3d_local
