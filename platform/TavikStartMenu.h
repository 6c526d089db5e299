// TavikStartMenu: the modal start menu that asks for full screen or window
// and for the low-memory mode before anything is loaded.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/TavikDialog.h"

namespace tavik {

// The menu's design, in client pixels (left, top, width, height).
namespace startmenu {
inline constexpr int32_t kClientWidth = 266;
inline constexpr int32_t kClientHeight = 172;
inline constexpr int32_t kGroupHeight = 105;  // rgpWindowMode, docked to the top
inline constexpr int32_t kCheckTop = 106;     // chbLowMem at 0,106, 267 x 17
inline constexpr int32_t kCheckWidth = 267;
inline constexpr int32_t kCheckHeight = 17;
inline constexpr int32_t kOkLeft = 95;  // btnOk at 95,135, 75 x 25
inline constexpr int32_t kOkTop = 135;
inline constexpr int32_t kOkWidth = 75;
inline constexpr int32_t kOkHeight = 25;
inline constexpr int32_t kVersionHeight = 13;  // lblVersion, docked to the bottom
// Its words are every platform's (shell/TavikPlatform.h).
}  // namespace startmenu

// Shows the start menu modally until "Ok" is chosen (the button, Return, or
// the close box, which proceeds exactly like "Ok"). The low-memory box is
// pre-set from the machine's memory. Returns true for "Full screen" and sets
// lowMemory to the box. Without a display the pre-set answers come back at
// once.
//
// Keys: Return (or keypad Enter) is "Ok"; the arrow keys pick the display
// mode (up/left the first item, down/right the second); space toggles the
// low-memory box.
[[nodiscard]] bool RunStartMenu(bool& lowMemory, uint64_t totalPhysicalBytes,
                                const DialogFrameHook& hook);

}  // namespace tavik
