#include "analysis/status_message.h"

#include <QStringList>
#include <utility>

namespace qolva {

StatusMessage StatusMessage::said(std::function<QString()> words) {
  StatusMessage message;
  message.words_ = std::move(words);
  return message;
}

StatusMessage StatusMessage::lines(std::vector<StatusMessage> parts) {
  return said([kept = std::move(parts)] {
    QStringList texts;
    for (const StatusMessage& part : kept) {
      const QString text = part.text();
      if (!text.isEmpty()) texts << text;
    }
    return texts.join(QLatin1Char('\n'));
  });
}

}  // namespace qolva
