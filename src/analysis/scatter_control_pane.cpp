#include "analysis/scatter_control_pane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/beam_tallies.h"
#include "analysis/experiment_control.h"
#include "analysis/gap_box.h"
#include "analysis/line_plot.h"
#include "analysis/radiograph_view.h"
#include "analysis/save_request.h"
#include "common/uncertainty_text.h"
#include "receptor/grid_figures.h"
#include "receptor/radiograph_scale.h"
#include "receptor/receptor_csv.h"
#include "receptor/receptor_profile.h"

namespace qolva {
namespace {

// Each colour serves both a curve and its legend entry in refresh.
const QColor kPlainColour(0, 0, 160);
const QColor kGridTotalColour(0, 140, 0);
const QColor kGridPrimaryColour(200, 0, 0);

// Up to six significant digits and no trailing zeros: 40.0 reads 40 and 12.5 reads 12.5.
QString number(double v) {
  return QString::number(v);
}

// The cover list's entries, in their order.
constexpr GridCover kCovers[] = {GridCover::None, GridCover::CarbonFibre, GridCover::Aluminium};

int coverIndex(GridCover cover) {
  return static_cast<int>(std::find(std::begin(kCovers), std::end(kCovers), cover) -
                          std::begin(kCovers));
}

// The thickest the cover's box takes: that of the material in use, and without a cover the
// thicker material's, so that a thickness typed beyond it is refused with the material's range.
// A material chosen with a thickness beyond its own range is refused by name in `gridEdited`.
double coverBoxMaxMm(GridCover cover) {
  return cover == GridCover::None ? std::max(kGridCoverFibreMmMax, kGridCoverAluminiumMmMax)
                                  : gridCoverMmMax(cover);
}
// The thickness the box offers before any cover is chosen: a thin cover of either material.
constexpr double kCoverStartMm = 0.5;

}  // namespace

// Only the ratio varies between the standard grids. The other numbers are also written out in the
// tooltip and the note set by retranslate, so they have to be changed together. The placing is
// left at GridDesign's defaults, for the caller to fill in.
GridDesign ScatterControlPane::standardGrid(double ratio) {
  GridDesign d;
  d.ratio = ratio;
  d.linesPerCm = 40.0;
  d.stripUm = 36.0;
  d.interspace = GridInterspace::Aluminium;
  d.parallel = false;
  d.focusCm = 100.0;
  return d;
}

ScatterControlPane::ScatterControlPane(const PaneInputs& inputs, ExperimentControl& settings,
                                       QWidget* parent)
    : AnalysisPane(parent), in_(inputs), receptor_(*inputs.receptor), settings_(settings) {
  setObjectName(QStringLiteral("scatterControlPane"));
  plainView = new RadiographView(this);
  plainView->setObjectName(QStringLiteral("plainImage"));
  gridView = new RadiographView(this);
  gridView->setObjectName(QStringLiteral("gridImage"));
  profile = new LinePlot(this);
  profile->setObjectName(QStringLiteral("gridProfilePlot"));
  profile->setMinimumHeight(120);
  profile->setSizeHint({480, 220});

  // Every number box as the receptor pane's: read when its typing ends, and a value typed beyond
  // its range is refused by name, the grid, the field and the images left as they were. The grid's
  // boxes take the ranges a grid is offered in.
  auto numberBox = [this](const char* name, double low, double high, double step, int decimals,
                          double value) {
    GapBox* box = settingBox(this, name, low, high, step, decimals, value);
    box->refused = [this, box](double typed) {
      if (report) report(rangeRefusal(box, typed));
    };
    return box;
  };

  const auto cmBox = [&numberBox](const char* name, double low, double high, double step,
                                  double value) {
    return numberBox(name, low, high, step, 1, value);
  };
  const ExperimentBoxes boxes = experimentBoxes(this, settings_.experiment(), cmBox, [this] {
    const double x = fieldXBox->value(), y = fieldYBox->value(), fsd = fsdBox->value();
    if (!settings_.setExperiment(x, y, fsd)) return;
    refresh(true);
    if (report) report(ExperimentControl::experimentSet(x, y, fsd));
  });
  fieldXBox = boxes.fieldX;
  fieldYBox = boxes.fieldY;
  fsdBox = boxes.fsd;
  QWidget* fieldRow = boxes.fieldRow;
  connect(&settings_, &ExperimentControl::changed, this, &ScatterControlPane::showSettings);

  const GridDesign shown = receptor_.grid().value_or(standardGrid(10.0));
  gridBox = new QCheckBox(this);
  gridBox->setObjectName(QStringLiteral("gridOn"));
  gridChoiceBox = new QComboBox(this);
  gridChoiceBox->setObjectName(QStringLiteral("gridChoice"));
  for (std::size_t i = 0; i <= kStandardRatios.size(); ++i)
    gridChoiceBox->addItem(QString());
  ratioBox = numberBox("gridRatio", kGridRatioMin, kGridRatioMax, 1.0, 1, shown.ratio);
  ratioBox->setSuffix(QStringLiteral(" : 1"));
  linesBox = numberBox("gridLines", kGridLinesMin, kGridLinesMax, 5.0, 1, shown.linesPerCm);
  stripBox = numberBox("gridStrip", kGridStripUmMin, kGridStripUmMax, 2.0, 1, shown.stripUm);
  stripBox->setSuffix(QStringLiteral(" µm"));
  interspaceBox = new QComboBox(this);
  interspaceBox->setObjectName(QStringLiteral("gridInterspace"));
  interspaceBox->addItem(QString());
  interspaceBox->addItem(QString());
  focusBox = numberBox("gridFocus", kGridFocusCmMin, kGridFocusCmMax, 10.0, 1, shown.focusCm);
  focusBox->setSuffix(QStringLiteral(" cm"));
  parallelBox = new QCheckBox(this);
  parallelBox->setObjectName(QStringLiteral("gridParallel"));
  decentreBox =
      numberBox("gridDecentre", -kGridDecentreCmMax, kGridDecentreCmMax, 0.5, 1, shown.decentreCm);
  decentreBox->setSuffix(QStringLiteral(" cm"));
  upsideDownBox = new QCheckBox(this);
  upsideDownBox->setObjectName(QStringLiteral("gridUpsideDown"));
  coverBox = new QComboBox(this);
  coverBox->setObjectName(QStringLiteral("gridCover"));
  for (std::size_t i = 0; i < std::size(kCovers); ++i)
    coverBox->addItem(QString());
  coverMmBox = numberBox("gridCoverMm", kGridCoverMmMin, coverBoxMaxMm(shown.cover), 0.1, 2,
                         shown.cover == GridCover::None ? kCoverStartMm : shown.coverMm);
  coverMmBox->setSuffix(QStringLiteral(" mm"));
  showGrid(shown);
  gridChoiceBox->setCurrentIndex(
      static_cast<int>(std::find(kStandardRatios.begin(), kStandardRatios.end(), shown.ratio) -
                       kStandardRatios.begin()));
  {
    const QSignalBlocker quiet(gridBox);
    gridBox->setChecked(receptor_.grid().has_value());
  }

  connect(gridBox, &QCheckBox::toggled, this, [this] { gridEdited(); });
  connect(gridChoiceBox, &QComboBox::currentIndexChanged, this, [this](int choice) {
    if (choice < 0) return;
    if (choice < kCustomChoice) {
      // A standard grid, turned and placed as the one before it.
      GridDesign d = standardGrid(kStandardRatios[static_cast<std::size_t>(choice)]);
      d.decentreCm = decentreBox->value();
      d.upsideDown = upsideDownBox->isChecked();
      d.cover = kCovers[std::max(coverBox->currentIndex(), 0)];
      d.coverMm = d.cover == GridCover::None ? 0.0 : coverMmBox->value();
      showGrid(d);
    } else {
      // One's own grid starts from the one shown, focused on the focal spot: the plane lies
      // FSD + the phantom's depth + the gap below it.
      const double fsd = settings_.experiment().fsdCm;
      showing_ = true;
      focusBox->setValue(fsd + receptor_.planeDepthCm());
      showing_ = false;
    }
    gridEdited();
  });
  for (QDoubleSpinBox* box : {ratioBox, linesBox, stripBox, focusBox, decentreBox, coverMmBox})
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { gridEdited(); });
  for (QComboBox* box : {interspaceBox, coverBox})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { gridEdited(); });
  for (QCheckBox* box : {parallelBox, upsideDownBox})
    connect(box, &QCheckBox::toggled, this, [this] { gridEdited(); });

  photons_ = new QLabel(this);
  photons_->setObjectName(QStringLiteral("histories"));
  plainHeading_ = new QLabel(this);
  gridHeading_ = new QLabel(this);
  plainSpr_ = new QLabel(this);
  plainSpr_->setObjectName(QStringLiteral("scatterToPrimaryCentre"));
  plainSprWater_ = new QLabel(this);
  plainSprWater_->setObjectName(QStringLiteral("scatterToPrimaryWater"));
  plainBone_ = new QLabel(this);
  plainBone_->setObjectName(QStringLiteral("boneContrastTotal"));
  plainLung_ = new QLabel(this);
  plainLung_->setObjectName(QStringLiteral("lungContrastTotal"));
  for (std::size_t i = 0; i < gridFigures_.size(); ++i) {
    gridFigures_[i] = new QLabel(this);
    gridFigures_[i]->setObjectName(QString::fromLatin1(kGridFigureFields[i].key));
  }
  for (QLabel*& name : settingNames_)
    name = new QLabel(this);
  for (QLabel*& name : figureNames_)
    name = new QLabel(this);
  for (QGroupBox*& group : groups_)
    group = new QGroupBox(this);

  // The beam: field and distance.
  auto* beam = new QGridLayout(groups_[0]);
  if (fieldRow != nullptr) {
    beam->addWidget(settingNames_[0], 0, 0);
    beam->addWidget(fieldRow, 0, 1);
    beam->addWidget(settingNames_[1], 1, 0);
    beam->addWidget(fsdBox, 1, 1);
  } else {
    settingNames_[0]->hide();
    settingNames_[1]->hide();
    groups_[0]->hide();
  }
  // The grid.
  auto* grid = new QGridLayout(groups_[1]);
  // Eleven rows, the covers the last two: a little closer than the default, so that the column
  // fits beside the figures at the size the window opens at.
  grid->setVerticalSpacing(3);
  grid->addWidget(gridBox, 0, 0, 1, 2);
  grid->addWidget(settingNames_[2], 1, 0);
  grid->addWidget(gridChoiceBox, 1, 1);
  int row = 2;
  for (auto [name, box] : {std::pair<QLabel*, QWidget*>{settingNames_[3], ratioBox},
                           {settingNames_[4], linesBox},
                           {settingNames_[5], stripBox},
                           {settingNames_[6], interspaceBox},
                           {settingNames_[7], focusBox}}) {
    grid->addWidget(name, row, 0);
    grid->addWidget(box, row, 1);
    ++row;
  }
  grid->addWidget(parallelBox, row++, 1);
  grid->addWidget(settingNames_[8], row, 0);
  grid->addWidget(decentreBox, row++, 1);
  grid->addWidget(upsideDownBox, row++, 1);
  grid->addWidget(settingNames_[9], row, 0);
  grid->addWidget(coverBox, row++, 1);
  grid->addWidget(settingNames_[10], row, 0);
  grid->addWidget(coverMmBox, row, 1);

  // The figures: without and with the grid side by side, then the grid's own.
  auto* figures = new QGridLayout(groups_[2]);
  figures->addWidget(figureNames_[0], 0, 0);
  figures->addWidget(photons_, 0, 1, 1, 2);
  figures->addWidget(plainHeading_, 1, 1);
  figures->addWidget(gridHeading_, 1, 2);
  const std::array<std::pair<QLabel*, QLabel*>, 3> pairs{
      {{plainSpr_, gridFigures_[7]}, {plainBone_, gridFigures_[8]}, {plainLung_, gridFigures_[9]}}};
  row = 2;
  for (std::size_t i = 0; i < pairs.size(); ++i, ++row) {
    figures->addWidget(figureNames_[1 + i], row, 0);
    figures->addWidget(pairs[i].first, row, 1);
    figures->addWidget(pairs[i].second, row, 2);
    if (i == 0) {
      // The water clear of both objects, beside the centre: a figure of the plain images alone.
      ++row;
      figures->addWidget(figureNames_[11], row, 0);
      figures->addWidget(plainSprWater_, row, 1);
    }
  }
  // The grid's own figures have no twin without it: their names take the first two columns.
  for (std::size_t i = 0; i < 7; ++i, ++row) {
    figures->addWidget(figureNames_[4 + i], row, 0, 1, 2);
    figures->addWidget(gridFigures_[i], row, 2);
  }

  buttons_ = makeSaveButtons(
      this,
      [this] {
        return std::pair{tr("散乱線除去の図を保存"), tr("散乱線除去のデータを書き出す")};
      },
      QStringLiteral("scatter-control.png"), QStringLiteral("scatter-control.csv"));

  auto* settingsColumn = new QVBoxLayout;
  settingsColumn->addWidget(groups_[0]);
  settingsColumn->addWidget(groups_[1]);
  settingsColumn->addStretch(1);
  auto* saveRow = new QHBoxLayout;
  saveRow->addWidget(buttons_.picture);
  saveRow->addWidget(buttons_.data);
  settingsColumn->addLayout(saveRow);

  help_ = makeHelpButton(this, "scatter");
  auto* figuresColumn = new QVBoxLayout;
  figuresColumn->addWidget(groups_[2]);
  figuresColumn->addWidget(help_, 0, Qt::AlignLeft);
  figuresColumn->addStretch(1);

  auto* images = new QHBoxLayout;
  images->addWidget(plainView);
  images->addWidget(gridView);
  plots = new QWidget(this);
  plots->setObjectName(QStringLiteral("plots"));
  auto* left = new QVBoxLayout(plots);
  left->setContentsMargins(0, 0, 0, 0);
  left->addLayout(images, 0);
  // The profile as high as its shape makes it at its width, the room left below it.
  left->addWidget(profile);
  left->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  // The settings last: laid one below the other in a narrow window, they come first, in sight.
  layout->addWidget(plots, 1);
  layout->addLayout(figuresColumn);
  layout->addLayout(settingsColumn);
  enableGridBoxes();
  retranslate();
}

