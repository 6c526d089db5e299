// The click the sound checks' songs are made of: a few milliseconds of
// full-scale square wave. Played at the reference note it runs at 8363
// frames a second, so 48 frames last 5.7 ms, far shorter than a row, and its
// first frame already stands well above any noise of the path, so that its
// onset in a recording is exact to a frame.
#pragma once

#include <cstdint>

#include "content/song/XmWriter.h"

namespace tavik::soundcheck {

inline tavik::xm::Instrument ClickInstrument() {
  tavik::xm::Sample click;
  click.Name = "click";
  for (int i = 0; i < 48; ++i) click.Frames.push_back(static_cast<int16_t>((i / 4) % 2 == 0 ? 30000 : -30000));
  tavik::xm::Instrument instrument;
  instrument.Name = "click";
  instrument.Samples.push_back(click);
  return instrument;
}

}  // namespace tavik::soundcheck
