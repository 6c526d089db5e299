#include "engine3d/zel3De.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "engine3d/zel3DeLocal.h"
#include "system/RoutineChoice.h"

namespace tavik {

namespace {

using namespace engine3d_local;

// The sets, reference first and the rest in the order of their families.
constexpr TRoutineEntry<TLanes> kLaneTable[] = {
    {RoutineFamily::Reference, {"reference", nullptr, nullptr, nullptr}},
#if TAVIK_ENGINE_AVX2
    {RoutineFamily::Avx2, {"avx2", TransformAvx2, DepthKeysAvx2, FacesAvx2}},
#endif
};

const TLanes& EngineLanes() {
  static const TRoutineChoice<TLanes> choice(kLaneTable);
  return choice.Best();
}

// Per-frame arithmetic is 32-bit two's complement, wrapping through the
// filler's WrapAdd, WrapSub and WrapMul.

// Build-time arithmetic detects overflow instead.
[[noreturn]] void Overflow() { throw std::overflow_error("integer overflow in 3D object construction"); }
int32_t CheckedAdd(int32_t a, int32_t b) {
  int32_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) Overflow();
  return r;
}
int32_t CheckedSub(int32_t a, int32_t b) {
  int32_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) Overflow();
  return r;
}
int32_t CheckedMul(int32_t a, int32_t b) {
  int32_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) Overflow();
  return r;
}

// Round to nearest, ties to even (the default rounding mode), into 32 bits.
int32_t NearestChecked(double x) {
  const double r = std::nearbyint(x);
  if (!(r >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
        r <= static_cast<double>(std::numeric_limits<int32_t>::max())))
    Overflow();
  return static_cast<int32_t>(r);
}

struct TrigTables {
  std::array<int32_t, kAngleSteps> sin{};
  std::array<int32_t, kAngleSteps> cos{};
};

// The angle is formed and the functions evaluated in long double (the x87
// extended format here), so entries near a rounding tie come out as they do
// with an extended-precision evaluation.
const TrigTables& Tables() {
  static const TrigTables tables = [] {
    TrigTables t;
    const long double pi = std::numbers::pi_v<long double>;
    for (int32_t i = 0; i < kAngleSteps; ++i) {
      const long double a = (static_cast<long double>(i) / 100.0L) * pi / 180.0L;
      t.sin[static_cast<size_t>(i)] = static_cast<int32_t>(std::nearbyint(std::sin(a) * kTrigScale));
      t.cos[static_cast<size_t>(i)] = static_cast<int32_t>(std::nearbyint(std::cos(a) * kTrigScale));
    }
    return t;
  }();
  return tables;
}

// Any angle folded into 0..35999 so that every table look-up stays inside.
int32_t FoldAngle(int64_t a) {
  a %= kAngleSteps;
  return static_cast<int32_t>(a < 0 ? a + kAngleSteps : a);
}

// The angles are 64-bit so that an object's angle plus the camera's cannot
// overflow before it is folded.
TRotation MakeRotation(int64_t rotZ, int64_t rotY, int64_t rotX) {
  const TrigTables& t = Tables();
  const auto a = static_cast<size_t>(FoldAngle(rotY));
  const auto b = static_cast<size_t>(FoldAngle(rotX));
  const auto c = static_cast<size_t>(FoldAngle(rotZ));
  return {t.cos[a], t.sin[a], t.cos[b], t.sin[b], t.cos[c], t.sin[c]};
}

// About y, then x, then z. >> on a negative int32_t is arithmetic (C++20):
// division by 1024 rounding towards minus infinity, as the tables expect.
T3DPoint Rotate(const TRotation& r, const T3DPoint& p) {
  const int32_t x1 = WrapSub(WrapMul(p.X, r.cy), WrapMul(p.Z, r.sy)) >> kTrigShift;
  const int32_t z1 = WrapAdd(WrapMul(p.Z, r.cy), WrapMul(p.X, r.sy)) >> kTrigShift;
  const int32_t y1 = WrapAdd(WrapMul(p.Y, r.cx), WrapMul(z1, r.sx)) >> kTrigShift;
  const int32_t z2 = WrapSub(WrapMul(z1, r.cx), WrapMul(p.Y, r.sx)) >> kTrigShift;
  const int32_t x2 = WrapAdd(WrapMul(x1, r.cz), WrapMul(y1, r.sz)) >> kTrigShift;
  const int32_t y2 = WrapSub(WrapMul(y1, r.cz), WrapMul(x1, r.sz)) >> kTrigShift;
  return {x2, y2, z2};
}

