/*
 * Turns a refused spectrum or an unreadable data file into a message in the language in use. A
 * spectrum refusal is put together from the inside out: the four settings as quoted, then the
 * reason, with its value where it has one, then the sentence around both. Each part is looked up
 * when the message is asked for, so a text built before a change of language stays in the old one.
 */
#include "app/refusal_text.h"

#include <QCoreApplication>

namespace qolva {

namespace {

// The context must equal the one given to QT_TRANSLATE_NOOP, which only marks a string for
// extraction; under another name the lookup would fall back to the Japanese source.
QString text(const char* source) {
  return QCoreApplication::translate("SpectrumRefusal", source);
}

QString number(double value, int significantDigits) {
  return QString::fromStdString(refusalNumberText(value, significantDigits));
}

}  // namespace

QString spectrumRefusalText(const QuotedRefusal& quoted) {
  const SpectrumRefusal& refusal = quoted.refusal;
  const SpectrumSettings& s = quoted.settings;
  // One arg() call with four texts fills the markers in a single pass, so a "%2" inside a quoted
  // setting is not replaced in its turn.
  const QString settings =
      text(QT_TRANSLATE_NOOP("SpectrumRefusal",
                             "管電圧 %1 kV、固有ろ過 %2 mmAl、Al フィルタ %3 mm、銅フィルタ %4 mm"))
          .arg(QString::fromStdString(s.voltage), QString::fromStdString(s.inherent),
               QString::fromStdString(s.aluminium), QString::fromStdString(s.copper));
  QString reason;
  // There is no default: a reason without a case would leave its part of the sentence empty.
  switch (refusal.reason) {
    case SpectrumRefusal::Reason::AluminiumIsNoThickness:
      reason = text(QT_TRANSLATE_NOOP("SpectrumRefusal",
                                      "アルミニウムのろ過を合計しても厚さになりません (%1)"))
                   .arg(settings);
      break;
    case SpectrumRefusal::Reason::NegativeAluminium:
      reason = text(QT_TRANSLATE_NOOP("SpectrumRefusal",
                                      "アルミニウムのろ過の合計が負の厚さ (正味 %1 mm) です (%2)"))
                   .arg(number(refusal.value, 6), settings);
      break;
    case SpectrumRefusal::Reason::NegativeCopper:
      reason = text(QT_TRANSLATE_NOOP("SpectrumRefusal", "銅フィルタが負の厚さ (%1 mm) です (%2)"))
                   .arg(number(refusal.value, 6), settings);
      break;
    case SpectrumRefusal::Reason::Overflow:
      reason =
          text(QT_TRANSLATE_NOOP("SpectrumRefusal",
                                 "ろ過によってスペクトルが桁あふれし、光子数を計算できません (%1)"))
              .arg(settings);
      break;
    case SpectrumRefusal::Reason::AllAbsorbed:
      reason = text(QT_TRANSLATE_NOOP("SpectrumRefusal", "ろ過がスペクトルをすべて吸収します (%1)"))
                   .arg(settings);
      break;
    case SpectrumRefusal::Reason::TooFewSampleable:
      reason =
          text(QT_TRANSLATE_NOOP("SpectrumRefusal",
                                 "5 keV 以上の光子が全体の %1 しかなく、入射光子を選べません (%2)"))
              .arg(number(refusal.value, 3), settings);
      break;
  }
  return QCoreApplication::translate("QolvaApp", "スペクトルを計算できません: %1。").arg(reason);
}

QString dataFileRefusalText(const std::string& readersAccount) {
  return QCoreApplication::translate("DataFileRefusal", "データファイルを読めません:\n\n%1")
      .arg(QString::fromStdString(readersAccount));
}

}  // namespace qolva
