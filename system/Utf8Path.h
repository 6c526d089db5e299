// Paths as the programs' text: the command line, the messages and the
// timeline speak UTF-8 on every system. Linux's paths are bytes that are
// UTF-8 in practice and pass through as they are; Windows names files in
// UTF-16, and a path made from plain char text there would be read in the
// machine's legacy code page, so every crossing between text and a path
// goes through here (each system's file in this folder says how).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavik {

// The path that UTF-8 text names.
[[nodiscard]] std::filesystem::path PathFromUtf8(std::string_view text);

// A path as UTF-8 text, for messages.
[[nodiscard]] std::string Utf8FromPath(const std::filesystem::path& path);

// The program's arguments after its name, in UTF-8. On Windows they are
// read again from the UTF-16 command line, since `argv` holds them in the
// legacy code page, which cannot spell every name.
[[nodiscard]] std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace tavik
