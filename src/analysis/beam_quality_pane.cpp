#include "analysis/beam_quality_pane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <cmath>

#include "analysis/beam_tallies.h"
#include "analysis/pane_kit.h"

namespace qolva {
namespace {

QLabel* valueLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("—"), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

BeamQualityPane::BeamQualityPane(const SpectrumPlot::Histogram& samples,
                                 const FilterAttenuationTables& filters, QWidget* parent)
    : QWidget(parent), source_(samples), samples_(samples), filters_(filters) {
  setObjectName(QStringLiteral("beamQualityPane"));
  plot_ = new SpectrumPlot(samples_, this);
  settings_ = new QLabel(this);
  settings_->setObjectName(QStringLiteral("settings"));
  settings_->setWordWrap(true);
  meanEnergy_ = valueLabel("meanEnergy", this);
  effectiveEnergy_ = valueLabel("effectiveEnergy", this);
  const char* names[3][2] = {
      {"hvl1Al", "hvl1Cu"}, {"hvl2Al", "hvl2Cu"}, {"homogeneityAl", "homogeneityCu"}};
  for (int row = 0; row < 3; ++row) {
    for (int metal = 0; metal < 2; ++metal)
      values_[row][metal] = valueLabel(names[row][metal], this);
  }
  const SaveButtons buttons =
      makeSaveButtons(this, tr("線質の図を保存"), QStringLiteral("beam-quality.png"),
                      tr("線質のデータを書き出す"), QStringLiteral("beam-quality.csv"));

  auto* figures = new QGridLayout;
  int row = 0;
  figures->addWidget(new QLabel(tr("平均エネルギー"), this), row, 0);
  figures->addWidget(meanEnergy_, row++, 1, 1, 2);
  figures->addWidget(new QLabel(tr("実効エネルギー"), this), row, 0);
  figures->addWidget(effectiveEnergy_, row++, 1, 1, 2);
  figures->addWidget(new QLabel(tr("アルミニウム"), this), row, 1, Qt::AlignRight);
  figures->addWidget(new QLabel(tr("銅"), this), row++, 2, Qt::AlignRight);
  const QString quantities[3] = {tr("第1半価層 HVL1"), tr("第2半価層 HVL2"), tr("均等度 h")};
  for (int q = 0; q < 3; ++q) {
    figures->addWidget(new QLabel(quantities[q], this), row, 0);
    figures->addWidget(values_[q][0], row, 1);
    figures->addWidget(values_[q][1], row++, 2);
  }
  figures->setColumnMinimumWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("00.000 mmAl")));
  figures->setColumnMinimumWidth(2, fontMetrics().horizontalAdvance(QStringLiteral("00.000 mmCu")));
  figures->setHorizontalSpacing(fontMetrics().height());

  auto* note =
      new QLabel(tr("半価層は空気カーマを半分 (HVL1) と 4 分の 1 (HVL1 + HVL2) にする厚さ、"
                    "均等度 h = HVL1 / HVL2、実効エネルギーは HVL1 が等しい単一エネルギーです。"),
                 this);
  note->setWordWrap(true);
  note->setObjectName(QStringLiteral("explanation"));

  auto* side = new QVBoxLayout;
  side->addWidget(settings_);
  side->addSpacing(fontMetrics().height() / 2);
  side->addLayout(figures);
  side->addSpacing(fontMetrics().height() / 2);
  finishSideColumn(side, note, buttons);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(plot_, 1);
  layout->addLayout(side);
  setSpectrum(TubeSpectrum{}, tr("スペクトルはまだ計算されていません"));
}

void BeamQualityPane::samplesChanged() {
  samples_ = tallies != nullptr ? tallies->samples() : source_;
  plot_->samplesChanged();
}

void BeamQualityPane::setSpectrum(const TubeSpectrum& spectrum, const QString& settingsText) {
  plot_->setSpectrum(spectrum);
  settingsText_ = settingsText;
  settings_->setText(settingsText);
  quality_ = beamQuality(spectrum, filters_);  // NaN throughout before the first spectrum
  meanEnergy_->setText(figureText(quality_.meanEnergyKeV, 2, QStringLiteral("keV")));
  effectiveEnergy_->setText(figureText(quality_.effectiveEnergyKeV, 2, QStringLiteral("keV")));
  const HalfValueLayers* metals[2] = {&quality_.aluminium, &quality_.copper};
  const QString units[2] = {QStringLiteral("mmAl"), QStringLiteral("mmCu")};
  for (int m = 0; m < 2; ++m) {
    values_[0][m]->setText(figureText(metals[m]->firstMm, 3, units[m]));
    values_[1][m]->setText(figureText(metals[m]->secondMm, 3, units[m]));
    values_[2][m]->setText(figureText(metals[m]->homogeneity, 3, QString()));
  }
}

QString BeamQualityPane::savePicture(const QString& path) {
  return savePlots(path, plot_, stamp);
}

QString BeamQualityPane::csv() const {
  QString text;
  QTextStream out(&text);
  const BeamQuality& q = quality_;
  QString quotedSettings = settingsText_;
  quotedSettings.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  out << "quantity,value,unit\n"
      << "settings,\"" << quotedSettings << "\",\n"
      << "meanEnergy," << csvNumber(q.meanEnergyKeV) << ",keV\n"
      << "effectiveEnergy," << csvNumber(q.effectiveEnergyKeV) << ",keV\n"
      << "hvl1Al," << csvNumber(q.aluminium.firstMm) << ",mm Al\n"
      << "hvl2Al," << csvNumber(q.aluminium.secondMm) << ",mm Al\n"
      << "homogeneityAl," << csvNumber(q.aluminium.homogeneity) << ",\n"
      << "hvl1Cu," << csvNumber(q.copper.firstMm) << ",mm Cu\n"
      << "hvl2Cu," << csvNumber(q.copper.secondMm) << ",mm Cu\n"
      << "homogeneityCu," << csvNumber(q.copper.homogeneity) << ",\n"
      << "\nenergyKeV,relativePhotons\n";
  const TubeSpectrum& s = plot_->spectrum();
  for (int i = 2; i <= s.lastBin; ++i)
    out << QString::number(kBinWidthKeV * i, 'f', 1) << ',' << csvNumber(s.table[i]) << '\n';
  return text;
}

QString BeamQualityPane::exportData(const QString& path) const {
  return writeTextFile(path, stampedCsv(stamp, csv()));
}

}  // namespace qolva
