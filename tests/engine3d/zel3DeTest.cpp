#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine3d/zel3De.h"
#include "system/RoutineChoice.h"

namespace tavik {
namespace {

constexpr int32_t kW = 640;
constexpr int32_t kH = 480;
constexpr uint32_t kBackground = 0x12345678u;

struct Vec {
  int16_t x, y, z;
};
struct Tri {
  int16_t a, b, c;
};
struct UV {
  int16_t u, v;
};

// A V3D body: little-endian 16-bit words V, F, the vertices, the faces and,
// when given, the texture coordinates.
std::vector<uint8_t> V3D(const std::vector<Vec>& verts, const std::vector<Tri>& faces,
                         const std::vector<UV>& uvs = {}) {
  std::vector<uint8_t> out;
  auto word = [&out](int32_t w) {
    const auto u = static_cast<uint16_t>(w);
    out.push_back(static_cast<uint8_t>(u & 255));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  word(static_cast<int32_t>(verts.size()));
  word(static_cast<int32_t>(faces.size()));
  for (const Vec& v : verts) {
    word(v.x);
    word(v.y);
    word(v.z);
  }
  for (const Tri& f : faces) {
    word(f.a);
    word(f.b);
    word(f.c);
  }
  for (const UV& t : uvs) {
    word(t.u);
    word(t.v);
  }
  return out;
}

std::vector<uint32_t> CoordTexture() {
  std::vector<uint32_t> t(256 * 256);
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t u = 0; u < 256; ++u) t[v * 256 + u] = 0xAB000000u | (v << 8) | u;
  return t;
}

// Paint-order recorder: a fill-mode entry point that keeps each face's
// record instead of drawing.
std::vector<TPolyTriangle>& Painted() {
  static std::vector<TPolyTriangle> painted;
  return painted;
}
void RecordFace(TPolyFiller& f) { Painted().push_back(f.PolyTriangle); }
std::vector<int32_t> PaintedDepthSums() {
  std::vector<int32_t> sums;
  for (const TPolyTriangle& t : Painted()) sums.push_back(t.Corners[0].Z + t.Corners[1].Z + t.Corners[2].Z);
  return sums;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : engine(kW, kH, 32, 0, kH - 1, 0, kW - 1), screen(kW * kH, kBackground), texture(CoordTexture()) {
    engine.Filler().SetPolyScreen(screen.data());
    Painted().clear();
  }

  // An object whose screen coordinates equal its model coordinates: no
  // rotation, focal length 400 at depth 0, origin at the screen's (0, 0).
  void BuildFlat(T3DObject& obj, const std::vector<Vec>& verts, const std::vector<Tri>& faces,
                 const std::vector<UV>& uvs = {}) {
    const std::vector<uint8_t> body = V3D(verts, faces, uvs);
    engine.BuildObject(body.data(), obj, !uvs.empty(), 1.0, 1.0, 1.0, 0, 0, 0);
    obj.CenterX = 0;
    obj.CenterY = 0;
  }

  bool ScreenUntouched() const {
    return std::all_of(screen.begin(), screen.end(), [](uint32_t p) { return p == kBackground; });
  }

  Tzel3D engine;
  std::vector<uint32_t> screen;
  std::vector<uint32_t> texture;
};

// ---- tables and construction ---------------------------------------------------------

TEST(Zel3DTables, SineAndCosineEntries) {
  struct Case {
    int angle;
    int32_t sin, cos;
  };
  const std::array<Case, 8> cases = {{{0, 0, 1024},
                                      {1, 0, 1024},
                                      {4500, 724, 724},
                                      {9000, 1024, 0},
                                      {18000, 0, -1024},
                                      {27000, -1024, 0},
                                      {3000, 512, 887},
                                      {35999, 0, 1024}}};
  for (const Case& c : cases) {
    EXPECT_EQ(SinTab()[static_cast<size_t>(c.angle)], c.sin) << c.angle;
    EXPECT_EQ(CosTab()[static_cast<size_t>(c.angle)], c.cos) << c.angle;
  }
}

TEST_F(EngineTest, BuildObjectScalesRoundingHalvesToEven) {
  T3DObject obj;
  // 1, 3, 5, -1, -3, 7, -5 at scale 0.5: 0.5, 1.5, 2.5, -0.5, -1.5, 3.5, -2.5.
  const std::vector<uint8_t> body = V3D({{1, 3, 5}, {-1, -3, 7}, {-5, 0, 0}}, {{1, 2, 3}});
  engine.BuildObject(body.data(), obj, false, 0.5, 0.5, 0.5, 0, 0, 0);
  ASSERT_EQ(obj.VertexCount, 3);
  ASSERT_EQ(obj.FaceCount, 1);
  const std::array<int32_t, 9> expected = {0, 2, 2, 0, -2, 4, -2, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(obj.ModelVerts[i].X, expected[i * 3]) << i;
    EXPECT_EQ(obj.ModelVerts[i].Y, expected[i * 3 + 1]) << i;
    EXPECT_EQ(obj.ModelVerts[i].Z, expected[i * 3 + 2]) << i;
  }
  EXPECT_EQ(obj.Faces[0].A, 1);
  EXPECT_EQ(obj.Faces[0].C, 3);
  EXPECT_EQ(obj.CenterX, 320);
  EXPECT_EQ(obj.CenterY, 240);
  EXPECT_EQ(obj.MapMode, TMapMode::None);
  EXPECT_EQ(obj.Filler, &FillTriNone);
  EXPECT_EQ(obj.Texture, nullptr);
  EXPECT_EQ(obj.ScreenVerts.size(), 3u);
  EXPECT_EQ(obj.NormalCoords.size(), 3u);

  // Offsets are added after rounding.
  engine.BuildObject(body.data(), obj, false, 0.5, 0.5, 0.5, 10, -20, 30);
  EXPECT_EQ(obj.ModelVerts[1].X, 10);
  EXPECT_EQ(obj.ModelVerts[1].Y, -22);
  EXPECT_EQ(obj.ModelVerts[1].Z, 34);
}

TEST_F(EngineTest, VertexNormalsAreMeansOfTheFaceNormals) {
  T3DObject obj;
  // Face 1 has the normal (0, 0, 100); face 2 names vertex 1 twice and has
  // none, but still counts once for vertices 1 and 2. Vertex 4 is unused.
  BuildFlat(obj, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {5, 5, 5}}, {{1, 2, 3}, {1, 1, 2}});
  struct Case {
    int32_t x, y, z;
  };
  const std::array<Case, 4> normals = {{{0, 0, 50}, {0, 0, 50}, {0, 0, 100}, {0, 0, 0}}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(obj.Normals[i].X, normals[i].x) << i;
    EXPECT_EQ(obj.Normals[i].Y, normals[i].y) << i;
    EXPECT_EQ(obj.Normals[i].Z, normals[i].z) << i;
    // Without stored coordinates, U and V come from the normal's X and Y.
    EXPECT_EQ(obj.TexCoords[i].U, 128);
    EXPECT_EQ(obj.TexCoords[i].V, 128);
  }