double RoundHalfEven(double x) { return (x + kRoundingShifter) - kRoundingShifter; }

// Perspective division shared by points and normals: x through a floating
// quotient rounded to nearest with ties to even, y truncated towards zero. A
// double quotient of two 32-bit integers is never rounded onto or off a .5
// tie, so it gives the same nearest() as a wider one; nor across a whole
// number (a quotient that is not whole lies at least 1/|d| from one, far more
// than the rounding can move it), so truncating it gives the integer
// division's result. With a zero denominator the scaled values are used
// unchanged.
struct TProjected {
  int32_t x, y;
};
TProjected Perspective(int32_t x, int32_t y, int32_t z, int32_t scale) {
  const int32_t d = WrapAdd(kEyeDistance, z);
  const int32_t sx = WrapMul(x, scale);
  const int32_t sy = WrapMul(y, scale);
  if (d == 0) return {sx, sy};
  const double qx = RoundHalfEven(static_cast<double>(sx) / d);
  const double qy = static_cast<double>(sy) / d;
  // |sx / d| <= 2^31; only -2^31 / -1 lands outside, and it wraps.
  const auto rx = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(qx)));
  const auto ry = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(qy)));
  return {rx, ry};
}

// The light sits at screen pixel (0, 0), depth -150, and reaches 500 units.
constexpr int32_t kLightX = 0;
constexpr int32_t kLightY = 0;
constexpr int32_t kLightZ = -150;
constexpr float kLightRange = 500.0f;

int32_t ReadWord(const uint8_t* data, size_t index) {
  const uint8_t* p = data + index * 2;
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

struct TFaceNormal {
  float x, y, z;
};

// (B - A) x (C - A) in 32-bit integers with overflow detection, then scaled
// to length 100 in single precision; a degenerate face gives (0, 0, 0).
TFaceNormal FaceNormal(const T3DPoint& a, const T3DPoint& b, const T3DPoint& c) {
  const int32_t bx = CheckedSub(b.X, a.X), by = CheckedSub(b.Y, a.Y), bz = CheckedSub(b.Z, a.Z);
  const int32_t cx = CheckedSub(c.X, a.X), cy = CheckedSub(c.Y, a.Y), cz = CheckedSub(c.Z, a.Z);
  const int32_t nx = CheckedSub(CheckedMul(by, cz), CheckedMul(bz, cy));
  const int32_t ny = CheckedSub(CheckedMul(bz, cx), CheckedMul(bx, cz));
  const int32_t nz = CheckedSub(CheckedMul(bx, cy), CheckedMul(by, cx));
  const float fx = static_cast<float>(nx);
  const float fy = static_cast<float>(ny);
  const float fz = static_cast<float>(nz);
  float length = std::sqrt(fx * fx + fy * fy + fz * fz);
  if (length == 0.0f) length = 1.0f;
  return {fx * 100.0f / length, fy * 100.0f / length, fz * 100.0f / length};
}

}  // namespace

const std::array<int32_t, kAngleSteps>& SinTab() { return Tables().sin; }
const std::array<int32_t, kAngleSteps>& CosTab() { return Tables().cos; }

// ---- life -------------------------------------------------------------------------

Tzel3D::Tzel3D(int32_t width, int32_t height, int32_t bitCount, int32_t clipTop, int32_t clipBottom,
               int32_t clipLeft, int32_t clipRight)
    : FFiller(std::make_unique<TPolyFiller>()), FWidth(width), FHeight(height) {
  ClipTop = clipTop;
  ClipBottom = clipBottom;
  ClipLeft = clipLeft;
  ClipRight = clipRight;
  FFiller->BuildRowTables(width, height, bitCount, CheckedMul(width, bitCount / 8));
  FFiller->SetPolyClip(clipTop, clipBottom, clipLeft, clipRight);
  (void)Tables();
  ResetView();
}

