// The archive tool end to end: a complete set of small input files is packed,
// checked, unpacked and packed again; broken archives and broken input files
// are fed to the real binary, whose exit codes and messages are its contract.
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assets/TavikArchive.h"
#include "tools/tavikres/ResCommands.h"
#include "tools/tavikres/ResDots.h"
#include "tools/tavikres/ResError.h"
#include "tools/tavikres/ResImage.h"
#include "tools/tavikres/ResObject.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct ToolRun {
  int Exit = -1;
  bool Signalled = false;
  std::string Out;
  std::string Err;
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  const std::string s = ReadText(p);
  return {s.begin(), s.end()};
}

// Runs the tool with its output captured in files beside `work`.
ToolRun RunTool(const fs::path& work, const std::string& args) {
  const fs::path out = work / "stdout.txt";
  const fs::path err = work / "stderr.txt";
  const std::string command = std::string(TAVIK_TEST_RUN TAVIKRES_PATH) + " " + args + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  ToolRun run;
  run.Signalled = WIFSIGNALED(status);
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadText(out);
  run.Err = ReadText(err);
  return run;
}

fs::path FreshFolder(const std::string& name) {
  static std::atomic<int> counter{0};
  const fs::path p = fs::temp_directory_path() /
                     ("tavikres_test_" + std::to_string(::getpid()) + "_" + name + "_" + std::to_string(counter++));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// A 640-wide picture whose colours depend on the slot, so pictures differ.
std::vector<uint8_t> PicturePng(int32_t height, int32_t seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(640 * height) * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < 640; ++x) {
      uint8_t* p = &rgb[static_cast<size_t>((y * 640 + x) * 3)];
      p[0] = static_cast<uint8_t>(x / 3 + seed * 7);
      p[1] = static_cast<uint8_t>(y / 4);
      p[2] = static_cast<uint8_t>(seed * 40);
    }
  }
  return EncodePngRgb(640, height, rgb);
}

std::vector<uint8_t> PictureJpeg(int32_t width, int32_t height, int32_t seed) {
  std::vector<uint32_t> words(static_cast<size_t>(width * height));
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(i * 2654435761u + seed) & 0xFFFFFF;
  return EncodeJpeg(words, width, height, 80);
}

int32_t PictureRows(int32_t k) {
  switch (k) {
    case 2: case 24: case 25: case 27: case 28: return 844;
    case 29: return 800;
    case 31: return 2340;
    default: return 480;
  }
}

// Text form of an animation of `frames` frames: a drawn first frame, a
// second one, then repeats.
std::string DotText(int32_t frames) {
  std::string t = "# test animation\nframe 0\n1.2.3\n.\n..3\n";
  for (int32_t f = 1; f < frames; ++f) {
    t += "frame " + std::to_string(f) + (f == 1 ? "\n" + std::string(106, '2') + "\n" : " same\n");
  }
  return t;
}

// The frame-image cell value for folder frames: brightness quarter of a
// pattern that depends on the frame.
uint8_t FolderCell(int32_t f, int32_t x, int32_t y) { return static_cast<uint8_t>((x + y + f) % 4); }

