// Fuzz target: the V3D reader, object construction and one frame of the 3D
// engine. The input is a V3D record's payload; bodies the loader would
// refuse stop at its check, the rest are built and drawn exactly as the
// show does (scale one half, fill mode 2 with the 256 x 256 texture, every
// face drawn, projection scale 250, origin at (80, 80)) into a 640 x 480
// screen.
//
// The show turns the object about y only; the bytes after the body, when
// there are six, give the angles about y, x and z, so the search reaches
// every orientation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/TavikArchive.h"
#include "engine3d/zel3De.h"
#include "fuzz/FuzzSupport.h"

using namespace tavik;

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

std::vector<uint32_t> MakeTexture() {
  std::vector<uint32_t> texels(65536);
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFFu;
  return texels;
}

int32_t AngleAt(const uint8_t* p) { return ReadLE16(p) % kAngleSteps; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> body(data, size);
  if (ValidateV3DBody(body)) return 0;

  static Tzel3D engine(kWidth, kHeight, 32, 0, kHeight - 1, 0, kWidth - 1);
  static std::vector<uint32_t> screen(static_cast<std::size_t>(kWidth) * kHeight);
  static const std::vector<uint32_t> texture = MakeTexture();
  engine.Filler().SetPolyScreen(screen.data());

  T3DObject object;
  engine.BuildObject(body.data(), object, false, 0.5, 0.5, 0.5, 0, 0, 0);
  engine.AddObject(object, 2, texture.data());
  engine.AllocBuffers(true);
  object.CenterX = 80;
  object.CenterY = 80;
  engine.FFocal = 250;
  const std::size_t bodyBytes = 4 + 6 * static_cast<std::size_t>(object.VertexCount + object.FaceCount);
  if (size >= bodyBytes + 6) {
    object.RotY = AngleAt(data + bodyBytes);
    object.RotX = AngleAt(data + bodyBytes + 2);
    object.RotZ = AngleAt(data + bodyBytes + 4);
  }
  engine.Render();
  engine.ReleaseAll();
  return 0;
}