  // A slanted face: (2,0,0) x (0,2,1) = (0,-2,4) scales to (0,-44.72,89.44).
  BuildFlat(obj, {{0, 0, 0}, {2, 0, 0}, {0, 2, 1}}, {{1, 2, 3}});
  EXPECT_EQ(obj.Normals[0].Y, -45);
  EXPECT_EQ(obj.Normals[0].Z, 89);
  EXPECT_EQ(obj.TexCoords[0].V, 128 - 45);
}

TEST_F(EngineTest, AHundredAndOneFacesAverageTheFirst99AndTheLast) {
  // Vertex 1 is shared by 99 faces facing +z, then one facing +x (which the
  // last slot loses), then one facing +y: (99 * (0,0,100) + (0,100,0)) / 100.
  std::vector<Tri> faces(99, Tri{1, 2, 3});
  faces.push_back({1, 3, 4});
  faces.push_back({1, 4, 2});
  T3DObject obj;
  BuildFlat(obj, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, faces);
  EXPECT_EQ(obj.Normals[0].X, 0);
  EXPECT_EQ(obj.Normals[0].Y, 1);
  EXPECT_EQ(obj.Normals[0].Z, 99);
}

TEST_F(EngineTest, StoredTextureCoordinatesAreReadWhenAsked) {
  T3DObject obj;
  BuildFlat(obj, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{1, 2, 3}}, {{7, -8}, {300, 9}, {10, 11}});
  EXPECT_EQ(obj.TexCoords[0].U, 7);
  EXPECT_EQ(obj.TexCoords[0].V, -8);
  EXPECT_EQ(obj.TexCoords[1].U, 300);
}

TEST_F(EngineTest, EmptyBodiesBuildEmptyObjectsThatDrawNothing) {
  for (const auto& body : {V3D({}, {}), V3D({{1, 2, 3}}, {})}) {
    T3DObject obj;
    engine.BuildObject(body.data(), obj, false, 0.5, 0.5, 0.5, 0, 0, 0);
    EXPECT_EQ(obj.Faces.size(), static_cast<size_t>(obj.FaceCount));
    engine.AddObject(obj, 1, texture.data());
    engine.AllocBuffers(true);
    engine.Render();
    EXPECT_EQ(engine.Queued(), 0);
    engine.ReleaseAll();
  }
  EXPECT_TRUE(ScreenUntouched());
}

TEST_F(EngineTest, OverflowingBuildThrowsAndLeavesTheRecordAlone) {
  T3DObject obj;
  BuildFlat(obj, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{1, 2, 3}});
  const std::vector<uint8_t> body = V3D({{30000, 0, 0}}, {});
  EXPECT_THROW(engine.BuildObject(body.data(), obj, false, 1e6, 1.0, 1.0, 0, 0, 0), std::overflow_error);
  EXPECT_THROW(engine.BuildObject(body.data(), obj, false, 1.0, 1.0, 1.0, 2147483647, 0, 0), std::overflow_error);
  const std::vector<uint8_t> negative = {0xFF, 0xFF, 0, 0};
  EXPECT_THROW(engine.BuildObject(negative.data(), obj, false, 1.0, 1.0, 1.0, 0, 0, 0), std::length_error);
  EXPECT_EQ(obj.VertexCount, 3);
  EXPECT_EQ(obj.ModelVerts[1].X, 2);
}