Tzel3D::~Tzel3D() { ReleaseAll(); }

void Tzel3D::ResetView() {
  FFocal = kDefaultFocal;
  FCameraX = FCameraY = FCameraZ = 0;
  FCameraRotZ = FCameraRotY = FCameraRotX = 0;
}

// ---- object construction ------------------------------------------------------------

void Tzel3D::BuildObject(const uint8_t* data, T3DObject& obj, bool useTexCoords, double scaleX, double scaleY,
                         double scaleZ, int32_t offsetX, int32_t offsetY, int32_t offsetZ) {
  T3DObject work;
  work.VertexCount = ReadWord(data, 0);
  work.FaceCount = ReadWord(data, 1);
  // A trusted body never has negative counts; refuse them rather than size
  // the arrays from a sign-extended word.
  if (work.VertexCount < 0 || work.FaceCount < 0) throw std::length_error("V3D body with a negative count");
  const auto v = static_cast<size_t>(work.VertexCount);
  const auto f = static_cast<size_t>(work.FaceCount);
  work.TexCoords.resize(v);
  work.ModelVerts.resize(v);
  work.Normals.resize(v);
  work.Faces.resize(f);
  work.ScreenVerts.resize(v);
  work.NormalCoords.resize(v);

  size_t word = 2;
  for (T3DPoint& p : work.ModelVerts) {
    p.X = CheckedAdd(NearestChecked(ReadWord(data, word) * scaleX), offsetX);
    p.Y = CheckedAdd(NearestChecked(ReadWord(data, word + 1) * scaleY), offsetY);
    p.Z = CheckedAdd(NearestChecked(ReadWord(data, word + 2) * scaleZ), offsetZ);
    word += 3;
  }
  for (T3DFace& face : work.Faces) {
    face = {ReadWord(data, word), ReadWord(data, word + 1), ReadWord(data, word + 2)};
    word += 3;
  }
  ComputeNormals(work);
  if (useTexCoords) {
    for (T3DTexCoord& t : work.TexCoords) {
      t = {ReadWord(data, word), ReadWord(data, word + 1)};
      word += 2;
    }
  } else {
    for (size_t i = 0; i < v; ++i)
      work.TexCoords[i] = {CheckedAdd(work.Normals[i].X, kTextureCentre), CheckedAdd(work.Normals[i].Y, kTextureCentre)};
  }
  work.MapMode = TMapMode::None;
  work.DepthBias = 0;
  work.CenterX = FWidth / 2;
  work.CenterY = FHeight / 2;
  work.RotZ = work.RotY = work.RotX = 0;
  work.Texture = nullptr;
  work.Filler = FillTriNone;
  obj = std::move(work);
}

// Each vertex's normal is the mean of the normals of the faces naming it, in
// stored face order, over a list of at most 100 entries whose last slot is
// overwritten once full (so 101 faces average the first 99 and the last).
// One pass over the faces keeps, per vertex, the single-precision running sum
// of the first 99 entries and the entry in the last slot: adding that slot at
// the end repeats the summation order of the whole list exactly.
void Tzel3D::ComputeNormals(T3DObject& obj) const {
  constexpr int32_t kListSize = 100;
  struct TNormalSum {
    float sx = 0, sy = 0, sz = 0;  // entries 0..98
    TFaceNormal last{0, 0, 0};     // entry 99
    int32_t count = 0;
  };
  std::vector<TNormalSum> sums(obj.ModelVerts.size());
  for (const T3DFace& face : obj.Faces) {
    const std::array<int32_t, 3> corner = {face.A - 1, face.B - 1, face.C - 1};
    const TFaceNormal n = FaceNormal(obj.ModelVerts[static_cast<size_t>(corner[0])],
                                     obj.ModelVerts[static_cast<size_t>(corner[1])],
                                     obj.ModelVerts[static_cast<size_t>(corner[2])]);
    for (int k = 0; k < 3; ++k) {
      // A face that names a vertex twice still counts once for it.
      if ((k >= 1 && corner[k] == corner[0]) || (k == 2 && corner[2] == corner[1])) continue;
      TNormalSum& s = sums[static_cast<size_t>(corner[static_cast<size_t>(k)])];
      if (s.count < kListSize - 1) {
        s.sx += n.x;
        s.sy += n.y;
        s.sz += n.z;
      } else {
        s.last = n;
      }
      if (s.count < kListSize) ++s.count;
    }
  }
  for (size_t i = 0; i < sums.size(); ++i) {
    const TNormalSum& s = sums[i];
    float x = s.sx, y = s.sy, z = s.sz;
    if (s.count == kListSize) {
      x += s.last.x;
      y += s.last.y;
      z += s.last.z;
    }
    const float divisor = s.count == 0 ? 1.0f : static_cast<float>(s.count);
    obj.Normals[i] = {static_cast<int32_t>(std::nearbyint(x / divisor)),
                      static_cast<int32_t>(std::nearbyint(y / divisor)),
                      static_cast<int32_t>(std::nearbyint(z / divisor))};
  }
}

