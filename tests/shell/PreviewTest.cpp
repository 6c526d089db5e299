// A show that starts anywhere, and the preview: the frames after a start at
// a place are those of a show played from the beginning at the same timer
// events; the preview's keys; the archive read again as it changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "shell/TavikHeadless.h"
#include "shell/TavikLifeCycle.h"
#include "tests/assets/AssetFixtures.h"
#include "tests/shell/ShowFixture.h"

namespace tavik::testing {
namespace {

// A song at the show's own tempo, played at fps frames a second until it
// is past order position lastOrder.
std::vector<TTimerEvent> SongEvents(double fps, int32_t lastOrder) {
  std::vector<TTimerEvent> events;
  for (int64_t k = 1;; ++k) {
    const auto ms = static_cast<int64_t>(static_cast<double>(k) * 1000.0 / fps);
    const auto row = static_cast<int32_t>(ms / kSongRowMs);
    const TTimerEvent event{LagOfFrame(k, fps), {row / kRowsPerPattern, row % kRowsPerPattern}};
    if (event.Place.Order > lastOrder) return events;
    events.push_back(event);
  }
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The archive with pictures in other colours, by slot.
std::vector<uint8_t> ArchiveWithPictures(const std::map<int32_t, uint32_t>& colours) {
  std::map<int32_t, std::vector<uint8_t>> replace;
  for (const CatalogueEntry& e : kCatalogue) {
    const auto colour = colours.find(e.Slot);
    if (e.Kind != RecordKind::Jpeg || colour == colours.end()) continue;
    AppendBlobRecord(replace[e.Step], FlatJpeg(colour->second), ArchiveWriter::TagFor(e.Step));
  }
  return BuildArchive(replace);
}

std::vector<uint8_t> ArchiveWithPicture(int32_t k, uint32_t colour) { return ArchiveWithPictures({{k, colour}}); }

// A folder holding the fixture archive as "Tavik.res".
class ShowFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() / ("tavik-preview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FDir);
    WriteFile(FDir / "Tavik.res", BuildArchive());
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::filesystem::path FDir;
};

// One show on the headless platform, its song scripted.
struct Show {
  Show(const std::filesystem::path& dir, bool lowMemory, TShowOptions options, std::vector<TTimerEvent> song) {
    Platform.OnHalt = [](int32_t code) { throw HaltCalled{code}; };
    Platform.ChooseLowMemory = lowMemory;
    Platform.MusicScript.Song = std::move(song);
    Life = std::make_unique<TavikLifeCycle>(Platform, dir, std::move(options));
    Life->Start();
  }
  // One timer event; the decodes it asked for complete, as in the capture.
  void Step(const TTimerEvent& event) {
    Platform.MusicScript.SetNext(event.Place.Order, event.Place.Row);
    Life->TimerEvent(event.Lag);
    Life->Form().Assets().WaitForDecodes();
  }
  [[nodiscard]] std::size_t FrameHash() const {
    const std::vector<uint32_t>& frame = Platform.Target.Frame;
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size() * sizeof(uint32_t)));
  }
  [[nodiscard]] uint32_t Pixel(int32_t x, int32_t y) const {
    return Platform.Target.Frame[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
  }
  HeadlessPlatform Platform;
  std::unique_ptr<TavikLifeCycle> Life;
};

TShowOptions Options(SongPlace from, bool preview = false, bool watch = false,
                     std::function<int64_t()> clock = {}) {
  TShowOptions options;
  options.From = from;
  options.Preview = preview;
  options.Watch = watch;
  options.Clock = std::move(clock);
  return options;
}

// The index of the first event at or past place.
std::size_t FirstAt(const std::vector<TTimerEvent>& events, const SongPlace& place) {
  std::size_t k = 0;
  while (k < events.size() && !Reached(events[k].Place, place)) ++k;
  return k;
}

TEST_F(ShowFolder, FramesAfterAStartAnywhereAreThoseOfAShowFromTheBeginning) {
  // A low rate keeps the test short; the identity holds at any rate.
  const std::vector<TTimerEvent> song = SongEvents(12.0, kFinalPosition);
  // Places with low-memory decode requests (3, 6, 9, 11), time marks held and
  // counted from (2, 8, 12, 22), scrolls (4, 13) and rows inside a position.
  const SongPlace places[] = {{2, 40}, {3, 0}, {4, 17}, {8, 20}, {9, 48}, {12, 5}, {22, 33}};
  constexpr std::size_t kFramesCompared = 36;
  for (const bool lowMemory : {false, true}) {
    SCOPED_TRACE(lowMemory ? "low memory" : "normal");
    Show whole(FDir, lowMemory, {}, song);
    std::vector<std::size_t> hashes;
    for (std::size_t i = 0; i < FirstAt(song, {23, 0}); ++i) {
      whole.Step(song[i]);
      hashes.push_back(whole.FrameHash());
    }
    for (const SongPlace& place : places) {
      SCOPED_TRACE(::testing::Message() << "from " << place.Order << ":" << place.Row);
      Show from(FDir, lowMemory, Options(place), song);
      // Played there off screen, the song started there, nothing shown yet.
      EXPECT_EQ(from.Platform.Target.Presents, 0);
      ASSERT_EQ(from.Platform.MusicScript.PlayedFrom, std::vector<SongPlace>{place});
      EXPECT_TRUE(from.Platform.TimerEnabled);
      EXPECT_FALSE(from.Platform.LoadingShown);
      const std::size_t k = FirstAt(song, place);
      for (std::size_t i = k; i < k + kFramesCompared; ++i) {
        from.Step(song[i]);
        ASSERT_EQ(from.FrameHash(), hashes[i]) << "frame " << i << " at " << song[i].Place.Order << ":" << song[i].Place.Row;
      }
    }
  }
}

// The frame hashes of a show from the beginning, one per event, through
// `count` events.
std::vector<std::size_t> WholeShow(const std::filesystem::path& dir, const std::vector<TTimerEvent>& song,
                                   std::size_t count) {
  Show whole(dir, false, {}, song);
  std::vector<std::size_t> hashes;
  for (std::size_t i = 0; i < count; ++i) {
    whole.Step(song[i]);
    hashes.push_back(whole.FrameHash());
  }
  return hashes;
}

// Moves the show to the start of position `order` and compares the frames
// after it with those of the show from the beginning.
void ExpectFramesAfterMove(Show& show, int32_t order, const std::vector<TTimerEvent>& song,
                           const std::vector<std::size_t>& hashes) {
  SCOPED_TRACE(::testing::Message() << "to position " << order);
  const SongPlace place{order, 0};
  ASSERT_TRUE(show.Life->Form().PlayFrom(place));
  ASSERT_EQ(show.Platform.MusicScript.PlayedFrom.back(), place);
  const std::size_t k = FirstAt(song, place);
  for (std::size_t i = k; i < k + 36; ++i) {
    show.Step(song[i]);
    ASSERT_EQ(show.FrameHash(), hashes[i]) << "frame " << i << " at " << song[i].Place.Order << ":" << song[i].Place.Row;
  }
}

TEST_F(ShowFolder, APreviewGoesBackToAPositionsStartAtOnceAndShowsTheFramesOfAShowFromTheBeginning) {
  const std::vector<TTimerEvent> song = SongEvents(12.0, kFinalPosition);
  const std::vector<std::size_t> hashes = WholeShow(FDir, song, FirstAt(song, {24, 0}));
  // The starts it keeps: passed off screen on the way to --from 12, and
  // passed playing from there on. Marks (2, 8, 12, 22), scrolls (4, 19, 22)
  // and trails drawn over the frames before (14, 18, 19) among them.
  Show preview(FDir, false, Options({12, 0}, true), song);
  for (std::size_t i = FirstAt(song, {12, 0}); i < FirstAt(song, {23, 8}); ++i) preview.Step(song[i]);
  // No song to play through any more: only what was kept can serve.
  preview.Platform.MusicScript.Song.clear();
  const int32_t gauge = preview.Platform.CatchUpSteps;
  for (const int32_t order : {22, 2, 14, 19, 0, 8, 12, 18, 4}) ExpectFramesAfterMove(preview, order, song, hashes);
  EXPECT_EQ(preview.Platform.CatchUpSteps, gauge);

  // A loop's every turn, at once.
  preview.Life->KeyDown(kKeyPageDown);
  preview.Life->KeyDown(kKeyLoop);
  ASSERT_EQ(preview.Life->Looping(), 5);
  std::size_t k = FirstAt(song, {5, 0});
  for (int32_t turn = 0; turn < 2; ++turn) {
    while (song[k].Place.Order == 5) {
      preview.Step(song[k]);
      ASSERT_EQ(preview.FrameHash(), hashes[k]) << "turn " << turn << " frame " << k;
      ++k;
    }
    preview.Step(song[k]);
    k = FirstAt(song, {5, 0});
    EXPECT_EQ(preview.Platform.MusicScript.PlayedFrom.back(), (SongPlace{5, 0}));
  }
  EXPECT_EQ(preview.Platform.Notice, "");
}

TEST_F(ShowFolder, AStepForwardReplaysFromTheLatestKeptStartAndShowsTheFramesOfAShowFromTheBeginning) {
  // From position 12 on at the display's own rate, so the replay is as long
  // as on screen; before it at a low rate, which keeps the test short.
  std::vector<TTimerEvent> song = SongEvents(12.0, 11);
  for (const TTimerEvent& event : SongEvents(kCatchUpFps, 14)) {
    if (event.Place.Order >= 12) song.push_back(event);
  }
  const std::size_t first = FirstAt(song, {13, 0});
  const std::vector<std::size_t> hashes = WholeShow(FDir, song, first + 36);
  Show preview(FDir, false, Options({12, 0}, true), song);
  preview.Step(song[FirstAt(song, {12, 0})]);

  const int32_t windows = preview.Platform.LoadingWindows;
  const auto started = std::chrono::steady_clock::now();
  preview.Life->KeyDown(kKeyPageDown);
  preview.Step(song[first]);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf("[ timing ] Page Down from position 12: the first frame of 13 after %.0f ms\n", ms);

  // Replayed from 12's start, kept on the way there, not from the beginning.
  EXPECT_EQ(preview.Life->Form().ReplayStart(), 12);
  // Its gauge in the show's own window, not in the loading window.
  EXPECT_EQ(preview.Platform.LoadingWindows, windows);
  EXPECT_GT(preview.Platform.CatchUpSteps, 0);
  EXPECT_FALSE(preview.Platform.CatchUpShown);
  EXPECT_EQ(preview.Platform.CatchUpLabel, "Playing to position 13, row 0");
  EXPECT_LT(ms, 5000.0) << "far beyond the 0.5 s of a quiet machine";
  ASSERT_EQ(preview.Platform.MusicScript.PlayedFrom.back(), (SongPlace{13, 0}));
  ASSERT_EQ(preview.FrameHash(), hashes[first]);
  for (std::size_t i = first + 1; i < first + 36; ++i) {
    preview.Step(song[i]);
    ASSERT_EQ(preview.FrameHash(), hashes[i]) << "frame " << i << " at " << song[i].Place.Order << ":" << song[i].Place.Row;
  }
  // Home, then the last position the song has: from the latest start kept.
  preview.Life->KeyDown(kKeyHome);
  ASSERT_TRUE(preview.Life->Form().PlayFrom({14, 0}));
  EXPECT_EQ(preview.Life->Form().ReplayStart(), 13);
}

TEST_F(ShowFolder, AfterTheArchiveChangesAPreviewGoesBackToTheFramesOfAShowFromTheBeginningWithTheNewPictures) {
  const std::vector<TTimerEvent> song = SongEvents(12.0, kFinalPosition);
  int64_t now = 0;
  Show preview(FDir, false, Options({}, true, true, [&now] { return now; }), song);
  std::size_t k = 0;
  for (; k < FirstAt(song, {23, 0}); ++k) {
    now += 100;
    preview.Step(song[k]);
  }
  // New pictures under the trails of 18 and 19, the flashes of 8 and the
  // scrolls of 19 to 22.
  WriteFile(FDir / "Tavik.res",
            ArchiveWithPictures({{8, 0x3060C0}, {16, 0xC0C000}, {24, 0x00A0A0}, {25, 0xA000A0}, {27, 0x606060}}));
  for (const std::size_t end = k + 6; k < end; ++k) {
    now += 100;
    preview.Step(song[k]);
  }
  ASSERT_EQ(preview.Platform.Notice, "");
  const std::vector<std::size_t> hashes = WholeShow(FDir, song, FirstAt(song, {23, 0}));
  for (const int32_t order : {19, 8, 18, 12, 22, 14, 4}) ExpectFramesAfterMove(preview, order, song, hashes);
}

TEST_F(ShowFolder, AMoveThatTheSongCannotMakeLeavesTheShowWhereItIsAndSaysWhy) {
  const std::vector<TTimerEvent> song = SongEvents(10.0, 6);
  Show show(FDir, false, Options({6, 0}, true), song);
  std::size_t k = FirstAt(song, {6, 0});
  show.Step(song[k++]);
  show.Life->KeyDown(kKeyPageDown);
  EXPECT_EQ(show.Platform.Notice, "The song ends before position 7 row 0");
  EXPECT_EQ(show.Platform.MusicScript.PlayedFrom, (std::vector<SongPlace>{{6, 0}}));
  show.Step(song[k++]);
  EXPECT_EQ(show.Life->Form().View().Position, 5);  // four rows late
  show.Life->KeyDown(kKeyPageUp);
  EXPECT_EQ(show.Platform.Notice, "");
  EXPECT_EQ(show.Platform.MusicScript.PlayedFrom.back(), (SongPlace{5, 0}));
}

TEST_F(ShowFolder, AStartThatTheSongNeverReachesIsAWrongArgument) {
  try {
    Show show(FDir, false, Options({20, 0}), SongEvents(12.0, 5));
    FAIL() << "no halt";
  } catch (const HaltCalled& halt) {
    EXPECT_EQ(halt.Code, 64);
  }
}

TEST(SongPlace, ReadsPositionAndRowAndRefusesTheRest) {
  struct Case {
    const char* Text;
    SongPlace Place;
    const char* Mistake;  // a part of the message, or empty
  };
  const Case cases[] = {
      {"", {}, ""},
      {"12", {12, 0}, ""},
      {"12:32", {12, 32}, ""},
      {"0:0", {}, ""},
      {"33:255", {33, 255}, ""},
      {"34", {}, "past the show's end"},
      {"5:256", {}, "past a pattern's end"},
      {"x", {}, "is not POSITION"},
      {"-1", {}, "is not POSITION"},
      {"3:", {}, "is not POSITION"},
      {":3", {}, "is not POSITION"},
      {"3:4:5", {}, "is not POSITION"},
      {"3 ", {}, "is not POSITION"},
  };
  for (const Case& c : cases) {
    SongPlace place;
    const std::string mistake = ParseSongPlace(c.Text, place);
    if (*c.Mistake == '\0') {
      EXPECT_EQ(mistake, "") << c.Text;
      EXPECT_EQ(place, c.Place) << c.Text;
    } else {
      EXPECT_NE(mistake.find(c.Mistake), std::string::npos) << c.Text << " -> " << mistake;
    }
  }
}

TEST_F(ShowFolder, PreviewKeys) {
  const std::vector<TTimerEvent> song = SongEvents(10.0, kFinalPosition);
  const SongPlace start{5, 10};
  struct Case {
    const char* Name;
    bool Preview;
    std::vector<int32_t> Keys;
    std::vector<SongPlace> MovedTo;  // where the song went after the start
    bool Paused;
    std::optional<int32_t> Loop;
    bool Closed;
  };
  const Case cases[] = {
      {"Page Down", true, {kKeyPageDown}, {{6, 0}}, false, {}, false},
      {"Page Up", true, {kKeyPageUp}, {{4, 0}}, false, {}, false},
      {"Home", true, {kKeyHome}, {{0, 0}}, false, {}, false},
      {"End", true, {kKeyEnd}, {{33, 0}}, false, {}, false},
      {"Space pauses", true, {kKeySpace}, {}, true, {}, false},
      {"Space again resumes at the row heard last", true, {kKeySpace, kKeySpace}, {{5, 10}}, false, {}, false},
      {"a move ends a pause", true, {kKeySpace, kKeyPageDown}, {{6, 0}}, false, {}, false},
      {"L loops the position", true, {kKeyLoop}, {}, false, 5, false},
      {"L again ends the loop", true, {kKeyLoop, kKeyLoop}, {}, false, {}, false},
      {"Escape ends as always", true, {kKeyEscape}, {}, false, {}, true},
      {"other keys do nothing", true, {'A', 13, 39}, {}, false, {}, false},
      {"without the preview", false, {kKeyPageDown, kKeyPageUp, kKeyHome, kKeyEnd, kKeySpace, kKeyLoop}, {}, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Show show(FDir, false, Options(start, c.Preview), song);
    std::size_t k = FirstAt(song, start);
    show.Step(song[k++]);
    show.Step(song[k++]);
    for (const int32_t key : c.Keys) show.Life->KeyDown(key);
    std::vector<SongPlace> moved(show.Platform.MusicScript.PlayedFrom.begin() + 1,
                                   show.Platform.MusicScript.PlayedFrom.end());
    EXPECT_EQ(moved, c.MovedTo);
    EXPECT_EQ(show.Life->Paused(), c.Paused);
    EXPECT_EQ(show.Platform.MusicScript.Paused, c.Paused);
    EXPECT_EQ(show.Life->Looping(), c.Loop);
    EXPECT_EQ(show.Life->Closed(), c.Closed);
    if (c.Preview) {
      EXPECT_NE(show.Platform.Caption.find("position "), std::string::npos) << show.Platform.Caption;
      EXPECT_EQ(show.Platform.Caption.find("(paused)") != std::string::npos, c.Paused) << show.Platform.Caption;
    } else {
      EXPECT_EQ(show.Platform.Caption, "");
    }
  }
}

// The strip lies with the platform, over the frames: the frames presented
// are those of a show without it; a click lands in the cell under it.
TEST_F(ShowFolder, TheTimelineStripStaysOutOfTheFramesAndAClickOnACellGoesToItsPosition) {
  const std::vector<TTimerEvent> song = SongEvents(12.0, kFinalPosition);
  Show plain(FDir, false, Options({5, 0}, true), song);
  Show shown(FDir, false, Options({5, 0}, true), song);
  plain.Life->KeyDown(kKeyLoop);
  shown.Life->KeyDown(kKeyStrip);
  shown.Life->KeyDown(kKeyLoop);
  ASSERT_TRUE(shown.Life->StripShown());
  ASSERT_TRUE(shown.Platform.Strip.has_value());
  EXPECT_EQ(shown.Platform.Strip->Cells[5], std::string(script::SceneName(script::CueAt(5, 0)->Scene)).substr(5));
  for (std::size_t k = FirstAt(song, {5, 0}); k < FirstAt(song, {6, 10}); ++k) {
    plain.Step(song[k]);
    shown.Step(song[k]);
    ASSERT_EQ(shown.FrameHash(), plain.FrameHash()) << "frame " << k;
  }
  EXPECT_EQ(shown.Platform.Strip->Heard, 5);
  EXPECT_EQ(shown.Platform.Strip->Loop, 5);
  EXPECT_NE(shown.Platform.Strip->Figures.find("| loop 5 |"), std::string::npos) << shown.Platform.Strip->Figures;
  EXPECT_NE(shown.Platform.Strip->Figures.find(" fps"), std::string::npos) << shown.Platform.Strip->Figures;

  // A click on a cell's middle or on its last pixel goes to its position;
  // one on the figures line or above the strip goes nowhere.
  for (const int32_t p : {0, 9, 16, 17, 33}) {
    SCOPED_TRACE(::testing::Message() << "position " << p);
    const strip::TRect cell = strip::CellOf(p);
    for (const auto& [x, y] : {std::pair{cell.X + cell.Width / 2, cell.Y + cell.Height / 2},
                                std::pair{cell.X + cell.Width - 1, cell.Y + cell.Height - 1}}) {
      shown.Life->MouseDown(x, y);
      ASSERT_EQ(shown.Platform.MusicScript.PlayedFrom.back(), (SongPlace{p, 0}));
      EXPECT_EQ(shown.Platform.Strip->Heard, p);
      ASSERT_TRUE(shown.Life->Form().PlayFrom({20, 0}));
    }
  }
  EXPECT_EQ(shown.Life->Looping(), std::nullopt) << "a move elsewhere ends the loop";
  const std::size_t moves = shown.Platform.MusicScript.PlayedFrom.size();
  shown.Life->MouseDown(strip::CellOf(3).X + 2, strip::kTop + 2);
  shown.Life->MouseDown(strip::CellOf(3).X + 2, strip::kTop - 1);
  shown.Life->KeyDown(kKeyStrip);
  EXPECT_FALSE(shown.Platform.Strip.has_value());
  shown.Life->MouseDown(strip::CellOf(3).X + 2, strip::CellOf(3).Y + 2);
  EXPECT_EQ(shown.Platform.MusicScript.PlayedFrom.size(), moves) << "no move without the strip or off its cells";
}

TEST_F(ShowFolder, APausedShowsClockStandsAndALoopGoesBackToItsPosition) {
  const std::vector<TTimerEvent> song = SongEvents(10.0, kFinalPosition);
  Show show(FDir, false, Options({5, 60}, true), song);
  std::size_t k = FirstAt(song, {5, 60});
  show.Step(song[k++]);
  EXPECT_NE(show.Platform.Caption.find("position 5, row 60 - SceneFirstScroll"), std::string::npos)
      << show.Platform.Caption;
  show.Life->KeyDown(kKeySpace);
  const int32_t time = show.Life->Form().View().Time;
  const int32_t presents = show.Platform.Target.Presents;
  show.Step(song[k]);
  EXPECT_EQ(show.Life->Form().View().Time, time);
  EXPECT_EQ(show.Platform.Target.Presents, presents);
  show.Life->KeyDown(kKeySpace);
  show.Life->KeyDown(kKeyLoop);
  // The song leaves position 5: the show goes back to its start.
  while (song[k].Place.Order == 5) show.Step(song[k++]);
  show.Step(song[k]);
  EXPECT_EQ(show.Platform.MusicScript.PlayedFrom.back(), (SongPlace{5, 0}));
  EXPECT_EQ(show.Life->Looping(), 5);
}

TEST_F(ShowFolder, WatchReadsAChangedArchiveAndKeepsTheLastGoodOneWhileABrokenOneShowsItsMessage) {
  const std::vector<TTimerEvent> song = SongEvents(10.0, kFinalPosition);
  // Picture 1 is on screen from position 2 row 36 on.
  const SongPlace start{2, 40};
  for (const bool lowMemory : {false, true}) {
    SCOPED_TRACE(lowMemory ? "low memory" : "normal");
    WriteFile(FDir / "Tavik.res", BuildArchive());
    int64_t now = 0;
    Show show(FDir, lowMemory, Options(start, true, true, [&now] { return now; }),
              song);
    std::size_t k = FirstAt(song, start);
    // Steps with the clock, long enough for a change to settle and be read.
    auto play = [&](int32_t events) {
      for (int32_t i = 0; i < events; ++i) {
        now += 100;
        show.Step(song[k++]);
      }
    };
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
      }
      return true;
    };
    play(2);
    EXPECT_TRUE(near(show.Pixel(10, 5), PictureColour(1))) << std::hex << show.Pixel(10, 5);

    const uint32_t green = 0x00C020;
    WriteFile(FDir / "Tavik.res", ArchiveWithPicture(1, green));
    play(6);
    EXPECT_TRUE(near(show.Pixel(10, 5), green)) << std::hex << show.Pixel(10, 5);
    EXPECT_EQ(show.Platform.Notice, "");
    EXPECT_GE(song[k].Place.Order, 2);

    // Cut inside its third record: the start-up's message, the last good
    // content playing on.
    const std::vector<uint8_t> good = ArchiveWithPicture(1, green);
    const std::vector<uint8_t> broken(good.begin(), good.begin() + RecordOffset(3) + 10);
    WriteFile(FDir / "Tavik.res", broken);
    TavikAssets check;
    HeadlessPlatform quiet;
    const auto failure = check.LoadAssets(FDir / "Tavik.res", lowMemory, quiet);
    ASSERT_TRUE(failure);
    play(6);
    EXPECT_EQ(show.Platform.Notice, failure->Message());
    EXPECT_FALSE(show.Life->Closed());
    EXPECT_TRUE(near(show.Pixel(10, 5), green)) << std::hex << show.Pixel(10, 5);

    // Fixed again: the notice goes.
    WriteFile(FDir / "Tavik.res", BuildArchive());
    play(6);
    EXPECT_EQ(show.Platform.Notice, "");
    EXPECT_TRUE(near(show.Pixel(10, 5), PictureColour(1))) << std::hex << show.Pixel(10, 5);
  }
}

TEST_F(ShowFolder, WatchSwapsTheSongAndShowsWhyANewOneIsRefused) {
  const std::vector<TTimerEvent> song = SongEvents(10.0, kFinalPosition);
  int64_t now = 0;
  WriteFile(FDir / "RirudIri.xm", {1, 2, 3});
  Show show(FDir, false, Options({}, true, true, [&now] { return now; }), song);
  std::size_t k = 0;
  auto play = [&](int32_t events) {
    for (int32_t i = 0; i < events; ++i) {
      now += 100;
      show.Step(song[k++]);
    }
  };
  play(2);
  show.Platform.MusicScript.ReplaceFails = "MIDAS error: invalid module file";
  WriteFile(FDir / "RirudIri.xm", {1, 2, 3, 4});
  play(6);
  EXPECT_EQ(show.Platform.Notice, "MIDAS error: invalid module file");
  EXPECT_EQ(show.Platform.MusicScript.PlayedFrom.size(), 1u);
  show.Platform.MusicScript.ReplaceFails.clear();
  WriteFile(FDir / "RirudIri.xm", {1, 2, 3, 4, 5});
  play(6);
  EXPECT_EQ(show.Platform.Notice, "");
  ASSERT_EQ(show.Platform.MusicScript.PlayedFrom.size(), 2u);
  EXPECT_EQ(show.Platform.MusicScript.PlayedFrom.back().Order, 0);
}

}  // namespace
}  // namespace tavik::testing
