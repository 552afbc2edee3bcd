#include "analysis/receptor_pane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "analysis/beam_tallies.h"
#include "analysis/experiment_control.h"
#include "analysis/gap_box.h"
#include "analysis/line_plot.h"
#include "analysis/radiograph_view.h"
#include "common/uncertainty_text.h"
#include "receptor/receptor_profile.h"

namespace qolva {
namespace {

// Used by both the curves and the legend, so that the two agree.
const QColor kPrimaryColour(200, 0, 0);
const QColor kTotalColour(0, 0, 160);

}  // namespace

ReceptorPane::ReceptorPane(const PaneInputs& inputs, ExperimentControl& settings, QWidget* parent)
    : AnalysisPane(parent), in_(inputs), receptor_(*inputs.receptor), settings_(settings) {
  setObjectName(QStringLiteral("receptorPane"));
  totalView = new RadiographView(this);
  primaryView = new RadiographView(this);
  scatterView = new RadiographView(this);
  profile_ = new LinePlot(this);  // all four move into `plots` below
  profile_->setObjectName(QStringLiteral("profilePlot"));
  profile_->setMinimumHeight(120);
  profile_->setSizeHint({520, 220});

  // Every box of the pane: read when its typing ends, and a value typed beyond its range is
  // refused by name, the setting and the images left as they were.
  auto cmBox = [this](const char* name, double low, double high, double step, double value) {
    GapBox* box = settingBox(this, name, low, high, step, 1, value);
    box->setSuffix(QStringLiteral(" cm"));
    box->refused = [this, box](double typed) {
      if (report) report(rangeRefusal(box, typed));
    };
    return box;
  };
  gapBox = cmBox("gap", 0.0, ImageReceptor::kLargestGapCm, 5.0, receptor_.gapCm());
  connect(gapBox, &QDoubleSpinBox::valueChanged, this, [this](double gap) {
    if (!settings_.setGap(gap)) return;
    refresh(true);
    if (report) {
      report(StatusMessage::said([gap = receptor_.gapCm()] {
        return tr("エアギャップを %1 cm にしました。受像面の画像は新しく始まります。")
            .arg(QString::number(gap, 'f', 1));
      }));
    }
  });

  const ExperimentBoxes boxes = experimentBoxes(this, settings_.experiment(), cmBox, [this] {
    setExperiment(fieldXBox->value(), fieldYBox->value(), fsdBox->value());
  });
  fieldXBox = boxes.fieldX;
  fieldYBox = boxes.fieldY;
  fsdBox = boxes.fsd;
  QWidget* fieldRow = boxes.fieldRow;
  connect(&settings_, &ExperimentControl::changed, this, &ReceptorPane::showSettings);

  landed_ = new QLabel(this);
  landed_->setObjectName(QStringLiteral("landed"));
  scatterToPrimary_ = new QLabel(this);
  scatterToPrimary_->setObjectName(QStringLiteral("scatterToPrimary"));
  scatterToPrimaryWater_ = new QLabel(this);
  scatterToPrimaryWater_->setObjectName(QStringLiteral("scatterToPrimaryWater"));
  bone_ = new QLabel(this);
  bone_->setObjectName(QStringLiteral("boneContrast"));
  lung_ = new QLabel(this);
  lung_->setObjectName(QStringLiteral("lungContrast"));
  // The figures' names wrap where the pane is narrow, beside values of a fixed width.
  for (QLabel*& name : names_) {
    name = new QLabel(this);
    name->setWordWrap(true);
  }
  buttons_ = makeSaveButtons(
      this,
      [this] {
        return std::pair{tr("受像面の図を保存"), tr("受像面のデータを書き出す")};
      },
      QStringLiteral("receptor.png"), QStringLiteral("receptor.csv"));

  auto* images = new QHBoxLayout;
  images->addWidget(totalView);
  images->addWidget(primaryView);
  images->addWidget(scatterView);

  auto* figures = new QGridLayout;
  int row = 0;
  for (QWidget* value : {static_cast<QWidget*>(gapBox), fieldRow, static_cast<QWidget*>(fsdBox),
                         static_cast<QWidget*>(landed_), static_cast<QWidget*>(scatterToPrimary_),
                         static_cast<QWidget*>(scatterToPrimaryWater_),
                         static_cast<QWidget*>(bone_), static_cast<QWidget*>(lung_)}) {
    if (value != nullptr) {
      figures->addWidget(names_[row], row, 0);
      figures->addWidget(value, row, 1);
    } else {
      names_[row]->hide();
    }
    ++row;
  }
  help_ = makeHelpButton(this, "receptor");
  auto* side = new QVBoxLayout;
  side->addLayout(figures);
  finishSideColumn(side, help_, buttons_);

  plots = new QWidget(this);
  plots->setObjectName(QStringLiteral("plots"));
  auto* left = new QVBoxLayout(plots);
  left->setContentsMargins(0, 0, 0, 0);
  left->addLayout(images, 0);
  // The profile as high as its shape makes it at its width, the room left below it.
  left->addWidget(profile_);
  left->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(plots, 1);
  layout->addLayout(side);
  retranslate();
}

void ReceptorPane::setExperiment(double fieldX, double fieldY, double fsd) {
  if (!settings_.setExperiment(fieldX, fieldY, fsd)) return;
  refresh(true);
  if (report) report(ExperimentControl::experimentSet(fieldX, fieldY, fsd));
}

void ReceptorPane::showSettings() {
  auto show = [](QDoubleSpinBox* box, double value) {
    if (box == nullptr || box->value() == value) return;
    const QSignalBlocker quiet(box);
    box->setValue(value);
  };
  show(gapBox, settings_.gapCm());
  const geometry::ExperimentSettings& e = settings_.experiment();
  show(fieldXBox, e.fieldXCm);
  show(fieldYBox, e.fieldYCm);
  show(fsdBox, e.fsdCm);
}

void ReceptorPane::retranslate() {
  totalView->setCaption(tr("合計 (一次線 + 散乱線)"));
  primaryView->setCaption(tr("一次線"));
  scatterView->setCaption(tr("散乱線"));
  profile_->setAxes({ImageReceptor::kSideCm, 2.0, 10.0, tr("x (cm)、y = 19〜21 cm"),
                     tr("画素のエネルギー (keV)")});
  profile_->setLegend(
      {{tr("合計 (一次線 + 散乱線)"), kTotalColour, true}, {tr("一次線"), kPrimaryColour, true}});
  const QString names[8] = {tr("エアギャップ"),         tr("照射野 (x × y)"),
                            tr("焦点-表面間距離"),      tr("受像面に達した光子"),
                            tr("散乱線/一次線 (中心)"), tr("散乱線/一次線 (水)"),
                            tr("骨のコントラスト"),     tr("肺のコントラスト")};
  for (int i = 0; i < 8; ++i)
    names_[i]->setText(names[i]);
  // Wide enough for any count.
  fixFigureSize(landed_, tr("(一次線 0000000000、散乱線 0000000000)"), 2);
  for (QLabel* l : {scatterToPrimary_, scatterToPrimaryWater_})
    fixFigureSize(l, {QStringLiteral("00.00 ± 0.00"), tooFewPhotonsText()});
  for (QLabel* l : {bone_, lung_}) {
    fixFigureSize(l,
                  {tr("散乱線を含む %1").arg(QStringLiteral("00.000 ± 0.000")),
                   tr("散乱線を含む %1").arg(tooFewPhotonsText())},
                  2);
  }
  setHelpText(
      help_,
      tr("散乱線/一次線は中心 (x, y 19〜21 cm、肺ブロックの 1〜3 cm 横) と、両方の物体から離れた"
         "水 (x 16〜18 cm、y 19〜21 cm) の 4 × 4 画素のエネルギーの比です。"
         "コントラストは陰影とそのすぐ横の水の、画素あたりのエネルギーの差の比です "
         "(一次線のみ / 散乱線を含む)。画像は X 線写真のように、多くのエネルギーが届いた所ほど"
         "黒く表示します。± は統計的な不確かさ (標準偏差) で、%1 光子未満では数値を示しません。"
         "ギャップが小さいと、出口面の近くで骨の陰影の中に生まれた散乱線がすぐ下に届いて陰影の"
         "ぼやけた写しを作るので、散乱線の画像にも骨が写り、ギャップを広げるとその写しが広がって"
         "消えるため、合計のコントラストは初めは下がり、散乱線が薄くなるにつれて上がります。")
          .arg(kFewestPhotonsForFigures));
  retranslateSaveButtons(buttons_);
  refresh(true);
}

void ReceptorPane::refresh(bool force) {
  std::uint64_t landed = 0;
  std::uint64_t scattered = 0;
  for (int i = 0; i < ImageReceptor::kPixels; ++i) {
    landed += receptor_.primaryCount[i];
    scattered += receptor_.scatterCount[i];
  }
  landed += scattered;
  if (!force && landed == shownLanded_) return;
  shownLanded_ = landed;

  const std::vector<double> total = receptor_.totalEnergyKeV();
  totalView->setImage(total);
  primaryView->setImage(receptor_.primaryEnergyKeV);
  scatterView->setImage(receptor_.scatterEnergyKeV);
  const std::vector<double> x = profileColumnsCm();
  profile_->setCurves({{x, centralProfile(total), kTotalColour},
                       {x, centralProfile(receptor_.primaryEnergyKeV), kPrimaryColour}});
  const ReceptorSummary summary = summarise(receptor_);
  landed_->setText(
      tr("%1\n(一次線 %2、散乱線 %3)").arg(landed).arg(landed - scattered).arg(scattered));
  const std::uint64_t n = receptor_.histories;
  scatterToPrimary_->setText(
      measuredText(summary.scatterToPrimaryCentre, summary.scatterToPrimaryCentreUncertainty, n));
  scatterToPrimaryWater_->setText(
      measuredText(summary.scatterToPrimaryWater, summary.scatterToPrimaryWaterUncertainty, n));
  auto pair = [&](double primary, double primarySigma, double total, double totalSigma) {
    return tr("一次線のみ %1\n散乱線を含む %2")
        .arg(measuredText(primary, primarySigma, n), measuredText(total, totalSigma, n));
  };
  bone_->setText(pair(summary.boneContrastPrimary, summary.boneContrastPrimaryUncertainty,
                      summary.boneContrastTotal, summary.boneContrastTotalUncertainty));
  lung_->setText(pair(summary.lungContrastPrimary, summary.lungContrastPrimaryUncertainty,
                      summary.lungContrastTotal, summary.lungContrastTotalUncertainty));
}

QString ReceptorPane::savePicture(const QString& path) {
  // Drawn anew, so that the picture and its stamp are of the same photons.
  QString outcome;
  in_.shown([&] {
    refresh(true);
    outcome = savePlots(path, plots, stamp);
  });
  return outcome;
}

std::string ReceptorPane::csv() const {
  return in_.receptorCsv();
}

QString ReceptorPane::exportData(const QString& path) const {
  QString outcome;
  in_.shown([&] { outcome = writeTextFile(path, stampedCsv(stamp, csv())); });
  return outcome;
}

QString ReceptorPane::title() const {
  return tr("受像面");
}

}  // namespace qolva
