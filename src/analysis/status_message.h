#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace qolva {

// What the analysis window's status line says, kept as the words that make it rather than as the
// text they made: a language switch says it again, with the same arguments, in the new language.
// A message is made by `said` from a function that builds its text with tr() and arg() from
// values it holds (never from what a box shows later); a plain text given as it is stays as it
// is, and the window drops it at a switch rather than show it in the language left behind.
class StatusMessage {
 public:
  StatusMessage() = default;
  // A text as it is. Not explicit: a pane may say a fixed text where it says a message.
  StatusMessage(const QString& text) : text_(text) {}  // NOLINT(google-explicit-constructor)

  static StatusMessage said(std::function<QString()> words);
  // The parts one below the other, the empty ones left out.
  static StatusMessage lines(std::vector<StatusMessage> parts);

  // The text in the language of this moment.
  QString text() const { return words_ ? words_() : text_; }
  bool isEmpty() const { return text().isEmpty(); }
  // Whether it can be said again in another language.
  bool sayable() const { return static_cast<bool>(words_); }

 private:
  QString text_;
  std::function<QString()> words_;
};

}  // namespace qolva