// Writes every input file and the manifest into `dir`; the manifest lines
// come in reverse catalogue order, to show that order does not matter.
void WriteInputs(const fs::path& dir) {
  std::vector<std::string> lines;
  for (int32_t k = 0; k < 32; ++k) {
    if (k >= 17 && k <= 19) continue;
    if (k % 3 == 0) {
      // Stored unchanged: already a 640-wide colour JPEG, no quality given.
      WriteBytes(dir / "pictures" / ("p" + std::to_string(k) + ".jpg"), PictureJpeg(640, PictureRows(k), k));
      lines.push_back("picture " + std::to_string(k) + " pictures/p" + std::to_string(k) + ".jpg");
    } else {
      WriteBytes(dir / "pictures" / ("p" + std::to_string(k) + ".png"), PicturePng(PictureRows(k), k));
      lines.push_back("picture " + std::to_string(k) + " pictures/p" + std::to_string(k) + ".png quality=" +
                      std::to_string(50 + k));
    }
  }
  for (int32_t d = 0; d < 12; ++d) {
    if (d == 8) {
      // A folder of frame images, 636 x 480 for even frames and 106 x 80 for
      // odd ones, named so that plain text order would be wrong.
      for (int32_t f = 0; f < 10; ++f) {
        const int32_t block = f % 2 == 0 ? 6 : 1;
        const int32_t w = 106 * block;
        const int32_t h = 80 * block;
        std::vector<uint8_t> rgb(static_cast<size_t>(w * h) * 3);
        for (int32_t y = 0; y < h; ++y) {
          for (int32_t x = 0; x < w; ++x) {
            const uint8_t grey = static_cast<uint8_t>(FolderCell(f, x / block, y / block) * 85);
            std::fill_n(&rgb[static_cast<size_t>((y * w + x) * 3)], 3, grey);
          }
        }
        WriteBytes(dir / "anim8" / ("frame" + std::to_string(f) + ".png"), EncodePngRgb(w, h, rgb));
      }
      lines.push_back("dots 8 anim8/   # a folder");
      continue;
    }
    std::string text = DotText(script::FramesNeeded(d));
    if (d == 5) {
      // A frame stored with a zero-length run in front of the standard
      // packing: legal, and kept byte for byte.
      TDotFrame empty{};
      std::vector<uint8_t> packed{255, 0, 2};
      const std::vector<uint8_t> standard = PackDotFrame(empty);
      packed.insert(packed.end(), standard.begin(), standard.end());
      text += "frame " + std::to_string(script::FramesNeeded(5)) + " packed\n";
      for (uint8_t b : packed) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", b);
        text += hex;
      }
      text += "\n";
    }
    WriteText(dir / "dots" / ("a" + std::to_string(d) + ".txt"), text);
    lines.push_back("dots " + std::to_string(d) + " dots/a" + std::to_string(d) + ".txt");
  }
  // Sprites: the dot set 3 x (6 x 6), the red set with its own sizes.
  std::vector<uint8_t> dot(18 * 6 * 3);
  for (size_t i = 0; i < dot.size(); ++i) dot[i] = static_cast<uint8_t>(i * 37);
  WriteBytes(dir / "sprites" / "dot.png", EncodePngRgb(18, 6, dot));
  lines.push_back("sprites dot sprites/dot.png");
  std::vector<uint8_t> red(9 * 3 * 3, 0);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = static_cast<uint8_t>(100 + i);
  WriteBytes(dir / "sprites" / "red.png", EncodePngRgb(9, 3, red));
  lines.push_back("sprites red sprites/red.png size=3x3,2x1,1x3");
  std::vector<uint8_t> tex(256 * 256 * 3);
  for (size_t i = 0; i < tex.size(); ++i) tex[i] = static_cast<uint8_t>(i ^ (i >> 9));
  WriteBytes(dir / "texture.png", EncodePngRgb(256, 256, tex));
  lines.push_back("texture texture.png tag=0x12345678");
  // A unit cube with a quad face and fractional coordinates: auto scaling
  // fits it to the depth window.
  WriteText(dir / "cube.obj",
            "o cube\nv -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
            "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
            "f 1 2 3 4\nf 5 8 7\nf 5 7 6\nf 1 5 6\nf 1 6 2\nf 2 6 7\nf 2 7 3\nf 3 7 8\nf 3 8 4\nf 4 8 5\nf 4 5 1\n");
  lines.push_back("object cube.obj");
  std::string manifest = "# test manifest\n\n";
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) manifest += *it + "\n";
  WriteText(dir / "manifest.txt", manifest);
}

class TavikresTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Work = new fs::path(FreshFolder("suite"));
    WriteInputs(*Work / "in");
    const ToolRun run = RunTool(*Work, "pack " + (*Work / "in" / "manifest.txt").string() + " " +
                                           (*Work / "first.res").string());
    PackRun = new ToolRun(run);
    Good = new std::vector<uint8_t>(ReadBytes(*Work / "first.res"));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*Work);
    delete Work;
    delete PackRun;
    delete Good;
  }

  // The archive `base` (the good one by default) with record `step`
  // replaced by `record`.
  static std::vector<uint8_t> WithRecord(int32_t step, const std::vector<uint8_t>& record) {
    return WithRecord(step, record, *Good);
  }
  static std::vector<uint8_t> WithRecord(int32_t step, const std::vector<uint8_t>& record,
                                         const std::vector<uint8_t>& base) {
    const ArchiveWalk walk = WalkArchive(base);
    const RecordInfo& r = walk.Records[static_cast<size_t>(step - 1)];
    std::vector<uint8_t> out(base.begin(), base.begin() + r.Offset);
    out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), base.begin() + r.Offset + r.TotalBytes, base.end());
    return out;
  }
  static std::vector<uint8_t> Blob(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    AppendBlobRecord(out, payload, 0);
    return out;
  }
  static std::vector<uint8_t> PayloadOf(int32_t step) {
    const RecordInfo r = WalkArchive(*Good).Records[static_cast<size_t>(step - 1)];
    return {Good->begin() + r.Offset + 8, Good->begin() + r.Offset + 8 + r.Length};
  }

  static fs::path* Work;
  static ToolRun* PackRun;
  static std::vector<uint8_t>* Good;
};

fs::path* TavikresTest::Work = nullptr;
ToolRun* TavikresTest::PackRun = nullptr;
std::vector<uint8_t>* TavikresTest::Good = nullptr;

