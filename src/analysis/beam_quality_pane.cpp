#include "analysis/beam_quality_pane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/beam_tallies.h"
#include "lessons/run_figures.h"
#include "physics/physics_tables.h"
#include "quality/beam_quality_csv.h"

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

BeamQualityPane::BeamQualityPane(const PaneInputs& inputs, QWidget* parent)
    : AnalysisPane(parent), in_(inputs) {
  setObjectName(QStringLiteral("beamQualityPane"));
  samples_ = in_.tallies != nullptr ? in_.tallies->samples() : *in_.histogram;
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
  for (QLabel*& name : names_)
    name = new QLabel(this);
  buttons_ = makeSaveButtons(
      this,
      [this] {
        return std::pair{tr("線質の図を保存"), tr("線質のデータを書き出す")};
      },
      QStringLiteral("beam-quality.png"), QStringLiteral("beam-quality.csv"));

  auto* figures = new QGridLayout;
  int row = 0;
  figures->addWidget(names_[0], row, 0);
  figures->addWidget(meanEnergy_, row++, 1, 1, 2);
  figures->addWidget(names_[1], row, 0);
  figures->addWidget(effectiveEnergy_, row++, 1, 1, 2);
  figures->addWidget(names_[2], row, 1, Qt::AlignRight);
  figures->addWidget(names_[3], row++, 2, Qt::AlignRight);
  for (int q = 0; q < 3; ++q) {
    figures->addWidget(names_[4 + q], row, 0);
    figures->addWidget(values_[q][0], row, 1);
    figures->addWidget(values_[q][1], row++, 2);
  }
  figures->setColumnMinimumWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("00.000 mmAl")));
  figures->setColumnMinimumWidth(2, fontMetrics().horizontalAdvance(QStringLiteral("00.000 mmCu")));
  figures->setHorizontalSpacing(fontMetrics().height());

  help_ = makeHelpButton(this, "quality");

  auto* side = new QVBoxLayout;
  side->addWidget(settings_);
  side->addSpacing(fontMetrics().height() / 2);
  side->addLayout(figures);
  side->addSpacing(fontMetrics().height() / 2);
  finishSideColumn(side, help_, buttons_);

  auto* layout = new QHBoxLayout(this);
  // At the top of its room, as high as its shape makes it at the width it gets.
  layout->addWidget(plot_, 1, Qt::AlignTop);
  layout->addLayout(side);
  setSpectrum(TubeSpectrum{}, QString());
  retranslate();
}

void BeamQualityPane::retranslate() {
  const QString names[7] = {
      tr("平均エネルギー"), tr("実効エネルギー"), tr("アルミニウム"), tr("銅"),
      tr("第1半価層 HVL1"), tr("第2半価層 HVL2"), tr("均等度 h")};
  for (int i = 0; i < 7; ++i)
    names_[i]->setText(names[i]);
  setHelpText(help_,
              tr("半価層は空気カーマを半分 (HVL1) と 4 分の 1 (HVL1 + HVL2) にする厚さ、"
                 "均等度 h = HVL1 / HVL2、実効エネルギーは HVL1 が等しい単一エネルギーです。"));
  retranslateSaveButtons(buttons_);
  if (settingsText_.isEmpty()) settings_->setText(tr("スペクトルはまだ計算されていません"));
  plot_->update();  // its axes and legend speak at each paint
}

void BeamQualityPane::samplesChanged() {
  samples_ = in_.tallies != nullptr ? in_.tallies->samples() : *in_.histogram;
  plot_->samplesChanged();
}

void BeamQualityPane::setSettingsText(const QString& settingsText) {
  settingsText_ = settingsText;
  settings_->setText(settingsText);
}

void BeamQualityPane::setSpectrum(const TubeSpectrum& spectrum, const QString& settingsText) {
  plot_->setSpectrum(spectrum);
  setSettingsText(settingsText);
  quality_ = beamQuality(spectrum, in_.tables->filters);  // NaN throughout before the first one
  meanEnergy_->setText(figureText(quality_.meanEnergyKeV, 2, QStringLiteral("keV")));
  effectiveEnergy_->setText(figureText(quality_.effectiveEnergyKeV, 2, QStringLiteral("keV")));
  // One index selects metal, unit and column together: m = 1 gives copper, "mmCu" and the
  // right-hand column. Homogeneity is a ratio of two thicknesses and so has no unit.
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

std::string BeamQualityPane::csv() const {
  // The settings as the pane states them, in the language it speaks.
  RunSnapshot beam;
  beam.quality = quality_;
  return beamQualityCsv(csvFigures(FigureSection::BeamQuality, beam), plot_->spectrum(),
                        settings_->text().toStdString());
}

QString BeamQualityPane::exportData(const QString& path) const {
  return writeTextFile(path, stampedCsv(stamp, csv()));
}

QString BeamQualityPane::title() const {
  return tr("線質");
}

}  // namespace qolva
