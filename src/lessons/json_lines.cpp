#include "lessons/json_lines.h"

#include <algorithm>

namespace qolva {
namespace {

int lineAtByte(std::string_view text, std::size_t byte) {
  byte = std::min(byte, text.size());
  return 1 +
         static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(byte), '\n'));
}

class LineScanner {
 public:
  explicit LineScanner(std::string_view text) : text_(text) {}

  FieldLines scan() {
    skipBlanks();
    value("");
    return std::move(result_);
  }

 private:
  void skipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
  }
  std::string string() {
    std::string out;
    ++at_;  // the opening quote
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) {
        out += text_[at_];
        ++at_;
      }
      out += text_[at_];
      ++at_;
    }
    ++at_;
    return out;
  }
  // A lesson is a few levels deep; a text nested deeper than this is no lesson, and its inner
  // values are passed over without recursion, so that no nesting can exhaust the stack.
  static constexpr int kDeepest = 32;

  void skipNested() {
    int depth = 0;
    do {
      const char c = text_[at_];
      if (c == '"') {
        string();
        continue;
      }
      if (c == '\n') ++line_;
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++at_;
    } while (depth > 0 && at_ < text_.size());
  }

  void value(const std::string& path) {
    result_.lines.emplace(path, line_);
    if (at_ >= text_.size()) return;
    const char c = text_[at_];
    if ((c == '{' || c == '[') && depth_ >= kDeepest) {
      skipNested();
    } else if (c == '{') {
      ++depth_;
      ++at_;
      std::map<std::string, bool> seen;
      for (;;) {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] == '}') break;
        if (text_[at_] == ',') {
          ++at_;
          continue;
        }
        const int keyLine = line_;
        const std::string key = string();
        const std::string child = path.empty() ? key : path + "." + key;
        if (seen[key] && result_.duplicate.empty()) {
          result_.duplicate = child;
          result_.duplicateLine = keyLine;
        }
        seen[key] = true;
        skipBlanks();
        ++at_;  // the colon
        skipBlanks();
        value(child);
      }
      ++at_;
      --depth_;
    } else if (c == '[') {
      ++depth_;
      ++at_;
      int index = 0;
      for (;;) {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] == ']') break;
        if (text_[at_] == ',') {
          ++at_;
          continue;
        }
        value(path + "[" + std::to_string(index++) + "]");
      }
      ++at_;
      --depth_;
    } else if (c == '"') {
      string();
    } else {
      while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']' &&
             text_[at_] != ' ' && text_[at_] != '\n' && text_[at_] != '\t' && text_[at_] != '\r') {
        ++at_;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  int depth_ = 0;
  FieldLines result_;
};

}  // namespace

std::optional<JsonFault> parseJson(std::string_view text, nlohmann::json& document) {
  using nlohmann::json;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& e) {
    // The parser counts the bytes it read, the offending one included.
    const std::size_t byte = e.byte > 0 ? e.byte - 1 : 0;
    std::string what = e.what();
    const std::size_t detail = what.find(": ", what.find("parse error"));
    if (detail != std::string::npos) what = what.substr(detail + 2);
    return JsonFault{lineAtByte(text, byte), "not JSON: " + what, ""};
  } catch (const json::out_of_range& e) {
    // A number beyond the range of a double, such as 1e400. The parser gives no position, but its
    // message quotes the number, which is found in the text.
    std::string what = e.what();
    const std::size_t detail = what.find("] ");
    if (detail != std::string::npos) what = what.substr(detail + 2);
    const std::size_t open = what.find('\''), close = what.rfind('\'');
    std::size_t at = 0;
    if (open != std::string::npos && close > open) {
      at = text.find(what.substr(open + 1, close - open - 1));
      if (at == std::string_view::npos) at = 0;
    }
    return JsonFault{lineAtByte(text, at), "not JSON: " + what, ""};
  }
  return std::nullopt;
}

std::optional<JsonFault> readJsonOnce(std::string_view text, nlohmann::json& document,
                                      FieldLines& lines) {
  if (std::optional<JsonFault> fault = parseJson(text, document)) return fault;
  lines = scanFieldLines(text);
  if (!lines.duplicate.empty())
    return JsonFault{lines.duplicateLine, "is given twice", lines.duplicate};
  return std::nullopt;
}

FieldLines scanFieldLines(std::string_view text) {
  return LineScanner(text).scan();
}

int lineOfField(const FieldLines& lines, std::string field) {
  for (;;) {
    const auto found = lines.lines.find(field);
    if (found != lines.lines.end()) return found->second;
    if (field.empty()) return 1;
    const std::size_t cut = field.find_last_of(".[");
    field = cut == std::string::npos ? "" : field.substr(0, cut);
  }
}

}  // namespace qolva