void Tzel3D::AddObject(T3DObject& obj, uint8_t fillMode, const uint32_t* texture) {
  struct TFillMode {
    TMapMode mapMode;
    FillProc filler;
  };
  static constexpr std::array<TFillMode, 9> kFillModes = {{
      {TMapMode::None, FillTriNone},
      {TMapMode::Stored, FillTriTexture},
      {TMapMode::Normals, FillTriTexture},
      {TMapMode::Stored, FillTriFade},
      {TMapMode::Normals, FillTriFade},
      {TMapMode::Stored, FillTriPicture},
      {TMapMode::Normals, FillTriPicture},
      {TMapMode::StoredLit, FillTriShade},
      {TMapMode::NormalsLit, FillTriShade},
  }};
  obj.Texture = texture;
  if (fillMode < kFillModes.size()) {
    obj.MapMode = kFillModes[fillMode].mapMode;
    obj.Filler = kFillModes[fillMode].filler;
  }
  uint32_t total = 0;
  if (__builtin_add_overflow(FFaceTotal, static_cast<uint32_t>(obj.FaceCount), &total)) Overflow();
  FFaceTotal = total;
  auto node = std::make_unique<T3DListNode>();
  node->Obj = &obj;
  T3DListNode* added = node.get();
  if (FLast) {
    FLast->Next = std::move(node);
  } else {
    FFirst = std::move(node);
  }
  FLast = added;
}

void Tzel3D::AllocBuffers(bool drawAll) {
  if (FFaceTotal > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) Overflow();
  FCapacity = static_cast<int32_t>(FFaceTotal);
  FSortKeys.assign(static_cast<size_t>(FCapacity), 0);
  FSortSlots.assign(static_cast<size_t>(FCapacity), 0);
  FQueue.assign(static_cast<size_t>(FCapacity), TQueuedFace{nullptr, 0});
  FDepthSort.Reserve(static_cast<size_t>(FCapacity));
  FQueued = 0;
  DrawAllFaces = drawAll;
}

void Tzel3D::ReleaseAll() {
  std::vector<int32_t>().swap(FSortKeys);
  std::vector<uint32_t>().swap(FSortSlots);
  std::vector<TQueuedFace>().swap(FQueue);
  FDepthSort = TDepthSort();
  // Unlinked one by one so a long list does not recurse through the nodes.
  while (FFirst) FFirst = std::move(FFirst->Next);
  FLast = nullptr;
  FFaceTotal = 0;
  FCapacity = 0;
  FQueued = 0;
}

// ---- pipeline steps --------------------------------------------------------------------

T3DPoint Tzel3D::RotatePoint(const T3DPoint& p, int32_t rotZ, int32_t rotY, int32_t rotX) const {
  return Rotate(MakeRotation(rotZ, rotY, rotX), p);
}

T3DPoint Tzel3D::ProjectPoint(const T3DPoint& q, int32_t centerX, int32_t centerY) const {
  const TProjected s = Perspective(q.X, q.Y, q.Z, FFocal);
  return {WrapAdd(s.x, centerX), WrapAdd(s.y, centerY), q.Z};
}

