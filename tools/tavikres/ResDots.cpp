/*
 * Turns drawn dot animations into packed frames, from text or from a folder of images, and packed
 * frames back into text. The text reader goes line by line and keeps one open frame, which is
 * stored when the next header or the end of the text closes it. The writer unpacks and repacks
 * each frame to choose a form that reads back to the same bytes. The folder reader sorts the file
 * names and averages each image into cells before packing it. Reader and writer both track the
 * previous frame's cells and must do so alike, or "same" would repeat the wrong frame.
 */
#include "tools/tavikres/ResDots.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

#include "assets/TavikArchive.h"
#include "tools/tavikres/ResError.h"

namespace tavik {

namespace {

// Layout of the written text only: the reader takes a packed frame's bytes in lines of any length.
constexpr int32_t kHexBytesPerLine = 32;
// Brightness quarters: 256 / 4 levels of cell value.
constexpr int32_t kBrightnessPerLevel = 64;

// Text of nothing but white space gives an empty string, since both ends meet at s.size(). The
// casts matter because isspace is undefined for negative char values.
std::string Trim(const std::string& s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One frame while it is being read: drawn rows, or packed bytes.
struct FrameInProgress {
  // Rows uses Cells and RowsRead, Packed uses the byte list. A "same" frame is a Rows frame whose
  // cells are copied in.
  enum class Form { Rows, Packed } Shape = Form::Rows;
  TDotFrame Cells{};
  int32_t RowsRead = 0;
  std::vector<uint8_t> Packed;
};

}  // namespace

PackedFrames ReadDotText(const std::string& text, const std::string& name) {
  PackedFrames frames;
  std::optional<FrameInProgress> current;
  // Cells that "same" would repeat. Empty before the first frame is finished and after packed
  // bytes that do not unpack.
  std::optional<TDotFrame> previousCells;

  // Closes the open frame, if there is one. It has to run before a header is checked, because
  // frames.size() is then the number the new frame must carry.
  auto finish = [&]() {
    if (!current) return;
    if (current->Shape == FrameInProgress::Form::Rows) {
      frames.push_back(PackDotFrame(current->Cells));
      previousCells = current->Cells;
    } else {
      frames.push_back(current->Packed);
      // A following "same" repeats what the packed bytes draw.
      TDotFrame cells{};
      // A true result means the bytes cannot be drawn. The frame is stored all the same, but a
      // "same" after it is refused.
      if (UnpackDotFrame(current->Packed, cells)) {
        previousCells.reset();
      } else {
        previousCells = cells;
      }
    }
    current.reset();
  };

  size_t start = 0;
  int32_t lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline; start then lands past the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    // Trimming also drops the carriage return of CRLF text. Indentation goes too, so a row's first
    // visible character is always column 0.
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    const std::string where = name + ":" + std::to_string(lineNumber);
    if (line.empty() || line[0] == '#') continue;

    // White space must follow the word, so "frame0" is no header; it is taken as cell data and
    // rejected there.
    if (line.rfind("frame", 0) == 0 && (line.size() == 5 || std::isspace(static_cast<unsigned char>(line[5])))) {
      finish();
      std::vector<std::string> words;
      size_t i = 5;
      while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
      }
      const std::string expected = std::to_string(frames.size());
      // Compared as text, so "frame 01" does not pass for frame 1.
      if (words.empty() || words[0] != expected) {
        throw ResError(where + ": expected \"frame " + expected +
                       "\" (frames are numbered from 0 in order)");
      }
      if (words.size() > 2) throw ResError(where + ": too many words after \"frame\"");
      current.emplace();
      if (words.size() == 2) {
        if (words[1] == "same") {
          if (!previousCells) {
            throw ResError(where + ": \"same\" needs a readable frame before it");
          }
          current->Cells = *previousCells;
          current->RowsRead = kDotRows;  // no rows may follow
        } else if (words[1] == "packed") {
          current->Shape = FrameInProgress::Form::Packed;
        } else {
          throw ResError(where + ": unknown frame form '" + words[1] + "' (same or packed)");
        }
      }
      continue;
    }

