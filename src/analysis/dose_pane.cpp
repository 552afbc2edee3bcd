#include "analysis/dose_pane.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "analysis/beam_tallies.h"
#include "analysis/line_plot.h"
#include "common/uncertainty_text.h"
#include "dose/dose_csv.h"
#include "dose/dose_tally.h"
#include "dose/image_per_dose.h"
#include "lessons/run_figures.h"
#include "physics/phantom_layout.h"
#include "physics/physics_tables.h"

namespace qolva {
namespace {

const QColor kCurveColour(200, 0, 0);

std::vector<double> wallsOf(const GridAxis& axis) {
  // A grid of n cells has n + 1 walls, so three cells give four values; whatever the array holds
  // beyond them is left out.
  return std::vector<double>(axis.walls.begin(), axis.walls.begin() + axis.count + 1);
}

}  // namespace

DosePane::DosePane(const PaneInputs& inputs, QWidget* parent) : AnalysisPane(parent), in_(inputs) {
  setObjectName(QStringLiteral("dosePane"));
  map_ = new DoseMap(this);
  depth_ = new LinePlot(this);
  depth_->setObjectName(QStringLiteral("depthDosePlot"));
  depth_->setMinimumSize(200, 120);
  // Twice as wide as high: the twenty depths of the axis read best drawn out across.
  depth_->setSizeHint({420, 210});
  sliceBox = new QComboBox(this);
  sliceBox->setObjectName(QStringLiteral("slice"));
  sliceBox->addItem(QString());
  sliceBox->addItem(QString());
  connect(sliceBox, &QComboBox::currentIndexChanged, this, [this] { refresh(true); });

  balance_ = new QLabel(this);
  balance_->setObjectName(QStringLiteral("balance"));
  mean_ = new QLabel(this);
  mean_->setObjectName(QStringLiteral("meanDose"));
  organs_ = new QLabel(this);
  organs_->setObjectName(QStringLiteral("organDoses"));
  entranceToExit_ = new QLabel(this);
  entranceToExit_->setObjectName(QStringLiteral("entranceToExit"));
  merit_ = new QLabel(this);
  merit_->setObjectName(QStringLiteral("figureOfMerit"));
  cnr_ = new QLabel(this);
  cnr_->setObjectName(QStringLiteral("boneCnr"));
  for (QLabel*& name : names_)
    name = new QLabel(this);
  buttons_ = makeSaveButtons(
      this,
      [this] {
        return std::pair{tr("線量の図を保存"), tr("線量のデータを書き出す")};
      },
      QStringLiteral("dose.png"), QStringLiteral("dose.csv"));

  auto* figures = new QGridLayout;
  int row = 0;
  for (QWidget* value : {static_cast<QWidget*>(sliceBox), static_cast<QWidget*>(balance_),
                         static_cast<QWidget*>(mean_), static_cast<QWidget*>(organs_),
                         static_cast<QWidget*>(entranceToExit_), static_cast<QWidget*>(cnr_),
                         static_cast<QWidget*>(merit_)}) {
    figures->addWidget(names_[row], row, 0, Qt::AlignTop);
    figures->addWidget(value, row++, 1);
  }
  help_ = makeHelpButton(this, "dose");
  auto* side = new QVBoxLayout;
  side->addLayout(figures);
  finishSideColumn(side, help_, buttons_);

  plots = new QWidget(this);
  plots->setObjectName(QStringLiteral("plots"));
  auto* column = new QVBoxLayout(plots);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(map_, 1);
  // The depth dose as high as its shape makes it at its width.
  column->addWidget(depth_);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(plots, 1);
  layout->addLayout(side);
  retranslate();
}

void DosePane::retranslate() {
  sliceBox->setItemText(0, tr("y 方向に平均"));
  sliceBox->setItemText(1, tr("中央断面 (y = 20 cm)"));
  const QString names[7] = {tr("表示"),
                            tr("エネルギー収支"),
                            tr("平均線量 (ファントム)"),
                            tr("骨 / 肺の平均線量"),
                            tr("入口 / 出口線量比"),
                            tr("骨陰影の CNR"),
                            tr("CNR² / 線量")};
  for (int i = 0; i < 7; ++i)
    names_[i]->setText(names[i]);
  fixFigureSize(balance_, tr("+ 透過・散乱で出た 000000000000 keV"), 4);
  for (QLabel* l : {mean_, entranceToExit_, cnr_})
    fixFigureSize(l, {QStringLiteral("0.00000 ± 0.00000"), tooFewPhotonsText()});
  fixFigureSize(
      organs_,
      {tr("骨 %1").arg(QStringLiteral("0.00000 ± 0.00000")), tr("骨 %1").arg(tooFewPhotonsText())},
      2);
  fixFigureSize(merit_,
                {tr("%1 / Gy").arg(QStringLiteral("(0.00 ± 0.00)·10⁰⁰")), tooFewPhotonsText()});
  setHelpText(help_, tr("線量は nGy / 10⁶ 光子。光電吸収は光子の全エネルギーを、"
                        "非干渉性散乱は反跳電子のエネルギーをその場に与えます。"
                        "CNR² / 線量は線量あたりの画像の良さです (大きいほど良い)。"
                        "CNR の雑音は、骨の両側の水の領域それぞれの平均のまわりの"
                        "画素のばらつきです。± は統計的な不確かさ (標準偏差) で、"
                        "%1 光子未満では数値を示しません。")
                         .arg(kFewestPhotonsForFigures));
  depth_->setAxes(
      {20.0, 1.0, 5.0, tr("深さ (cm)、中心軸 x = y = 20 cm"), tr("線量 (nGy / 10⁶ 光子)")});
  retranslateSaveButtons(buttons_);
  map_->update();  // its scale speaks at each paint
  refresh(true);
}

bool DosePane::centralSlice() const {
  return sliceBox->currentIndex() == 1;
}

std::vector<double> DosePane::mapDose() const {
  return doseMapXZ(*in_.dose, *in_.tables, in_.beamPhotons(), centralSlice());
}

void DosePane::refresh(bool force) {
  const DoseTally& dose = *in_.dose;
  // The deposited energy serves as the mark of new data. An exact comparison is enough, because
  // shownDeposit_ is a copy of the same number. Anything that alters the display without altering
  // this sum needs force.
  if (!force && dose.depositedKeV == shownDeposit_) return;
  shownDeposit_ = dose.depositedKeV;
  const PhysicsTables& t = *in_.tables;
  const std::uint64_t photons = in_.beamPhotons();
  const DoseSummary s = summariseDose(dose, t, photons);
  // The map takes gray per photon and converts only its scale labels, while the curve below needs
  // values already converted.
  map_->setDose(mapDose(), wallsOf(t.grid.x), wallsOf(t.grid.z));
  std::vector<double> shown(s.axisGyPerPhoton.size());
  for (std::size_t k = 0; k < shown.size(); ++k)
    shown[k] = s.axisGyPerPhoton[k] * kShownPerGyPerPhoton;
  depth_->setCurves({{s.axisDepthCm, shown, kCurveColour, true}});

  QString balance = tr("入射 %1 keV\n= 吸収 %2 keV\n+ 透過・散乱で出た %3 keV")
                        .arg(dose.incidentKeV, 0, 'f', 0)
                        .arg(dose.depositedKeV, 0, 'f', 0)
                        .arg(dose.escapedKeV, 0, 'f', 0);
  // The fourth line appears only when there is such energy to report.
  if (dose.unfollowedKeV > 0.0) {
    balance += tr("\n+ 追跡しなかった %1 keV").arg(dose.unfollowedKeV, 0, 'f', 0);
  }
  balance_->setText(balance);
  // Dose and uncertainty are scaled by the same factor. The photon count goes along because
  // measuredText() may answer with a message instead of a figure when there are too few.
  auto shownDose = [&](double gyPerPhoton, double uncertainty) {
    return measuredText(gyPerPhoton * kShownPerGyPerPhoton, uncertainty * kShownPerGyPerPhoton,
                        photons);
  };
  mean_->setText(shownDose(s.meanGyPerPhoton, s.meanGyPerPhotonUncertainty));
  organs_->setText(tr("骨 %1\n肺 %2")
                       .arg(shownDose(s.boneGyPerPhoton, s.boneGyPerPhotonUncertainty),
                            shownDose(s.lungGyPerPhoton, s.lungGyPerPhotonUncertainty)));
  entranceToExit_->setText(measuredText(s.entranceToExit, s.entranceToExitUncertainty, photons));
  // The receptor is optional and its absence shows as dashes; the dose and the tables are
  // dereferenced above without a test and must be present.
  if (in_.receptor != nullptr) {
    // Over the photons the receptor's images were made of, since its gap was last changed.
    const std::uint64_t imaged = in_.receptor->histories;
    // The images can hold fewer photons than the dose, so their own count is passed beside the
    // summary, which was made over the beam's photons.
    const ImagePerDose merit = imagePerDose(*in_.receptor, s, imaged);
    cnr_->setText(measuredText(merit.boneCnr, merit.boneCnrUncertainty, imaged));
    const QString perGy =
        measuredText(merit.figureOfMeritPerGy, merit.figureOfMeritPerGyUncertainty, imaged);
    // Only a real figure contains "±"; the message for too few photons must not be given the unit
    // "/ Gy".
    merit_->setText(perGy.contains(u'±') ? tr("%1 / Gy").arg(perGy) : perGy);
  } else {
    cnr_->setText(QStringLiteral("—"));
    merit_->setText(QStringLiteral("—"));
  }
}

QString DosePane::savePicture(const QString& path) {
  // Drawn anew, so that the picture and its stamp are of the same photons.
  QString outcome;
  in_.shown([&] {
    refresh(true);
    outcome = savePlots(path, plots, stamp);
  });
  return outcome;
}

std::string DosePane::csv() const {
  // The figures beside the dose over the photons the receptor's images were made of.
  RunSnapshot figures;
  figures.dose = summariseDose(*in_.dose, *in_.tables, in_.beamPhotons());
  if (in_.receptor != nullptr)
    figures.imagePerDose = imagePerDose(*in_.receptor, *figures.dose, in_.receptor->histories);
  return doseCsv(*in_.dose, *in_.tables, in_.beamPhotons(),
                 csvFigures(FigureSection::Dose, figures), centralSlice());
}

QString DosePane::exportData(const QString& path) const {
  QString outcome;
  in_.shown([&] { outcome = writeTextFile(path, stampedCsv(stamp, csv())); });
  return outcome;
}

QString DosePane::title() const {
  return tr("線量");
}

}  // namespace qolva
