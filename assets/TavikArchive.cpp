// The archive format: catalogue, payload rules, record readers, the walker
// and the writer. See TavikArchive.h.
#include "assets/TavikArchive.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "assets/TavikJpegError.h"

namespace tavik {

std::string_view RecordKindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::Jpeg: return "jpeg";
    case RecordKind::Dot: return "dot";
    case RecordKind::Texture: return "texture";
    case RecordKind::DotSpr: return "DotSpr";
    case RecordKind::RedDotSpr: return "RedDotSpr";
    case RecordKind::V3D: return "V3D";
  }
  return "?";
}

// Finds the entry by scanning, since file order is not picture order: picture 15 is step 1,
// picture 0 is step 32. The kind must be tested along with the slot because slot numbers are
// shared between kinds. For k = 0, a test of the slot alone would stop at step 20, which is dot
// animation 0. The pointer refers to the constant table, so it stays valid for the whole run.
const CatalogueEntry* CatalogueEntryOfPicture(int32_t k) {
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.Kind == RecordKind::Jpeg && e.Slot == k) return &e;
  }
  return nullptr;
}

// The result goes straight into ValidateJpegHeader as maxRows, where 0 means that no buffer limit
// applies.
int32_t LowMemoryBufferRows(const CatalogueEntry& entry) {
  return entry.Kind == RecordKind::Jpeg ? script::BufferRowsOfPicture(entry.Slot) : 0;
}

void AppendLE16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Shifting out the lowest byte first gives the file's byte order whatever the order of the host:
// 444 (0x1BC) becomes BC 01 00 00.
void AppendLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// ---- Dot frames -------------------------------------------------------------

FormatProblem UnpackDotFrame(std::span<const uint8_t> packed, TDotFrame& frame) {
  // This also refuses a frame that would unpack correctly but is stored wastefully, for instance
  // in many runs of one cell. ReadDotRecord relies on the same limit, as its staging buffer has
  // room for that many bytes and no more.
  if (packed.size() > static_cast<std::size_t>(kDotFrameCells)) {
    return "packed frame of " + std::to_string(packed.size()) + " bytes (at most 8480)";
  }
  const std::size_t L = packed.size();
  std::size_t i = 0;
  // i walks the packed bytes and o counts the cells written. o stays at or below kDotFrameCells,
  // so the unsigned subtraction kDotFrameCells - o further down cannot wrap.
  std::size_t o = 0;
  while (i < L) {
    const uint8_t b = packed[i];
    if (b == 255) {
      if (L - i < 3) return "packed frame ends inside a run at byte " + std::to_string(i);
      const std::size_t n = packed[i + 1];
      const uint8_t v = packed[i + 2];
      // A run of length 0 is legal and adds no cells, so its value byte is not checked: 255, 0, 9
      // is simply stepped over.
      if (n > 0 && v > kDotMaxSprite) return "cell value " + std::to_string(v) + " above 3 at byte " + std::to_string(i);
      // Tested against the room left before anything is written. With o = 8400, a run of 100 is
      // refused because 80 cells remain, while a run of 80 fills the frame exactly.
      if (n > kDotFrameCells - o) return "packed frame unpacks to more than 8480 cells";
      std::fill_n(frame.Cells.begin() + static_cast<std::ptrdiff_t>(o), n, v);
      o += n;
      i += 3;
    } else {
      if (b > kDotMaxSprite) return "cell value " + std::to_string(b) + " above 3 at byte " + std::to_string(i);
      if (o == static_cast<std::size_t>(kDotFrameCells)) return "packed frame unpacks to more than 8480 cells";
      frame.Cells[o++] = b;
      ++i;
    }
  }
  // Too many cells were caught inside the loop, so what is left to find here is a frame that came
  // out short.
  if (o != static_cast<std::size_t>(kDotFrameCells)) {
    return "packed frame unpacks to " + std::to_string(o) + " cells (not 8480)";
  }
  return std::nullopt;
}

