/*
 * Converts triangle meshes between OBJ text, the in-memory V3DMesh and the archive's body of
 * 16-bit words. Reading an OBJ file checks its vertex lines, lets tinyobjloader parse and
 * triangulate it, then picks a scale and rounds the coordinates to words. Without an explicit
 * scale, the result must also pass MeasureDepthReach, which turns each vertex used by a face
 * through every angle step and compares its depth with the allowed window. Face corners are
 * numbered from 1 in V3DMesh, in the OBJ text and in the body alike.
 */
#include "tools/tavikres/ResObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <tiny_obj_loader.h>

#include "assets/TavikArchive.h"
#include "engine3d/zel3De.h"
#include "tools/tavikres/ResError.h"
#include "tools/tavikres/ResImage.h"

namespace tavik {

namespace {

constexpr int32_t kWordMin = -32768;
constexpr int32_t kWordMax = 32767;
// The body is read back with signed 16-bit counts, and face corners are stored in words of the
// same size, so neither vertices nor faces may go past this.
constexpr int32_t kMaxCount = 32767;
// Rounding can leave a vertex just outside after auto scaling; each retry
// shrinks the factor this much.
constexpr double kAutoScaleRetry = 0.995;
// With the factor above, the last try runs at about 0.37 of the first scale (0.995 to the power
// 199).
constexpr int kAutoScaleTries = 200;

// Nearest integer, ties to even (the engine's rounding of scaled words).
double Nearest(double x) { return std::nearbyint(x); }

// The coordinate as the show draws it, already rounded; MeasureDepthReach has to measure this
// value and not the stored one. At one half, 5 gives 2.5 and becomes 2, while 7 gives 3.5 and
// becomes 4.
int32_t HalfScale(int32_t word) { return static_cast<int32_t>(Nearest(word * kShowObjectScale)); }

// tinyobjloader reads a malformed number as 0 without a word; check the
// vertex lines first so a typo is reported instead of flattening the mesh.
void CheckVertexLines(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // The blank after the v keeps vn and vt lines out of the check.
    if (line.compare(i, 2, "v ") != 0 && line.compare(i, 2, "v\t") != 0) continue;
    std::istringstream words(line.substr(i + 2));
    std::string word;
    int32_t count = 0;
    // Only the first three words are judged; anything after them, such as a weight or a colour, is
    // passed over.
    while (words >> word && count < 3) {
      char* end = nullptr;
      const double v = std::strtod(word.c_str(), &end);
      // The number must fill the word: in "v 1 2x 3", strtod stops at the x and the line is
      // reported.
      if (end == word.c_str() || *end != '\0' || !std::isfinite(v)) {
        throw ResError(name + ":" + std::to_string(number) + ": vertex coordinate '" + word +
                       "' is not a number");
      }
      ++count;
    }
    if (count < 3) throw ResError(name + ":" + std::to_string(number) + ": a vertex needs x, y and z");
  }
}

// True when every coordinate is already a whole number within a signed word, so scale 1 loses
// nothing.
bool FitsWords(const std::vector<std::array<double, 3>>& coords) {
  for (const auto& v : coords) {
    for (double c : v) {
      if (c != std::floor(c) || c < kWordMin || c > kWordMax) return false;
    }
  }
  return true;
}

V3DMesh RoundedMesh(const std::vector<std::array<double, 3>>& coords,
                    const std::vector<std::array<int32_t, 3>>& faces, double scale,
                    const std::string& name) {
  V3DMesh mesh;
  // The corner numbers stay valid because every vertex is kept, in its old order, whether or not a
  // face uses it.
  mesh.Faces = faces;
  mesh.Vertices.reserve(coords.size());
  for (size_t i = 0; i < coords.size(); ++i) {
    std::array<int32_t, 3> v{};
    for (int c = 0; c < 3; ++c) {
      const double scaled = Nearest(coords[i][static_cast<size_t>(c)] * scale);
      // The test comes after rounding: 32767.4 becomes 32767 and passes, 32767.6 becomes 32768 and
      // throws.
      if (scaled < kWordMin || scaled > kWordMax) {
        throw ResError(name + ": vertex " + std::to_string(i + 1) + " becomes " + std::to_string(scaled) +
                       " at scale " + std::to_string(scale) + ", outside -32768..32767");
      }
      v[static_cast<size_t>(c)] = static_cast<int32_t>(scaled);
    }
    mesh.Vertices.push_back(v);
  }
  return mesh;
}

}  // namespace

