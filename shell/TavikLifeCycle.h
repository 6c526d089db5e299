// TavikLifeCycle: the show's life cycle, written once for every front end.
//
// The main form's events come in a fixed order: FormCreate (start menu,
// loading); the main window shown, whereupon the display initialises
// (DXDrawInitialize: screen, engine, music, timer); timer events
// (DXTimerTimer) and keys (FormKeyDown) until the form is closed; then
// FormDestroy and, as the display goes with the form, DXDrawFinalize, after
// which the window is released. Nothing runs before its turn: no frame
// before the display is initialised, none after the form is closed or
// destroyed, and a halt (Halt: a fatal start-up failure) ends the program
// where it stands, with nothing after it.
//
// A front end that owns its message loop (the desktop program) hands it to
// Run. An event-driven one (the web page, the capture, the tests) calls
// Start, then TimerEvent and KeyDown as its events come, then Finish.
//
// The show may start anywhere in the song (TShowOptions::From): the form
// plays its way there off screen as the display initialises. A preview
// (TShowOptions::Preview) adds keys the show otherwise ignores: Page Down
// and Page Up go to the next and previous order position, Home to the
// start, End to the show's last position, Space pauses and resumes show and
// song together, L loops the position playing (and L again ends the loop);
// while paused, Right and Left step one row forward and back, showing the
// frame a show played from the start shows at that row's first frame, the
// song paused there (so Space resumes from that row). The caption names the
// position and row heard, the scene drawn (four rows behind the song, so
// where the song's row has another scene it names that one as well), and
// whether the show is paused. T shows and hides the timeline strip
// (TimelineStrip), which a click on a position's cell moves the show to. With Watch as well, the archive and the song are
// read again once they change on disk and have settled (FileWatch), checked
// as at start-up, and the show goes on with them where it stands; a file
// that fails its checks shows the start-up message as a notice over the
// frames while the last good content plays on.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/FileWatch.h"
#include "shell/TavikMain.h"

namespace tavik {

// What a message loop raises on the main form, and when it ends.
class MainFormEvents {
 public:
  virtual ~MainFormEvents() = default;
  // The frame timer, with the elapsed milliseconds (at least 1).
  virtual void TimerEvent(int32_t lagCount) = 0;
  // A key with its virtual key code (Escape 27).
  virtual void KeyDown(int32_t key) = 0;
  // A press of the mouse's main button at a pixel of the show's picture.
  virtual void MouseDown(int32_t /*x*/, int32_t /*y*/) {}
  // The window's close box, or the system asking the program to end.
  virtual void Close() = 0;
  // True once the form is closed: the loop ends after the current event.
  [[nodiscard]] virtual bool Closed() const = 0;
};

// A front end's message loop: delivers events until events.Closed().
class MessageLoop {
 public:
  virtual ~MessageLoop() = default;
  virtual void RunMessageLoop(MainFormEvents& events) = 0;
};

// The preview's keys (virtual key codes).
inline constexpr int32_t kKeyPageUp = 33;
inline constexpr int32_t kKeyPageDown = 34;
inline constexpr int32_t kKeyHome = 36;
inline constexpr int32_t kKeyEnd = 35;
inline constexpr int32_t kKeySpace = 32;
inline constexpr int32_t kKeyLoop = 'L';
inline constexpr int32_t kKeyLeft = 37;
inline constexpr int32_t kKeyRight = 39;
inline constexpr int32_t kKeyStrip = 'T';

struct TShowOptions {
  // Where the song starts (order position and row); the song's start: {}.
  SongPlace From;
  bool Preview = false;
  // With Preview: read the archive and the song again as they change.
  bool Watch = false;
  // Milliseconds of a steady clock, for the watch; the system's when empty.
  std::function<int64_t()> Clock;
};

// Reads "POSITION" or "POSITION:ROW" (decimal; an empty text is the song's
// start) into place. The position must lie before the show's last
// (kFinalPosition), the row within a module's largest pattern (0..255).
// Returns what is wrong, or empty.
[[nodiscard]] std::string ParseSongPlace(std::string_view text, SongPlace& place);

class TavikLifeCycle final : public MainFormEvents {
 public:
  // The form is created on the platform; dataDir is where "Tavik.res" and
  // "RirudIri.xm" are found (empty: the working folder).
  explicit TavikLifeCycle(TavikPlatform& platform, std::filesystem::path dataDir = {}, TShowOptions options = {});