// Takes the longest run of equal cells at each position, capped at 255 because the count is one
// byte. 300 equal cells become 255, 255, v and then 255, 45, v: 6 bytes. With cells of 0..3 no run
// takes more bytes than it has cells, so the result stays within the 8480 bytes that
// UnpackDotFrame accepts.
std::vector<uint8_t> PackDotFrame(const TDotFrame& frame) {
  std::vector<uint8_t> out;
  std::size_t i = 0;
  const std::size_t n = frame.Cells.size();
  while (i < n) {
    const uint8_t v = frame.Cells[i];
    std::size_t run = 1;
    while (i + run < n && run < 255 && frame.Cells[i + run] == v) ++run;
    // A run costs 3 bytes, so it pays from 4 equal cells on; 255 has no
    // single-byte form.
    if (run >= 4 || v == 255) {
      out.push_back(255);
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(v);
    } else {
      out.insert(out.end(), run, v);
    }
    i += run;
  }
  return out;
}

// ---- Sprites ----------------------------------------------------------------

FormatProblem ValidateSpriteSet(std::span<const uint8_t> payload) {
  // The size has to be settled first: the loop below reads at fixed offsets 0, 148 and 296 without
  // looking at the length again.
  if (payload.size() != static_cast<std::size_t>(kSpriteSetBytes)) {
    return "sprite set of " + std::to_string(payload.size()) + " bytes (not 444)";
  }
  for (int32_t s = 0; s < kDotMaxSprite; ++s) {
    const uint8_t* p = payload.data() + s * kSpriteRecordBytes;
    const uint16_t w = ReadLE16(p);
    const uint16_t h = ReadLE16(p + 2);
    // Only the sides are judged; any pixel value passes. After the 4 bytes of sides a 148-byte
    // record has 144 left, which is 36 words, enough for the largest sprite of 6 x 6.
    if (w < 1 || w > kDotSpriteMaxSide || h < 1 || h > kDotSpriteMaxSide) {
      return "sprite " + std::to_string(s + 1) + " is " + std::to_string(w) + " x " + std::to_string(h) +
             " (sides 1..6)";
    }
  }
  return std::nullopt;
}

TDotSpriteSet DecodeSpriteSet(std::span<const uint8_t, kSpriteSetBytes> payload) {
  TDotSpriteSet set;
  for (int32_t s = 0; s < kDotMaxSprite; ++s) {
    const uint8_t* p = payload.data() + s * kSpriteRecordBytes;
    TDotSprite& sp = set.Sprites[static_cast<std::size_t>(s)];
    sp.Width = ReadLE16(p);
    sp.Height = ReadLE16(p + 2);
    // The whole pixel array is read, whatever the width and height say, because the stored record
    // has a fixed size. Pixel 0 is at p + 4, pixel 1 at p + 8. EncodeSpriteSet writes the array
    // back in full the same way, so a decoded set encodes to the same bytes.
    for (std::size_t i = 0; i < sp.Pixels.size(); ++i) sp.Pixels[i] = ReadLE32(p + 4 + 4 * i);
  }
  return set;
}

// Mirrors DecodeSpriteSet field by field and does not check the sides; a set with a side outside
// 1..6 is written as it stands and is then refused by ValidateSpriteSet.
std::vector<uint8_t> EncodeSpriteSet(const TDotSpriteSet& set) {
  std::vector<uint8_t> out;
  out.reserve(kSpriteSetBytes);
  for (const TDotSprite& sp : set.Sprites) {
    AppendLE16(out, sp.Width);
    AppendLE16(out, sp.Height);
    for (uint32_t px : sp.Pixels) AppendLE32(out, px);
  }
  return out;
}

// ---- Texture ----------------------------------------------------------------

FormatProblem ValidateTexturePayload(std::span<const uint8_t> payload) {
  if (payload.size() < static_cast<std::size_t>(kTexturePayloadBytes)) {
    return "texture payload of " + std::to_string(payload.size()) + " bytes (at least 196608)";
  }
  return std::nullopt;
}

