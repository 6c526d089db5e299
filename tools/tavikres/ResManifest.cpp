/*
 * Turns manifest text into a list of checked slot lines, and single file names into tokens the
 * same reader takes back. ParseManifest walks the text line by line, splits each line into tokens,
 * picks the slot from the first word, then takes the file and the name=value options in that
 * order. Nothing is kept between calls, and the first fault ends the parse with a ResError that
 * carries the name and line number. Option values stay text here; the strict number parsers are
 * separate calls.
 */
#include "tools/tavikres/ResManifest.h"

#include <charconv>
#include <set>

#include "tools/tavikres/ResError.h"

namespace tavik {

namespace {

// Both ends are included. ParseManifest spells 17, 18 and 19 out in its message, so that text has
// to change with these.
constexpr int32_t kFirstUnusedPicture = 17;
constexpr int32_t kLastUnusedPicture = 19;

// A character QuoteManifestToken may leave bare. The unsigned cast refuses bytes from 0x7F up
// whether char is signed or not, so a UTF-8 name gets quoted.
bool IsPlainTokenChar(char c) {
  return c > ' ' && c != '"' && c != '#' && c != '\\' && static_cast<unsigned char>(c) < 0x7F;
}

// Splits one line into tokens; a '#' outside quotes ends the line.
std::vector<std::string> Tokenise(const std::string& line, const std::string& where) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    std::string token;
    // A token may mix bare and quoted pieces (name="a b"); quotes group,
    // backslash escapes the next character inside quotes.
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      if (line[i] == '"') {
        ++i;
        bool closed = false;
        while (i < line.size()) {
          if (line[i] == '"') {
            closed = true;
            ++i;
            break;
          }
          // Escapes exist only inside quotes: "a\"b" becomes a"b, while a bare a\b keeps its
          // backslash.
          if (line[i] == '\\' && i + 1 < line.size()) ++i;
          token += line[i++];
        }
        if (!closed) throw ResError(where + ": unclosed quote");
      } else if (line[i] == '#') {
        // This leaves only the token loop; the check after the push then ends the line, so
        // a.png#old yields a.png.
        break;
      } else {
        token += line[i++];
      }
    }
    // Pushed even when empty: a quoted "" must reach ParseManifest as a token to be reported as an
    // empty file name.
    tokens.push_back(std::move(token));
    if (i < line.size() && line[i] == '#') break;
  }
  return tokens;
}

// The whole token must be the number: from_chars takes no leading blank or plus sign, "3x" fails
// because end stops at the x, and a value too big for 32 bits fails through ec.
int32_t ParseSlotNumber(const std::string& text, int32_t high, const std::string& where,
                        const std::string& kind) {
  int32_t value = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > high) {
    throw ResError(where + ": " + kind + " needs a number 0.." + std::to_string(high) +
                   ", not '" + text + "'");
  }
  return value;
}

}  // namespace

std::string FormatSlotName(const SlotName& slot) {
  switch (slot.Kind) {
    case SlotKind::Picture: return "picture " + std::to_string(slot.Index);
    case SlotKind::Dots: return "dots " + std::to_string(slot.Index);
    case SlotKind::Sprites: return slot.Index == 0 ? "sprites dot" : "sprites red";
    case SlotKind::Texture: return "texture";
    case SlotKind::Object: return "object";
  }
  return "?";
}

// An empty token is quoted too, since bare it would vanish. Escaping both the quote and the
// backslash is what lets Tokenise restore the name: a\b is written "a\\b".
std::string QuoteManifestToken(const std::string& token) {
  bool plain = !token.empty();
  for (char c : token) plain = plain && IsPlainTokenChar(c);
  if (plain) return token;
  std::string quoted = "\"";
  for (char c : token) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Both limits are inclusive, and a minus sign is accepted as far as low allows it.
int64_t ParseIntegerOption(const std::string& value, int64_t low, int64_t high,
                           const std::string& what) {
  int64_t number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || number < low ||
      number > high) {
    throw ResError(what + " must be a whole number " + std::to_string(low) + ".." +
                   std::to_string(high) + ", not '" + value + "'");
  }
  return number;
}

