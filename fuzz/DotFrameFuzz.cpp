// Fuzz target: the packed-frame unpacker. The input is one packed frame as
// a dot record stores it. A frame the unpacker accepts must hold only
// cells 0..3 and survive a round trip through the packer unchanged.
#include <cstddef>
#include <cstdint>

#include "assets/TavikArchive.h"
#include "fuzz/FuzzSupport.h"

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TDotFrame frame;
  if (UnpackDotFrame({data, size}, frame)) return 0;
  for (uint8_t cell : frame.Cells) {
    if (cell > kDotMaxSprite) fuzz::Broken("an accepted frame with a cell above 3");
  }
  const std::vector<uint8_t> packed = PackDotFrame(frame);
  TDotFrame again;
  if (UnpackDotFrame(packed, again)) fuzz::Broken("the packer wrote a frame the unpacker refuses");
  if (again.Cells != frame.Cells) fuzz::Broken("a frame changed on its way through the packer");
  return 0;
}