// Layout: vertex count, face count, then three words per vertex and three per face. One triangle
// with its three vertices takes 4 + 18 + 6 = 28 bytes. Negative coordinates go out in two's
// complement, -2 as 0xFFFE.
std::vector<uint8_t> EncodeV3DBody(const V3DMesh& mesh) {
  std::vector<uint8_t> body;
  body.reserve(4 + 6 * (mesh.Vertices.size() + mesh.Faces.size()));
  AppendLE16(body, static_cast<uint16_t>(mesh.Vertices.size()));
  AppendLE16(body, static_cast<uint16_t>(mesh.Faces.size()));
  for (const auto& v : mesh.Vertices) {
    for (int32_t c : v) AppendLE16(body, static_cast<uint16_t>(c));
  }
  for (const auto& f : mesh.Faces) {
    for (int32_t c : f) AppendLE16(body, static_cast<uint16_t>(c));
  }
  return body;
}

V3DMesh DecodeV3DBody(std::span<const uint8_t> body, bool* exact) {
  V3DMesh mesh;
  const int32_t v = ReadLE16s(body.data());
  const int32_t f = ReadLE16s(body.data() + 2);
  const uint8_t* p = body.data() + 4;
  mesh.Vertices.resize(static_cast<size_t>(v));
  for (auto& vertex : mesh.Vertices) {
    for (int32_t& c : vertex) {
      c = ReadLE16s(p);
      p += 2;
    }
  }
  mesh.Faces.resize(static_cast<size_t>(f));
  for (auto& face : mesh.Faces) {
    for (int32_t& c : face) {
      c = ReadLE16s(p);
      p += 2;
    }
  }
  // False when bytes are left over after the last face, which the mesh itself would not show.
  if (exact != nullptr) *exact = body.size() == static_cast<size_t>(4 + 6 * v + 6 * f);
  return mesh;
}

std::string WriteObjText(const V3DMesh& mesh, const std::string& title) {
  std::string out = "# " + title + ": " + std::to_string(mesh.Vertices.size()) + " vertices, " +
                    std::to_string(mesh.Faces.size()) + " triangles\n";
  out += "# Whole-number model units as stored; the show draws them at half scale.\n";
  // Whole numbers are written without any rounding, so ReadObjFile can take them back at scale 1.
  for (const auto& v : mesh.Vertices) {
    out += "v " + std::to_string(v[0]) + ' ' + std::to_string(v[1]) + ' ' + std::to_string(v[2]) + '\n';
  }
  for (const auto& f : mesh.Faces) {
    out += "f " + std::to_string(f[0]) + ' ' + std::to_string(f[1]) + ' ' + std::to_string(f[2]) + '\n';
  }
  return out;
}

V3DMesh ReadObjFile(const std::filesystem::path& path, const std::string& scaleOption,
                    std::vector<std::string>& notes) {
  const std::string name = path.string();
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  CheckVertexLines(text, name);

  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn;
  std::string err;
  std::istringstream in(text);
  // No material reader: "mtllib" lines are ignored rather than opened.
  if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, nullptr, true)) {
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    throw ResError(name + ": not a readable OBJ file (" + err + ")");
  }

  const size_t vertexCount = attrib.vertices.size() / 3;
  if (vertexCount == 0) throw ResError(name + ": the OBJ file has no vertices");
  if (vertexCount > static_cast<size_t>(kMaxCount)) {
    throw ResError(name + ": " + std::to_string(vertexCount) + " vertices; the object holds at most 32767");
  }
  std::vector<std::array<double, 3>> coords(vertexCount);
  for (size_t i = 0; i < vertexCount; ++i) {
    for (size_t c = 0; c < 3; ++c) coords[i][c] = static_cast<double>(attrib.vertices[i * 3 + c]);
  }

  std::vector<std::array<int32_t, 3>> faces;
  for (const tinyobj::shape_t& shape : shapes) {
    const std::vector<tinyobj::index_t>& idx = shape.mesh.indices;
    size_t at = 0;
    for (const unsigned int n : shape.mesh.num_face_vertices) {
      // The loader was asked to triangulate; the step of three through idx below relies on it
      // having done so.
      if (n != 3) throw ResError(name + ": a face of " + std::to_string(n) + " corners was not triangulated");
      std::array<int32_t, 3> face{};
      for (size_t k = 0; k < 3; ++k) {
        // The loader counts vertices from 0, the mesh from 1, hence the + 1 when the corner is
        // stored and in the message.
        const int vi = idx[at + k].vertex_index;
        if (vi < 0 || static_cast<size_t>(vi) >= vertexCount) {
          throw ResError(name + ": face " + std::to_string(faces.size() + 1) + " names vertex " +
                         std::to_string(vi + 1) + " but the file has " + std::to_string(vertexCount));
        }
        face[k] = vi + 1;
      }
      at += 3;
      faces.push_back(face);
    }
  }
  if (faces.empty()) throw ResError(name + ": the OBJ file has no faces");
  if (faces.size() > static_cast<size_t>(kMaxCount)) {
    throw ResError(name + ": " + std::to_string(faces.size()) + " triangles; the object holds at most 32767");
  }

  // An explicit scale is applied as given: RoundedMesh still enforces the word range, but the
  // depth window is not measured and no note is added.
  if (!scaleOption.empty() && scaleOption != "auto") {
    char* end = nullptr;
    const double scale = std::strtod(scaleOption.c_str(), &end);
    if (end == scaleOption.c_str() || *end != '\0' || !std::isfinite(scale) || scale <= 0) {
      throw ResError(name + ": scale= must be auto or a positive number, not '" + scaleOption + "'");
    }
    return RoundedMesh(coords, faces, scale, name);
  }

  // A mesh already in whole model units is left unscaled if it stays inside the window, so
  // exported coordinates come back unchanged. Otherwise it goes on to auto scaling like any other.
  if (FitsWords(coords)) {
    V3DMesh mesh = RoundedMesh(coords, faces, 1.0, name);
    if (MeasureDepthReach(mesh).Inside) return mesh;
  }
  double radius = 0;
  double largest = 0;
  std::vector<bool> named(vertexCount, false);
  for (const auto& f : faces) {
    for (int32_t v : f) named[static_cast<size_t>(v - 1)] = true;
  }
  for (size_t i = 0; i < vertexCount; ++i) {
    // Radius counts only vertices that faces use, as MeasureDepthReach does, and leaves out y
    // because the turn is about that axis. Largest counts all vertices and all axes, because
    // RoundedMesh converts every one and throws on any that does not fit.
    if (named[i]) radius = std::max(radius, std::hypot(coords[i][0], coords[i][2]));
    for (double c : coords[i]) largest = std::max(largest, std::fabs(c));
  }
  double scale = 1.0;
  // This can enlarge as well as shrink. When every used vertex lies on the y axis the radius is 0
  // and the scale stays 1 unless the word range lowers it.
  if (radius > 0) scale = kAutoScaleRadius / radius;
  // Keeps RoundedMesh from throwing inside the loop: the largest coordinate lands on 32767 at
  // most, and retries only shrink it.
  if (largest > 0) scale = std::min(scale, kWordMax / largest);
  for (int attempt = 0; attempt < kAutoScaleTries; ++attempt, scale *= kAutoScaleRetry) {
    V3DMesh mesh = RoundedMesh(coords, faces, scale, name);
    if (MeasureDepthReach(mesh).Inside) {
      std::ostringstream note;
      note << name << ": coordinates scaled by " << scale << " to fit the 16-bit range and the depth window";
      notes.push_back(note.str());
      return mesh;
    }
  }
  throw ResError(name + ": cannot scale the mesh into the depth window");
}