void TextureFromPayload(std::span<const uint8_t> payload, std::span<uint32_t, 65536> texels) {
  // A short payload leaves texels untouched, so a caller that has not run ValidateTexturePayload
  // cannot tell from the call that nothing was written.
  if (payload.size() < static_cast<std::size_t>(kTexturePayloadBytes)) return;
  constexpr int32_t kRowBytes = kTextureSide * 3;
  for (int32_t r = 0; r < kTextureSide; ++r) {
    // Rows are stored bottom first: texture row r is stored row 255 - r.
    const uint8_t* src = payload.data() + (kTextureSide - 1 - r) * kRowBytes;
    uint32_t* dst = texels.data() + r * kTextureSide;
    for (int32_t c = 0; c < kTextureSide; ++c) {
      // The first stored byte lands in the low 8 bits, so the bytes 10 20 30 (hex) give the word
      // 0x00302010.
      dst[c] = static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
               (static_cast<uint32_t>(src[2]) << 16);
      src += 3;
    }
  }
}

// Writes the rows in reverse, so that image row 0 starts at byte 255 * 768 = 195840 and row 255 at
// byte 0. The top byte of each word is dropped; TextureFromPayload brings it back as 0.
std::vector<uint8_t> TexturePayloadFromImage(std::span<const uint32_t, 65536> image) {
  std::vector<uint8_t> out(kTexturePayloadBytes);
  constexpr int32_t kRowBytes = kTextureSide * 3;
  for (int32_t r = 0; r < kTextureSide; ++r) {
    uint8_t* dst = out.data() + (kTextureSide - 1 - r) * kRowBytes;
    const uint32_t* src = image.data() + r * kTextureSide;
    for (int32_t c = 0; c < kTextureSide; ++c) {
      dst[0] = static_cast<uint8_t>(src[c]);
      dst[1] = static_cast<uint8_t>(src[c] >> 8);
      dst[2] = static_cast<uint8_t>(src[c] >> 16);
      dst += 3;
    }
  }
  return out;
}

// ---- V3D --------------------------------------------------------------------

FormatProblem ValidateV3DBody(std::span<const uint8_t> body) {
  if (body.size() < 4) return "V3D body of " + std::to_string(body.size()) + " bytes (no counts)";
  // The counts are read as signed words, so a stored 0x8000 is -32768 and is refused below, not
  // taken as 32768. Once both are known to be non-negative, the sizes and offsets that follow can
  // be computed from them.
  const int32_t v = ReadLE16s(body.data());
  const int32_t f = ReadLE16s(body.data() + 2);
  if (v < 0 || f < 0) return "V3D counts V = " + std::to_string(v) + ", F = " + std::to_string(f) + " (0..32767)";
  // At most 4 + 6 * 32767 * 2 bytes: no overflow in 64 bits.
  const int64_t need = 4 + 6 * static_cast<int64_t>(v) + 6 * static_cast<int64_t>(f);
  // A body longer than needed passes. With V = 8 and F = 12 the need is 4 + 48 + 72 = 124 bytes.
  if (static_cast<int64_t>(body.size()) < need) {
    return "V3D body of " + std::to_string(body.size()) + " bytes, its counts need " + std::to_string(need);
  }
  const uint8_t* faces = body.data() + 4 + 6 * static_cast<std::size_t>(v);
  // Runs over face words, not faces, hence i / 3 + 1 for the face number in the message. The size
  // test above guarantees that all 3F words are present. With F = 0 nothing is checked, so a body
  // of two zero counts is well formed; with V = 0 and any face, the first word already fails, as
  // no index lies in 1..0.
  for (int32_t i = 0; i < 3 * f; ++i) {
    const int32_t n = ReadLE16s(faces + 2 * i);
    if (n < 1 || n > v) {
      return "V3D face " + std::to_string(i / 3 + 1) + " names vertex " + std::to_string(n) + " (1.." +
             std::to_string(v) + ")";
    }
  }
  return std::nullopt;
}

// ---- JPEG header probe and encoder -----------------------------------------