// A normal of length 100 lands within about 12..244 of the 256 x 256 texture.
T3DNormalCoord Tzel3D::ProjectNormal(const T3DPoint& r) {
  const TProjected s = Perspective(r.X, r.Y, r.Z, kNormalFocal);
  return {WrapAdd(s.x, kTextureCentre), WrapAdd(s.y, kTextureCentre), r.Z};
}

// Counter-clockwise on the screen (y down) or of zero area.
bool Tzel3D::FaceFacesViewer(const TPolyTriangle& face) {
  const TPolyVertex& a = face.Corners[0];
  const TPolyVertex& b = face.Corners[1];
  const TPolyVertex& c = face.Corners[2];
  const int32_t cross = WrapSub(WrapMul(WrapSub(c.X, a.X), WrapSub(b.Y, a.Y)),
                                WrapMul(WrapSub(b.X, a.X), WrapSub(c.Y, a.Y)));
  return cross >= 0;
}

// True only when all three corners lie beyond the same clip edge.
bool Tzel3D::FaceOffScreen(const TPolyTriangle& face) const {
  uint32_t all = 15;
  for (const TPolyVertex& c : face.Corners) {
    uint32_t code = 0;
    if (c.Y < ClipTop) code |= 1;
    if (c.Y > ClipBottom) code |= 2;
    if (c.X < ClipLeft) code |= 4;
    if (c.X > ClipRight) code |= 8;
    all &= code;
  }
  return all != 0;
}

void Tzel3D::LightFace(TPolyTriangle& face, const std::array<int32_t, 3>& vertexIndex,
                       const std::vector<T3DNormalCoord>& normalCoords) {
  for (size_t k = 0; k < 3; ++k) {
    TPolyVertex& c = face.Corners[k];
    const int32_t dx = WrapSub(c.X, kLightX);
    const int32_t dy = WrapSub(c.Y, kLightY);
    const int32_t dz = WrapSub(c.Z, kLightZ);
    const int32_t q = WrapAdd(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy)), WrapMul(dz, dz));
    // At the light itself (or past 32 bits) there is no direction: no light.
    if (q <= 0) {
      c.Shade = 0;
      continue;
    }
    const float dist = static_cast<float>(std::sqrt(static_cast<double>(q)));
    const float ex = static_cast<float>(dx) / dist;
    const float ey = static_cast<float>(dy) / dist;
    const float ez = static_cast<float>(dz) / dist;
    const float fade = 1.0f - dist / kLightRange;
    const T3DNormalCoord& n = normalCoords[static_cast<size_t>(vertexIndex[k])];
    const float intensity =
        (static_cast<float>(n.U) * ex + static_cast<float>(n.V) * ey + static_cast<float>(n.Z) * ez) * fade;
    const double r = std::nearbyint(static_cast<double>(intensity));
    // Negative light is none; above 255 only the low 8 bits remain (256
    // gives 0, 300 gives 44). Values past 2^62 have no low bits left.
    if (!(r > 0.0) || r >= 4.6e18) {
      c.Shade = 0;
    } else {
      c.Shade = static_cast<int32_t>(static_cast<int64_t>(r) & 255);
    }
  }
}

// ---- the frame ---------------------------------------------------------------------------

void Tzel3D::Render() {
  if (!FFirst) return;
  FQueued = 0;
  for (T3DListNode* node = FFirst.get(); node; node = node->Next.get()) ProcessObject(*node->Obj);
  DrawFaces();
}