GridDesign ScatterControlPane::designInBoxes() const {
  const int choice = gridChoiceBox->currentIndex();
  GridDesign d;
  if (choice >= 0 && choice < kCustomChoice) {
    d = standardGrid(kStandardRatios[static_cast<std::size_t>(choice)]);
  } else {
    d.ratio = ratioBox->value();
    d.linesPerCm = linesBox->value();
    d.stripUm = stripBox->value();
    d.interspace =
        interspaceBox->currentIndex() == 1 ? GridInterspace::Fibre : GridInterspace::Aluminium;
    d.parallel = parallelBox->isChecked();
    d.focusCm = focusBox->value();
  }
  // A parallel grid has no focal line to move and is the same either way up.
  d.decentreCm = d.parallel ? 0.0 : decentreBox->value();
  d.upsideDown = !d.parallel && upsideDownBox->isChecked();
  // The covers belong to a standard grid as to one's own; without them there is no thickness.
  d.cover = kCovers[std::max(coverBox->currentIndex(), 0)];
  d.coverMm = d.cover == GridCover::None ? 0.0 : coverMmBox->value();
  return d;
}

void ScatterControlPane::gridEdited() {
  if (showing_) return;
  enableGridBoxes();
  std::optional<GridDesign> wanted;
  if (gridBox->isChecked()) {
    const GridDesign d = designInBoxes();
    const std::string error = gridDesignError(d);
    if (!error.empty()) {
      // The boxes keep to the ranges a grid is offered in, but a material may be chosen with a
      // thickness beyond its own: that is refused by name, the cover kept. Anything else is said
      // in the core's words.
      const double coverMax = gridCoverMmMax(d.cover);
      const bool coverTooThick = d.cover != GridCover::None && !(d.coverMm <= coverMax);
      const QString typed = coverMmBox->text();
      showGrid(receptor_.grid().value_or(standardGrid(10.0)));
      if (report && coverTooThick) {
        report(StatusMessage::said([name = settingNames_[10], typed, coverMax] {
          return tr("%1 %2 は %3 から %4 までの範囲の外です。グリッドは元のままです。")
              .arg(name->text(), typed, number(kGridCoverMmMin), number(coverMax));
        }));
      } else if (report) {
        report(StatusMessage::said([why = QString::fromStdString(error)] {
          return tr("このグリッドは使えません (%1)。グリッドは元のままです。").arg(why);
        }));
      }
      return;
    }
    wanted = d;
  }
  if (!settings_.setGrid(wanted)) return;
  if (wanted) showGrid(*wanted);  // a parallel grid's placing reads as none
  refresh(true);
  if (report) {
    report(StatusMessage::said([this, wanted] {
      return wanted ? tr("グリッドを %1 にしました。受像面の画像は新しく始まります。")
                          .arg(describeGrid(*wanted))
                    : tr("グリッドを外しました。受像面の画像は新しく始まります。");
    }));
  }
}

