#include "analysis/exposure_pane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "common/csv_number.h"
#include "common/typed_number.h"
#include "common/uncertainty_text.h"
#include "dose/dose_tally.h"
#include "exposure/backscatter_tally.h"
#include "exposure/tube_output.h"
#include "lessons/run_figures.h"
#include "physics/physics_tables.h"
#include "receptor/grid_figures.h"

namespace qolva {
namespace {

QString superscript(int exponent) {
  static const char16_t digits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
  QString text = exponent < 0 ? QStringLiteral("⁻") : QString();
  for (QChar c : QString::number(std::abs(exponent)))
    text += QChar(digits[c.unicode() - u'0']);
  return text;
}

// A measured figure with its unit, where it has a value to carry one.
QString withUnit(const QString& measured, const QString& unit) {
  return measured.contains(u'±') ? QStringLiteral("%1 %2").arg(measured, unit) : measured;
}

constexpr double kGrayPerMicroGray = 1e-6;

}  // namespace

QString significantText(double value, int digits) {
  if (!std::isfinite(value)) return QStringLiteral("—");
  if (value == 0.0) return QStringLiteral("0");
  int power = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  // The power of the value as rounded: 9999.6 to four digits is 1.000·10⁴, not 10000.
  if (std::fabs(std::round(value / std::pow(10.0, power - digits + 1))) >= std::pow(10.0, digits))
    ++power;
  if (power >= 4 || power < -3) {
    return QStringLiteral("%1·10%2").arg(
        QString::number(value / std::pow(10.0, power), 'f', digits - 1), superscript(power));
  }
  return QString::number(value, 'f', std::max(0, digits - 1 - power));
}

namespace {

// The boxes in the order of the settings' one table, whose ranges qolva-batch takes too.
constexpr const char* kSettingObjectNames[] = {"mAs",      "outputRef",     "outputExponent",
                                               "eiTarget", "detectorPitch", "cnrTarget"};
static_assert(std::size(kSettingObjectNames) == std::size(kExposureSettingRanges));
constexpr int kSettingCount = static_cast<int>(std::size(kExposureSettingRanges));

const QColor kCnrColour(0, 0, 160);
const QColor kEsakColour(200, 0, 0);

}  // namespace

ExposurePane::ExposurePane(const PaneInputs& inputs, QWidget* parent)
    : AnalysisPane(parent), in_(inputs) {
  setObjectName(QStringLiteral("exposurePane"));
  for (int i = 0; i < kSettingCount; ++i) {
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(kSettingObjectNames[i]));
    box->setText(QString::number(settings_.*kExposureSettingRanges[i].value));
    box->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    connect(box, &QLineEdit::editingFinished, this, [this, i] { settingTyped(i); });
    boxes_[i] = box;
    settingNames_[i] = new QLabel(this);
  }
  mAsBox = boxes_[0];
  outputRefBox = boxes_[1];
  outputExponentBox = boxes_[2];
  eiTargetBox = boxes_[3];
  pitchBox = boxes_[4];
  cnrTargetBox = boxes_[5];
  experimentName_ = new QLabel(this);
  experiment_ = new QLabel(this);
  experiment_->setObjectName(QStringLiteral("experiment"));
  experiment_->setWordWrap(true);

