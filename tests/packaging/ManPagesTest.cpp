// The manual pages: each says what its program's --help says (the same
// options and manifest keys, both ways, and every command the usage names),
// and each page as built and compressed for the install formats without a
// warning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tests/packaging/RunCommand.h"

namespace tavik::packaging {
namespace {

struct Page {
  const char* Name;
  const char* Program;
};
constexpr Page kPages[] = {{"tavik", PACKAGING_TAVIK}, {"tavikres", PACKAGING_TAVIKRES}, {"tavikcap", PACKAGING_TAVIKCAP}};

// The page as a reader sees its words: roff's escaped hyphens as hyphens,
// font changes and request names gone.
std::string PageText(const std::string& name) {
  std::ifstream in(std::string(PACKAGING_SOURCE_DIR) + "/" + name + ".1.in");
  std::string roff((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(roff.empty()) << name;
  roff = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
  roff = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(roff, std::regex(R"((^|\n)\.[A-Za-z]+ ?)"), "$1");
}

// Options (--dir) and manifest keys (fit=).
std::set<std::string> Words(const std::string& text) {
  static const std::regex word(R"(--[a-z][a-z-]*|\b[a-z]+=)");
  std::set<std::string> words;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
    words.insert(it->str());
  }
  return words;
}

TEST(ManPages, AgreeWithHelp) {
  for (const Page& p : kPages) {
    SCOPED_TRACE(p.Name);
    const CommandResult help = RunCommand(TAVIK_TEST_RUN + Quoted(p.Program) + " --help");
    ASSERT_EQ(help.Exit, 0) << help.Output;
    const std::string page = PageText(p.Name);
    // A page documents --help even where the usage does not list it.
    std::set<std::string> expected = Words(help.Output);
    expected.insert("--help");
    EXPECT_EQ(Words(page), expected);
    // The usage's lines, not the prose: "tavikres pack", not "tavik plays".
    const std::regex command("(?:^|\n)(?:usage:)? *(" + std::string(p.Name) + " [a-z]+)");
    for (auto it = std::sregex_iterator(help.Output.begin(), help.Output.end(), command);
         it != std::sregex_iterator(); ++it) {
      EXPECT_THAT(page, ::testing::HasSubstr(it->str(1))) << "the command is in the synopsis";
    }
  }
}

// groff's warnings catch what man would silently drop: a misspelt macro
// loses its line, an unknown escape its word.
TEST(ManPages, FormatWithoutWarnings) {
  for (const Page& p : kPages) {
    SCOPED_TRACE(p.Name);
    const std::string built = std::string(PACKAGING_BUILD_DIR) + "/packaging/man/" + p.Name + ".1.gz";
    const CommandResult format = RunCommand("gzip -dc " + Quoted(built) + " | groff -man -ww -z");
    EXPECT_EQ(format.Exit, 0);
    EXPECT_EQ(format.Output, "");
    const CommandResult text = RunCommand("gzip -dc " + Quoted(built) + " | groff -man -Tutf8");
    EXPECT_THAT(text.Output, ::testing::HasSubstr("Tavik " PACKAGING_VERSION)) << "the footer, and so the page";
  }
}

}  // namespace
}  // namespace tavik::packaging