TEST_F(EngineTest, AddObjectFillModes) {
  struct Case {
    uint8_t fillMode;
    int32_t mapMode;
    FillProc filler;
  };
  const std::array<Case, 9> cases = {{{0, 0, FillTriNone},
                                      {1, 5, FillTriTexture},
                                      {2, 6, FillTriTexture},
                                      {3, 5, FillTriFade},
                                      {4, 6, FillTriFade},
                                      {5, 5, FillTriPicture},
                                      {6, 6, FillTriPicture},
                                      {7, 8, FillTriShade},
                                      {8, 9, FillTriShade}}};
  T3DObject obj;
  BuildFlat(obj, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{1, 2, 3}, {1, 3, 2}});
  for (const Case& c : cases) {
    engine.AddObject(obj, c.fillMode, texture.data());
    EXPECT_EQ(static_cast<int32_t>(obj.MapMode), c.mapMode) << int{c.fillMode};
    EXPECT_EQ(obj.Filler, c.filler) << int{c.fillMode};
    EXPECT_EQ(obj.Texture, texture.data());
  }
  EXPECT_EQ(engine.FaceTotal(), 18u) << "the same record listed nine times";
  // A fill mode above 8 keeps what was there: on a fresh object, nothing.
  T3DObject fresh;
  BuildFlat(fresh, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{1, 2, 3}});
  engine.AddObject(fresh, 9, texture.data());
  EXPECT_EQ(fresh.MapMode, TMapMode::None);
  EXPECT_EQ(fresh.Filler, &FillTriNone);
  engine.AddObject(obj, 200, nullptr);
  EXPECT_EQ(obj.MapMode, TMapMode::NormalsLit);
}

// ---- per-vertex arithmetic -----------------------------------------------------------------

TEST_F(EngineTest, RotatePointShiftsArithmetically) {
  struct Case {
    T3DPoint in;
    int32_t rotZ, rotY, rotX;
    T3DPoint out;
  };
  const std::array<Case, 8> cases = {{
      {{100, 0, 0}, 0, 9000, 0, {0, 0, 100}},
      {{-1, 0, 0}, 0, 4500, 0, {-1, 0, -1}},  // -724 >> 10 = -1
      {{0, 100, 0}, 0, 0, 9000, {0, 0, -100}},
      {{100, 0, 0}, 9000, 0, 0, {0, -100, 0}},
      {{17, -33, 250}, 0, 0, 0, {17, -33, 250}},
      {{100, 0, 0}, 0, 4500, 0, {70, 0, 70}},  // 72400 >> 10 = 70
      // Angles outside a turn are folded into it before the table look-up.
      {{100, 0, 0}, 0, 36000 + 9000, 0, {0, 0, 100}},
      {{100, 0, 0}, 0, -27000, 0, {0, 0, 100}},
  }};
  for (const Case& c : cases) {
    const T3DPoint r = engine.RotatePoint(c.in, c.rotZ, c.rotY, c.rotX);
    EXPECT_EQ(r.X, c.out.X) << c.in.X << "," << c.in.Y << "," << c.in.Z;
    EXPECT_EQ(r.Y, c.out.Y) << c.in.X << "," << c.in.Y << "," << c.in.Z;
    EXPECT_EQ(r.Z, c.out.Z) << c.in.X << "," << c.in.Y << "," << c.in.Z;
  }
}

TEST_F(EngineTest, ProjectPointRoundsXToEvenAndTruncatesY) {
  struct Case {
    int32_t focal;
    T3DPoint in;
    int32_t centre;
    T3DPoint out;
  };
  const std::array<Case, 7> cases = {{
      {250, {50, 20, 100}, 80, {105, 90, 100}},
      {1, {-1000, -1000, 0}, 0, {-2, -2, 0}},    // -2.5
      {1, {-1080, -1080, 0}, 0, {-3, -2, 0}},    // -2.7
      {1, {1000, 1000, 0}, 0, {2, 2, 0}},        // 2.5
      {1, {1400, 1400, 0}, 0, {4, 3, 0}},        // 3.5
      {250, {3, 4, -400}, 80, {830, 1080, -400}},  // no division at depth -400
      {250, {10, 10, -401}, 0, {-2500, -2500, -401}},
  }};
  for (const Case& c : cases) {
    engine.FFocal = c.focal;
    const T3DPoint r = engine.ProjectPoint(c.in, c.centre, c.centre);
    EXPECT_EQ(r.X, c.out.X) << c.in.X;
    EXPECT_EQ(r.Y, c.out.Y) << c.in.Y;
    EXPECT_EQ(r.Z, c.out.Z);
  }
}