void ScatterControlPane::showGrid(const GridDesign& d) {
  showing_ = true;
  ratioBox->setValue(d.ratio);
  linesBox->setValue(d.linesPerCm);
  stripBox->setValue(d.stripUm);
  interspaceBox->setCurrentIndex(d.interspace == GridInterspace::Fibre ? 1 : 0);
  parallelBox->setChecked(d.parallel);
  focusBox->setValue(d.focusCm);
  decentreBox->setValue(d.decentreCm);
  upsideDownBox->setChecked(d.upsideDown);
  coverBox->setCurrentIndex(coverIndex(d.cover));
  coverMmBox->setMaximum(coverBoxMaxMm(d.cover));
  // Without covers the box keeps the thickness last shown, for when a cover is chosen again.
  if (d.cover != GridCover::None) coverMmBox->setValue(d.coverMm);
  showing_ = false;
  enableGridBoxes();
}

void ScatterControlPane::enableGridBoxes() {
  const bool on = gridBox->isChecked();
  const bool custom = on && gridChoiceBox->currentIndex() == kCustomChoice;
  const bool parallel = custom && parallelBox->isChecked();
  gridChoiceBox->setEnabled(on);
  for (QWidget* w :
       std::initializer_list<QWidget*>{ratioBox, linesBox, stripBox, interspaceBox, parallelBox})
    w->setEnabled(custom);
  focusBox->setEnabled(custom && !parallel);
  decentreBox->setEnabled(on && !parallel);
  upsideDownBox->setEnabled(on && !parallel);
  coverBox->setEnabled(on);
  coverMmBox->setEnabled(on && coverBox->currentIndex() > 0);
}