void Tzel3D::ProcessObject(T3DObject& o) {
  if (o.VertexCount <= 0 || o.FaceCount <= 0) return;
  // Camera angles add to the object's; both are zero in the show, so the
  // object's own angles apply unchanged.
  const TRotation rot = MakeRotation(int64_t{o.RotZ} + FCameraRotZ, int64_t{o.RotY} + FCameraRotY,
                                     int64_t{o.RotX} + FCameraRotX);
  const TMapMode mapMode = o.MapMode;
  const int32_t bias = o.DepthBias;
  const auto vertexCount = static_cast<size_t>(o.VertexCount);

  const TLanes& lanes = EngineLanes();
  const T3DPoint camera = {FCameraX, FCameraY, FCameraZ};
  size_t i = lanes.Transform ? lanes.Transform(rot, o, camera, FFocal, RotatesNormals(mapMode)) : 0;
  for (; i < vertexCount; ++i) {
    const T3DPoint& m = o.ModelVerts[i];
    const T3DPoint p = {WrapSub(m.X, FCameraX), WrapSub(m.Y, FCameraY), WrapSub(m.Z, FCameraZ)};
    o.ScreenVerts[i] = ProjectPoint(Rotate(rot, p), o.CenterX, o.CenterY);
    if (RotatesNormals(mapMode)) o.NormalCoords[i] = ProjectNormal(Rotate(rot, o.Normals[i]));
  }

  // A face is queued as its key and where it is; its record is assembled
  // only when it is painted, so sorting and queueing move no corners.
  const T3DPoint* screen = o.ScreenVerts.data();
  int32_t faceIndex = 0;
  // With every face drawn, eight faces' keys and depth tests at a time; the
  // faces in the window are queued in their order, as below.
  if (lanes.DepthKeys && DrawAllFaces) {
    alignas(32) std::array<int32_t, 8> keys;
    for (; faceIndex + 8 <= o.FaceCount && FQueued + 8 <= FCapacity; faceIndex += 8) {
      for (uint32_t inside = lanes.DepthKeys(o, faceIndex, WrapMul(bias, 3), keys); inside != 0; inside &= inside - 1) {
        const auto lane = static_cast<size_t>(__builtin_ctz(inside));
        const auto slot = static_cast<size_t>(FQueued);
        FSortKeys[slot] = keys[lane];
        FSortSlots[slot] = static_cast<uint32_t>(slot);
        FQueue[slot] = {&o, faceIndex + static_cast<int32_t>(lane)};
        ++FQueued;
      }
    }
  }
  for (; faceIndex < o.FaceCount; ++faceIndex) {
    // The queue holds what was listed when AllocBuffers ran; faces beyond it
    // (an object added or rebuilt larger afterwards) are not drawn.
    if (FQueued >= FCapacity) return;
    const T3DFace& face = o.Faces[static_cast<size_t>(faceIndex)];
    const int32_t z0 = screen[face.A - 1].Z;
    const int32_t z1 = screen[face.B - 1].Z;
    const int32_t z2 = screen[face.C - 1].Z;
    // Offsets into the depth window, unsigned: one compare of the largest
    // tells whether all three corners lie inside.
    auto offset = [](int32_t z) { return static_cast<uint32_t>(WrapSub(z, kDepthNear)); };
    if (std::max({offset(z0), offset(z1), offset(z2)}) > static_cast<uint32_t>(kDepthFar - kDepthNear)) continue;
    if (!DrawAllFaces) {
      TPolyTriangle t{};
      AssembleFace(o, faceIndex, t);
      if (!FaceFacesViewer(t) || FaceOffScreen(t)) continue;
    }
    // Sums wrap, so their order does not matter.
    const int32_t key = WrapAdd(WrapAdd(WrapAdd(z0, z1), z2), WrapMul(bias, 3));
    const auto slot = static_cast<size_t>(FQueued);
    FSortKeys[slot] = key;
    FSortSlots[slot] = static_cast<uint32_t>(slot);
    FQueue[slot] = {&o, faceIndex};
    ++FQueued;
  }
}

namespace {

// What a face's corner at vertex i is painted with: its screen position and
// depth, and texture coordinates where the object's mode maps them (stored
// ones for 5 and 8, from the rotated normals for 6 and 9; 0 otherwise).
struct TPaintedCorner {
  int32_t X, Y, Z, U, V;
};
TPaintedCorner PaintedCorner(const T3DObject& o, size_t i) {
  const T3DPoint& sv = o.ScreenVerts[i];
  const bool normalMapped = MapsNormals(o.MapMode);
  int32_t u = 0, v = 0;
  if (MapsTexture(o.MapMode)) {
    u = normalMapped ? o.NormalCoords[i].U : o.TexCoords[i].U;
    v = normalMapped ? o.NormalCoords[i].V : o.TexCoords[i].V;
  }
  return {sv.X, sv.Y, sv.Z, u, v};
}

}  // namespace