// Render rotates and projects its vertices eight at a time where it can: every
// vertex and normal it leaves must be what RotatePoint with ProjectPoint and
// ProjectNormal give one at a time, for coordinates and angles anywhere in
// their range, a camera, a depth landing on -400 (no division) and the one
// quotient past 32 bits (-2^31 / -1).
TEST_F(EngineTest, RenderedVerticesAreThePipelineStepsOneByOne) {
  std::vector<Vec> verts(203, Vec{1, 2, 3});
  T3DObject obj;
  const std::vector<uint8_t> body = V3D(verts, {{1, 2, 3}});
  engine.BuildObject(body.data(), obj, false, 1.0, 1.0, 1.0, 0, 0, 0);
  engine.AddObject(obj, 2, texture.data());
  engine.AllocBuffers(true);
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    const bool special = round % 4 == 0;
    for (size_t i = 0; i < verts.size(); ++i) {
      // Model coordinates up to 2^31 in size, or within 2^21 (products that
      // stay inside 32 bits), the normals too.
      const uint32_t reach = round % 2 ? 0xFFFFFFFFu : (1u << 22) - 1;
      auto any = [&rng, reach] { return static_cast<int32_t>((rng() & reach) - reach / 2); };
      obj.ModelVerts[i] = {any(), any(), any()};
      obj.Normals[i] = {any(), any(), any()};
    }
    obj.RotY = special ? 0 : static_cast<int32_t>(rng() % 36000);
    obj.RotX = special ? 0 : static_cast<int32_t>(rng() % 36000);
    obj.RotZ = special ? 0 : static_cast<int32_t>(rng() % 36000);
    obj.CenterX = static_cast<int32_t>(rng() % 2000) - 1000;
    obj.CenterY = static_cast<int32_t>(rng() % 2000) - 1000;
    engine.FCameraX = special ? 0 : static_cast<int32_t>(rng() % 200) - 100;
    engine.FCameraY = special ? 0 : static_cast<int32_t>(rng() % 200) - 100;
    engine.FCameraZ = special ? 0 : static_cast<int32_t>(rng() % 200) - 100;
    engine.FFocal = special ? 1024 : 1 + static_cast<int32_t>(rng() % 1000);
    if (special) {
      // Unturned: x -2^21 times 1024 is -2^31, over a depth of -1.
      obj.ModelVerts[5] = {-(1 << 21), 7, -401};
      obj.ModelVerts[17] = {33, -4000, -400};
      obj.Normals[9] = {12, 13, -400};
      obj.Normals[10] = {-(1 << 21), 7, -401};
    }
    engine.Render();
    for (size_t i = 0; i < verts.size(); ++i) {
      const T3DPoint& m = obj.ModelVerts[i];
      const T3DPoint p = {WrapSub(m.X, engine.FCameraX), WrapSub(m.Y, engine.FCameraY), WrapSub(m.Z, engine.FCameraZ)};
      const T3DPoint v = engine.ProjectPoint(engine.RotatePoint(p, obj.RotZ, obj.RotY, obj.RotX), obj.CenterX, obj.CenterY);
      ASSERT_EQ(obj.ScreenVerts[i].X, v.X) << "round " << round << " vertex " << i;
      ASSERT_EQ(obj.ScreenVerts[i].Y, v.Y) << "round " << round << " vertex " << i;
      ASSERT_EQ(obj.ScreenVerts[i].Z, v.Z) << "round " << round << " vertex " << i;
      const T3DNormalCoord n = Tzel3D::ProjectNormal(engine.RotatePoint(obj.Normals[i], obj.RotZ, obj.RotY, obj.RotX));
      ASSERT_EQ(obj.NormalCoords[i].U, n.U) << "round " << round << " normal " << i;
      ASSERT_EQ(obj.NormalCoords[i].V, n.V) << "round " << round << " normal " << i;
      ASSERT_EQ(obj.NormalCoords[i].Z, n.Z) << "round " << round << " normal " << i;
    }
    if (special) {
      EXPECT_EQ(obj.ScreenVerts[5].X, WrapAdd(INT32_MIN, obj.CenterX)) << "the quotient past 32 bits";
    }
  }
}

TEST(Zel3DNormals, ProjectNormal) {
  struct Case {
    T3DPoint in;
    T3DNormalCoord out;
  };
  const std::array<Case, 5> cases = {{
      {{0, 0, 0}, {128, 128, 0}},
      {{100, 100, 0}, {240, 240, 0}},     // 112.5 -> 112 (even), 112 truncated
      {{-100, -100, 0}, {16, 16, 0}},
      {{60, 0, 80}, {184, 128, 80}},       // 27000 / 480 = 56.25
      {{1, 1, -400}, {578, 578, -400}},   // no division
  }};
  for (const Case& c : cases) {
    const T3DNormalCoord r = Tzel3D::ProjectNormal(c.in);
    EXPECT_EQ(r.U, c.out.U) << c.in.X;
    EXPECT_EQ(r.V, c.out.V) << c.in.Y;
    EXPECT_EQ(r.Z, c.out.Z);
  }
}