uint32_t ParseTagOption(const std::string& value, const std::string& what) {
  // Wider than the result, so 4294967296 still parses and is then refused by the range test
  // instead of wrapping to 0.
  uint64_t number = 0;
  // A lone "0x" is too short to count as hexadecimal; it is read as decimal, stops at the x and
  // fails.
  const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
  const char* first = value.data() + (hex ? 2 : 0);
  const char* last = value.data() + value.size();
  const auto [end, ec] = std::from_chars(first, last, number, hex ? 16 : 10);
  if (value.empty() || ec != std::errc() || end != last || number > 0xFFFFFFFFu) {
    throw ResError(what + " must be 0..4294967295 or 0x0..0xFFFFFFFF, not '" + value + "'");
  }
  return static_cast<uint32_t>(number);
}

std::vector<ManifestLine> ParseManifest(const std::string& text,
                                        const std::filesystem::path& baseDir,
                                        const std::string& name) {
  std::vector<ManifestLine> lines;
  size_t start = 0;
  int32_t lineNumber = 0;
  // Equality is let in so that empty text still makes one pass. A last line without a newline ends
  // at text.size(), which is what the breaks below test for.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    const std::string where = name + ":" + std::to_string(lineNumber);
    const std::vector<std::string> tokens = Tokenise(raw, where);
    if (tokens.empty()) {
      if (end == text.size()) break;
      continue;
    }

    ManifestLine line;
    line.LineNumber = lineNumber;
    size_t next = 1;
    const std::string& word = tokens[0];
    // Every kind but dots takes a tag, so the branches add to this set and dots replaces it.
    std::set<std::string> allowed{"tag"};
    if (word == "picture") {
      if (tokens.size() < 2) throw ResError(where + ": picture needs a number 0..31");
      const int32_t k = ParseSlotNumber(tokens[1], 31, where, "picture");
      if (k >= kFirstUnusedPicture && k <= kLastUnusedPicture) {
        throw ResError(where + ": picture " + std::to_string(k) +
                       " has no slot in the archive (17, 18 and 19 are unused)");
      }
      line.Slot = {SlotKind::Picture, k};
      next = 2;
      allowed.insert({"quality", "fit", "align"});
    } else if (word == "dots") {
      if (tokens.size() < 2) throw ResError(where + ": dots needs a number 0..11");
      line.Slot = {SlotKind::Dots, ParseSlotNumber(tokens[1], 11, where, "dots")};
      next = 2;
      allowed = {"fit", "align"};  // dot records have no tag field
    } else if (word == "sprites") {
      if (tokens.size() < 2 || (tokens[1] != "dot" && tokens[1] != "red")) {
        throw ResError(where + ": sprites needs 'dot' or 'red'");
      }
      line.Slot = {SlotKind::Sprites, tokens[1] == "dot" ? 0 : 1};
      next = 2;
      allowed.insert("size");
    } else if (word == "texture") {
      line.Slot = {SlotKind::Texture, 0};
    } else if (word == "object") {
      line.Slot = {SlotKind::Object, 0};
      allowed.insert("scale");
    } else {
      throw ResError(where + ": unknown word '" + word +
                     "' (expected picture, dots, sprites, texture or object)");
    }
    if (tokens.size() <= next) {
      throw ResError(where + ": " + FormatSlotName(line.Slot) + " needs a file name");
    }
    line.File = tokens[next];
    if (line.File.empty()) throw ResError(where + ": empty file name");
    // With an absolute file name, operator/ drops baseDir and keeps the name as it is.
    line.Path = baseDir / line.File;
    for (size_t i = next + 1; i < tokens.size(); ++i) {
      // The first '=' splits, so a value may contain more of them or be empty: a=b=c is option a
      // with value b=c.
      const size_t eq = tokens[i].find('=');
      if (eq == std::string::npos || eq == 0) {
        throw ResError(where + ": '" + tokens[i] + "' is not an option of the form name=value");
      }
      const std::string key = tokens[i].substr(0, eq);
      if (!allowed.contains(key)) {
        throw ResError(where + ": " + FormatSlotName(line.Slot) + " takes no option '" + key + "'");
      }
      if (line.Options.contains(key)) throw ResError(where + ": option '" + key + "' given twice");
      line.Options[key] = tokens[i].substr(eq + 1);
    }
    // Kind and index are compared together, so picture 3 and dots 3 can coexist. At most 45
    // different slots pass the checks above, so a plain scan is enough.
    for (const ManifestLine& earlier : lines) {
      if (earlier.Slot == line.Slot) {
        throw ResError(where + ": " + FormatSlotName(line.Slot) + " is already given on line " +
                       std::to_string(earlier.LineNumber));
      }
    }
    lines.push_back(std::move(line));
    if (end == text.size()) break;
  }
  return lines;
}

}  // namespace tavik