DepthReach MeasureDepthReach(const V3DMesh& mesh) {
  const auto& sinTab = SinTab();
  const auto& cosTab = CosTab();
  DepthReach reach;
  std::vector<bool> named(mesh.Vertices.size(), false);
  for (const auto& f : mesh.Faces) {
    for (int32_t v : f) {
      // Corner numbers outside the vertex list are skipped, since a mesh passed in may not have
      // come through ReadObjFile's checks.
      if (v >= 1 && static_cast<size_t>(v) <= mesh.Vertices.size()) named[static_cast<size_t>(v - 1)] = true;
    }
  }
  for (size_t i = 0; i < mesh.Vertices.size(); ++i) {
    if (!named[i]) continue;
    const int32_t x = HalfScale(mesh.Vertices[i][0]);
    const int32_t z = HalfScale(mesh.Vertices[i][2]);
    const double r = std::hypot(static_cast<double>(x), static_cast<double>(z));
    reach.MaxRadius = std::max(reach.MaxRadius, static_cast<int32_t>(std::ceil(r)));
    // The table entries are rounded, so |(C, S)| can exceed 1024 by up to
    // half a unit per component; with the floor of the shift that bounds
    // the depth by r * 1025 / 1024 + 1. Only vertices near the limit need
    // the exact walk through all 36000 angles.
    const double bound = r * 1025.0 / 1024.0 + 1.0;
    // Over a full turn a vertex swings to both sides, so the bound must clear the near and the far
    // limit. For r = 1024 it is 1026.
    if (bound < -kDepthNear && bound < kDepthFar) continue;
    for (int32_t a = 0; a < kAngleSteps; ++a) {
      // The shift rounds down, so a small negative sum gives -1 rather than 0; the extra 1 in the
      // bound allows for that.
      const int32_t depth = (z * cosTab[static_cast<size_t>(a)] + x * sinTab[static_cast<size_t>(a)]) >> kTrigShift;
      if (depth < kDepthNear || depth > kDepthFar) {
        // Only the first vertex to leave the window, at its first such angle, is recorded; later
        // vertices still count towards MaxRadius.
        if (reach.Inside) {
          reach.Inside = false;
          reach.Vertex = static_cast<int32_t>(i + 1);
          reach.Angle = a;
          reach.Depth = depth;
        }
        break;
      }
    }
  }
  return reach;
}

}  // namespace tavik