TEST(Zel3DLight, LightFaceShades) {
  struct Case {
    int32_t x, y, z;
    T3DNormalCoord normal;
    int32_t shade;
  };
  const std::array<Case, 5> cases = {{
      {0, 0, -150, {0, 0, 100}, 0},     // at the light: no direction
      {0, 0, -140, {0, 0, 100}, 98},    // 100 * (1 - 10/500)
      {0, 0, -149, {0, 0, 301}, 44},    // 300.4 keeps its low 8 bits
      {0, 0, -140, {0, 0, -100}, 0},    // facing away
      {30, 40, -150, {128, 128, 0}, 161},  // (128 * 0.6 + 128 * 0.8) * (1 - 50/500)
  }};
  for (const Case& c : cases) {
    TPolyTriangle t{};
    for (TPolyVertex& v : t.Corners) v = {.X = c.x, .Y = c.y, .Z = c.z};
    const std::vector<T3DNormalCoord> normals(3, c.normal);
    Tzel3D::LightFace(t, {0, 1, 2}, normals);
    EXPECT_EQ(t.Corners[0].Shade, c.shade) << c.x << "," << c.y << "," << c.z;
  }
}

// ---- the frame -------------------------------------------------------------------------------

class RenderTest : public EngineTest {
 protected:
  // One face with the given depths at its three corners.
  void OneFace(T3DObject& obj, int16_t z0, int16_t z1, int16_t z2) {
    BuildFlat(obj, {{100, 100, z0}, {100, 200, z1}, {200, 100, z2}}, {{1, 2, 3}});
  }
};

TEST_F(RenderTest, DepthWindowKeepsMinus400To999) {
  struct Case {
    int16_t z;
    int32_t queued;
  };
  const std::array<Case, 5> cases = {{{0, 1}, {-400, 1}, {999, 1}, {-401, 0}, {1000, 0}}};
  for (const Case& c : cases) {
    T3DObject obj;
    OneFace(obj, 0, c.z, 0);
    engine.AddObject(obj, 0, nullptr);
    engine.AllocBuffers(true);
    engine.Render();
    EXPECT_EQ(engine.Queued(), c.queued) << c.z;
    engine.ReleaseAll();
  }
  // The corner at -400 is projected without a division.
  T3DObject obj;
  OneFace(obj, 0, -400, 0);
  engine.AddObject(obj, 0, nullptr);
  engine.AllocBuffers(true);
  engine.Render();
  EXPECT_EQ(obj.ScreenVerts[1].X, 100 * 400);
  EXPECT_EQ(obj.ScreenVerts[1].Y, 200 * 400);
}

// Many faces at once (Render tests them eight at a time where it can): the
// faces queued are those with every corner in the window, each with its key,
// and the queue ends at its capacity.
TEST_F(RenderTest, ManyFacesQueueByTheDepthWindowWithTheirKeys) {
  const std::array<int16_t, 12> depths = {-401, -400, 0, 500, 999, 1000, -30000, 30000, -400, 0, 999, 250};
  std::vector<Vec> verts;
  std::vector<Tri> faces;
  std::mt19937 rng(9);
  for (int16_t i = 0; i < 45; ++i) {
    for (int k = 0; k < 3; ++k) verts.push_back({static_cast<int16_t>(100 + k * 50), 100, depths[rng() % depths.size()]});
    faces.push_back({static_cast<int16_t>(3 * i + 1), static_cast<int16_t>(3 * i + 2), static_cast<int16_t>(3 * i + 3)});
  }
  T3DObject obj;
  BuildFlat(obj, verts, faces);
  obj.DepthBias = 7;
  engine.AddObject(obj, 0, nullptr);
  engine.AllocBuffers(true);
  engine.Render();
  std::vector<int32_t> expected;
  for (size_t f = 0; f < faces.size(); ++f) {
    const int32_t z0 = verts[3 * f].z, z1 = verts[3 * f + 1].z, z2 = verts[3 * f + 2].z;
    const bool inside = std::min({z0, z1, z2}) >= -400 && std::max({z0, z1, z2}) <= 999;
    if (inside) expected.push_back(z0 + z1 + z2 + 21);
  }
  std::vector<int32_t> keys(engine.SortedKeys().begin(), engine.SortedKeys().end());
  std::sort(keys.begin(), keys.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
  EXPECT_GT(expected.size(), 8u);
  EXPECT_LT(expected.size(), faces.size());
}

TEST_F(RenderTest, DepthKeyIsTheCornerSumPlusThreeBiases) {
  T3DObject obj;
  OneFace(obj, 10, 20, 30);
  engine.AddObject(obj, 0, nullptr);
  obj.DepthBias = 7;
  obj.Filler = RecordFace;
  engine.AllocBuffers(true);
  engine.Render();
  ASSERT_EQ(engine.Queued(), 1);
  EXPECT_EQ(engine.SortedKeys()[0], 60 + 3 * 7);
  ASSERT_EQ(Painted().size(), 1u);
  EXPECT_EQ(Painted()[0].Tag, 0);
}

TEST_F(RenderTest, FacesArePaintedFarToNear) {
  // Depth sums 4 and 5, queued in that order.
  T3DObject obj;
  BuildFlat(obj, {{100, 100, 0}, {100, 200, 0}, {200, 100, 4}, {200, 200, 5}}, {{1, 2, 3}, {1, 2, 4}});
  engine.AddObject(obj, 1, texture.data());
  obj.Filler = RecordFace;
  engine.AllocBuffers(true);
  engine.Render();
  EXPECT_EQ(PaintedDepthSums(), (std::vector<int32_t>{5, 4}));
}

// Equal keys end in no particular order, but the order is fixed by the
// partition: of two equal entries the later one is painted first.
TEST_F(RenderTest, EqualKeysAreAllPainted) {
  T3DObject obj;
  BuildFlat(obj, {{100, 100, 3}, {100, 200, 3}, {200, 100, 0}, {200, 200, 0}}, {{1, 2, 3}, {1, 2, 4}});
  engine.AddObject(obj, 1, texture.data());
  obj.Filler = RecordFace;
  engine.AllocBuffers(true);
  engine.Render();
  ASSERT_EQ(engine.Queued(), 2);
  EXPECT_EQ(PaintedDepthSums(), (std::vector<int32_t>{6, 6}));
  EXPECT_EQ(Painted()[0].Corners[2].X, 200);
  EXPECT_EQ(Painted()[0].Corners[2].Y, 200) << "the second face first";
}

TEST(Zel3DSort, QuicksortOrdersByKeyLargestFirst) {
  std::mt19937 rng(11);
  for (int size : {1, 2, 3, 17, 1000}) {
    for (int spread : {3, 1000000}) {
      std::vector<int32_t> keys;
      for (int i = 0; i < size; ++i) keys.push_back(static_cast<int32_t>(rng() % static_cast<uint32_t>(spread)) - spread / 2);
      std::vector<uint32_t> slots(keys.size());
      std::iota(slots.begin(), slots.end(), 0u);
      std::vector<int32_t> sorted = keys;
      TDepthSort::SortRef(sorted, slots);
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), std::greater<>()));
      for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(sorted[i], keys[slots[i]]);
      std::sort(slots.begin(), slots.end());
      for (size_t i = 0; i < slots.size(); ++i) ASSERT_EQ(slots[i], i) << "each slot once";
    }
  }
}

