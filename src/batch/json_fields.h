#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace qolva {

// What a run's JSON holds that no run writes; the message names the field, the caller the file.
class BadField : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value as a message quotes it: short, whatever its size.
std::string quoted(const nlohmann::json& value);
// Throws BadField: "FIELD is VALUE, WANTED".
[[noreturn]] void refuse(const std::string& field, const nlohmann::json& value,
                         const std::string& wanted);
// "path.key", and "field[i]".
std::string joined(const std::string& path, const std::string& key);
std::string indexed(const std::string& field, std::size_t i);

// The fields of a run's JSON read back, each checked to be what a run writes (BadField
// otherwise, naming the field by its path).
const nlohmann::json& member(const nlohmann::json& object, const std::string& path,
                             const std::string& key);
// A whole number from 0 to 2^64 - 1.
std::uint64_t countOf(const nlohmann::json& value, const std::string& field);
// A finite number from 0 up: energies and lengths.
double amountOf(const nlohmann::json& value, const std::string& field);
const std::string& textOf(const nlohmann::json& value, const std::string& field);
// A list of exactly `length` elements, and the same of counts and of amounts.
const nlohmann::json& arrayOf(const nlohmann::json& parent, const std::string& path,
                              const std::string& key, std::size_t length);
std::vector<std::uint64_t> countsOf(const nlohmann::json& parent, const std::string& path,
                                    const std::string& key, std::size_t length);
std::vector<double> amountsOf(const nlohmann::json& parent, const std::string& path,
                              const std::string& key, std::size_t length);

}  // namespace qolva
