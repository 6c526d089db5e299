// The archive tool's one failure type. Every command reports bad input by
// throwing a ResError with a message that names the file or record at
// fault; main() prints it and exits non-zero. Library failures (libjpeg,
// stb_image, tinyobjloader, allocation) are all turned into ResError before
// they leave the helper that met them.
#pragma once

#include <stdexcept>
#include <string>

namespace tavik {

class ResError : public std::runtime_error {
 public:
  explicit ResError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tavik
