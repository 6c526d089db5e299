// zel3De: a small software 3D engine. It builds triangle meshes from V3D
// bodies (scaled vertices, averaged vertex normals), keeps a list of the
// objects to draw, and every frame rotates and projects them in integer fixed
// point, sorts all their faces by depth and hands them far to near to the
// polygon filler. Hidden surfaces are removed by that order alone.
//
// Usage:
//   Tzel3D engine(640, 480, 32, 0, 479, 0, 639);
//   engine.Filler().SetPolyScreen(pixels);
//   engine.BuildObject(v3dBody, obj, false, 0.5, 0.5, 0.5, 0, 0, 0);
//   engine.AddObject(obj, 2, texture);      // after the last AddObject:
//   engine.AllocBuffers(true);
//   obj.RotY = ...; engine.Render();        // every frame
//   engine.ReleaseAll();
//
// Angles are integers in hundredths of a degree (0..35999) indexing sine and
// cosine tables scaled by 1024. Depth grows away from the viewer; screen x
// grows to the right and y downwards. Not re-entrant.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine3d/zelDepthSort.h"
#include "polyfill/zelPolyFiller.h"

namespace tavik {

inline constexpr int32_t kAngleSteps = 36000;  // hundredths of a degree per turn
inline constexpr int kTrigShift = 10;          // tables are scaled by 1024
inline constexpr int32_t kTrigScale = 1 << kTrigShift;

// The projection: the eye sits kEyeDistance in front of depth 0, so a point
// at depth z is divided by kEyeDistance + z; FFocal scales it (400 after
// ResetView). Normals are projected the same way with kNormalFocal onto the
// texture's centre, which is also where BuildObject's normal-mapped
// coordinates start from.
inline constexpr int32_t kEyeDistance = 400;
inline constexpr int32_t kDefaultFocal = 400;
inline constexpr int32_t kNormalFocal = 450;
inline constexpr int32_t kTextureCentre = 128;

// Depth window: a face with any corner nearer than -400 or farther than 999
// after rotation is not drawn.
inline constexpr int32_t kDepthNear = -400;
inline constexpr int32_t kDepthFar = 999;

// Sine and cosine of angle i / 100 degrees, times 1024, rounded to nearest
// (ties to even). Computed once, in extended precision, on first use.
const std::array<int32_t, kAngleSteps>& SinTab();
const std::array<int32_t, kAngleSteps>& CosTab();

struct T3DPoint {
  int32_t X = 0, Y = 0, Z = 0;
};
struct T3DTexCoord {
  int32_t U = 0, V = 0;
};
// Texture coordinates from a rotated normal, and that normal's Z.
struct T3DNormalCoord {
  int32_t U = 0, V = 0, Z = 0;
};
// 1-based vertex numbers of a triangle's corners, in stored order.
struct T3DFace {
  int32_t A = 0, B = 0, C = 0;
};

// Where a face's corners take their texture coordinates and shade from: the
// object's MapMode, set by AddObject from the fill mode. The values are the
// codes the object record documents.
enum class TMapMode : int32_t {
  None = 0,        // no coordinates: the object draws nothing
  Stored = 5,      // the coordinates stored with the mesh
  Normals = 6,     // from the rotated vertex normals
  StoredLit = 8,   // Stored, with a per-corner shade from the light
  NormalsLit = 9,  // Normals, with a per-corner shade from the light
};
[[nodiscard]] constexpr bool MapsTexture(TMapMode m) { return m != TMapMode::None; }
[[nodiscard]] constexpr bool MapsNormals(TMapMode m) { return m == TMapMode::Normals || m == TMapMode::NormalsLit; }
// The lit modes light from the rotated normals, so these rotate them too.
[[nodiscard]] constexpr bool RotatesNormals(TMapMode m) { return MapsNormals(m) || m == TMapMode::StoredLit; }
[[nodiscard]] constexpr bool IsLit(TMapMode m) { return m == TMapMode::StoredLit || m == TMapMode::NormalsLit; }

// One drawable mesh. The caller owns it; the engine lists it by address, so
// changing RotY or CenterX of the record changes what the next Render draws.
struct T3DObject {
  int32_t VertexCount = 0;
  int32_t FaceCount = 0;
  std::vector<T3DTexCoord> TexCoords;        // fixed at build time
  std::vector<T3DPoint> ModelVerts;          // after scale and offset
  std::vector<T3DPoint> Normals;             // mean face normal, length <= 100
  std::vector<T3DFace> Faces;
  std::vector<T3DPoint> ScreenVerts;         // rewritten by every Render
  std::vector<T3DNormalCoord> NormalCoords;  // rewritten by Render in mapped modes
  int32_t RotZ = 0;
  int32_t RotY = 0;
  int32_t RotX = 0;
  int32_t CenterX = 0;  // screen pixel the origin projects onto
  int32_t CenterY = 0;
  TMapMode MapMode = TMapMode::None;  // set by AddObject
  int32_t DepthBias = 0;
  const uint32_t* Texture = nullptr;
  FillProc Filler = FillTriNone;
};

struct T3DListNode {
  T3DObject* Obj = nullptr;
  std::unique_ptr<T3DListNode> Next;
};

class Tzel3D {
 public:
  // Fills the tables, sets up the filler's row tables and clip rectangle for
  // the display, and resets the view.
  Tzel3D(int32_t width, int32_t height, int32_t bitCount, int32_t clipTop, int32_t clipBottom,
         int32_t clipLeft, int32_t clipRight);
  ~Tzel3D();
  Tzel3D(const Tzel3D&) = delete;
  Tzel3D& operator=(const Tzel3D&) = delete;