TEST_F(TavikresTest, PackCheckUnpackPackGivesTheSameBytes) {
  ASSERT_EQ(PackRun->Exit, 0) << PackRun->Err;
  EXPECT_THAT(PackRun->Err, HasSubstr("scaled by"));  // the cube was fitted

  const ToolRun check = RunTool(*Work, "check " + (*Work / "first.res").string());
  EXPECT_EQ(check.Exit, 0) << check.Out;
  EXPECT_THAT(check.Out, HasSubstr("all 45 records pass"));

  const fs::path dir = *Work / "unpacked";
  const ToolRun unpack = RunTool(*Work, "unpack " + (*Work / "first.res").string() + " " + dir.string());
  ASSERT_EQ(unpack.Exit, 0) << unpack.Err;
  const ToolRun again = RunTool(*Work, "pack " + (dir / "manifest.txt").string() + " " + (*Work / "second.res").string());
  ASSERT_EQ(again.Exit, 0) << again.Err;
  EXPECT_EQ(again.Err, "");  // whole-number coordinates kept, nothing to warn about
  EXPECT_TRUE(ReadBytes(*Work / "second.res") == *Good);

  // What unpack chose to write: the kept tag, the red sprites' sizes, the
  // object's exact coordinates, the packed frame.
  const std::string manifest = ReadText(dir / "manifest.txt");
  EXPECT_THAT(manifest, HasSubstr("texture texture.png tag=0x12345678"));
  EXPECT_THAT(manifest, HasSubstr("sprites red sprites/red.png size=3x3,2x1,1x3"));
  EXPECT_THAT(manifest, HasSubstr("object object.obj scale=1"));
  EXPECT_THAT(ReadText(dir / "dots" / "dots05.txt"), HasSubstr("frame 16 packed\nff 00 02 ff"));
}

TEST_F(TavikresTest, RecordsHoldWhatTheInputFilesSay) {
  const ArchiveWalk walk = WalkArchive(*Good);
  ASSERT_EQ(walk.Records.size(), 45u);
  EXPECT_EQ(walk.TrailingBytes, 0);
  // Picture 15 (step 1) was a JPEG without quality: stored unchanged.
  EXPECT_TRUE(PayloadOf(1) == ReadBytes(*Work / "in" / "pictures" / "p15.jpg"));
  // Picture 31 (step 44) was re-encoded from PNG at full height.
  EXPECT_EQ(walk.Records[43].Jpeg->Height, 2340);
  EXPECT_EQ(walk.Records[43].Jpeg->Width, 640);
  // Default tag "TVK" + step; the texture keeps the tag it was given.
  EXPECT_EQ(walk.Records[0].Tag, ArchiveWriter::TagFor(1));
  EXPECT_EQ(static_cast<uint32_t>(walk.Records[30].Tag), 0x12345678u);

  // Folder frames in numeric file order, cells by brightness quarter.
  MemorySource src(std::span<const uint8_t>(*Good).subspan(static_cast<size_t>(walk.Records[4].Offset)));
  TDotAnim anim;
  ASSERT_FALSE(ReadDotRecord(src, anim));
  ASSERT_EQ(anim.Count(), 10);
  for (int32_t f : {0, 1, 2, 9}) {
    for (auto [x, y] : {std::pair{0, 0}, {105, 79}, {50, 3}, {7, 40}}) {
      EXPECT_EQ(anim.Frame(f)->At(x, y), FolderCell(f, x, y)) << "frame " << f << " cell " << x << "," << y;
    }
  }

  // Texture: image row 0 is stored last, bytes blue, green, red.
  const std::vector<uint8_t> texture = PayloadOf(31);
  const std::vector<uint8_t> image = ReadBytes(*Work / "in" / "texture.png");
  const RgbaImage tex = DecodeImage(image, "texture.png");
  const uint8_t* first = tex.Pixel(0, 0);
  const size_t lastRow = 255 * 768;
  EXPECT_EQ(texture[lastRow], first[2]);
  EXPECT_EQ(texture[lastRow + 2], first[0]);

  // The cube: eight vertices, a quad cut in two plus ten triangles, widest
  // xz-radius fitted to 798 (the corners at +-0.5 lie at radius 0.707).
  bool exact = false;
  const V3DMesh mesh = DecodeV3DBody(PayloadOf(45), &exact);
  EXPECT_TRUE(exact);
  EXPECT_EQ(mesh.Vertices.size(), 8u);
  EXPECT_EQ(mesh.Faces.size(), 12u);
  EXPECT_NEAR(std::hypot(mesh.Vertices[0][0], mesh.Vertices[0][2]), 798.0, 1.5);
  EXPECT_TRUE(MeasureDepthReach(mesh).Inside);
}