// The fast sort leaves every slot where the quicksort leaves it, ties
// included: on few distinct keys (ties everywhere), on wide ones, on sorted,
// reversed and constant runs, across the length where it starts listing.
TEST(Zel3DSort, FastSortGivesTheQuicksortsOrderExactly) {
  std::mt19937 rng(5);
  TDepthSort sorter;
  for (int round = 0; round < 3000; ++round) {
    const auto size = static_cast<size_t>(1 + rng() % (round < 2000 ? 40 : 3000));
    const uint32_t spread = 1 + rng() % (round % 3 == 0 ? 3 : 1000);
    std::vector<int32_t> keys(size);
    for (int32_t& k : keys) k = static_cast<int32_t>(rng() % spread) - static_cast<int32_t>(spread / 2);
    if (round % 7 == 0) std::sort(keys.begin(), keys.end());
    if (round % 11 == 0) std::sort(keys.begin(), keys.end(), std::greater<>());
    std::vector<uint32_t> slots(size);
    std::iota(slots.begin(), slots.end(), 0u);
    std::vector<int32_t> refKeys = keys;
    std::vector<uint32_t> refSlots = slots;
    TDepthSort::SortRef(refKeys, refSlots);
    // The listing of every family the processor runs: one key at a time
    // (portable) and eight at a time.
    for (const RoutineFamily family : {RoutineFamily::Portable, RoutineFamily::Avx2, RoutineFamily::Neon}) {
      if (!ProcessorRuns(family)) continue;
      LimitRoutines(family);
      std::vector<int32_t> sortedKeys = keys;
      std::vector<uint32_t> sortedSlots = slots;
      sorter.Sort(sortedKeys, sortedSlots);
      ASSERT_EQ(sortedSlots, refSlots) << RoutineFamilyName(family) << ", round " << round << ", " << size << " keys";
      ASSERT_EQ(sortedKeys, refKeys) << RoutineFamilyName(family) << ", round " << round;
    }
  }
  ResetRoutineLimit();
}

TEST_F(RenderTest, BackFacesAndOffScreenFacesWithoutDrawAll) {
  struct Case {
    std::array<Vec, 3> corners;
    bool drawn;
  };
  const std::array<Case, 6> cases = {{
      {{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}}, false},        // clockwise on screen
      {{{{0, 0, 0}, {0, 10, 0}, {10, 0, 0}}}, true},
      {{{{0, 0, 0}, {5, 5, 0}, {10, 10, 0}}}, true},         // zero area
      {{{{700, 0, 0}, {700, 10, 0}, {710, 0, 0}}}, false},   // all right of the screen
      {{{{630, 0, 0}, {630, 10, 0}, {650, 0, 0}}}, true},    // straddles the edge
      {{{{-20, -30, 0}, {-20, -20, 0}, {5, -30, 0}}}, false},  // above, two corners left too
  }};
  for (const Case& c : cases) {
    for (bool drawAll : {false, true}) {
      T3DObject obj;
      BuildFlat(obj, {c.corners[0], c.corners[1], c.corners[2]}, {{1, 2, 3}});
      engine.AddObject(obj, 0, nullptr);
      engine.AllocBuffers(drawAll);
      engine.Render();
      EXPECT_EQ(engine.Queued(), (drawAll || c.drawn) ? 1 : 0)
          << c.corners[1].x << "," << c.corners[1].y << " drawAll " << drawAll;
      engine.ReleaseAll();
    }
  }
}

