// Feeds arbitrary text to the lesson file reader: a lesson or an error that names a line, never a
// crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lessons/lesson_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qolva::LessonParse parsed = qolva::parseLesson(text, "fuzz.json");
  if (parsed.lesson.has_value() == parsed.error.has_value()) __builtin_trap();
  if (parsed.error && parsed.error->line < 1) __builtin_trap();
  if (parsed.lesson && (parsed.lesson->steps.empty() || parsed.lesson->questions.empty())) {
    __builtin_trap();
  }
  return 0;
}