// Records an image or an OBJ cannot say exactly come back as raw payloads,
// so unpack and pack still reproduce the archive.
TEST_F(TavikresTest, UnpackKeepsWhatImagesCannotSayAsRawPayloads) {
  std::vector<uint8_t> sprites = PayloadOf(33);
  sprites[4 + 3] = 0x80;  // byte 3 of sprite 1's first word
  std::vector<uint8_t> body = PayloadOf(45);
  body.insert(body.end(), 4 * 8, 7);  // texture coordinates after the faces
  std::vector<uint8_t> texture = PayloadOf(31);
  texture.insert(texture.end(), 10, 1);
  std::vector<uint8_t> oddTag;
  AppendBlobRecord(oddTag, PayloadOf(2), -5);  // an odd tag on a picture
  std::vector<uint8_t> bytes = WithRecord(2, oddTag);
  bytes = WithRecord(33, Blob(sprites), bytes);
  bytes = WithRecord(45, Blob(body), bytes);
  bytes = WithRecord(31, Blob(texture), bytes);

  const fs::path file = *Work / "odd.res";
  WriteBytes(file, bytes);
  EXPECT_EQ(RunTool(*Work, "check " + file.string()).Exit, 0);
  const fs::path dir = *Work / "odd";
  ASSERT_EQ(RunTool(*Work, "unpack " + file.string() + " " + dir.string()).Exit, 0);
  const std::string manifest = ReadText(dir / "manifest.txt");
  EXPECT_THAT(manifest, HasSubstr("picture 16 pictures/picture16.jpg tag=0xfffffffb"));
  EXPECT_THAT(manifest, HasSubstr("sprites dot sprites/dot.bin tag=0x00000000"));
  EXPECT_THAT(manifest, HasSubstr("object object.v3d"));
  EXPECT_THAT(manifest, HasSubstr("texture texture.bin"));
  const ToolRun pack = RunTool(*Work, "pack " + (dir / "manifest.txt").string() + " " + (*Work / "odd2.res").string());
  ASSERT_EQ(pack.Exit, 0) << pack.Err;
  EXPECT_TRUE(ReadBytes(*Work / "odd2.res") == bytes);
}

// pack refuses what the loader refuses but only warns about what the scenes
// need, so small test archives can be built.
TEST_F(TavikresTest, PackWarnsAboutSceneNeeds) {
  const fs::path in = *Work / "in";
  std::string manifest = ReadText(in / "manifest.txt");
  manifest.replace(manifest.find("picture 2 pictures/p2.png"), 25, "picture 2 pictures/p1.png");
  WriteText(in / "short2.txt", manifest);
  const ToolRun run = RunTool(*Work, "pack " + (in / "short2.txt").string() + " " + (*Work / "short2.res").string());
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr("warning: record 35 (picture 2): 480 rows; needs at least 844"));
  EXPECT_EQ(RunTool(*Work, "check " + (*Work / "short2.res").string()).Exit, 1);
}