  plots = new QWidget(this);
  plots->setObjectName(QStringLiteral("plots"));
  plots->setAutoFillBackground(true);
  auto label = [this](const char* name) {
    auto* l = new QLabel(plots);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  title_ = label("exposureTitle");
  tubeOutput_ = label("tubeOutput");
  incidentAirKerma_ = label("incidentAirKerma");
  fluence_ = label("fluence");
  photonsInExposure_ = label("photonsInExposure");
  kap_ = label("kap");
  backscatterFactor_ = label("backscatterFactor");
  esak_ = label("esak");
  meanDose_ = label("meanDoseMGy");
  organDoses_ = label("organDosesMGy");
  entranceDose_ = label("entranceDoseMGy");
  detectorAirKerma_ = label("detectorAirKerma");
  exposureIndex_ = label("exposureIndex");
  aecMAs_ = label("aecMAs");
  atAec_ = label("atAec");
  detectorElement_ = label("detectorElement");
  cnr_ = label("cnrAtExposure");
  behindGrid_ = label("behindGrid");
  detectorUsed_ = label("exposureDetector");
  // The figures' names wrap where the pane is narrow, beside values of a fixed width.
  for (QLabel*& name : names_) {
    name = new QLabel(plots);
    name->setWordWrap(true);
  }
  deviationBar = new DeviationBar(plots);
  deviationBar->setObjectName(QStringLiteral("deviationBar"));
  mAsPlot = new LogLogPlot(plots);
  mAsPlot->setObjectName(QStringLiteral("mAsPlot"));
  // Wide enough for its legend and five decades across: where the figures leave less, it goes
  // below them.
  mAsPlot->setMinimumSize(440, 250);
  mAsPlot->setXRange(ExposureSettings::kLeastMAs, ExposureSettings::kMostMAs);
  auto* figures = new QGridLayout;
  figures->addWidget(title_, 0, 0, 1, 2);
  int row = 1;
  int named = 0;
  for (QLabel* value :
       {tubeOutput_, incidentAirKerma_, fluence_, photonsInExposure_, kap_, backscatterFactor_,
        esak_, meanDose_, organDoses_, entranceDose_, detectorAirKerma_, exposureIndex_, aecMAs_,
        atAec_, detectorElement_, cnr_, behindGrid_}) {
    figures->addWidget(names_[named++], row, 0, Qt::AlignTop);
    figures->addWidget(value, row++, 1, Qt::AlignTop);
    if (value == exposureIndex_) {
      figures->addWidget(deviationBar, row++, 0, 1, 2);
      figures->addWidget(names_[17], row, 0, Qt::AlignTop);
      figures->addWidget(detectorUsed_, row++, 1, Qt::AlignTop);
    }
  }
  figures->setColumnStretch(2, 1);
  figures->setRowStretch(row, 1);
  auto* across = new QHBoxLayout(plots);
  across->addLayout(figures);
  // At the top beside the figures, as high as its shape makes it at the width it gets.
  across->addWidget(mAsPlot, 1, Qt::AlignTop);

  buttons_ = makeSaveButtons(
      this,
      [this] {
        return std::pair{tr("照射条件と線量の図を保存"), tr("照射条件と線量のデータを書き出す")};
      },
      QStringLiteral("exposure.png"), QStringLiteral("exposure.csv"));

  auto* settingsGrid = new QGridLayout;
  for (int i = 0; i < kSettingCount; ++i) {
    settingsGrid->addWidget(settingNames_[i], i, 0);
    settingsGrid->addWidget(boxes_[i], i, 1);
  }
  settingsGrid->addWidget(experimentName_, kSettingCount, 0, Qt::AlignTop);
  settingsGrid->addWidget(experiment_, kSettingCount, 1);
  help_ = makeHelpButton(this, "exposure");
  auto* side = new QVBoxLayout;
  side->addLayout(settingsGrid);
  finishSideColumn(side, help_, buttons_);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(plots, 1);
  layout->addLayout(side);
  retranslate();
  refresh(true);
}

void ExposurePane::retranslate() {
  const QString settingNames[kSettingCount] = {
      tr("管電流時間積 (mAs)"),     tr("出力 Y_ref (µGy/mAs)"),    tr("出力の電圧の指数 n"),
      tr("目標の到達線量指標 EIT"), tr("検出器の画素ピッチ (mm)"), tr("目標の CNR")};
  const QString scales =
      tr("光子は変わらず、集計も新しく始まりません。数値の尺度だけが変わります。");
  for (int i = 0; i < kSettingCount; ++i) {
    settingNames_[i]->setText(settingNames[i]);
    boxes_[i]->setToolTip(scales);
  }
  experimentName_->setText(tr("焦点-表面間距離と照射野"));
  const QString names[10] = {tr("管球出力 Y (1 m、空気中)"), tr("入射空気カーマ Ki"),
                             tr("入射フルエンス Φ"),         tr("照射の光子数 N"),
                             tr("面積空気カーマ積 KAP"),     tr("後方散乱係数 BSF"),
                             tr("入射表面空気カーマ ESAK"),  tr("平均線量 (ファントム)"),
                             tr("骨 / 肺の平均線量"),        tr("入口線量 (中心軸)")};
  for (int i = 0; i < 10; ++i)
    names_[i]->setText(names[i]);
  const QString detectorNames[7] = {tr("検出器の空気カーマ Kd (中心)"),
                                    tr("到達線量指標 EI / 偏差指標 DI"),
                                    tr("AEC の mAs"),
                                    tr("AEC の mAs での"),
                                    tr("検出器素子あたりの光子"),
                                    tr("骨陰影の CNR"),
                                    tr("グリッドの後ろ")};
  for (int i = 0; i < 7; ++i)
    names_[10 + i]->setText(detectorNames[i]);
  names_[17]->setText(tr("検出器"));
  detectorUsed_->setToolTip(
      tr("空気カーマ以外の検出器では、EI = 100 × (中心での検出器の信号) / (RQA5 での 1 µGy "
         "あたりの信号) で、DI と AEC もこの信号によります。その下の EI は同じ照射の "
         "100·Kd です。"));
  const QString number = QStringLiteral("0.000·10⁰⁰");
  const QString spread = QStringLiteral("(0.0000 ± 0.0000)·10⁰⁰");
  fixFigureSize(detectorAirKerma_, {tr("%1 µGy").arg(spread), tooFewPhotonsText()});
  fixFigureSize(exposureIndex_, {tr("EI %1 (EIT %2)、DI %3")
                                     .arg(QStringLiteral("000000"), QStringLiteral("000000"),
                                          QStringLiteral("+00.0")),
                                 tooFewPhotonsText()});
  fixFigureSize(aecMAs_, {tr("%1 mAs").arg(spread), tooFewPhotonsText()});
  const QStringList atAecLines = tr("ESAK %1\n平均線量 %2")
                                     .arg(tr("%1 µGy").arg(number), tr("%1 mGy").arg(number))
                                     .split(QLatin1Char('\n'));
  fixFigureSize(atAec_, atAecLines + QStringList{tooFewPhotonsText()}, 2);
  fixFigureSize(detectorElement_,
                {tr("%1 光子 (%2 mm 角)、SNR %3").arg(number, QStringLiteral("0.000"), number),
                 tooFewPhotonsText()});
  fixFigureSize(cnr_, {tr("%1 (CNR %2 には %3 mAs)").arg(number, QStringLiteral("0000"), number),
                       tooFewPhotonsText()});
  {
    DetectorDesign widest = detectorOfKind(DetectorKind::Gos);
    widest.layerMgPerCm2 = 1000.0;
    fixFigureSize(detectorUsed_,
                  detectorUsedText(widest, spread).split(QLatin1Char('\n')) +
                      QStringList{tooFewPhotonsText()},
                  2);
  }
  const QString digits = QStringLiteral("0.000");
  fixFigureSize(behindGrid_,
                behindGridText(digits, digits, digits, QStringLiteral("000000"), digits, digits)
                        .split(QLatin1Char('\n')) +
                    QStringList{tooFewPhotonsText(), noGridText()},
                2);
  mAsPlot->setTitles(tr("管電流時間積 (mAs)"), tr("CNR、ESAK (µGy)"));
  mAsPlot->setLegend({{tr("骨陰影の CNR (∝ √mAs)"), kCnrColour, true},
                      {tr("ESAK (µGy, ∝ mAs)"), kEsakColour, true}});
  const QString measured = QStringLiteral("(0.0000 ± 0.0000)·10⁰⁰");
  fixFigureSize(tubeOutput_, tr("%1 µGy/mAs").arg(QStringLiteral("0.000·10⁰⁰")));
  for (QLabel* l : {incidentAirKerma_, fluence_, photonsInExposure_})
    fixFigureSize(l, tr("%1 光子/cm²").arg(QStringLiteral("0.000·10⁰⁰")));
  fixFigureSize(kap_, tr("%1 µGy·cm²").arg(QStringLiteral("0.000·10⁰⁰")), 2);
  fixFigureSize(
      backscatterFactor_,
      {tr("%1 (%2 個の履歴から)").arg(measured, QStringLiteral("0000000000")), tooFewPhotonsText()},
      1);
  for (QLabel* l : {esak_, meanDose_, entranceDose_})
    fixFigureSize(l, {tr("%1 µGy").arg(measured), tooFewPhotonsText()});
  fixFigureSize(organDoses_,
                {tr("骨 %1").arg(tr("%1 mGy").arg(measured)), tr("骨 %1").arg(tooFewPhotonsText())},
                2);
  setHelpText(
      help_,
      tr("Y = Y_ref·(V / 80 kV)^n·F は 1 m、空気中の mAs あたりの空気カーマ、F は同じ電圧で"
         "固有ろ過 2.5 mmAl だけのビームと比べたろ過の効果です。Ki = Y·mAs·(100 cm / FSD)²、"
         "ESAK = Ki·BSF。線量は光子あたりの線量の N 倍です。EI = 100·Kd (µGy、検出器の線質補正"
         "なし)、DI = 10·log10(EI / EIT)、AEC は Kd を EIT / 100 µGy にする mAs です。"
         "mAs と出力の較正は数値の尺度を変えるだけで、光子も集計も変えません。FSD と照射野は"
         "受像面タブで設定します。± は標準偏差で、%1 光子未満では数値を示しません。")
          .arg(kFewestPhotonsForFigures));
  retranslateSaveButtons(buttons_);
  render();
}

void ExposurePane::setBeam(const BeamSettings& beam) {
  beam_ = beam;
  filtrationFactor_ = in_.spectrum->ready()
                          ? qolva::filtrationFactor(in_.tables->filters, beam, *in_.spectrum)
                          : std::nan("");
  refresh(true);
}

std::uint64_t ExposurePane::photons() const {
  return in_.beamPhotons();
}

const DetectorCalibration* ExposurePane::calibration() const {
  if (in_.receptor == nullptr) return nullptr;
  const DetectorDesign& design = in_.receptor->detector();
  if (design.kind == DetectorKind::AirKerma) return nullptr;
  if (!calibration_ || !(calibration_->detector == design)) {
    // With the very response the receptor tallies with, as the batch and the console calibrate.
    const DetectorResponse own(design);
    const DetectorResponse* tallied = in_.receptor->detectorResponse();
    calibration_ =
        calibrateDetector(tallied != nullptr ? *tallied : own, rqa5Beam(in_.tables->filters));
  }
  return &*calibration_;
}

std::optional<ExposureFigures> ExposurePane::figures() const {
  if (!beam_ || !in_.spectrum->ready()) return std::nullopt;
  const geometry::ExperimentSettings experiment =
      in_.experiment != nullptr ? *in_.experiment : geometry::ExperimentSettings{};
  const BeamExposure beam =
      beamExposure(settings_, beam_->voltageKV, filtrationFactor_, *in_.spectrum, experiment);
  std::optional<DoseSummary> dose;
  if (in_.dose != nullptr) dose = summariseDose(*in_.dose, *in_.tables, photons());
  return exposureFigures(settings_, beam, *in_.backscatter, dose ? &*dose : nullptr, in_.receptor,
                         calibration());
}

void ExposurePane::refresh(bool force) {
  const geometry::ExperimentSettings experiment =
      in_.experiment != nullptr ? *in_.experiment : geometry::ExperimentSettings{};
  const Shown now{photons(), in_.backscatter->histories,
                  in_.receptor != nullptr ? in_.receptor->histories : 0, experiment,
                  in_.receptor != nullptr ? in_.receptor->detector() : DetectorDesign{}};
  if (!force && now == shown_) return;
  shown_ = now;
  shownFigures_ = figures();
  shownSettings_ = settings_;
  render();
}

void ExposurePane::render() {
  const geometry::ExperimentSettings& experiment = shown_.experiment;
  experiment_->setText(tr("FSD %1 cm、照射野 %2 × %3 cm")
                           .arg(QString::number(experiment.fsdCm),
                                QString::number(experiment.fieldXCm),
                                QString::number(experiment.fieldYCm)));
  const std::optional<ExposureFigures>& f = shownFigures_;
  if (!f) {
    title_->setText(tr("スペクトルがまだ計算されていません"));
    for (QLabel* l :
         {tubeOutput_, incidentAirKerma_, fluence_, photonsInExposure_, kap_, backscatterFactor_,
          esak_, meanDose_, organDoses_, entranceDose_, detectorAirKerma_, exposureIndex_, aecMAs_,
          atAec_, detectorElement_, cnr_, behindGrid_})
      l->setText(QStringLiteral("—"));
    showDetectorUsed(false);
    deviationBar->setDeviationIndex(std::nan(""));
    mAsPlot->setCurves({});
    return;
  }
  title_->setText(tr("%1 kV、%2 mAs の 1 回の照射")
                      .arg(QString::number(beam_->voltageKV), QString::number(shownSettings_.mAs)));
  const BeamExposure& b = f->beam;
  tubeOutput_->setText(tr("%1 µGy/mAs").arg(significantText(b.tubeOutputUGyPerMAs)));
  incidentAirKerma_->setText(tr("%1 µGy").arg(significantText(b.incidentAirKermaUGy)));
  fluence_->setText(tr("%1 光子/cm²").arg(significantText(b.fluencePerCm2)));
  photonsInExposure_->setText(tr("%1 光子").arg(significantText(b.photonsInExposure)));
  kap_->setText(
      tr("%1 µGy·cm²\n(%2 Gy·cm²)")
          .arg(significantText(b.kapUGyCm2), significantText(b.kapUGyCm2 * kGrayPerMicroGray)));
  const std::uint64_t histories = shown_.backscatterHistories;
  const QString bsf = measuredText(f->backscatterFactor, f->backscatterFactorSigma, histories);
  backscatterFactor_->setText(
      bsf.contains(u'±') ? tr("%1 (%2 個の履歴から)").arg(bsf).arg(histories) : bsf);
  esak_->setText(withUnit(measuredText(f->esakUGy, f->esakUGyUncertainty, histories), tr("µGy")));
  const std::uint64_t n = shown_.photons;
  auto mGy = [&](double value, double uncertainty) {
    return in_.dose != nullptr ? withUnit(measuredText(value, uncertainty, n), tr("mGy"))
                               : QStringLiteral("—");
  };
  meanDose_->setText(mGy(f->meanDoseMGy, f->meanDoseMGyUncertainty));
  organDoses_->setText(tr("骨 %1\n肺 %2")
                           .arg(mGy(f->boneDoseMGy, f->boneDoseMGyUncertainty),
                                mGy(f->lungDoseMGy, f->lungDoseMGyUncertainty)));
  entranceDose_->setText(mGy(f->entranceDoseMGy, f->entranceDoseMGyUncertainty));
  renderDetector();
}

QString ExposurePane::behindGridText(const QString& aecMAs, const QString& factor,
                                     const QString& bucky, const QString& exposureIndex,
                                     const QString& cnr, const QString& mAsForCnr) {
  return tr("AEC %1 mAs (グリッドなしの %2 倍)\n"
            "ブッキー係数 %3、EI %4\n"
            "CNR %5 (目標には %6 mAs)")
      .arg(aecMAs, factor, bucky, exposureIndex, cnr, mAsForCnr);
}

QString ExposurePane::noGridText() {
  return tr("グリッドなし");
}

QString ExposurePane::detectorUsedText(const DetectorDesign& d, const QString& airKermaEi) {
  const QString material = QString::fromUtf8(detectorMaterial(d.kind));
  return tr("%1 の信号 (RQA5 で較正)\n空気カーマでは EI %2")
      .arg(d.isLayer() ? tr("%1 %2 mg/cm²").arg(material).arg(d.layerMgPerCm2) : material,
           airKermaEi);
}

void ExposurePane::showDetectorUsed(bool shown) {
  names_[17]->setVisible(shown);
  detectorUsed_->setVisible(shown);
}

bool ExposurePane::detectorShown() const {
  const std::optional<ExposureFigures>& f = shownFigures_;
  return f && f->hasDetector && shown_.receptorHistories >= kFewestPhotonsForFigures &&
         std::isfinite(f->exposureIndex) && std::isfinite(f->cnrAtExposure);
}

void ExposurePane::renderDetector() {
  const ExposureFigures& f = *shownFigures_;
  const ExposureSettings& s = shownSettings_;
  QLabel* const labels[] = {detectorAirKerma_, exposureIndex_, aecMAs_,    atAec_,
                            detectorElement_,  cnr_,           behindGrid_};
  // The detector's figures are shown from the count of photons the others are (Kd and the AEC's
  // mAs with their uncertainty, the noise figures without), and not while the receptor's regions
  // are empty.
  const bool ownSignal = f.hasDetectorSignal;
  showDetectorUsed(ownSignal);
  if (!detectorShown()) {
    const QString none = f.hasDetector ? tooFewPhotonsText() : QStringLiteral("—");
    for (QLabel* l : labels)
      l->setText(none);
    if (ownSignal) detectorUsed_->setText(detectorUsedText(f.calibration.detector, none));
    deviationBar->setDeviationIndex(std::nan(""));
    mAsPlot->setCurves({});
    return;
  }
  const std::uint64_t landed = shown_.receptorHistories;
  detectorAirKerma_->setText(withUnit(
      measuredText(f.detectorAirKermaUGy, f.detectorAirKermaUGyUncertainty, landed), tr("µGy")));
  exposureIndex_->setText(tr("EI %1 (EIT %2)、DI %3")
                              .arg(QString::number(f.exposureIndex, 'f', 0),
                                   QString::number(s.eiTarget),
                                   QString::asprintf("%+.1f", f.deviationIndex)));
  deviationBar->setDeviationIndex(f.deviationIndex);
  // EI, DI and the AEC above are the detector's, as its console computes them; the air kerma's
  // EI beside them shows that EI follows the detector and the beam, not the air kerma alone.
  if (ownSignal) {
    detectorUsed_->setText(detectorUsedText(
        f.calibration.detector,
        measuredText(f.exposureIndexAirKerma, f.exposureIndexAirKermaUncertainty, landed)));
  }
  aecMAs_->setText(withUnit(measuredText(f.aecMAs, f.aecMAsUncertainty, landed), tr("mAs")));
  atAec_->setText(tr("ESAK %1\n平均線量 %2")
                      .arg(tr("%1 µGy").arg(significantText(f.esakAtAecUGy)),
                           tr("%1 mGy").arg(significantText(f.meanDoseAtAecMGy))));
  detectorElement_->setText(tr("%1 光子 (%2 mm 角)、SNR %3")
                                .arg(significantText(f.photonsPerDetectorElement),
                                     QString::number(s.detectorPitchMm),
                                     significantText(f.snrPerDetectorElement, 3)));
  cnr_->setText(tr("%1 (CNR %2 には %3 mAs)")
                    .arg(measuredText(f.cnrAtExposure, f.cnrAtExposureUncertainty, landed),
                         QString::number(s.cnrTarget), significantText(f.mAsForCnrTarget, 3)));
  // The AEC behind the grid raises the mAs by the grid's transmission in air kerma, which the
  // soft, slanted scatter weighs more in than in the energy the Bucky factor is measured in.
  behindGrid_->setText(
      f.hasGrid
          ? behindGridText(significantText(f.aecMAsGrid, 3), significantText(f.aecGridFactor, 3),
                           significantText(gridFigures(*in_.receptor).buckyFactor.value, 3),
                           QString::number(f.exposureIndexGrid, 'f', 0),
                           significantText(f.cnrAtExposureGrid, 3),
                           significantText(f.mAsForCnrTargetGrid, 3))
          : noGridText());
  // Over the range of the mAs box: the CNR grows as its square root, the ESAK in proportion.
  constexpr int kPoints = 41;
  LogLogPlot::Curve cnr{{}, {}, kCnrColour};
  LogLogPlot::Curve esak{{}, {}, kEsakColour};
  for (int k = 0; k < kPoints; ++k) {
    const double mAs = ExposureSettings::kLeastMAs * std::pow(10.0, 4.0 * k / (kPoints - 1));
    cnr.x.push_back(mAs);
    cnr.y.push_back(f.cnrAtExposure * std::sqrt(mAs / s.mAs));
    esak.x.push_back(mAs);
    esak.y.push_back(f.esakUGy * mAs / s.mAs);
  }
  mAsPlot->setCurves({cnr, esak}, {{s.mAs, Qt::black, false}, {f.aecMAs, QColor(0, 120, 0), true}});
}

void ExposurePane::settingTyped(int index) {
  const ExposureSettingRange& s = kExposureSettingRanges[index];
  QLineEdit* box = boxes_[index];
  const QString typed = box->text();
  const TypedReading reading = readTypedText(typed.toStdString());
  const double v = reading.value;
  const bool inRange = reading.whole && s.holds(v);
  const double before = settings_.*s.value;
  if (!inRange) {
    box->setText(QString::number(before));
    if (report) {
      // The box's name as its label reads in the language of the moment.
      report(StatusMessage::said([name = settingNames_[index], &s, typed, before] {
        const QString range =
            tr("%1 から %2 までの数").arg(QString::number(s.least), QString::number(s.most));
        return tr("%1 は %2です。「%3」は使わず、%4 のままにしました。")
            .arg(name->text(), range, typed, QString::number(before));
      }));
    }
    return;
  }
  box->setText(QString::number(v));
  if (v == before) return;
  settings_.*s.value = v;
  refresh(true);
  if (report) {
    report(StatusMessage::said([name = settingNames_[index], v] {
      return tr("%1 を %2 にしました。光子と集計はそのままで、数値の尺度だけが変わります。")
          .arg(name->text(), QString::number(v));
    }));
  }
}

QString ExposurePane::savePicture(const QString& path) {
  // Drawn anew, so that the picture and its stamp are of the same photons.
  QString outcome;
  in_.shown([&] {
    refresh(true);
    outcome = savePlots(path, plots, stamp);
  });
  return outcome;
}

std::string ExposurePane::csv() const {
  std::string out = "quantity,value,unit,uncertainty\n";
  auto row = [&out](const char* name, double value, const char* unit,
                    double uncertainty = std::nan("")) {
    out += name;
    out += ',' + csvNumber(value) + ',' + unit + ',' + csvNumber(uncertainty) + '\n';
  };
  row("mAs", settings_.mAs, "mAs");
  row("outputRef", settings_.outputRefUGyPerMAs, "uGy per mAs at 80 kV and 1 m");
  row("outputExponent", settings_.outputExponent, "");
  row("eiTarget", settings_.eiTarget, "");
  row("detectorPitch", settings_.detectorPitchMm, "mm");
  row("cnrTarget", settings_.cnrTarget, "");
  const geometry::ExperimentSettings experiment =
      in_.experiment != nullptr ? *in_.experiment : geometry::ExperimentSettings{};
  row("fsd", experiment.fsdCm, "cm");
  row("fieldX", experiment.fieldXCm, "cm");
  row("fieldY", experiment.fieldYCm, "cm");
  out += "simulatedPhotons," + std::to_string(photons()) + ",,\n";
  out += "backscatterHistories," + std::to_string(in_.backscatter->histories) + ",,\n";
  if (in_.receptor != nullptr)
    out += "receptorHistories," + std::to_string(in_.receptor->histories) + ",,\n";
  const std::optional<ExposureFigures> f = figures();
  if (!f) return out;
  RunSnapshot run;
  run.exposure = *f;
  std::vector<CsvFigure> figures = csvFigures(FigureSection::Exposure, run);
  if (f->hasGrid) {
    run.receptor = summarise(*in_.receptor);
    run.grid = gridFigures(*in_.receptor);
    figures.push_back(csvFigure(*findFigure("gridFigures.buckyFactor"), run));
  }
  for (const CsvFigure& figure : figures)
    row(figure.quantity.c_str(), figure.value, figure.unit.c_str(), figure.uncertainty);
  // On a detector's own signal, the air kerma's EI beside its EI, as the batch's JSON has it.
  if (f->hasDetectorSignal) {
    row("exposureIndexAirKerma", f->exposureIndexAirKerma, "", f->exposureIndexAirKermaUncertainty);
  }
  return out;
}

QString ExposurePane::exportData(const QString& path) const {
  QString outcome;
  in_.shown([&] { outcome = writeTextFile(path, stampedCsv(stamp, csv())); });
  return outcome;
}

QString ExposurePane::title() const {
  return tr("照射条件と線量");
}

}  // namespace qolva