// The record a face is painted from: its corners as PaintedCorner gives
// them, the shade of the lit modes, and the object's texture and filler.
// Everything else is 0.
void Tzel3D::AssembleFace(const T3DObject& o, int32_t faceIndex, TPolyTriangle& t) {
  const T3DFace& face = o.Faces[static_cast<size_t>(faceIndex)];
  const std::array<int32_t, 3> vertexIndex = {face.A - 1, face.B - 1, face.C - 1};
  for (size_t k = 0; k < 3; ++k) {
    const TPaintedCorner c = PaintedCorner(o, static_cast<size_t>(vertexIndex[k]));
    t.Corners[k] = {c.X, c.Y, c.Z, c.U, c.V, 0, 0, 0};
  }
  if (IsLit(o.MapMode)) LightFace(t, vertexIndex, o.NormalCoords);
  t.Texture = o.Texture;
  t.Tag = 0;
  t.FillProc = o.Filler;
}

// What the texture filler reads of a face's record, into lane `lane`.
void Tzel3D::LaneFace(const T3DObject& o, int32_t faceIndex, polyfill::TTriangleBatch& lanes, size_t lane) {
  const T3DFace& face = o.Faces[static_cast<size_t>(faceIndex)];
  const std::array<int32_t, 3> vertexIndex = {face.A - 1, face.B - 1, face.C - 1};
  for (size_t k = 0; k < 3; ++k) {
    const TPaintedCorner c = PaintedCorner(o, static_cast<size_t>(vertexIndex[k]));
    lanes.X[k][lane] = c.X;
    lanes.Y[k][lane] = c.Y;
    lanes.U[k][lane] = c.U;
    lanes.V[k][lane] = c.V;
  }
}

// Far to near: the largest depth sum first, each face painted over the ones
// before it. Runs of faces painted with the texture filler and one texture
// go to it 64 at a time, which paints them in the same order.
void Tzel3D::DrawFaces() {
  if (FQueued == 0) return;
  const auto queued = static_cast<size_t>(FQueued);
  FDepthSort.Sort({FSortKeys.data(), queued}, {FSortSlots.data(), queued});
  TPolyFiller& filler = *FFiller;
  polyfill::TTriangleBatch& batch = *FLanes;
  const TLanes& lanes = EngineLanes();
  for (size_t n = 0; n < queued;) {
    const TQueuedFace& q = FQueue[FSortSlots[n]];
    const FillProc proc = q.Object->Filler;
    if (proc != FillTriTexture) {
      AssembleFace(*q.Object, q.Face, filler.PolyTriangle);
      if (filler.PolyTriangle.FillProc) filler.PolyTriangle.FillProc(filler);
      ++n;
      continue;
    }
    const uint32_t* texture = q.Object->Texture;
    size_t lane = 0;
    // With one object listed, every queued face is that object's: whole
    // groups of eight are read with gathers.
    if (lanes.Faces && !FFirst->Next) {
      static_assert(sizeof(TQueuedFace) % 4 == 0 && offsetof(TQueuedFace, Face) % 4 == 0);
      for (; lane + 8 <= static_cast<size_t>(polyfill::TTriangleBatch::kCapacity) && n + 8 <= queued;
           lane += 8, n += 8) {
        lanes.Faces(*q.Object, reinterpret_cast<const int*>(FQueue.data()), sizeof(TQueuedFace) / 4,
                    offsetof(TQueuedFace, Face) / 4, FSortSlots.data() + n, batch, lane);
      }
      if (lane == static_cast<size_t>(polyfill::TTriangleBatch::kCapacity) || n == queued) {
        batch.Count = static_cast<int32_t>(lane);
        FillTriTextureBatch(filler, texture, batch);
        continue;
      }
    }
    do {
      const TQueuedFace& next = FQueue[FSortSlots[n]];
      LaneFace(*next.Object, next.Face, batch, lane);
      ++lane;
      ++n;
    } while (lane < static_cast<size_t>(polyfill::TTriangleBatch::kCapacity) && n < queued &&
             FQueue[FSortSlots[n]].Object->Filler == FillTriTexture &&
             FQueue[FSortSlots[n]].Object->Texture == texture);
    batch.Count = static_cast<int32_t>(lane);
    FillTriTextureBatch(filler, texture, batch);
  }
}

}  // namespace tavik
