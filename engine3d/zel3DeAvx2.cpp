// The engine's AVX2 family: vertices, depth keys and the faces handed to the
// filler, eight at a time. Compiled for AVX2 in these functions only; the
// engine calls them only where the processor has it.
#include "engine3d/zel3DeLocal.h"

#if TAVIK_ENGINE_AVX2

#include <immintrin.h>

#include <vector>

namespace tavik::engine3d_local {

namespace {

// Rotate and Perspective on the eight lanes of a register, with the same
// 32-bit products, sums and arithmetic shifts, the same double quotients
// and the same rounding; a lane whose depth lands on -400 keeps its scaled
// values as the scalar form does (its quotient, divided by zero, is
// dropped). A quotient of 2^31 (only -2^31 / -1) converts to -2^31 in both.

struct TRotationLanes {
  __m256i cy, sy, cx, sx, cz, sz;
  __attribute__((target("avx2"))) explicit TRotationLanes(const TRotation& r)
      : cy(_mm256_set1_epi32(r.cy)), sy(_mm256_set1_epi32(r.sy)), cx(_mm256_set1_epi32(r.cx)),
        sx(_mm256_set1_epi32(r.sx)), cz(_mm256_set1_epi32(r.cz)), sz(_mm256_set1_epi32(r.sz)) {}
};

__attribute__((target("avx2"))) inline __m256i MulLanes(__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }
__attribute__((target("avx2"))) inline __m256d LowDoubles(__m256i v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); }
__attribute__((target("avx2"))) inline __m256d HighDoubles(__m256i v) {
  return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}

// Eight records of three int32_t words (points, normals and their screen
// forms) read and written field by field.
template <class T>
__attribute__((target("avx2"))) inline __m256i LoadField(const T* records, int field) {
  static_assert(sizeof(T) == 12);
  const __m256i at = _mm256_add_epi32(_mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21), _mm256_set1_epi32(field));
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(records), at, 4);
}

template <class TIn, class TOut>
__attribute__((target("avx2"))) void TransformLanes(const TRotationLanes& r, const TIn* in, const T3DPoint& camera,
                                                    int32_t scale, const T3DPoint& centre, TOut* out) {
  const __m256i x = _mm256_sub_epi32(LoadField(in, 0), _mm256_set1_epi32(camera.X));
  const __m256i y = _mm256_sub_epi32(LoadField(in, 1), _mm256_set1_epi32(camera.Y));
  const __m256i z = _mm256_sub_epi32(LoadField(in, 2), _mm256_set1_epi32(camera.Z));
  const __m256i x1 = _mm256_srai_epi32(_mm256_sub_epi32(MulLanes(x, r.cy), MulLanes(z, r.sy)), kTrigShift);
  const __m256i z1 = _mm256_srai_epi32(_mm256_add_epi32(MulLanes(z, r.cy), MulLanes(x, r.sy)), kTrigShift);
  const __m256i y1 = _mm256_srai_epi32(_mm256_add_epi32(MulLanes(y, r.cx), MulLanes(z1, r.sx)), kTrigShift);
  const __m256i z2 = _mm256_srai_epi32(_mm256_sub_epi32(MulLanes(z1, r.cx), MulLanes(y, r.sx)), kTrigShift);
  const __m256i x2 = _mm256_srai_epi32(_mm256_add_epi32(MulLanes(x1, r.cz), MulLanes(y1, r.sz)), kTrigShift);
  const __m256i y2 = _mm256_srai_epi32(_mm256_sub_epi32(MulLanes(y1, r.cz), MulLanes(x1, r.sz)), kTrigShift);

  const __m256i d = _mm256_add_epi32(_mm256_set1_epi32(kEyeDistance), z2);
  const __m256i sx = MulLanes(x2, _mm256_set1_epi32(scale));
  const __m256i sy = MulLanes(y2, _mm256_set1_epi32(scale));
  const __m256d shifter = _mm256_set1_pd(kRoundingShifter);
  const __m256d dLo = LowDoubles(d), dHi = HighDoubles(d);
  const __m128i qxLo = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(_mm256_div_pd(LowDoubles(sx), dLo), shifter), shifter));
  const __m128i qxHi = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(_mm256_div_pd(HighDoubles(sx), dHi), shifter), shifter));
  const __m128i qyLo = _mm256_cvttpd_epi32(_mm256_div_pd(LowDoubles(sy), dLo));
  const __m128i qyHi = _mm256_cvttpd_epi32(_mm256_div_pd(HighDoubles(sy), dHi));
  const __m256i atEye = _mm256_cmpeq_epi32(d, _mm256_setzero_si256());
  const __m256i px = _mm256_blendv_epi8(_mm256_set_m128i(qxHi, qxLo), sx, atEye);
  const __m256i py = _mm256_blendv_epi8(_mm256_set_m128i(qyHi, qyLo), sy, atEye);

  alignas(32) std::array<int32_t, 8> ox, oy, oz;
  _mm256_store_si256(reinterpret_cast<__m256i*>(ox.data()), _mm256_add_epi32(px, _mm256_set1_epi32(centre.X)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(oy.data()), _mm256_add_epi32(py, _mm256_set1_epi32(centre.Y)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(oz.data()), z2);
  for (size_t k = 0; k < 8; ++k) out[k] = {ox[k], oy[k], oz[k]};
}

}  // namespace