    if (!current) throw ResError(where + ": cells before the first \"frame\" line");
    if (current->Shape == FrameInProgress::Form::Packed) {
      for (size_t i = 0; i < line.size();) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
          ++i;
          continue;
        }
        const int hi = HexValue(line[i]);
        // A digit at the end of the line has no partner and gets -1. Pairs may touch ("ff04") but
        // not be split by a space or a line break.
        const int lo = i + 1 < line.size() ? HexValue(line[i + 1]) : -1;
        if (hi < 0 || lo < 0) throw ResError(where + ": packed bytes must be hexadecimal pairs");
        current->Packed.push_back(static_cast<uint8_t>(hi * 16 + lo));
        i += 2;
      }
      continue;
    }
    if (current->RowsRead >= kDotRows) {
      throw ResError(where + ": frame " + std::to_string(frames.size()) + " has more than " +
                     std::to_string(kDotRows) + " rows");
    }
    if (line.size() > static_cast<size_t>(kDotColumns)) {
      throw ResError(where + ": row longer than " + std::to_string(kDotColumns) + " cells");
    }
    for (size_t x = 0; x < line.size(); ++x) {
      const char c = line[x];
      uint8_t v = 0;
      if (c == '.' || c == '0') {
        v = 0;
      } else if (c >= '1' && c <= '3') {
        v = static_cast<uint8_t>(c - '0');
      } else {
        throw ResError(where + ": cell " + std::to_string(x + 1) + " is '" + std::string(1, c) +
                       "'; cells are '.', '0', '1', '2' or '3'");
      }
      // Cells start at zero, so the columns after a short row and the rows never given stay empty.
      current->Cells.Set(static_cast<int32_t>(x), current->RowsRead, v);
    }
    ++current->RowsRead;
  }
  finish();
  return frames;
}

// Picks a form for each frame: "packed" if standard packing would not give its bytes back, "same"
// if it draws what the frame before drew, and rows otherwise.
std::string WriteDotText(std::span<const std::vector<uint8_t>> frames, const std::string& title) {
  std::string out;
  out += "# " + title + ": " + std::to_string(frames.size()) + " frames\n";
  out += "# Rows of cells: '.' empty, 1..3 sprite; \"same\" repeats the previous frame;\n";
  out += "# \"packed\" frames keep stored bytes that differ from the standard packing.\n";
  std::optional<TDotFrame> previous;
  for (size_t f = 0; f < frames.size(); ++f) {
    const std::vector<uint8_t>& packed = frames[f];
    TDotFrame cells{};
    const bool readable = !UnpackDotFrame(packed, cells);
    const bool standard = readable && PackDotFrame(cells) == packed;
    out += "frame " + std::to_string(f);
    if (!standard) {
      out += " packed\n";
      for (size_t i = 0; i < packed.size(); ++i) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += kHex[packed[i] >> 4];
        out += kHex[packed[i] & 15];
        // Breaks after every 32nd byte and after the last: 33 bytes make lines of 32 and 1, and 64
        // bytes make two lines with no blank one after them.
        out += ((i + 1) % kHexBytesPerLine == 0 || i + 1 == packed.size()) ? '\n' : ' ';
      }
      // A following "same" repeats what these bytes draw.
      previous = readable ? std::optional<TDotFrame>(cells) : std::nullopt;
      continue;
    }
    // The cells are equal, so previous already holds the right value and needs no update.
    if (previous && previous->Cells == cells.Cells) {
      out += " same\n";
      continue;
    }
    out += '\n';
    // Stays -1 for an empty frame, which is then written as a header with no rows.
    int32_t lastRow = -1;
    for (int32_t y = 0; y < kDotRows; ++y) {
      for (int32_t x = 0; x < kDotColumns; ++x) {
        if (cells.At(x, y) != 0) lastRow = y;
      }
    }
    for (int32_t y = 0; y <= lastRow; ++y) {
      // Trailing dots are cut, but one is kept in an empty row: the reader skips blank lines, so
      // the rows below would otherwise move up.
      std::string row;
      for (int32_t x = 0; x < kDotColumns; ++x) {
        const uint8_t v = cells.At(x, y);
        row += v == 0 ? '.' : static_cast<char>('0' + v);
      }
      while (row.size() > 1 && row.back() == '.') row.pop_back();
      out += row + '\n';
    }
    previous = cells;
  }
  return out;
}