void ScatterControlPane::showSettings() {
  auto show = [](QDoubleSpinBox* box, double value) {
    if (box == nullptr || box->value() == value) return;
    const QSignalBlocker quiet(box);
    box->setValue(value);
  };
  const geometry::ExperimentSettings& e = settings_.experiment();
  show(fieldXBox, e.fieldXCm);
  show(fieldYBox, e.fieldYCm);
  show(fsdBox, e.fsdCm);
  {
    const QSignalBlocker quiet(gridBox);
    gridBox->setChecked(receptor_.grid().has_value());
  }
  if (receptor_.grid()) showGrid(*receptor_.grid());
  enableGridBoxes();
}

QString ScatterControlPane::describeGrid(const GridDesign& d) const {
  const QString interspace =
      d.interspace == GridInterspace::Fibre ? tr("繊維") : tr("アルミニウム");
  const QString focus = d.parallel ? tr("平行") : tr("集束距離 %1 cm").arg(number(d.focusCm));
  QString text =
      tr("%1:1、%2 本/cm、鉛箔 %3 µm、中間物質 %4、%5")
          .arg(number(d.ratio), number(d.linesPerCm), number(d.stripUm), interspace, focus);
  if (!d.parallel && d.decentreCm != 0.0)
    text = tr("%1、偏位 %2 cm").arg(text, number(d.decentreCm));
  if (!d.parallel && d.upsideDown) text = tr("%1、裏返し").arg(text);
  if (d.cover != GridCover::None) {
    const QString cover =
        d.cover == GridCover::CarbonFibre ? tr("カーボンファイバー") : tr("アルミニウム");
    text = tr("%1、カバー %2 %3 mm × 2").arg(text, cover, number(d.coverMm));
  }
  return text;
}

