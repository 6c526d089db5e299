// Runs a shell command for the packaging tests and keeps what it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace tavik::packaging {

struct CommandResult {
  int Exit = -1;       // -1 when the command did not exit by itself
  std::string Output;  // standard output and error, interleaved
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) result.Output += chunk.data();
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.Exit = WEXITSTATUS(status);
  return result;
}

// A path as one shell word.
inline std::string Quoted(const std::string& path) {
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace tavik::packaging