  // Builds obj from a V3D body (little-endian signed 16-bit words: V, F,
  // V x (X, Y, Z), F x (A, B, C), and with useTexCoords V x (U, V)). The body
  // is trusted: its length and vertex numbers were checked by whoever loaded
  // it. Coordinates are nearest(word x scale) + offset; the product is taken
  // in double, which is exact for 16-bit words and any scale with at most 37
  // significant bits (0.5 among them), so nearest() sees the exact value just
  // as it would in extended precision. obj is written only when the whole
  // build succeeded; an overflowing coordinate or normal product throws
  // std::overflow_error, a negative count std::length_error.
  void BuildObject(const uint8_t* data, T3DObject& obj, bool useTexCoords, double scaleX, double scaleY,
                   double scaleZ, int32_t offsetX, int32_t offsetY, int32_t offsetZ);
  // Sets the object's texture and, for fillMode 0..8, its MapMode and filler
  // entry point (a larger fillMode keeps them), and appends it to the list.
  void AddObject(T3DObject& obj, uint8_t fillMode, const uint32_t* texture);
  // Sizes the per-frame queue for every listed face. drawAll skips the
  // back-face and off-screen tests.
  void AllocBuffers(bool drawAll);
  // Rotates, projects, sorts and paints every listed object, far to near.
  void Render();
  // Empties the list and frees the queue; the objects' records are untouched.
  void ReleaseAll();
  void ResetView();

  TPolyFiller& Filler() { return *FFiller; }

  // Pipeline steps, public so that their arithmetic can be checked alone.
  // Rotation about y, then x, then z; every product and sum 32-bit, every
  // result shifted right arithmetically by 10.
  [[nodiscard]] T3DPoint RotatePoint(const T3DPoint& p, int32_t rotZ, int32_t rotY, int32_t rotX) const;
  // Perspective: x rounded to nearest (ties to even), y truncated; z kept.
  [[nodiscard]] T3DPoint ProjectPoint(const T3DPoint& q, int32_t centerX, int32_t centerY) const;
  [[nodiscard]] static T3DNormalCoord ProjectNormal(const T3DPoint& r);
  [[nodiscard]] static bool FaceFacesViewer(const TPolyTriangle& face);
  [[nodiscard]] bool FaceOffScreen(const TPolyTriangle& face) const;
  // Per-corner Shade from a point light at screen (0, 0), depth -150.
  static void LightFace(TPolyTriangle& face, const std::array<int32_t, 3>& vertexIndex,
                        const std::vector<T3DNormalCoord>& normalCoords);

  int32_t FFocal = kDefaultFocal;  // projection scale
  int32_t FCameraX = 0, FCameraY = 0, FCameraZ = 0;
  int32_t FCameraRotZ = 0, FCameraRotY = 0, FCameraRotX = 0;

  // Clip rectangle of the off-screen test (inclusive), and the flag set by
  // AllocBuffers.
  int32_t ClipTop = 0, ClipBottom = 0, ClipLeft = 0, ClipRight = 0;
  bool DrawAllFaces = false;

  [[nodiscard]] uint32_t FaceTotal() const { return FFaceTotal; }
  [[nodiscard]] int32_t Capacity() const { return FCapacity; }
  // Faces queued by the last Render, and their depth keys in paint order.
  [[nodiscard]] int32_t Queued() const { return FQueued; }
  [[nodiscard]] std::span<const int32_t> SortedKeys() const {
    return {FSortKeys.data(), static_cast<size_t>(FQueued)};
  }

 private:
  // A queued face: sorting moves its slot number, never the face.
  struct TQueuedFace {
    const T3DObject* Object;
    int32_t Face;
  };

  void ComputeNormals(T3DObject& obj) const;
  void ProcessObject(T3DObject& obj);
  void DrawFaces();
  static void AssembleFace(const T3DObject& o, int32_t faceIndex, TPolyTriangle& t);
  static void LaneFace(const T3DObject& o, int32_t faceIndex, polyfill::TTriangleBatch& lanes, size_t lane);

  std::unique_ptr<TPolyFiller> FFiller;
  std::unique_ptr<polyfill::TTriangleBatch> FLanes = std::make_unique<polyfill::TTriangleBatch>();
  std::unique_ptr<T3DListNode> FFirst;
  T3DListNode* FLast = nullptr;
  uint32_t FFaceTotal = 0;
  std::vector<int32_t> FSortKeys;
  std::vector<uint32_t> FSortSlots;
  std::vector<TQueuedFace> FQueue;
  TDepthSort FDepthSort;
  int32_t FCapacity = 0;
  int32_t FQueued = 0;
  int32_t FWidth = 0, FHeight = 0;
};

}  // namespace tavik