TDotFrame DotFrameFromImage(const RgbaImage& image, const std::string& name, const std::optional<FitChoice>& fit) {
  TDotFrame frame{};
  int32_t block = 0;
  if (image.Width == kDotColumns && image.Height == kDotRows) {
    block = 1;
  } else if (image.Width == kDotColumns * kDotCellPixels && image.Height == kDotRows * kDotCellPixels) {
    block = kDotCellPixels;
  } else if (fit) {
    // The height is fixed, so even fit=width yields 80 rows, and the nested call takes the
    // one-pixel branch and goes no deeper. With fit=cover a 200 x 100 image is scaled to 160 x 80
    // and loses 27 columns on each side.
    const FitBox cells{kDotColumns, kDotRows, true, FitAlign::Centre};
    return DotFrameFromImage(
        FitImage(image, PlaceFit(image.Width, image.Height, *fit, cells), FitMixing::Levels), name);
  } else {
    throw ResError(name + ": frame image is " + std::to_string(image.Width) + " x " +
                   std::to_string(image.Height) + "; it must be 106 x 80 or 636 x 480 (" + kFitChoices + ")");
  }
  const int32_t area = block * block;
  for (int32_t y = 0; y < kDotRows; ++y) {
    for (int32_t x = 0; x < kDotColumns; ++x) {
      int32_t sum = 0;
      for (int32_t by = 0; by < block; ++by) {
        for (int32_t bx = 0; bx < block; ++bx) {
          sum += PixelBrightness(image.Pixel(x * block + bx, y * block + by));
        }
      }
      // Rounded mean, so a block drawn in one grey keeps that grey's level.
      const int32_t brightness = (sum + area / 2) / area;
      // With 18 pixels at 63 and 18 at 64 the sum is 2286, the rounded mean (2286 + 18) / 36 = 64,
      // and the level 1; a truncated mean of 63 would give 0. Brightness 255 gives 3, the highest
      // level.
      frame.Set(x, y, static_cast<uint8_t>(brightness / kBrightnessPerLevel));
    }
  }
  return frame;
}

bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      size_t ie = i;
      size_t je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
      // Compare by value without converting: skip leading zeros, then the
      // longer run is larger, then the digits decide.
      size_t is = i;
      size_t js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      // For "frame2" and "frame10" the runs are 1 and 2 digits long, so 2 comes first. The
      // skipping of zeros leaves at least one digit, so "000" counts as a single 0.
      if (ie - is != je - js) return ie - is < je - js;
      const int c = a.compare(is, ie - is, b, js, je - js);
      if (c != 0) return c < 0;
      // Puts "frame2" before "frame02", and decides at once, whatever follows the digits.
      if (ie - i != je - j) return ie - i < je - j;  // fewer leading zeros first
      i = ie;
      j = je;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One name has run out here, so the shorter rest comes first. Equal names give false, as
  // std::sort requires.
  return a.size() - i < b.size() - j;
}

// Looks at the name alone, so a folder called "x.png" passes too; ReadDotFolder tests for a
// regular file itself.
bool IsFrameImageFile(const std::filesystem::path& path) {
  static constexpr std::array<std::string_view, 8> kImageExtensions{".png", ".jpg", ".jpeg", ".bmp",
                                                                    ".gif", ".tga", ".ppm",  ".pgm"};
  return std::find(kImageExtensions.begin(), kImageExtensions.end(), LowerExtension(path)) != kImageExtensions.end();
}

PackedFrames ReadDotFolder(const std::filesystem::path& folder, const std::optional<FitChoice>& fit) {
  std::error_code ec;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(folder, ec), endIt; !ec && it != endIt; it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    const std::string file = p.filename().string();
    if (file.empty() || file[0] == '.') continue;
    if (!IsFrameImageFile(p)) continue;
    std::error_code fileEc;
    // A separate error code, so a file whose status cannot be read is skipped without ending the
    // listing.
    if (!it->is_regular_file(fileEc)) continue;
    names.push_back(file);
  }
  // Tested before the empty check, so a failed listing is not reported as a folder without images,
  // nor a partial list packed.
  if (ec) throw ResError(folder.string() + ": cannot list the folder: " + ec.message());
  if (names.empty()) throw ResError(folder.string() + ": no frame images in the folder");
  // Directory order is unspecified, and the sorted position alone numbers the frames: frame2 and
  // frame10 by themselves become frames 0 and 1.
  std::sort(names.begin(), names.end(), NaturalLess);
  PackedFrames frames;
  frames.reserve(names.size());
  for (const std::string& file : names) {
    const std::filesystem::path path = folder / file;
    frames.push_back(PackDotFrame(DotFrameFromImage(ReadImageFile(path), path.string(), fit)));
  }
  return frames;
}

}  // namespace tavik
