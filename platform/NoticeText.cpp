/*
 * Rasterises text, a progress bar and a row of timeline cells on the CPU into 0xAARRGGBB buffers
 * that the caller then owns. Glyphs come from one cached font atlas per pixel size, built at the
 * first request and kept for the life of the process. A notice is measured first, so that the
 * panel can be sized before its letters are blended in. The gauge is a two-line notice with a bar
 * painted over the second line. Within a picture, fills and frames come before the text they lie
 * under, because letters mix with the pixels already there.
 */
#include "platform/NoticeText.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/FontLookup.h"
#include "platform/TavikDialog.h"

namespace tavik {

namespace {

constexpr float kFontPixels = 14.0f;
constexpr float kCellFontPixels = 11.0f;
constexpr int32_t kPad = 6;
constexpr uint32_t kPanel = 0xC0200000;  // dark red, three quarters opaque
// The alpha byte stays unused: DrawLine takes only the three colours from here and gets its alpha
// from the glyph's coverage.
constexpr uint32_t kInk = 0x00FFFFFF;
constexpr uint32_t kBar = 0xFFF0F0F0;
constexpr uint32_t kBarTrack = 0xFF502020;
// The strip: its panel, a cell's frame, the heard position's cell, the
// loop's cells.
constexpr uint32_t kStripPanel = 0xB0101018;
constexpr uint32_t kCellFrame = 0xFF606070;
constexpr uint32_t kHeardCell = 0xFFB03020;
constexpr uint32_t kLoopFrame = 0xFFF0C020;

// A face at one size: a font atlas of its own, so no ImGui context is
// needed to rasterise, made once.
struct TFace {
  // Owns what Font and Alpha point to, so it must live as long as they are used.
  std::unique_ptr<ImFontAtlas> Atlas;
  // Null marks a cache entry not built yet.
  ImFont* Font = nullptr;
  // One coverage byte a texel, Width bytes a row.
  unsigned char* Alpha = nullptr;
  int Width = 0;
  int Height = 0;
};

// The reference stays good when another size is added later, since a std::map never moves its
// entries. The map has no lock, so calls must not overlap.
const TFace& FaceOf(float pixels) {
  static std::map<float, TFace> faces;
  TFace& face = faces[pixels];
  if (face.Font != nullptr) return face;
  face.Atlas = std::make_unique<ImFontAtlas>();
  // One texel a pixel: the glyphs are copied as they are, not sampled, so
  // an atlas oversampled for a GPU's filtering would draw them twice as
  // wide as they advance.
  ImFontConfig config;
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = true;
  config.SizePixels = pixels;
  // The dialogs' regular face, found as they find it.
  if (const std::filesystem::path& file = FindDialogFontFiles().Regular; !file.empty()) {
    face.Font = AddFontFile(*face.Atlas, file, config);
  }
  // Reached when no file was found or it gave no font, so Font is set before anything measures or
  // draws with it.
  if (face.Font == nullptr) face.Font = face.Atlas->AddFontDefault(&config);
  // This call builds the atlas, so the font must have been added by now; glyph lookups and texture
  // coordinates depend on it.
  face.Atlas->GetTexDataAsAlpha8(&face.Alpha, &face.Width, &face.Height);
  return face;
}

int32_t TextWidth(const TFace& face, std::string_view line) {
  // The huge width limit and a wrap width of 0 keep the line in one piece, whatever its length.
  const ImVec2 size = face.Font->CalcTextSizeA(face.Font->FontSize, 1e9f, 0.0f, line.data(), line.data() + line.size());
  return static_cast<int32_t>(size.x + 0.5f);
}

// The line's letters in the ink over what the picture has there, from the
// pen's place, none at or right of clipRight.
void DrawLine(NoticePicture& picture, const TFace& face, std::string_view line, float penX, float penY,
              int32_t clipRight) {
  for (const char c : line) {
    // Each byte is looked up as one character code; going through unsigned char keeps bytes above
    // 127 from turning negative.
    const ImFontGlyph* glyph = face.Font->FindGlyph(static_cast<ImWchar>(static_cast<unsigned char>(c)));
    if (glyph == nullptr) continue;
    const auto x0 = static_cast<int32_t>(penX + glyph->X0);
    const auto y0 = static_cast<int32_t>(penY + glyph->Y0);
    // Texture coordinates are fractions of the atlas. Half a texel is added because a product such
    // as 6.9999 would otherwise be cut to 6 and lose a column.
    const auto gw = static_cast<int32_t>((glyph->U1 - glyph->U0) * static_cast<float>(face.Width) + 0.5f);
    const auto gh = static_cast<int32_t>((glyph->V1 - glyph->V0) * static_cast<float>(face.Height) + 0.5f);
    const auto u0 = static_cast<int32_t>(glyph->U0 * static_cast<float>(face.Width) + 0.5f);
    const auto v0 = static_cast<int32_t>(glyph->V0 * static_cast<float>(face.Height) + 0.5f);
    for (int32_t y = 0; y < gh; ++y) {
      for (int32_t x = 0; x < gw; ++x) {
        const int32_t px = x0 + x;
        const int32_t py = y0 + y;
        // The right edge is tested against clipRight alone, so clipRight must not exceed
        // picture.Width, or letters would run into the next row.
        if (px < 0 || py < 0 || px >= clipRight || py >= picture.Height) continue;
        const uint32_t a = face.Alpha[static_cast<std::size_t>(v0 + y) * static_cast<std::size_t>(face.Width) +
                                      static_cast<std::size_t>(u0 + x)];
        if (a == 0) continue;
        uint32_t& out = picture.Pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(picture.Width) +
                                       static_cast<std::size_t>(px)];
        // Ink over the panel by the glyph's coverage, the panel's alpha raised with it.
        auto mix = [a](uint32_t ink, uint32_t under) { return (ink * a + under * (255 - a)) / 255; };
        // White ink at coverage 128 over the panel's red of 32 gives (255 * 128 + 32 * 127) / 255
        // = 143.
        const uint32_t r = mix(kInk >> 16 & 0xFF, out >> 16 & 0xFF);
        const uint32_t g = mix(kInk >> 8 & 0xFF, out >> 8 & 0xFF);
        const uint32_t b = mix(kInk & 0xFF, out & 0xFF);
        // On the panel's alpha of 192, a coverage of 100 leaves 192 and a coverage of 255 makes
        // the pixel opaque.
        const uint32_t alphaOut = std::max(out >> 24, a);
        out = alphaOut << 24 | r << 16 | g << 8 | b;
      }
    }
    penX += glyph->AdvanceX;
  }
}

// Overwrites colour and alpha without blending. The rectangle is cut to the picture, and a width
// or height of zero or less paints nothing.
void Fill(NoticePicture& picture, int32_t left, int32_t top, int32_t width, int32_t height, uint32_t colour) {
  for (int32_t y = std::max(0, top); y < std::min(picture.Height, top + height); ++y) {
    for (int32_t x = std::max(0, left); x < std::min(picture.Width, left + width); ++x) {
      picture.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width) +
                     static_cast<std::size_t>(x)] = colour;
    }
  }
}

