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
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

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

class TavikLifeCycle final : public MainFormEvents {
 public:
  // The form is created on the platform; dataDir is where "Tavik.res" and
  // "RirudIri.xm" are found (empty: the working folder).
  explicit TavikLifeCycle(TavikPlatform& platform, std::filesystem::path dataDir = {});

  // The whole life cycle around a front end's own message loop.
  void Run(MessageLoop& loop);

  // FormCreate, then the main window shown and the display initialised.
  void Start();
  // The same start with the asset slots filled by `fill` in place of
  // FormCreate (no start menu, no archive): tests and benchmarks that make
  // their assets in memory.
  void StartWith(const std::function<void(TavikAssets&)>& fill);

  // Raised on the form while the show runs: after Start, before the form
  // is closed. Events outside that time are dropped.
  void TimerEvent(int32_t lagCount) override;
  void KeyDown(int32_t key) override;
  void Close() override;
  [[nodiscard]] bool Closed() const override { return FForm.Closed(); }
  // True between the display's initialisation and Finish.
  [[nodiscard]] bool Running() const { return FStage == TStage::Running; }

  // FormDestroy, DXDrawFinalize, the window released. Only once, and only
  // after Start.
  void Finish();

  [[nodiscard]] TfrmTavik& Form() { return FForm; }
  [[nodiscard]] const TfrmTavik& Form() const { return FForm; }

 private:
  enum class TStage : uint8_t { Created, Running, Finished };
  void ShowDisplay();

  TavikPlatform& FPlatform;
  TfrmTavik FForm;
  TStage FStage = TStage::Created;
};

}  // namespace tavik
