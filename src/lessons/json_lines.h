#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qolva {

// Why a text is not JSON, and on which line.
struct JsonFault {
  int line = 1;
  std::string message;  // "not JSON: ..."
  std::string field;    // the key given twice, for a fault of readJsonOnce; else empty
};
// Parses `text` into `document`; the fault when it is not JSON.
std::optional<JsonFault> parseJson(std::string_view text, nlohmann::json& document);

// The line on which each value of a well-formed JSON text starts, by its field path
// ("questions[2].tolerance"), and the first key that an object holds twice (which the parser would
// silently let the last one win).
struct FieldLines {
  std::map<std::string, int> lines;
  std::string duplicate;
  int duplicateLine = 0;
};
FieldLines scanFieldLines(std::string_view text);

// Parses `text` into `document` and finds the line of each field into `lines`; the fault when it
// is not JSON, or when an object holds a key twice (on that key's line).
std::optional<JsonFault> readJsonOnce(std::string_view text, nlohmann::json& document,
                                      FieldLines& lines);

// The line of a field, or of the nearest enclosing field that is in the text (a missing field is
// reported on the line of the object that lacks it).
int lineOfField(const FieldLines& lines, std::string field);

}  // namespace qolva