TEST_F(RenderTest, FillMode0QueuesButPaintsNothing) {
  T3DObject obj;
  OneFace(obj, 0, 0, 0);
  engine.AddObject(obj, 0, texture.data());
  engine.AllocBuffers(true);
  engine.Render();
  EXPECT_EQ(engine.Queued(), 1);
  EXPECT_TRUE(ScreenUntouched());
}

TEST_F(RenderTest, AnEmptyEngineLeavesTheScreenAlone) {
  engine.Render();
  EXPECT_TRUE(ScreenUntouched());
  T3DObject obj;
  OneFace(obj, 0, 0, 0);
  engine.AddObject(obj, 1, texture.data());
  engine.AllocBuffers(true);
  engine.ReleaseAll();
  engine.Render();
  EXPECT_TRUE(ScreenUntouched());
  EXPECT_EQ(engine.Capacity(), 0);
  EXPECT_EQ(obj.FaceCount, 1) << "the caller's record is not touched";
}

// Objects listed after AllocBuffers do not fit the queue; their faces are
// dropped instead of written past it.
TEST_F(RenderTest, FacesBeyondTheQueueAreDropped) {
  T3DObject first, second;
  OneFace(first, 0, 0, 0);
  OneFace(second, 5, 5, 5);
  engine.AddObject(first, 0, nullptr);
  engine.AllocBuffers(true);
  engine.AddObject(second, 0, nullptr);
  engine.Render();
  EXPECT_EQ(engine.Queued(), 1);
}

// A small known scene against the rules: two objects at depth 0 whose
// screen coordinates equal their model coordinates, the far one (bias 100)
// painted first and the near one over it, each a plain texture copy.
TEST_F(RenderTest, RenderedFrameMatchesTheFillerDrivenByHand) {
  T3DObject farObj, nearObj;
  BuildFlat(farObj, {{50, 40, 0}, {60, 200, 0}, {250, 60, 0}}, {{1, 2, 3}}, {{0, 0}, {10, 250}, {200, 5}});
  BuildFlat(nearObj, {{120, 20, 0}, {90, 150, 0}, {300, 170, 0}}, {{1, 2, 3}}, {{40, 40}, {-20, 300}, {255, 128}});
  engine.AddObject(nearObj, 1, texture.data());
  engine.AddObject(farObj, 1, texture.data());
  farObj.DepthBias = 100;
  engine.AllocBuffers(true);
  engine.Render();
  ASSERT_EQ(engine.Queued(), 2);

  std::vector<uint32_t> expected(kW * kH, kBackground);
  TPolyFiller f;
  f.BuildRowTables(kW, kH, 32, kW * 4);
  f.SetPolyClip(0, kH - 1, 0, kW - 1);
  f.SetPolyScreen(expected.data());
  auto draw = [&](std::array<int32_t, 15> c) {
    TPolyTriangle t{};
    for (size_t k = 0; k < 3; ++k) t.Corners[k] = {.X = c[k * 5], .Y = c[k * 5 + 1], .Z = c[k * 5 + 2], .U = c[k * 5 + 3], .V = c[k * 5 + 4]};
    t.Texture = texture.data();
    f.PolyTriangle = t;
    FillTriTexture(f);
  };
  draw({50, 40, 0, 0, 0, 60, 200, 0, 10, 250, 250, 60, 0, 200, 5});
  draw({120, 20, 0, 40, 40, 90, 150, 0, -20, 300, 300, 170, 0, 255, 128});
  EXPECT_EQ(screen, expected);
}

// The show's mode: texture coordinates from the rotated vertex normals. A
// flat face turned towards the viewer has normals (0, 0, -100), which land
// on texel (128, 128) at every corner.
TEST_F(RenderTest, NormalMappedFaceTakesTheTexelOfItsNormal) {
  T3DObject obj;
  const std::vector<uint8_t> body = V3D({{0, 0, 0}, {0, 40, 0}, {40, 0, 0}}, {{1, 2, 3}});
  engine.BuildObject(body.data(), obj, false, 1.0, 1.0, 1.0, 0, 0, 0);
  ASSERT_EQ(obj.Normals[0].Z, -100);
  engine.AddObject(obj, 2, texture.data());
  engine.AllocBuffers(true);
  obj.CenterX = 80;
  obj.CenterY = 80;
  engine.FFocal = 250;
  engine.Render();
  EXPECT_EQ(obj.NormalCoords[0].U, 128);
  EXPECT_EQ(obj.NormalCoords[0].V, 128);
  EXPECT_EQ(obj.NormalCoords[0].Z, -100);
  // 40 * 250 / 400 = 25 pixels on screen.
  EXPECT_EQ(obj.ScreenVerts[2].X, 105);
  const int32_t drawn = static_cast<int32_t>(
      std::count(screen.begin(), screen.end(), 0xAB000000u | (128u << 8) | 128u));
  EXPECT_GT(drawn, 250);
  EXPECT_EQ(drawn, static_cast<int32_t>(std::count_if(screen.begin(), screen.end(),
                                                       [](uint32_t p) { return p != kBackground; })));
  // A quarter turn about y: the normal now points along +x and U moves off
  // the centre: 450 * 100 / 400 = 112.5 -> 112 (even), + 128.
  obj.RotY = 9000;
  engine.Render();
  EXPECT_EQ(obj.NormalCoords[0].U, 240);
  EXPECT_EQ(obj.NormalCoords[0].V, 128);
}