// Images of other sizes with fit=: a 16:9 photograph for a picture shown
// whole, pictures of other widths for the scrolls, dot frames five times
// the cell grid. The archive passes check, so the show takes it.
TEST_F(TavikresTest, PackFitsImagesOfAnySize) {
  const fs::path in = *Work / "in";
  std::vector<uint32_t> photo(static_cast<size_t>(4096 * 2304));
  for (size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<uint32_t>((i % 4096) / 16 * 0x010101);
  WriteBytes(in / "fit" / "photo.jpg", EncodeJpeg(photo, 4096, 2304, 85));
  std::vector<uint8_t> wide(static_cast<size_t>(1280 * 720) * 3, 150);
  WriteBytes(in / "fit" / "wide.png", EncodePngRgb(1280, 720, wide));
  std::vector<uint32_t> tall(static_cast<size_t>(800 * 2000), 0x808080);
  WriteBytes(in / "fit" / "tall.jpg", EncodeJpeg(tall, 800, 2000, 85, true));
  for (int32_t f = 0; f < script::FramesNeeded(8); ++f) {
    // The left half bright (sprite 3), the right half dark (empty).
    std::vector<uint8_t> frame(static_cast<size_t>(530 * 400) * 3, 0);
    for (size_t i = 0; i < frame.size(); i += 3) {
      if ((i / 3) % 530 < 265) std::fill_n(&frame[i], 3, 255);
    }
    WriteBytes(in / "fit" / "frames" / ("f" + std::to_string(f) + ".png"), EncodePngRgb(530, 400, frame));
  }
  std::string manifest = ReadText(in / "manifest.txt");
  const auto replace = [&](const std::string& start, const std::string& with) {
    const size_t at = manifest.find(start);
    ASSERT_NE(at, std::string::npos) << start;
    manifest.replace(at, manifest.find('\n', at) - at, with);
  };
  replace("picture 15 ", "picture 15 fit/photo.jpg fit=cover");
  replace("picture 2 ", "picture 2 fit/wide.png fit=width");
  replace("picture 31 ", "picture 31 fit/tall.jpg fit=width quality=70");
  replace("dots 8 ", "dots 8 fit/frames fit=cover");
  WriteText(in / "fit.txt", manifest);
  const fs::path archive = *Work / "fit.res";
  const ToolRun pack = RunTool(*Work, "pack " + (in / "fit.txt").string() + " " + archive.string());
  ASSERT_EQ(pack.Exit, 0) << pack.Err;
  EXPECT_THAT(pack.Err, ::testing::Not(HasSubstr("warning"))) << "nothing the scenes need is missing";
  const ToolRun check = RunTool(*Work, "check " + archive.string());
  EXPECT_EQ(check.Exit, 0) << check.Out;

  const std::vector<uint8_t> bytes = ReadBytes(archive);
  const ArchiveWalk walk = WalkArchive(bytes);
  ASSERT_EQ(walk.Records.size(), 45u);
  EXPECT_EQ(walk.Records[0].Jpeg->Height, 480);    // picture 15
  EXPECT_EQ(walk.Records[34].Jpeg->Height, 844);   // picture 2
  EXPECT_EQ(walk.Records[43].Jpeg->Height, 2340);  // picture 31
  MemorySource src(std::span<const uint8_t>(bytes).subspan(static_cast<size_t>(walk.Records[4].Offset)));
  TDotAnim anim;
  ASSERT_FALSE(ReadDotRecord(src, anim));
  EXPECT_EQ(anim.Frame(0)->At(10, 40), 3);
  EXPECT_EQ(anim.Frame(0)->At(95, 40), 0);
}

TEST_F(TavikresTest, InfoListsEveryRecord) {
  const ToolRun info = RunTool(*Work, "info " + (*Work / "first.res").string());
  ASSERT_EQ(info.Exit, 0) << info.Err;
  EXPECT_THAT(info.Out, HasSubstr("45 of 45 records"));
  EXPECT_THAT(info.Out, HasSubstr("picture 31"));
  EXPECT_THAT(info.Out, HasSubstr("640 x 2340"));
  EXPECT_THAT(info.Out, HasSubstr("dots 3"));
  EXPECT_THAT(info.Out, HasSubstr("256 frames"));
  EXPECT_THAT(info.Out, HasSubstr("sprites 3x3 2x1 1x3"));
  EXPECT_THAT(info.Out, HasSubstr("8 vertices, 12 faces"));
  EXPECT_THAT(info.Out, HasSubstr("bytes after the last record: 0"));
}

// What the show needs of each record, as the show script gives it.
TEST_F(TavikresTest, NeedsListsEveryRecordFromTheShowScript) {
  const ToolRun needs = RunTool(*Work, "needs");
  ASSERT_EQ(needs.Exit, 0) << needs.Err;
  EXPECT_EQ(std::count(needs.Out.begin(), needs.Out.end(), '\n'), 45);
  EXPECT_THAT(needs.Out, HasSubstr("record 1 (picture 15): exactly 480 rows of 640 pixels: it is shown whole\n"));
  EXPECT_THAT(needs.Out, HasSubstr("record 4 (dots 3): at least 256 frames: its scenes draw frames 0..255\n"));
  EXPECT_THAT(needs.Out, HasSubstr("record 35 (picture 2): at least 844 rows of 640 pixels: it scrolls through top rows 0..364\n"));
  EXPECT_THAT(needs.Out, HasSubstr("record 43 (picture 29): at least 800 rows of 640 pixels: it scrolls one row per 24 ms "
                                   "through a 7680 ms pattern\n"));
  EXPECT_THAT(needs.Out, HasSubstr("record 44 (picture 31): at least 2340 rows"));
}

// Every break the checker must name, one archive each.
TEST_F(TavikresTest, CheckNamesEachBreakOnItsOwnLine) {
  std::vector<uint8_t> badSprites = PayloadOf(33);
  badSprites[0] = 7;  // sprite 1 width 7
  std::vector<uint8_t> badV3D = PayloadOf(45);
  badV3D[4 + 6 * 8] = 99;  // face 1, corner A: vertex 99 of 8
  std::vector<uint8_t> badFrame;
  AppendDotRecord(badFrame, std::vector<std::vector<uint8_t>>{{255, 255, 0, 255, 255, 0, 4}});
  std::vector<uint8_t> cut(Good->begin(), Good->begin() + WalkArchive(*Good).Records[19].Offset + 10);
  std::vector<uint8_t> farMesh = PayloadOf(45);
  farMesh[4] = 0x40;  // vertex 1 x = ...0x??40: far outside the window
  farMesh[5] = 0x1F;
  std::vector<uint8_t> halfJpeg = PayloadOf(2);
  halfJpeg.resize(halfJpeg.size() / 2);
  std::vector<uint8_t> fewFrames;
  AppendDotRecord(fewFrames, std::vector<std::vector<uint8_t>>(3, PackDotFrame(TDotFrame{})));

  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::vector<std::string> Lines;
  };
  const std::vector<Case> cases{
      {"cut", cut, {"record 20 (dots 0): ", "record 21 (dots 5): missing", "record 45 (object): missing"}},
      {"sprite size", WithRecord(33, Blob(badSprites)), {"record 33 (sprites dot): sprite 1 is 7 x"}},
      {"sprite length", WithRecord(36, Blob(std::vector<uint8_t>(440))), {"record 36 (sprites red): sprite set of 440"}},
      {"frame", WithRecord(3, badFrame), {"record 3 (dots 1): frame 0: "}},
      {"short texture", WithRecord(31, Blob(std::vector<uint8_t>(1000))), {"record 31 (texture): texture payload of 1000"}},
      {"jpeg 320 wide", WithRecord(1, Blob(PictureJpeg(320, 480, 1))), {"record 1 (picture 15): JPEG 320 pixels wide"}},
      {"jpeg garbage", WithRecord(2, Blob({1, 2, 3})), {"record 2 (picture 16): JPEG header unreadable"}},
      {"jpeg cut in half", WithRecord(2, Blob(halfJpeg)), {"record 2 (picture 16): JPEG does not decode"}},
      {"jpeg buffer", WithRecord(35, Blob(PictureJpeg(640, 900, 2))), {"record 35 (picture 2): JPEG 900 rows high"}},
      {"V3D face", WithRecord(45, Blob(badV3D)), {"record 45 (object): V3D face 1 names vertex 99"}},
      {"V3D short", WithRecord(45, Blob({8, 0, 1, 0, 0})), {"record 45 (object): V3D body of 5 bytes"}},
      {"scroll too short", WithRecord(35, Blob(PictureJpeg(640, 480, 3))),
       {"record 35 (picture 2): 480 rows; needs at least 844"}},
      {"whole picture too tall", WithRecord(1, Blob(PictureJpeg(640, 500, 3))),
       {"record 1 (picture 15): 500 rows; needs 480"}},
      {"final scroll", WithRecord(44, Blob(PictureJpeg(640, 2000, 3))),
       {"record 44 (picture 31): 2000 rows; needs at least 2340"}},
      {"few frames", WithRecord(4, fewFrames), {"record 4 (dots 3): 3 frames; its scenes draw 256"}},
      {"mesh leaves the window", WithRecord(45, Blob(farMesh)), {"record 45 (object): vertex 1 reaches depth"}},
      {"empty file", {}, {"record 1 (picture 15): ", "record 45 (object): missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path file = *Work / "broken.res";
    WriteBytes(file, c.Bytes);
    const ToolRun run = RunTool(*Work, "check " + file.string());
    EXPECT_EQ(run.Exit, 1);
    EXPECT_FALSE(run.Signalled);
    for (const std::string& line : c.Lines) EXPECT_THAT(run.Out, HasSubstr(line));
    // Every line names a record and its slot; only the named records break.
    std::istringstream lines(run.Out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_THAT(line, ::testing::MatchesRegex("record [0-9]+ \\([a-z]+( [0-9a-z]+)?\\): .*"));
    }
    if (c.Lines.size() == 1) {
      EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1) << run.Out;
    }
    // info and unpack meet the same archive without crashing.
    EXPECT_FALSE(RunTool(*Work, "info " + file.string()).Signalled);
    EXPECT_FALSE(RunTool(*Work, "unpack " + file.string() + " " + (*Work / "broken_out").string()).Signalled);
  }
}

// Bad input files: a clear message naming the file, exit 1, no crash.
TEST_F(TavikresTest, BadInputFilesGiveClearMessages) {
  const fs::path in = *Work / "in";
  const std::string good = ReadText(in / "manifest.txt");
  auto replaceLine = [&](const std::string& start, const std::string& with) {
    std::istringstream lines(good);
    std::string out;
    for (std::string line; std::getline(lines, line);) out += (line.rfind(start, 0) == 0 ? with : line) + "\n";
    return out;
  };
  std::vector<uint8_t> narrow(320 * 480 * 3, 9);
  WriteBytes(in / "narrow.png", EncodePngRgb(320, 480, narrow));
  WriteText(in / "garbage.png", "not a picture at all");
  WriteText(in / "badcell.txt", "frame 0\n..4\n");
  WriteText(in / "badorder.txt", "frame 0\nframe 2\n");
  WriteText(in / "badhex.txt", "frame 0 packed\nff 1\n");
  std::vector<uint8_t> small(50 * 40 * 3, 200);
  WriteBytes(in / "badframes" / "f0.png", EncodePngRgb(50, 40, small));
  fs::create_directories(in / "noframes");
  std::vector<uint8_t> wide(21 * 6 * 3, 1);
  WriteBytes(in / "wide.png", EncodePngRgb(21, 6, wide));
  std::vector<uint8_t> tex(255 * 256 * 3, 1);
  WriteBytes(in / "tex255.png", EncodePngRgb(255, 256, tex));
  WriteText(in / "badvertex.obj", "v 1 x 2\nv 0 0 0\nv 1 1 1\nf 1 2 3\n");
  WriteText(in / "badface.obj", "v 1 0 2\nv 0 0 0\nv 1 1 1\nf 1 2 9\n");
  WriteText(in / "noface.obj", "v 1 0 2\n");
  WriteBytes(in / "cmyk.jpg", PictureJpeg(600, 480, 4));

  struct Case {
    const char* Name;
    std::string Manifest;
    std::string Message;
  };
  const std::vector<Case> cases{
      {"missing file", replaceLine("picture 15 ", "picture 15 nowhere.png"), "nowhere.png: cannot open"},
      {"narrow picture", replaceLine("picture 16 ", "picture 16 narrow.png"), "320 pixels wide"},
      {"not an image", replaceLine("picture 16 ", "picture 16 garbage.png"), "garbage.png: not a readable image"},
      {"jpeg kept unchanged must fit", replaceLine("picture 15 ", "picture 15 cmyk.jpg"), "600 pixels wide"},
      {"narrow picture names the fits", replaceLine("picture 16 ", "picture 16 narrow.png"), "fit=cover, fit=contain"},
      {"fit choice", replaceLine("picture 16 ", "picture 16 narrow.png fit=stretch"), "fit= must be cover, contain or width"},
      {"align without fit", replaceLine("picture 16 ", "picture 16 narrow.png align=top"), "align= needs fit="},
      {"fit on the dot text form", replaceLine("dots 1 ", "dots 1 badcell.txt fit=cover"), "folder of frame images"},
      {"fit on the texture", replaceLine("texture ", "texture texture.png fit=cover"), "takes no option 'fit'"},
      {"quality range", replaceLine("picture 16 ", "picture 16 narrow.png quality=101"), "quality must be"},
      {"cell value", replaceLine("dots 1 ", "dots 1 badcell.txt"), "badcell.txt:2: cell 3 is '4'"},
      {"frame order", replaceLine("dots 1 ", "dots 1 badorder.txt"), "expected \"frame 1\""},
      {"packed hex", replaceLine("dots 1 ", "dots 1 badhex.txt"), "hexadecimal pairs"},
      {"frame image size", replaceLine("dots 1 ", "dots 1 badframes"), "must be 106 x 80 or 636 x 480"},
      {"single image as dots", replaceLine("dots 1 ", "dots 1 narrow.png"), "not a single image"},
      {"single image of a folder-only kind as dots", replaceLine("dots 1 ", "dots 1 frame.PPM"),
       "not a single image"},
      {"empty frame folder", replaceLine("dots 1 ", "dots 1 noframes"), "no frame images"},
      {"sprite image", replaceLine("sprites dot ", "sprites dot wide.png"), "at most 18 x 6"},
      {"sprite size option", replaceLine("sprites dot ", "sprites dot sprites/dot.png size=7x7,1x1,1x1"),
       "sides 1..6"},
      {"texture size", replaceLine("texture ", "texture tex255.png"), "must be 256 x 256"},
      {"obj number", replaceLine("object ", "object badvertex.obj"), "badvertex.obj:1: vertex coordinate 'x'"},
      {"obj face", replaceLine("object ", "object badface.obj"), "names vertex 9"},
      {"obj without faces", replaceLine("object ", "object noface.obj"), "has no faces"},
      {"obj scale", replaceLine("object ", "object cube.obj scale=-2"), "scale= must be"},
      {"obj scale too big", replaceLine("object ", "object cube.obj scale=100000"), "outside -32768..32767"},
      {"unknown word", good + "pictur 3 x.png\n", "unknown word 'pictur'"},
      {"duplicate slot", good + "texture texture.png\n", "texture is already given on line"},
      {"unused picture", good + "picture 18 x.png\n", "17, 18 and 19 are unused"},
      {"wrong option", replaceLine("texture ", "texture texture.png quality=3"), "texture takes no option 'quality'"},
      {"missing slots", replaceLine("dots 4 ", "# gone"), "no line for dots 4"},
      {"unclosed quote", good + "texture \"tex\n", "unclosed quote"},
      {"raw payload the loader refuses", replaceLine("texture ", "texture narrow.png.bin"), "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteText(in / "bad.txt", c.Manifest);
    const ToolRun run = RunTool(*Work, "pack " + (in / "bad.txt").string() + " " + (*Work / "bad.res").string());
    EXPECT_EQ(run.Exit, 1) << run.Err;
    EXPECT_FALSE(run.Signalled);
    EXPECT_THAT(run.Err, HasSubstr(c.Message));
    EXPECT_THAT(run.Err, HasSubstr("tavikres: "));
  }

  // A raw payload is copied, and pack refuses what the loader would.
  WriteBytes(in / "short.bin", std::vector<uint8_t>(100, 0));
  WriteText(in / "bad.txt", replaceLine("texture ", "texture short.bin"));
  const ToolRun refused = RunTool(*Work, "pack " + (in / "bad.txt").string() + " " + (*Work / "bad.res").string());
  EXPECT_EQ(refused.Exit, 1);
  EXPECT_THAT(refused.Err, HasSubstr("record 31 (texture): texture payload of 100 bytes"));

  // Usage mistakes exit 2; a missing archive is bad input.
  EXPECT_EQ(RunTool(*Work, "").Exit, 2);
  EXPECT_EQ(RunTool(*Work, "frobnicate x").Exit, 2);
  EXPECT_EQ(RunTool(*Work, "pack onlyone").Exit, 2);
  EXPECT_EQ(RunTool(*Work, "--help").Exit, 0);
  const ToolRun missing = RunTool(*Work, "check " + (*Work / "absent.res").string());
  EXPECT_EQ(missing.Exit, 1);
  EXPECT_THAT(missing.Err, HasSubstr("absent.res: cannot open"));
}

TEST(TavikresDotText, ReadsRowsRepeatsAndPackedFrames) {
  const PackedFrames frames = ReadDotText("# c\nframe 0\n1..2\n\n.\n3\nframe 1 same\nframe 2 packed\nff 00 01\n"
                                          "ff ff 00 ff ff 00 ff 3e 00\n", "t");
  ASSERT_EQ(frames.size(), 3u);
  TDotFrame f{};
  ASSERT_FALSE(UnpackDotFrame(frames[0], f));
  EXPECT_EQ(f.At(0, 0), 1);
  EXPECT_EQ(f.At(3, 0), 2);
  EXPECT_EQ(f.At(0, 1), 0);  // "." is a whole empty row; the blank line is not a row
  EXPECT_EQ(f.At(0, 2), 3);
  EXPECT_EQ(f.At(105, 79), 0);
  EXPECT_EQ(frames[1], frames[0]);
  EXPECT_EQ(frames[2], (std::vector<uint8_t>{255, 0, 1, 255, 255, 0, 255, 255, 0, 255, 0x3e, 0}));
  // Written back and read again: the same bytes.
  EXPECT_EQ(ReadDotText(WriteDotText(frames, "t"), "t"), frames);
}

TEST(TavikresDotText, FileNamesSortByNumber) {
  std::vector<std::string> names{"f10.png", "f2.png", "f1.png", "f002.png", "g.png", "f.png"};
  std::sort(names.begin(), names.end(), NaturalLess);
  EXPECT_EQ(names, (std::vector<std::string>{"f.png", "f1.png", "f2.png", "f002.png", "f10.png", "g.png"}));
}

// The depth window with the engine's integer rotation: the near limit -400
// is reached exactly, and a vertex whose radius is barely over 400 at half
// scale leaves it between the axes, where the rounded table values and the
// floor of the shift push it to -401.
TEST(TavikresDepthWindow, UsesTheEnginesIntegerRotation) {
  struct Case {
    std::array<int32_t, 3> Vertex;
    bool Inside;
  };
  const Case cases[] = {
      {{0, 0, -800}, true},     // -400 at angle 0, and never below
      {{0, 0, -802}, false},    // -401 at angle 0
      {{0, 5000, 0}, true},     // height does not matter
      {{566, 0, -566}, false},  // radius 400.2 at half scale: -401 at 315 degrees
      {{564, 0, -564}, true},   // radius 398.8
  };
  for (const Case& c : cases) {
    V3DMesh mesh;
    mesh.Vertices = {c.Vertex, {0, 0, 0}, {1, 0, 0}};
    mesh.Faces = {{1, 2, 3}};
    EXPECT_EQ(MeasureDepthReach(mesh).Inside, c.Inside) << c.Vertex[0] << "," << c.Vertex[2];
  }
  // A vertex no face names is never drawn.
  V3DMesh loose;
  loose.Vertices = {{0, 0, -5000}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  loose.Faces = {{2, 3, 4}};
  EXPECT_TRUE(MeasureDepthReach(loose).Inside);
}

}  // namespace
}  // namespace tavik