void ScatterControlPane::retranslate() {
  plainView->setCaption(tr("合計 (グリッドなし)"));
  gridView->setCaption(tr("合計 (グリッドあり)"));
  profile->setAxes({ImageReceptor::kSideCm, 2.0, 10.0, tr("x (cm)、y = 19〜21 cm"),
                    tr("画素のエネルギー (keV)")});
  groups_[0]->setTitle(tr("照射野と焦点"));
  groups_[1]->setTitle(tr("グリッド"));
  gridChoiceBox->setToolTip(tr("6:1〜12:1 は 40 本/cm、鉛箔 36 µm、アルミニウム、集束距離 100 cm"));
  groups_[2]->setTitle(tr("グリッドの効果 (中心 4 × 4 画素)"));
  gridBox->setText(tr("グリッドを使う"));
  for (std::size_t i = 0; i < kStandardRatios.size(); ++i) {
    gridChoiceBox->setItemText(static_cast<int>(i), tr("%1:1").arg(kStandardRatios[i]));
  }
  gridChoiceBox->setItemText(kCustomChoice, tr("任意"));
  interspaceBox->setItemText(0, tr("アルミニウム", "a choice in a list"));
  interspaceBox->setItemText(1, tr("繊維", "a choice in a list"));
  linesBox->setSuffix(tr(" 本/cm"));
  parallelBox->setText(tr("平行グリッド (集束なし)"));
  upsideDownBox->setText(tr("裏返し"));
  coverBox->setItemText(0, tr("なし", "a choice in a list"));
  coverBox->setItemText(1, tr("カーボンファイバー", "a choice in a list"));
  coverBox->setItemText(2, tr("アルミニウム", "a choice in a list"));
  coverBox->setToolTip(
      tr("グリッドの表と裏を覆う板。カーボンファイバーは炭素繊維 70 %・エポキシ樹脂 30 % "
         "(質量比)、1.55 g/cm³。アルミニウムは 2.699 g/cm³。カバーと中間物質は光子を減弱させる"
         "だけで、その中で生じる散乱線は追いません (アルミニウムの中間物質では、実測の Ts は"
         "減弱だけの計算より 2 割ほど高いと報告されています)。"));
  coverMmBox->setToolTip(
      tr("一枚の厚さ t。カーボンファイバーは 0〜5 mm、アルミニウムは 0〜2 mm。"
         "光子は表と裏の二枚を、それぞれ t / cos θ の長さ通ります。"));
  const QString settingNames[] = {tr("照射野 (x × y)"), tr("焦点-表面間距離"), tr("種類"),
                                  tr("グリッド比"),     tr("格子密度"),        tr("鉛箔の厚さ"),
                                  tr("中間物質"),       tr("集束距離"),        tr("偏位 (横)"),
                                  tr("カバー"),         tr("カバーの厚さ")};
  for (std::size_t i = 0; i < settingNames_.size(); ++i)
    settingNames_[i]->setText(settingNames[i]);
  plainHeading_->setText(tr("グリッドなし"));
  gridHeading_->setText(tr("グリッドあり"));
  const QString figureNames[] = {tr("画像の光子"),
                                 tr("散乱線/一次線"),
                                 tr("骨のコントラスト"),
                                 tr("肺のコントラスト"),
                                 tr("一次線透過率 Tp"),
                                 tr("散乱線透過率 Ts"),
                                 tr("全透過率 Tt"),
                                 tr("ブッキー係数 B = 1/Tt"),
                                 tr("コントラスト改善度 K = Tp/Tt"),
                                 tr("選択度 Σ = Tp/Ts"),
                                 tr("Q = Tp²/Tt"),
                                 tr("散乱線/一次線 (水)")};
  for (std::size_t i = 0; i < figureNames_.size(); ++i)
    figureNames_[i]->setText(figureNames[i]);
  const QStringList widest{QStringLiteral("00.000 ± 0.000"), tooFewPhotonsText()};
  for (QLabel* l : {plainSpr_, plainSprWater_, plainBone_, plainLung_})
    fixFigureSize(l, widest);
  for (QLabel* l : gridFigures_)
    fixFigureSize(l, widest);
  fixFigureSize(photons_, QStringLiteral("0000000000"));
  setHelpText(
      help_,
      tr("6:1〜12:1 のグリッドは 40 本/cm、鉛箔 36 µm、中間物質アルミニウム、集束距離 100 cm です。"
         "どの数値も中心の 4 × 4 画素 (x, y 19〜21 cm) に届いたエネルギーの比です。Tp = "
         "Ep,グリッド / "
         "Ep、Ts = Es,グリッド / Es、Tt = (Ep,グリッド + Es,グリッド) / (Ep + Es)。ブッキー係数 B "
         "はグリッドを入れて同じ濃度を得るのに要る線量の倍率、K はコントラストが何倍になるか、Σ "
         "はグリッドが一次線と散乱線をどれだけ選り分けるかです。コントラストは散乱線を含む合計の"
         "画像のものです。二つの画像は同じ濃度目盛りで示します。集束グリッドを裏返すか、焦点を"
         "外すと、端ほど一次線が鉛箔に遮られ (カットオフ)、プロファイルの両端が下がり、画像の"
         "両端が白くなります。± は統計的な不確かさ (標準偏差) で、%1 "
         "光子未満では数値を示しません。")
          .arg(kFewestPhotonsForFigures));
  retranslateSaveButtons(buttons_);
  refresh(true);
}