namespace {

const char* ColorSpaceName(J_COLOR_SPACE cs) {
  switch (cs) {
    case JCS_GRAYSCALE: return "grayscale";
    case JCS_YCbCr: return "YCbCr";
    case JCS_RGB: return "RGB";
    case JCS_CMYK: return "CMYK";
    case JCS_YCCK: return "YCCK";
    default: return "unknown";
  }
}

// Reads the header into plain values; false with message set when it cannot
// be read. Only trivially destructible locals live across the setjmp.
bool ReadHeader(std::span<const uint8_t> stream, int32_t* dims, J_COLOR_SPACE* colorSpace, char* message) {
  jpeg_decompress_struct cinfo;
  JpegErrorJump err;
  cinfo.err = UseErrorJump(err);
  // An error inside libjpeg jumps back to this point and takes the branch. The jump target must be
  // set before the first libjpeg call that can fail, and creating the decompressor is one of
  // those.
  if (setjmp(err.Jump)) {
    // err lives in this function's frame, so its text has to be copied to the caller's buffer
    // before returning. That buffer must hold JMSG_LENGTH_MAX characters.
    std::memcpy(message, err.Message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // libjpeg reads from the caller's bytes without copying them, so the stream has to outlive
  // cinfo. It does here, since cinfo is destroyed before the function returns.
  jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
  // TRUE makes a stream that holds tables but no image an error instead of a success without
  // dimensions.
  jpeg_read_header(&cinfo, TRUE);
  dims[0] = static_cast<int32_t>(cinfo.image_width);
  dims[1] = static_cast<int32_t>(cinfo.image_height);
  dims[2] = cinfo.num_components;
  *colorSpace = cinfo.jpeg_color_space;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

JpegHeaderInfo ProbeJpegHeader(std::span<const uint8_t> stream) {
  JpegHeaderInfo info;
  // Answered before libjpeg is involved, as an empty span may carry a null pointer.
  if (stream.empty()) {
    info.Problem = "empty JPEG stream";
    return info;
  }
  char message[JMSG_LENGTH_MAX] = {};
  int32_t dims[3] = {};
  J_COLOR_SPACE cs = JCS_UNKNOWN;
  if (!ReadHeader(stream, dims, &cs, message)) {
    info.Problem = message;
    return info;
  }
  // Set only after the header was read. In the two early returns above the size fields stay 0 and
  // Problem holds the reason.
  info.Readable = true;
  info.Width = dims[0];
  info.Height = dims[1];
  info.Components = dims[2];
  info.ColorSpace = ColorSpaceName(cs);
  info.Colour = DecodesToColour(cs);
  return info;
}

FormatProblem ValidateJpegHeader(const JpegHeaderInfo& info, int32_t maxRows) {
  // Must come first: for an unreadable header the other fields hold their defaults, and the width
  // test would report a picture 0 pixels wide instead of libjpeg's message.
  if (!info.Readable) return "JPEG header unreadable: " + info.Problem;
  if (info.Width != kPictureWidth) {
    return "JPEG " + std::to_string(info.Width) + " pixels wide (not " + std::to_string(kPictureWidth) + ")";
  }
  if (!info.Colour) return "JPEG colour space " + info.ColorSpace + " cannot be decoded to colour";
  if (info.Height < 1 || info.Height > kMaxPictureRows) {
    return "JPEG " + std::to_string(info.Height) + " rows high (1.." + std::to_string(kMaxPictureRows) + ")";
  }
  // A second, tighter limit for pictures that are decoded into a fixed buffer. A picture of 1000
  // rows passes the general limit of 4096 but fails when maxRows is 850. With maxRows at 0 this
  // test is skipped.
  if (maxRows > 0 && info.Height > maxRows) {
    return "JPEG " + std::to_string(info.Height) + " rows high, its decode buffer holds " + std::to_string(maxRows);
  }
  return std::nullopt;
}

namespace {

// Compresses prepared scanlines; false when libjpeg failed.
bool CompressRows(const uint8_t* rows, int32_t width, int32_t height, int32_t components, int32_t quality,
                  unsigned char** out, unsigned long* outSize) {
  jpeg_compress_struct cinfo;
  JpegErrorJump err;
  cinfo.err = UseErrorJump(err);
  if (setjmp(err.Jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // The caller passes a null pointer in *out, which tells libjpeg to allocate the output with
  // malloc and enlarge it as needed. The final buffer and its size are handed back through out and
  // outSize.
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The order matters: the defaults are chosen from in_color_space, so that must be set already,
  // and they include a quality of their own, so jpeg_set_quality has to follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
  // jpeg_write_scanlines advances next_scanline itself, which is why the loop has no counter. The
  // const_cast is needed because libjpeg's row type is not const, although it only reads the
  // samples.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rows + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(std::span<const uint32_t> pixels, int32_t width, int32_t height, int32_t quality,
                                bool gray) {
  // The signs are tested before the casts, since a negative width would turn into a huge unsigned
  // number. Pixels beyond width x height are allowed and ignored.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("EncodeJpeg: image smaller than width x height");
  }
  const int32_t components = gray ? 1 : 3;
  std::vector<uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                            static_cast<std::size_t>(components));
  uint8_t* d = rows.data();
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i) {
    const uint32_t px = pixels[i];
    // libjpeg wants bytes in the order red, green, blue, so the word is taken apart from the top:
    // 0x00112233 gives 11 22 33, or the single byte 22 when gray is set.
    if (gray) {
      *d++ = static_cast<uint8_t>(px >> 8);
    } else {
      *d++ = static_cast<uint8_t>(px >> 16);
      *d++ = static_cast<uint8_t>(px >> 8);
      *d++ = static_cast<uint8_t>(px);
    }
  }
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool ok = CompressRows(rows.data(), width, height, components, quality, &out, &outSize);
  std::vector<uint8_t> result;
  if (ok && out != nullptr) result.assign(out, out + outSize);
  // The buffer came from libjpeg's malloc, so it is released with free, not delete. This happens
  // before the throw below, so a failure reported there does not keep it.
  std::free(out);
  if (!ok) throw std::runtime_error("EncodeJpeg: libjpeg failed");
  return result;
}

// ---- Sources and record readers --------------------------------------------

int32_t MemorySource::Read(std::span<uint8_t> out) {
  // FPos never passes the end of FBytes, because Read adds at most what is left; so this unsigned
  // subtraction cannot wrap.
  const std::size_t left = FBytes.size() - FPos;
  const std::size_t count = std::min(out.size(), left);
  // An empty span may hold a null pointer, which memcpy must not be given
  // even for zero bytes.
  if (count > 0) std::memcpy(out.data(), FBytes.data() + FPos, count);
  FPos += count;
  // A read that asks for too much still delivers what there is and moves to the end. With 6 bytes
  // left and 8 asked for, 6 are copied, the source is then empty and the result is 100.
  return out.size() > left ? kReadPastEndCode : 0;
}

namespace {

std::optional<RecordError> ReadInt32(ByteSource& src, int32_t& value, const char* what) {
  std::array<uint8_t, 4> b{};
  // On failure value keeps what it held before, but bytes that were there may already have been
  // consumed.
  if (const int32_t code = src.Read(b); code != 0) {
    return RecordError{code, std::string("cut short in its ") + what};
  }
  value = ReadLE32s(b.data());
  return std::nullopt;
}

// A length read from the file, checked before anything is allocated for it.
std::optional<RecordError> CheckLength(const ByteSource& src, int64_t length, const char* what) {
  if (length < 0) return RecordError{kFormatBreakCode, std::string("negative ") + what + " " + std::to_string(length)};
  // A length equal to the bytes left is fine, as a record may end exactly at the end of the
  // source. A length of 0 passes too.
  if (length > src.Remaining()) {
    return RecordError{kReadPastEndCode, std::string(what) + " " + std::to_string(length) + " but only " +
                                             std::to_string(src.Remaining()) + " bytes left"};
  }
  return std::nullopt;
}

}  // namespace

// The fields are filled in before the length is judged, so after a refused length the header still
// shows what was stored. WalkArchive copies it into its report in that case as well.
std::optional<RecordError> ReadBlobHeader(ByteSource& src, BlobHeader& header) {
  if (auto e = ReadInt32(src, header.Tag, "tag")) return e;
  if (auto e = ReadInt32(src, header.Length, "length")) return e;
  return CheckLength(src, header.Length, "length");
}

std::optional<RecordError> ReadBlobPayload(ByteSource& src, const BlobHeader& header, std::vector<uint8_t>& payload) {
  // Checked again because the header comes from the caller and the next line allocates by it; a
  // negative length cast to size_t would ask for an enormous vector.
  if (auto e = CheckLength(src, header.Length, "length")) return e;
  payload.resize(static_cast<std::size_t>(header.Length));
  if (const int32_t code = src.Read(payload); code != 0) return RecordError{code, "cut short in its payload"};
  return std::nullopt;
}

std::optional<RecordError> ReadDotRecord(ByteSource& src, TDotAnim& anim, DotRecordLayout* layout) {
  DotRecordLayout local;
  DotRecordLayout& out = layout ? *layout : local;
  // Resets a layout the caller may have used before. Delimited in particular must start as false,
  // since each early return below relies on it.
  out = DotRecordLayout{};
  std::vector<TDotFrame>& frames = anim.Frames();
  frames.clear();
  if (auto e = ReadInt32(src, out.FrameCount, "frame count")) return e;
  const int32_t count = out.FrameCount;
  if (count < 0) return RecordError{kFormatBreakCode, "negative frame count " + std::to_string(count)};
  // Every frame needs at least its 4-byte length.
  if (static_cast<int64_t>(count) * 4 > src.Remaining()) {
    return RecordError{kReadPastEndCode, "frame count " + std::to_string(count) + " but only " +
                                             std::to_string(src.Remaining()) + " bytes left"};
  }
  // Room for as many frames as the bytes left could hold well formed; a
  // hostile count cannot make this larger than the file allows.
  frames.reserve(static_cast<std::size_t>(std::min<int64_t>(count, src.Remaining() / kMinDotFrameRecordBytes)));
  // A frame that breaks the packing rules still has all its bytes; reading
  // on to the record's end lets the walker carry on with the next record.
  // The first failure is the one reported, so after it frames are only
  // read past, not unpacked.
  std::optional<RecordError> first;
  std::array<uint8_t, kDotFrameCells> staging{};
  auto frameName = [](int32_t f) { return "frame " + std::to_string(f) + ": "; };
  for (int32_t f = 0; f < count; ++f) {
    int32_t length = 0;
    if (auto e = ReadInt32(src, length, "packed length")) {
      e->What = frameName(f) + e->What;
      // Without the length there is no way to find the next frame, so reading stops here with
      // Delimited still false. An earlier format break takes precedence over this error.
      return first ? first : e;
    }
    // Noted before it is checked, so the list also shows a negative or oversized length that ends
    // the reading.
    out.PackedLengths.push_back(length);
    if (auto e = CheckLength(src, length, "packed length")) {
      e->What = frameName(f) + e->What;
      return first ? first : e;
    }
    // Has to be caught before the read, because staging holds 8480 bytes; UnpackDotFrame's own
    // size test would come too late.
    if (length > kDotFrameCells && !first) {
      first = RecordError{kFormatBreakCode, frameName(f) + "packed length " + std::to_string(length) + " (at most 8480)"};
    }
    if (first) {
      // Skipped through the staging buffer; CheckLength has made sure the
      // bytes are there.
      for (int32_t left = length; left > 0;) {
        // Reads in pieces no larger than the buffer: a length of 20000 is passed over as 8480,
        // 8480 and 3040 bytes.
        const int32_t n = std::min(left, kDotFrameCells);
        if (src.Read(std::span<uint8_t>(staging.data(), static_cast<std::size_t>(n))) != 0) return first;
        left -= n;
      }
      continue;
    }
    const std::span<uint8_t> packed(staging.data(), static_cast<std::size_t>(length));
    if (const int32_t code = src.Read(packed); code != 0) return RecordError{code, frameName(f) + "cut short"};
    // Unpacked straight into the animation's own frame, which is taken off
    // again when the packing breaks the rules.
    if (auto problem = UnpackDotFrame(packed, frames.emplace_back())) {
      // The good frames before this one stay in the animation, and no frame after it is added, so
      // on failure the animation can hold fewer frames than FrameCount says.
      frames.pop_back();
      first = RecordError{kFormatBreakCode, frameName(f) + *problem};
    }
  }
  // Reached once the bytes of all frames have been passed, also when first holds a format break.
  // That is how WalkArchive tells a bad record it can step over from one where it has to stop.
  out.Delimited = true;
  return first;
}

// ---- Walker -----------------------------------------------------------------

bool ArchiveWalk::Ok() const {
  // A walk that stopped early lists fewer records, which the count reveals even if it were asked
  // alone. Notes and trailing bytes do not make an archive fail.
  if (Records.size() != static_cast<std::size_t>(kArchiveRecordCount)) return false;
  return std::all_of(Records.begin(), Records.end(), [](const RecordInfo& r) { return r.Problems.empty(); });
}

ArchiveWalk WalkArchive(std::span<const uint8_t> bytes) {
  ArchiveWalk walk;
  walk.FileBytes = static_cast<int64_t>(bytes.size());
  MemorySource src(bytes);
  for (const CatalogueEntry& entry : kCatalogue) {
    RecordInfo info;
    info.Step = entry.Step;
    info.Kind = entry.Kind;
    info.Slot = entry.Slot;
    info.Offset = src.Offset();
    bool delimited = true;
    // A record collects at most one problem: a fatal one clears delimited, which skips the payload
    // checks, and a dot record reports just its first failure. So Code always belongs to the text
    // in Problems.
    auto fail = [&](const RecordError& e, bool fatal) {
      info.Code = e.Code;
      info.Problems.push_back(e.What);
      if (fatal) delimited = false;
    };
    if (entry.Kind == RecordKind::Dot) {
      TDotAnim anim;
      DotRecordLayout layout;
      if (auto e = ReadDotRecord(src, anim, &layout)) fail(*e, false);
      // The layout decides here, which is why the call to fail above passes false: a record with a
      // broken frame may still have a known end.
      delimited = layout.Delimited;
      info.FrameCount = layout.FrameCount;
      info.FrameLengths = std::move(layout.PackedLengths);
      const int32_t least = script::FramesNeeded(entry.Slot);
      if (info.Problems.empty() && info.FrameCount < least) {
        // The loader accepts it; the scenes would draw nothing for the
        // missing frames. Worth a note, not a failure.
        info.Notes.push_back(std::to_string(info.FrameCount) + " frames; its scenes draw " + std::to_string(least));
      }
    } else {
      BlobHeader header;
      std::vector<uint8_t> payload;
      if (auto e = ReadBlobHeader(src, header)) {
        fail(*e, true);
      } else if (auto e2 = ReadBlobPayload(src, header, payload)) {
        fail(*e2, true);
      }
      info.Tag = header.Tag;
      info.Length = header.Length;
      if (delimited) {
        FormatProblem problem;
        switch (entry.Kind) {
          case RecordKind::Jpeg: {
            info.Jpeg = ProbeJpegHeader(payload);
            problem = ValidateJpegHeader(*info.Jpeg, LowMemoryBufferRows(entry));
            break;
          }
          case RecordKind::Texture: problem = ValidateTexturePayload(payload); break;
          case RecordKind::DotSpr:
          case RecordKind::RedDotSpr: problem = ValidateSpriteSet(payload); break;
          case RecordKind::V3D: problem = ValidateV3DBody(payload); break;
          // Dot records took the other branch; the case is listed so that the switch names each
          // kind.
          case RecordKind::Dot: break;
        }
        if (problem) fail(RecordError{kFormatBreakCode, *problem}, false);
      }
    }
    // Measured from the source's position, so a record that was cut short counts the bytes really
    // consumed. A complete blob record gives 8 + Length.
    info.TotalBytes = src.Offset() - info.Offset;
    walk.Records.push_back(std::move(info));
    // The format has no index or marker to search for, so once a record's end is unknown, the
    // start of the next one is unknown too.
    if (!delimited) break;
  }
  if (walk.Records.size() == static_cast<std::size_t>(kArchiveRecordCount)) walk.TrailingBytes = src.Remaining();
  return walk;
}

// ---- Writer -----------------------------------------------------------------

void AppendBlobRecord(std::vector<uint8_t>& out, std::span<const uint8_t> payload, int32_t tag) {
  AppendLE32(out, static_cast<uint32_t>(tag));
  AppendLE32(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

void AppendDotRecord(std::vector<uint8_t>& out, std::span<const std::vector<uint8_t>> packedFrames) {
  // The count is taken from the span and each length from its frame, so the record can be
  // delimited even when the packed bytes themselves are deliberately malformed.
  AppendLE32(out, static_cast<uint32_t>(packedFrames.size()));
  for (const std::vector<uint8_t>& f : packedFrames) {
    AppendLE32(out, static_cast<uint32_t>(f.size()));
    out.insert(out.end(), f.begin(), f.end());
  }
}

const CatalogueEntry* ArchiveWriter::NextEntry() const {
  return Complete() ? nullptr : &kCatalogue[static_cast<std::size_t>(FNext)];
}

// Each Add method passes through this before it appends anything, so a call in the wrong order
// throws with Bytes() and NextStep() unchanged. Complete() is tested first because kCatalogue has
// no element at index 45.
void ArchiveWriter::Expect(RecordKind kind) {
  if (Complete()) throw std::logic_error("ArchiveWriter: all 45 records are written");
  const CatalogueEntry& e = kCatalogue[static_cast<std::size_t>(FNext)];
  if (e.Kind != kind) {
    throw std::logic_error("ArchiveWriter: step " + std::to_string(e.Step) + " is a " +
                           std::string(RecordKindName(e.Kind)) + " record, not " + std::string(RecordKindName(kind)));
  }
}

void ArchiveWriter::AddJpeg(std::span<const uint8_t> stream) {
  Expect(RecordKind::Jpeg);
  // NextStep() must be read before FNext moves on, so that the tag carries this record's own step.
  // For step 1 it is 0x014B5654, stored as 54 56 4B 01. The stream is not inspected;
  // ProbeJpegHeader and ValidateJpegHeader are there for that.
  AppendBlobRecord(FBytes, stream, TagFor(NextStep()));
  ++FNext;
}

void ArchiveWriter::AddDot(const TDotAnim& anim) {
  Expect(RecordKind::Dot);
  std::vector<std::vector<uint8_t>> packed;
  packed.reserve(anim.Frames().size());
  for (const TDotFrame& f : anim.Frames()) packed.push_back(PackDotFrame(f));
  AppendDotRecord(FBytes, packed);
  ++FNext;
}

void ArchiveWriter::AddTexture(std::span<const uint8_t> payload) {
  Expect(RecordKind::Texture);
  AppendBlobRecord(FBytes, payload, TagFor(NextStep()));
  ++FNext;
}

void ArchiveWriter::AddTextureImage(std::span<const uint32_t, 65536> image) {
  // The kind check, the append and the step forward are all done by AddTexture, so FNext must not
  // be advanced here as well.
  AddTexture(TexturePayloadFromImage(image));
}

void ArchiveWriter::AddSpriteSet(const TDotSpriteSet& set) {
  const CatalogueEntry* e = NextEntry();
  // Any other situation falls back to DotSpr, which makes Expect throw: NextEntry() is null when
  // the archive is complete, and a different kind does not match.
  const RecordKind kind = (e && e->Kind == RecordKind::RedDotSpr) ? RecordKind::RedDotSpr : RecordKind::DotSpr;
  Expect(kind);
  AppendBlobRecord(FBytes, EncodeSpriteSet(set), TagFor(NextStep()));
  ++FNext;
}

// Fills step 45, the last one, after which Complete() is true and further Add calls throw. The
// body is written unchecked; ValidateV3DBody tells whether it is well formed.
void ArchiveWriter::AddV3D(std::span<const uint8_t> body) {
  Expect(RecordKind::V3D);
  AppendBlobRecord(FBytes, body, TagFor(NextStep()));
  ++FNext;
}

}  // namespace tavik
