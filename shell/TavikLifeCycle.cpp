#include "shell/TavikLifeCycle.h"

#include <utility>

namespace tavik {

TavikLifeCycle::TavikLifeCycle(TavikPlatform& platform, std::filesystem::path dataDir)
    : FPlatform(platform), FForm(platform, std::move(dataDir)) {}

void TavikLifeCycle::Run(MessageLoop& loop) {
  Start();
  loop.RunMessageLoop(*this);
  Finish();
}

void TavikLifeCycle::Start() {
  if (FStage != TStage::Created) return;
  FForm.FormCreate();
  ShowDisplay();
}

void TavikLifeCycle::StartWith(const std::function<void(TavikAssets&)>& fill) {
  if (FStage != TStage::Created) return;
  fill(FForm.Assets());
  ShowDisplay();
}

// The display initialises as the main window is first shown, once
// FormCreate has returned.
void TavikLifeCycle::ShowDisplay() {
  FPlatform.ShowMainForm();
  FForm.DXDrawInitialize();
  FStage = TStage::Running;
}

void TavikLifeCycle::TimerEvent(int32_t lagCount) {
  if (Running() && !Closed()) FForm.DXTimerTimer(lagCount);
}

void TavikLifeCycle::KeyDown(int32_t key) {
  if (Running() && !Closed()) FForm.FormKeyDown(key);
}

void TavikLifeCycle::Close() {
  if (Running()) FForm.Close();
}

// The form goes first, then the display control that belongs to it.
void TavikLifeCycle::Finish() {
  if (!Running()) return;
  FStage = TStage::Finished;
  FForm.FormDestroy();
  FForm.DXDrawFinalize();
  FPlatform.ReleaseMainForm();
}

}  // namespace tavik
