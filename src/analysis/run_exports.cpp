/*
 * Turns a run's state into the texts saved with its pictures and tables. One ordered list of key
 * and value pairs is built from the stamp, then written either as "#" lines for a CSV or as text
 * entries in an image, so both carry the same facts. The counters and the energy histogram are two
 * separate CSV tables with a blank line between them.
 */
#include "analysis/run_exports.h"

#include <QImage>
#include <QTextStream>
#include <algorithm>

#include "analysis/save_request.h"
#include "common/typed_number.h"
#include "spectrum/spectrum_constants.h"
#include "transport/simulation.h"

namespace qolva {

// The order here is the order of the CSV lines. An absent gap or beam count gets no pair, while an
// absent spectrum is said in words.
std::vector<std::pair<QString, QString>> stampFields(const ExportStamp& stamp) {
  std::vector<std::pair<QString, QString>> fields;
  fields.emplace_back(QStringLiteral("software"), QStringLiteral("Qolva " QOLVA_VERSION));
  if (stamp.settings) {
    // The numbers the spectrum was made of: the voltage as clamped into 30 to 150 kV, each text
    // read as the boxes read it.
    const SpectrumSettings& s = *stamp.settings;
    // A typed 200 is stamped as 150.
    const double kV = std::clamp(readTypedNumber(s.voltage), spectrum::kLowestVoltageKV,
                                 spectrum::kHighestVoltageKV);
    fields.emplace_back(QStringLiteral("voltageKV"), csvNumber(kV));
    fields.emplace_back(QStringLiteral("inherentMmAl"), csvNumber(readTypedNumber(s.inherent)));
    fields.emplace_back(QStringLiteral("aluminiumMm"), csvNumber(readTypedNumber(s.aluminium)));
    fields.emplace_back(QStringLiteral("copperMm"), csvNumber(readTypedNumber(s.copper)));
  } else {
    fields.emplace_back(QStringLiteral("spectrum"), QStringLiteral("none yet"));
  }
  if (stamp.gapCm) fields.emplace_back(QStringLiteral("gapCm"), csvNumber(*stamp.gapCm));
  fields.emplace_back(QStringLiteral("photons"), QString::number(stamp.photons));
  if (stamp.photonsOfThisBeam) {
    fields.emplace_back(QStringLiteral("photonsOfThisBeam"),
                        QString::number(*stamp.photonsOfThisBeam));
  }
  // Zeros pad both parts to two digits: 3 minutes 7 seconds reads 03:07.
  fields.emplace_back(QStringLiteral("clock"),
                      QStringLiteral("%1:%2")
                          .arg(stamp.clock.minutes, 2, 10, QLatin1Char('0'))
                          .arg(stamp.clock.seconds, 2, 10, QLatin1Char('0')));
  return fields;
}

QString csvStamp(const ExportStamp& stamp) {
  QString text;
  for (const auto& [key, value] : stampFields(stamp))
    text += QStringLiteral("# %1,%2\n").arg(key, value);
  return text;
}

void stampImage(QImage& image, const ExportStamp& stamp) {
  for (const auto& [key, value] : stampFields(stamp))
    image.setText(key, value);
}

QString countsAndHistogramCsv(const Simulation& simulation) {
  QString text;
  QTextStream out(&text);
  const RunCounters& c = simulation.counters;
  out << "counter,value\n";
  // A counter added to kCounterFields is written here with no further change.
  for (const CounterField& field : kCounterFields)
    out << field.key << ',' << c.*field.member << '\n';
  out << "\nenergyKeV,photons\n";
  // Entry 0 is left out, and bin k is labelled with k widths: a width of 0.5 would label bin 3 as
  // 1.5.
  for (int k = 1; k <= kEnergyBins; ++k)
    out << QString::number(kBinWidthKeV * k, 'f', 1) << ',' << simulation.energyHistogram[k]
        << '\n';
  return text;
}

}  // namespace qolva