// The depth keys of faces from..from+7 (the sum of their corners' depths
// plus bias3) into keys, and a bit for each face whose three corners lie in
// the depth window.
__attribute__((target("avx2"))) uint32_t DepthKeysAvx2(const T3DObject& o, int32_t from, int32_t bias3,
                                                       std::array<int32_t, 8>& keys) {
  const T3DFace* faces = o.Faces.data() + from;
  __m256i sum = _mm256_set1_epi32(bias3);
  __m256i farthest = _mm256_setzero_si256();
  for (int k = 0; k < 3; ++k) {
    // Vertex numbers are 1-based; a screen vertex's depth is its third word.
    const __m256i vertex = LoadField(faces, k);
    const __m256i at = _mm256_sub_epi32(_mm256_mullo_epi32(vertex, _mm256_set1_epi32(3)), _mm256_set1_epi32(1));
    const __m256i z = _mm256_i32gather_epi32(reinterpret_cast<const int*>(o.ScreenVerts.data()), at, 4);
    sum = _mm256_add_epi32(sum, z);
    // Offsets into the window, unsigned, as the scalar test takes them.
    farthest = _mm256_max_epu32(farthest, _mm256_sub_epi32(z, _mm256_set1_epi32(kDepthNear)));
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(keys.data()), sum);
  const __m256i window = _mm256_set1_epi32(kDepthFar - kDepthNear);
  const __m256i inside = _mm256_cmpeq_epi32(_mm256_min_epu32(farthest, window), farthest);
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(inside)));
}

__attribute__((target("avx2"))) size_t TransformAvx2(const TRotation& rot, T3DObject& o, const T3DPoint& camera,
                                                     int32_t focal, bool normals) {
  const TRotationLanes lanes(rot);
  const T3DPoint centre = {o.CenterX, o.CenterY, 0};
  const T3DPoint none = {0, 0, 0};
  const T3DPoint normalCentre = {kTextureCentre, kTextureCentre, 0};
  const auto vertexCount = static_cast<size_t>(o.VertexCount);
  size_t i = 0;
  for (; i + 8 <= vertexCount; i += 8) {
    TransformLanes(lanes, o.ModelVerts.data() + i, camera, focal, centre, o.ScreenVerts.data() + i);
    if (normals) TransformLanes(lanes, o.Normals.data() + i, none, kNormalFocal, normalCentre, o.NormalCoords.data() + i);
  }
  return i;
}

namespace {

// LaneFace for eight faces at once, lanes lane..lane+7: the face numbers are
// gathered from the queue by the sorted slots, then the corners' vertex
// numbers, then their positions and texture coordinates. The records are
// read a word at a time: wordsOf gives the int32_t words of an array of
// records that consist of int32_t fields only.
template <class T>
const int* WordsOf(const std::vector<T>& records) {
  return reinterpret_cast<const int*>(records.data());
}
}  // namespace

__attribute__((target("avx2"))) void FacesAvx2(const T3DObject& o, const int* queueWords, size_t queueStride,
                                                   size_t faceWord, const uint32_t* slots,
                                                   polyfill::TTriangleBatch& b, size_t lane) {
  const __m256i slot = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots));
  const __m256i face = _mm256_i32gather_epi32(
      queueWords, _mm256_add_epi32(_mm256_mullo_epi32(slot, _mm256_set1_epi32(static_cast<int>(queueStride))),
                                   _mm256_set1_epi32(static_cast<int>(faceWord))), 4);
  const __m256i three = _mm256_set1_epi32(3);
  const __m256i faceAt = _mm256_mullo_epi32(face, three);
  const bool mapped = MapsTexture(o.MapMode);
  const bool normalMapped = MapsNormals(o.MapMode);
  for (size_t k = 0; k < 3; ++k) {
    // Vertex numbers are 1-based.
    const __m256i vertex = _mm256_sub_epi32(
        _mm256_i32gather_epi32(WordsOf(o.Faces), _mm256_add_epi32(faceAt, _mm256_set1_epi32(static_cast<int>(k))), 4),
        _mm256_set1_epi32(1));
    const __m256i at3 = _mm256_mullo_epi32(vertex, three);
    const __m256i at3y = _mm256_add_epi32(at3, _mm256_set1_epi32(1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.X[k].data() + lane), _mm256_i32gather_epi32(WordsOf(o.ScreenVerts), at3, 4));
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.Y[k].data() + lane), _mm256_i32gather_epi32(WordsOf(o.ScreenVerts), at3y, 4));
    __m256i u = _mm256_setzero_si256();
    __m256i v = _mm256_setzero_si256();
    if (mapped && normalMapped) {
      u = _mm256_i32gather_epi32(WordsOf(o.NormalCoords), at3, 4);
      v = _mm256_i32gather_epi32(WordsOf(o.NormalCoords), at3y, 4);
    } else if (mapped) {
      const __m256i at2 = _mm256_add_epi32(vertex, vertex);
      u = _mm256_i32gather_epi32(WordsOf(o.TexCoords), at2, 4);
      v = _mm256_i32gather_epi32(WordsOf(o.TexCoords), _mm256_add_epi32(at2, _mm256_set1_epi32(1)), 4);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.U[k].data() + lane), u);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.V[k].data() + lane), v);
  }
}
static_assert(sizeof(T3DPoint) == 12 && sizeof(T3DNormalCoord) == 12 && sizeof(T3DTexCoord) == 8 &&
              sizeof(T3DFace) == 12 && offsetof(T3DPoint, Y) == 4 && offsetof(T3DNormalCoord, V) == 4 &&
              offsetof(T3DTexCoord, V) == 4);


}  // namespace tavik::engine3d_local

#endif  // TAVIK_ENGINE_AVX2
