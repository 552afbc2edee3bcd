/*
 * Reads values out of parsed JSON and checks them on the way, turning what does not fit into a
 * BadField that names the field. A JSON value does not know where it stands, so the path travels
 * beside it as text. The single-value readers check type and range; arrayOf fixes a list's length,
 * and countsOf and amountsOf then put each element through the single-value readers.
 */
#include "batch/json_fields.h"

#include <cmath>

namespace qolva {

// A value as a message quotes it: short, whatever its size.
std::string quoted(const nlohmann::json& value) {
  // The replace handler keeps dump from throwing on invalid UTF-8, which would hide the refusal
  // being worded.
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // A text of 100 characters becomes its first 37 and three dots, 40 in all.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

[[noreturn]] void refuse(const std::string& field, const nlohmann::json& value,
                         const std::string& wanted) {
  throw BadField(field + " is " + quoted(value) + ", " + wanted);
}

std::string joined(const std::string& path, const std::string& key) {
  // The top level has an empty path: "" and "dose" give "dose", "settings" and "kv" give
  // "settings.kv".
  return path.empty() ? key : path + "." + key;
}

std::string indexed(const std::string& field, std::size_t i) {
  return field + "[" + std::to_string(i) + "]";
}

// The reference points into `object`, which has to outlive it. A key that holds null counts as
// present; the caller's type check refuses it.
const nlohmann::json& member(const nlohmann::json& object, const std::string& path,
                             const std::string& key) {
  if (!object.is_object()) refuse(path, object, "not an object");
  const auto found = object.find(key);
  if (found == object.end()) throw BadField(joined(path, key) + " is missing");
  return *found;
}

// Counts are whole numbers from 0 to 2^64 - 1. The JSON reader keeps a number with a point or an
// exponent, and one beyond 2^64 - 1, as a double: none of them is a count a run wrote.
std::uint64_t countOf(const nlohmann::json& value, const std::string& field) {
  // The parser stores 7 as unsigned and -7 as signed. The signed branch takes non-negative values
  // set in code, and lets -7 fall through to the refusal.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  refuse(field, value, "not a count (a whole number from 0 to 18446744073709551615)");
}

// Energies and lengths a run writes are finite and never below 0.
double amountOf(const nlohmann::json& value, const std::string& field) {
  if (value.is_number()) {
    // Whole numbers convert as well, so 5 and 5.0 read alike.
    const double x = value.get<double>();
    if (std::isfinite(x) && x >= 0.0) return x;
  }
  refuse(field, value, "not a finite number from 0 up");
}

const std::string& textOf(const nlohmann::json& value, const std::string& field) {
  if (!value.is_string()) refuse(field, value, "not a text");
  return value.get_ref<const std::string&>();
}

const nlohmann::json& arrayOf(const nlohmann::json& parent, const std::string& path,
                              const std::string& key, std::size_t length) {
  const nlohmann::json& array = member(parent, path, key);
  const std::string field = joined(path, key);
  if (!array.is_array()) refuse(field, array, "not a list");
  // Checked before countsOf and amountsOf allocate, so their vectors have the length the caller
  // expects, whatever the file holds.
  if (array.size() != length) {
    throw BadField(field + " holds " + std::to_string(array.size()) + " numbers, not the " +
                   std::to_string(length) + " a run writes");
  }
  return array;
}

std::vector<std::uint64_t> countsOf(const nlohmann::json& parent, const std::string& path,
                                    const std::string& key, std::size_t length) {
  const nlohmann::json& array = arrayOf(parent, path, key, length);
  std::vector<std::uint64_t> counts(length);
  for (std::size_t i = 0; i < length; ++i)
    counts[i] = countOf(array[i], indexed(joined(path, key), i));
  return counts;
}

std::vector<double> amountsOf(const nlohmann::json& parent, const std::string& path,
                              const std::string& key, std::size_t length) {
  const nlohmann::json& array = arrayOf(parent, path, key, length);
  std::vector<double> amounts(length);
  for (std::size_t i = 0; i < length; ++i)
    amounts[i] = amountOf(array[i], indexed(joined(path, key), i));
  return amounts;
}

}  // namespace qolva
