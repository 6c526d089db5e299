/*
 * Feeds scripted music places and lags to a show that starts in the constructor and finishes in
 * the destructor.
 */
#include "tools/capture/ShowCapture.h"

namespace tavik::capture {

ShowCapture::ShowCapture(const CaptureOptions& options) : FShow(FPlatform, options.DataDir) {
  FPlatform.ChooseLowMemory = options.LowMemory;
  FShow.Start();
}

ShowCapture::~ShowCapture() { FShow.Finish(); }

void ShowCapture::Run(const TimerEvent& event) {
  // Set before the event, which plays at this place.
  FPlatform.MusicScript.SetNext(event.Place.Order, event.Place.Row);
  FShow.TimerEvent(event.Lag);
  if (FShow.Form().Assets().LowMemory()) FShow.Form().Assets().WaitForDecodes();
}

}  // namespace tavik::capture
