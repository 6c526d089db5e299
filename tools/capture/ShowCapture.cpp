#include "tools/capture/ShowCapture.h"

namespace tavik::capture {

ShowCapture::ShowCapture(const CaptureOptions& options) {
  FPlatform.ChooseLowMemory = options.LowMemory;
  FForm = std::make_unique<TfrmTavik>(FPlatform, options.DataDir);
  FForm->FormCreate();
  FForm->DXDrawInitialize();
}

ShowCapture::~ShowCapture() {
  FForm->FormDestroy();
  FForm->DXDrawFinalize();
}

void ShowCapture::Run(const TimerEvent& event) {
  FPlatform.MusicScript.SetNext(event.Position, event.Row);
  FForm->DXTimerTimer(event.Lag);
  if (FForm->Assets().LowMemory()) FForm->Assets().WaitForDecodes();
}

}  // namespace tavik::capture