void ScatterControlPane::refresh(bool force) {
  std::uint64_t landed = 0;
  for (int i = 0; i < ImageReceptor::kPixels; ++i)
    landed += receptor_.primaryCount[i] + receptor_.scatterCount[i];
  if (!force && landed == shownLanded_) return;
  shownLanded_ = landed;

  const std::vector<double> plain = receptor_.totalEnergyKeV();
  const bool withGrid = receptor_.grid().has_value();
  const std::vector<double> gridded =
      withGrid ? receptor_.totalEnergyGridKeV() : std::vector<double>(ImageReceptor::kPixels, 0.0);
  const RadiographScale scale = sharedScale(radiographScale(plain), radiographScale(gridded));
  plainView->setImage(plain, scale);
  gridView->setImage(gridded, scale);
  const std::vector<double> x = profileColumnsCm();
  std::vector<LinePlot::Curve> curves{{x, centralProfile(plain), kPlainColour}};
  std::vector<LegendEntry> legend{{tr("合計 (グリッドなし)"), kPlainColour, true}};
  if (withGrid) {
    curves.push_back({x, centralProfile(gridded), kGridTotalColour});
    curves.push_back({x, centralProfile(receptor_.primaryEnergyGridKeV), kGridPrimaryColour});
    legend.push_back({tr("合計 (グリッドあり)"), kGridTotalColour, true});
    legend.push_back({tr("一次線 (グリッドあり)"), kGridPrimaryColour, true});
  }
  profile->setCurves(std::move(curves));
  profile->setLegend(std::move(legend));

  const std::uint64_t n = receptor_.histories;
  photons_->setText(QString::number(n));
  const ReceptorSummary s = summarise(receptor_);
  plainSpr_->setText(
      measuredText(s.scatterToPrimaryCentre, s.scatterToPrimaryCentreUncertainty, n));
  plainSprWater_->setText(
      measuredText(s.scatterToPrimaryWater, s.scatterToPrimaryWaterUncertainty, n));
  plainBone_->setText(measuredText(s.boneContrastTotal, s.boneContrastTotalUncertainty, n));
  plainLung_->setText(measuredText(s.lungContrastTotal, s.lungContrastTotalUncertainty, n));
  const GridFigures f = gridFigures(receptor_);
  for (std::size_t i = 0; i < gridFigures_.size(); ++i) {
    const Measured& m = f.*kGridFigureFields[i].member;
    gridFigures_[i]->setText(withGrid ? measuredText(m.value, m.sigma, n) : QStringLiteral("—"));
  }
}

QString ScatterControlPane::savePicture(const QString& path) {
  // Drawn anew, so that the picture and its stamp are of the same photons.
  QImage image;
  in_.shown([&] {
    refresh(true);
    image = plots->grab().toImage();
    if (stamp) stampImage(image, stamp());
  });
  // The grid belongs to the picture's making as much as the beam does.
  if (receptor_.grid()) {
    for (const auto& [key, value] : gridDesignFields(*receptor_.grid()))
      image.setText(QString::fromStdString(key), QString::fromStdString(value));
  }
  return writePng(path, image);
}

// The rows come from the inputs' receptorCsv, which must therefore be provided.
std::string ScatterControlPane::csv() const {
  return in_.receptorCsv();
}

QString ScatterControlPane::exportData(const QString& path) const {
  QString outcome;
  in_.shown([&] { outcome = writeTextFile(path, stampedCsv(stamp, csv())); });
  return outcome;
}

QString ScatterControlPane::title() const {
  return tr("散乱線除去");
}

}  // namespace qolva