void Frame(NoticePicture& picture, int32_t left, int32_t top, int32_t width, int32_t height, uint32_t colour) {
  Fill(picture, left, top, width, 1, colour);
  Fill(picture, left, top + height - 1, width, 1, colour);
  Fill(picture, left, top, 1, height, colour);
  Fill(picture, left + width - 1, top, 1, height, colour);
}

}  // namespace

NoticePicture RenderNotice(std::string_view text, int32_t maxWidth, int32_t minWidth) {
  NoticePicture picture;
  if (text.empty()) return picture;
  const TFace& face = FaceOf(kFontPixels);
  std::vector<std::string_view> lines;
  // Empty lines are kept: "a\n" gives "a" and an empty second line, which still takes up height.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const auto lineHeight = static_cast<int32_t>(face.Font->FontSize + 4);
  int32_t width = 0;
  for (const std::string_view line : lines) width = std::max(width, TextWidth(face, line));
  // maxWidth wins over minWidth: text 100 wide needs 112, but a maxWidth of 80 gives 80. The inner
  // max keeps clamp's upper bound from falling below its lower one.
  picture.Width = std::clamp(std::max(width + 2 * kPad, minWidth), 1, std::max(maxWidth, 1));
  picture.Height = lineHeight * static_cast<int32_t>(lines.size()) + 2 * kPad;
  picture.Pixels.assign(static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height), kPanel);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    DrawLine(picture, face, lines[l], kPad, kPad + static_cast<float>(l) * static_cast<float>(lineHeight),
             picture.Width - kPad / 2);
  }
  return picture;
}

NoticePicture RenderGauge(std::string_view label, int32_t done, int32_t total, int32_t width) {
  // The second line's room holds the bar.
  NoticePicture picture = RenderNotice(std::string(label) + "\n ", width, width);
  // Measured from the bottom, so the bar stays on the last line even if the label has several.
  // With a line height of 18 the picture is 48 high, and the bar covers rows 30 to 39.
  const int32_t barTop = picture.Height - kPad - static_cast<int32_t>(kFontPixels) + 2;
  const int32_t barWidth = picture.Width - 2 * kPad;
  // Multiplying before dividing keeps the fraction: 288 pixels at 1 of 3 gives 96. A total of zero
  // or less leaves the bar empty.
  const int32_t filled = total > 0 ? barWidth * std::clamp(done, 0, total) / total : 0;
  Fill(picture, kPad, barTop, barWidth, static_cast<int32_t>(kFontPixels) - 4, kBarTrack);
  Fill(picture, kPad, barTop, filled, static_cast<int32_t>(kFontPixels) - 4, kBar);
  return picture;
}

NoticePicture RenderStrip(const TTimelineStrip& strip) {
  NoticePicture picture;
  picture.Width = kScreenWidth;
  picture.Height = strip::kHeight;
  picture.Pixels.assign(static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height), kStripPanel);
  DrawLine(picture, FaceOf(kFontPixels), strip.Figures, kPad, 3, picture.Width - kPad);
  const TFace& small = FaceOf(kCellFontPixels);
  for (int32_t p = 0; p < kFinalPosition; ++p) {
    strip::TRect cell = strip::CellOf(p);
    // CellOf counts from further up than this picture, whose row 0 is at strip::kTop.
    cell.Y -= strip::kTop;
    if (p == strip.Heard) Fill(picture, cell.X + 1, cell.Y + 1, cell.Width - 2, cell.Height - 2, kHeardCell);
    Frame(picture, cell.X, cell.Y, cell.Width, cell.Height, strip.Loop == p ? kLoopFrame : kCellFrame);
    // A second ring just inside the first makes the loop's border two pixels thick, also over the
    // heard cell's fill.
    if (strip.Loop == p) Frame(picture, cell.X + 1, cell.Y + 1, cell.Width - 2, cell.Height - 2, kLoopFrame);
    // The last column a letter may touch is X + Width - 3, which leaves both border rings whole.
    const int32_t clip = cell.X + cell.Width - 2;
    DrawLine(picture, small, std::to_string(p), static_cast<float>(cell.X + 3), static_cast<float>(cell.Y + 2), clip);
    DrawLine(picture, small, strip.Cells[static_cast<std::size_t>(p)], static_cast<float>(cell.X + 3),
             static_cast<float>(cell.Y + 15), clip);
  }
  return picture;
}

}  // namespace tavik
