// The manifest: the hand-written list of what goes into an archive.
//
// One line per catalogue slot, in any order; '#' starts a comment; blank
// lines are ignored. A line is a slot, a file (relative to the manifest's
// folder; double quotes around names with spaces) and options:
//
//   picture K FILE [quality=Q] [fit=F [align=A]] [tag=T]
//                                          K = 0..31 except 17..19
//   dots D FILE-OR-FOLDER [fit=F [align=A]]
//                                          D = 0..11
//   sprites dot|red FILE [size=WxH,WxH,WxH] [tag=T]
//   texture FILE [tag=T]
//   object FILE [scale=auto|S] [tag=T]
//
// What each kind makes of its file is described with the builders; this
// module only reads and writes the lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavik {

enum class SlotKind { Picture, Dots, Sprites, Texture, Object };

// A slot as the manifest names it. Sprites use index 0 for the dot sprites
// and 1 for the red ones; texture and object have index 0.
struct SlotName {
  SlotKind Kind = SlotKind::Picture;
  int32_t Index = 0;
  friend bool operator==(const SlotName&, const SlotName&) = default;
};

// "picture 15", "dots 1", "sprites red", "texture", "object".
[[nodiscard]] std::string FormatSlotName(const SlotName& slot);

struct ManifestLine {
  SlotName Slot;
  std::string File;                 // as written
  std::filesystem::path Path;       // resolved against the manifest's folder
  std::map<std::string, std::string> Options;
  int32_t LineNumber = 0;
};

// Parses a manifest's text. `name` prefixes every message ("name:LINE: ...").
// Unknown words, bad slot numbers, options a kind does not take, duplicate
// slots and malformed quoting are errors (ResError).
[[nodiscard]] std::vector<ManifestLine> ParseManifest(const std::string& text,
                                                      const std::filesystem::path& baseDir,
                                                      const std::string& name);

// A file name as a manifest token: bare when it is plain, quoted otherwise.
[[nodiscard]] std::string QuoteManifestToken(const std::string& token);

// Strict number parsing for option values; `what` names the option in
// messages.
[[nodiscard]] int64_t ParseIntegerOption(const std::string& value, int64_t low, int64_t high,
                                         const std::string& what);
// Accepts decimal or 0x-prefixed hexadecimal, 0..0xFFFFFFFF.
[[nodiscard]] uint32_t ParseTagOption(const std::string& value, const std::string& what);

}  // namespace tavik
