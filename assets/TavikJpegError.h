// libjpeg glue shared by the header probe, the encoder and the decoder of
// the asset library; not part of its public face (jpeglib.h stays out of
// the public headers).
//
// libjpeg reports a fatal error by calling error_exit, which must not
// return: JpegErrorExit keeps the library's message and jumps back to the
// caller's setjmp. Functions that set the jump keep only trivially
// destructible locals between setjmp and longjmp.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE declared first

#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <type_traits>

namespace tavik {

// The error manager with its jump target. Pub comes first, so the
// library's err pointer is also the address of the whole record.
struct JpegErrorJump {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};
static_assert(std::is_standard_layout_v<JpegErrorJump> && offsetof(JpegErrorJump, Pub) == 0);

inline void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  std::longjmp(err->Jump, 1);
}

// Warnings and trace messages are not printed.
inline void JpegSilentMessage(j_common_ptr, int) {}

// Sets up `err` as cinfo's error manager with the jump above and silent
// messages; the caller still calls setjmp(err.Jump) before using cinfo.
inline jpeg_error_mgr* UseErrorJump(JpegErrorJump& err) {
  err.Message[0] = 0;
  jpeg_error_mgr* pub = jpeg_std_error(&err.Pub);
  err.Pub.error_exit = JpegErrorExit;
  err.Pub.emit_message = JpegSilentMessage;
  return pub;
}

// The stream colour spaces libjpeg turns into 24-bit colour; grayscale
// comes out as grey colour, CMYK and YCCK have no colour output.
[[nodiscard]] inline bool DecodesToColour(J_COLOR_SPACE space) {
  return space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB;
}

}  // namespace tavik