// The show's set-up on a mesh of the show's size: scale one half, fill mode
// 2, every face drawn, origin at (80, 80), focal length 250. Its origin sits
// near the top-left corner, so every turn sends faces down the clipped path;
// across a whole turn every face stays in the depth window and nothing is
// drawn beyond the object's reach.
// A torus of the show's proportions, 384 faces; with uvs, stored texture
// coordinates wrapping around it twice.
std::vector<uint8_t> RingBody(bool uvs) {
  constexpr int kRing = 24, kTube = 8;
  std::vector<Vec> verts;
  std::vector<Tri> faces;
  std::vector<UV> coords;
  for (int i = 0; i < kRing; ++i) {
    const double a = 2 * 3.141592653589793 * i / kRing;
    for (int j = 0; j < kTube; ++j) {
      const double b = 2 * 3.141592653589793 * j / kTube;
      const double r = 180 + 72 * std::cos(b);
      verts.push_back({static_cast<int16_t>(std::lround(r * std::cos(a))),
                       static_cast<int16_t>(std::lround(72 * std::sin(b))),
                       static_cast<int16_t>(std::lround(r * std::sin(a)))});
      if (uvs) coords.push_back({static_cast<int16_t>(i * 512 / kRing), static_cast<int16_t>(j * 512 / kTube)});
    }
  }
  auto vertex = [](int i, int j) { return static_cast<int16_t>((i % kRing) * kTube + (j % kTube) + 1); };
  for (int i = 0; i < kRing; ++i)
    for (int j = 0; j < kTube; ++j) {
      faces.push_back({vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1)});
      faces.push_back({vertex(i, j), vertex(i + 1, j + 1), vertex(i + 1, j)});
    }
  return V3D(verts, faces, coords);
}

// The show's set-up of the ring on e: scale one half, the given fill mode
// (1 with the ring's stored texture coordinates), every face drawn, origin
// at (80, 80), focal length 250.
void SetUpRing(Tzel3D& e, T3DObject& obj, uint8_t mode, const std::vector<uint32_t>& texture) {
  const std::vector<uint8_t> body = RingBody(mode == 1);
  e.BuildObject(body.data(), obj, mode == 1, 0.5, 0.5, 0.5, 0, 0, 0);
  e.AddObject(obj, mode, texture.data());
  e.AllocBuffers(true);
  obj.CenterX = 80;
  obj.CenterY = 80;
  e.FFocal = 250;
}

TEST_F(RenderTest, ShowSetUpOverAWholeTurn) {
  T3DObject obj;
  SetUpRing(engine, obj, 2, texture);
  for (int32_t time = 0; time < 2250; time += 50) {
    obj.RotY = (time * 16) % 36000;
    obj.RotX = (time * 7) % 36000;
    engine.Render();
    ASSERT_EQ(engine.Queued(), obj.FaceCount) << time;
  }
  // Outer radius 126 model units after scaling: at most 126 * 250 / 274
  // (the nearest depth) = 115 pixels from the origin.
  int64_t drawn = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      if (screen[static_cast<size_t>(y * kW + x)] == kBackground) continue;
      ++drawn;
      ASSERT_LE((x - 80) * (x - 80) + (y - 80) * (y - 80), 116 * 116) << x << "," << y;
    }
  EXPECT_GT(drawn, 10000);
}

// The texture filler's faces go to it in batches (read with gathers when one
// object is listed); any other filler gets one record a face. A filler that
// calls the texture filler on each record must paint the same frames, in
// both texture-mapped modes, turning through clipped and unclipped faces.
TEST_F(RenderTest, BatchedFacesPaintWhatOneFaceAtATimePaints) {
  const FillProc oneAtATime = [](TPolyFiller& f) { FillTriTexture(f); };
  for (const uint8_t mode : {uint8_t{1}, uint8_t{2}}) {
    std::array<std::vector<uint32_t>, 2> frames;
    for (size_t way = 0; way < 2; ++way) {
      Tzel3D e(kW, kH, 32, 0, kH - 1, 0, kW - 1);
      std::vector<uint32_t> pixels(kW * kH, kBackground);
      e.Filler().SetPolyScreen(pixels.data());
      T3DObject obj;
      SetUpRing(e, obj, mode, texture);
      if (way == 1) obj.Filler = oneAtATime;
      for (int32_t time = 0; time < 2250; time += 150) {
        obj.RotY = (time * 16) % 36000;
        obj.RotX = (time * 7) % 36000;
        obj.CenterX = 80 + time / 10;
        e.Render();
        frames[way].insert(frames[way].end(), pixels.begin(), pixels.end());
      }
    }
    EXPECT_EQ(frames[0], frames[1]) << "fill mode " << int{mode};
  }
}

}  // namespace
}  // namespace tavik
