#include "platform/NoticeText.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/FontLookup.h"
#include "platform/TavikDialog.h"

namespace tavik {

namespace {

constexpr float kFontPixels = 14.0f;
constexpr int32_t kPad = 6;
constexpr uint32_t kPanel = 0xC0200000;  // dark red, three quarters opaque
constexpr uint32_t kInk = 0x00FFFFFF;
constexpr uint32_t kBar = 0xFFF0F0F0;
constexpr uint32_t kBarTrack = 0xFF502020;

}  // namespace

NoticePicture RenderNotice(std::string_view text, int32_t maxWidth, int32_t minWidth) {
  NoticePicture picture;
  if (text.empty()) return picture;
  // A font atlas of its own: no ImGui context is needed to rasterise.
  ImFontAtlas atlas;
  ImFont* font = nullptr;
  // One texel a pixel: the glyphs are copied as they are, not sampled, so
  // an atlas oversampled for a GPU's filtering would draw them twice as
  // wide as they advance.
  ImFontConfig config;
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = true;
  config.SizePixels = kFontPixels;
  // The dialogs' regular face, found as they find it.
  if (const std::filesystem::path& face = FindDialogFontFiles().Regular; !face.empty()) {
    font = AddFontFile(atlas, face, config);
  }
  if (font == nullptr) font = atlas.AddFontDefault(&config);
  unsigned char* alpha = nullptr;
  int atlasWidth = 0;
  int atlasHeight = 0;
  atlas.GetTexDataAsAlpha8(&alpha, &atlasWidth, &atlasHeight);

  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const auto lineHeight = static_cast<int32_t>(font->FontSize + 4);
  int32_t width = 0;
  for (const std::string_view line : lines) {
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, 1e9f, 0.0f, line.data(), line.data() + line.size());
    width = std::max(width, static_cast<int32_t>(size.x + 0.5f));
  }
  picture.Width = std::clamp(std::max(width + 2 * kPad, minWidth), 1, std::max(maxWidth, 1));
  picture.Height = lineHeight * static_cast<int32_t>(lines.size()) + 2 * kPad;
  picture.Pixels.assign(static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height), kPanel);

  for (std::size_t l = 0; l < lines.size(); ++l) {
    float penX = kPad;
    const float penY = kPad + static_cast<float>(l) * static_cast<float>(lineHeight);
    for (const char c : lines[l]) {
      const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(static_cast<unsigned char>(c)));
      if (glyph == nullptr) continue;
      const auto x0 = static_cast<int32_t>(penX + glyph->X0);
      const auto y0 = static_cast<int32_t>(penY + glyph->Y0);
      const auto gw = static_cast<int32_t>((glyph->U1 - glyph->U0) * static_cast<float>(atlasWidth) + 0.5f);
      const auto gh = static_cast<int32_t>((glyph->V1 - glyph->V0) * static_cast<float>(atlasHeight) + 0.5f);
      const auto u0 = static_cast<int32_t>(glyph->U0 * static_cast<float>(atlasWidth) + 0.5f);
      const auto v0 = static_cast<int32_t>(glyph->V0 * static_cast<float>(atlasHeight) + 0.5f);
      for (int32_t y = 0; y < gh; ++y) {
        for (int32_t x = 0; x < gw; ++x) {
          const int32_t px = x0 + x;
          const int32_t py = y0 + y;
          if (px < 0 || py < 0 || px >= picture.Width - kPad / 2 || py >= picture.Height) continue;
          const uint32_t a = alpha[static_cast<std::size_t>(v0 + y) * static_cast<std::size_t>(atlasWidth) +
                                   static_cast<std::size_t>(u0 + x)];
          if (a == 0) continue;
          uint32_t& out = picture.Pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(picture.Width) +
                                         static_cast<std::size_t>(px)];
          // Ink over the panel by the glyph's coverage, the panel's alpha raised with it.
          auto mix = [a](uint32_t ink, uint32_t under) { return (ink * a + under * (255 - a)) / 255; };
          const uint32_t r = mix(kInk >> 16 & 0xFF, out >> 16 & 0xFF);
          const uint32_t g = mix(kInk >> 8 & 0xFF, out >> 8 & 0xFF);
          const uint32_t b = mix(kInk & 0xFF, out & 0xFF);
          const uint32_t alphaOut = std::max(out >> 24, a);
          out = alphaOut << 24 | r << 16 | g << 8 | b;
        }
      }
      penX += glyph->AdvanceX;
    }
  }
  return picture;
}

NoticePicture RenderGauge(std::string_view label, int32_t done, int32_t total, int32_t width) {
  // The second line's room holds the bar.
  NoticePicture picture = RenderNotice(std::string(label) + "\n ", width, width);
  const int32_t barTop = picture.Height - kPad - static_cast<int32_t>(kFontPixels) + 2;
  const int32_t barBottom = picture.Height - kPad - 2;
  const int32_t barWidth = picture.Width - 2 * kPad;
  const int32_t filled = total > 0 ? barWidth * std::clamp(done, 0, total) / total : 0;
  for (int32_t y = barTop; y < barBottom; ++y) {
    for (int32_t x = 0; x < barWidth; ++x) {
      picture.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width) +
                     static_cast<std::size_t>(kPad + x)] = x < filled ? kBar : kBarTrack;
    }
  }
  return picture;
}

}  // namespace tavik