  // The whole life cycle around a front end's own message loop.
  void Run(MessageLoop& loop);

  // FormCreate, then the main window shown and the display initialised.
  void Start();
  // The same start with the asset slots filled by `fill` in place of
  // FormCreate (no start menu, no archive): tests and benchmarks that make
  // their assets in memory.
  void StartWith(const std::function<void(TavikAssets&)>& fill);

  // Raised on the form while the show runs: after Start, before the form
  // is closed. Events outside that time are dropped. In a preview a paused
  // show's clock stands: its timer events only look at the files.
  void TimerEvent(int32_t lagCount) override;
  void KeyDown(int32_t key) override;
  // On the timeline strip's cell of a position: there, as Page Down would.
  void MouseDown(int32_t x, int32_t y) override;
  void Close() override;
  [[nodiscard]] bool Closed() const override { return FForm.Closed(); }
  // True between the display's initialisation and Finish.
  [[nodiscard]] bool Running() const { return FStage == TStage::Running; }

  // FormDestroy, DXDrawFinalize, the window released. Only once, and only
  // after Start.
  void Finish();

  [[nodiscard]] TfrmTavik& Form() { return FForm; }
  [[nodiscard]] const TfrmTavik& Form() const { return FForm; }

  // The preview's state.
  [[nodiscard]] bool Paused() const { return FPaused; }
  // The order position looped, if any.
  [[nodiscard]] std::optional<int32_t> Looping() const { return FLoop; }
  [[nodiscard]] bool StripShown() const { return FStripShown; }
  // What the notice shows now (empty: none).
  [[nodiscard]] const std::string& Notice() const { return FNotice; }

 private:
  enum class TStage : uint8_t { Created, Running, Finished };
  // The notice's lines: one for each watched file, in FileWatch's order,
  // then why the last move could not be made.
  enum TNoticeLine : std::size_t { kWatchArchive, kWatchSong, kNoticeMove, kNoticeLines };
  void ShowDisplay();
  // The preview's key; false for a key that is not one of them.
  bool PreviewKey(int32_t key);
  // To `place` as PlayFrom does it; the archive read again first in
  // low-memory mode, whose decodes consumed its pictures. Ends a pause. A
  // move that cannot be made (a song that ends before, an archive that no
  // longer reads in low-memory mode) leaves the show where it is and says
  // why in the notice.
  void GoTo(const SongPlace& place);
  // A paused show's row step to `place` (ShowRowStart), the archive read
  // again first in low-memory mode where the step replays from the start.
  void StepTo(const SongPlace& place);
  void SetPaused(bool paused);
  void WatchFiles();
  // Sets one line of the notice (empty: none) and shows them.
  void Notify(TNoticeLine line, std::string text);
  void ShowCaption();
  // The strip as the show stands, to the platform when it has changed
  // (always: `force`).
  void ShowStrip(bool force);
  // Counts the frame just drawn into the figures of the second it is in;
  // after a move or a pause the count starts again.
  void CountFrame();
  void RestartCount();
  [[nodiscard]] int64_t NowMs() const;

  TavikPlatform& FPlatform;
  TfrmTavik FForm;
  TShowOptions FOptions;
  TStage FStage = TStage::Created;
  bool FPaused = false;
  std::optional<int32_t> FLoop;
  std::unique_ptr<FileWatch> FWatch;
  std::array<std::string, kNoticeLines> FNotices;
  std::string FNotice;
  std::string FCaption;
  bool FStripShown = false;
  std::optional<TTimelineStrip> FStrip;
  // The second of frames being counted: since when, how many, their
  // composition time; and the figures of the last whole one.
  int64_t FSecondStart = -1;
  int32_t FSecondFrames = 0;
  double FSecondComposeMs = 0;
  int32_t FFps = 0;
  double FComposeMs = 0;
};

}  // namespace tavik
