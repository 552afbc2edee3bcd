#include "analysis/console_pane.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analysis/console_view.h"
#include "analysis/experiment_control.h"
#include "analysis/exposure_pane.h"
#include "analysis/exposure_plots.h"
#include "analysis/save_request.h"
#include "common/uncertainty_text.h"
#include "exposure/console_dicom.h"
#include "exposure/tube_output.h"
#include "quality/beam_quality.h"
#include "receptor/image_receptor.h"
#include "transport/background_job.h"

namespace qolva {
namespace {

// Refreshes during a run redraw at most this often: a new noise draw takes a good tenth of a
// second.
constexpr int kLeastComposeIntervalMs = 1000;
// The console's mAs reaches a decade below the exposure pane's least, so that a tenth of an AEC
// exposure of an ideal receptor without a grid (about half a mAs at 100 kV) can be shown.
constexpr double kLeastConsoleMAs = 0.01;

}  // namespace

// The detectors the list offers, in its order.
constexpr DetectorKind kListedDetectors[] = {DetectorKind::AirKerma, DetectorKind::Energy,
                                             DetectorKind::CsI, DetectorKind::Gos,
                                             DetectorKind::ASe};

ConsolePane::ConsolePane(const PaneInputs& inputs, ExperimentControl* settings, QWidget* parent)
    : AnalysisPane(parent), in_(inputs), settings_(settings) {
  setObjectName(QStringLiteral("consolePane"));
  detectorBox = new QComboBox(this);
  detectorBox->setObjectName(QStringLiteral("consoleDetectorBox"));
  for (int i = 0; i < static_cast<int>(std::size(kListedDetectors)); ++i)
    detectorBox->addItem(QString());
  detectorBox->setEnabled(settings_ != nullptr);
  connect(detectorBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (settings_ == nullptr || index < 0) return;
    // An ideal detector has no layer or cover: whatever its design says of them, it is the same.
    const DetectorDesign chosen = detectorOfKind(kListedDetectors[index]);
    if (!chosen.isLayer() && chosen.kind == in_.receptor->detector().kind) return;
    if (!settings_->setDetector(chosen)) return;
    refresh(true);
    if (report) {
      report(StatusMessage::said(
          [] { return tr("検出器を変えました。受像面の画像は新しく始まります。"); }));
    }
  });
  if (settings_ != nullptr)
    connect(settings_, &ExperimentControl::changed, this, &ConsolePane::showDetector);
  imageView = new ConsoleImageView(this);
  imageView->setObjectName(QStringLiteral("consoleImage"));
  magnifier = new ConsoleMagnifier(this);
  magnifier->setObjectName(QStringLiteral("consoleMagnifier"));
  imageView->clicked = [this](QPoint element) {
    centre_ = element;
    showImage();
  };
  deviationBar = new DeviationBar(this);
  deviationBar->setObjectName(QStringLiteral("consoleDeviationBar"));

  auto button = [this](const char* name) {
    auto* b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  halfButton = button("halfMAs");
  doubleButton = button("doubleMAs");
  aecButton = button("aecMAs");
  newNoiseButton = button("newNoise");
  resetButton = button("resetWindowLevel");
  dicomButton = button("saveDicom");
  connect(dicomButton, &QPushButton::clicked, this, &ConsolePane::saveDicom);
  connect(halfButton, &QPushButton::clicked, this, [this] { setMAs(mAs_ / 2.0); });
  connect(doubleButton, &QPushButton::clicked, this, [this] { setMAs(mAs_ * 2.0); });
  connect(aecButton, &QPushButton::clicked, this, [this] {
    if (!figures_) return;
    const double aec = in_.receptor->grid() ? figures_->aecMAsGrid : figures_->aecMAs;
    if (std::isfinite(aec)) setMAs(aec);
  });
  connect(newNoiseButton, &QPushButton::clicked, this, [this] {
    ++draw_;
    compose();
  });

  auto spin = [this](const char* name, double low, double high, double value) {
    auto* box = new QDoubleSpinBox(this);
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setDecimals(2);
    box->setSingleStep(0.05);
    box->setValue(value);
    return box;
  };
  windowBox = spin("window", 0.05, 2.0, WindowLevel{}.window);
  levelBox = spin("level", 0.0, 1.0, WindowLevel{}.level);
  auto windowLevelChanged = [this] {
    windowLevel_ = WindowLevel{windowBox->value(), levelBox->value()};
    if (radiograph_.grey.empty()) return;
    applyWindowLevel(radiograph_, windowLevel_);
    showImage();
  };
  connect(windowBox, &QDoubleSpinBox::valueChanged, this, windowLevelChanged);
  connect(levelBox, &QDoubleSpinBox::valueChanged, this, windowLevelChanged);
  connect(resetButton, &QPushButton::clicked, this, [this, windowLevelChanged] {
    {
      const QSignalBlocker quietWindow(windowBox);
      const QSignalBlocker quietLevel(levelBox);
      windowBox->setValue(WindowLevel{}.window);
      levelBox->setValue(WindowLevel{}.level);
    }
    windowLevelChanged();
  });

  auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  title_ = label("consoleTitle");
  title_->setWordWrap(true);
  detector_ = label("consoleDetector");
  mAsLabel_ = label("consoleMAs");
  exposureIndex_ = label("consoleExposureIndex");
  deviationIndex_ = label("consoleDeviationIndex");
  esak_ = label("consoleEsak");
  noise_ = label("consoleNoise");
  pitch_ = label("consolePitch");
  for (QLabel*& name : names_) {
    name = new QLabel(this);
    name->setWordWrap(true);
  }
  windowName_ = new QLabel(this);
  levelName_ = new QLabel(this);
  help_ = makeHelpButton(this, "console");
  buttons_ = makeSaveButtons(
      this,
      [this] {
        return std::pair{tr("コンソールの画像を保存"), QString()};
      },
      QStringLiteral("console.png"), QString());
  if (buttons_.data != nullptr) buttons_.data->hide();

  // The deviation bar right under the image; the magnifier beside them or below.
  auto* imageColumn = new QVBoxLayout;
  imageColumn->addWidget(imageView);
  imageColumn->addWidget(deviationBar);
  imageRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  imageRow_->addLayout(imageColumn);
  imageRow_->addWidget(magnifier, 0, Qt::AlignLeft | Qt::AlignTop);
  imageRow_->addStretch(1);
  plots = new QWidget(this);
  plots->setObjectName(QStringLiteral("plots"));
  plotsLayout_ = new QVBoxLayout(plots);
  plotsLayout_->setContentsMargins(0, 0, 0, 0);
  plotsLayout_->addWidget(title_);
  plotsLayout_->addLayout(imageRow_);
  plotsLayout_->addStretch(1);

  auto* figures = new QGridLayout;
  int row = 0;
  for (QWidget* value : std::initializer_list<QWidget*>{
           detectorBox, pitch_, mAsLabel_, exposureIndex_, deviationIndex_, esak_, noise_}) {
    figures->addWidget(names_[row], row, 0);
    figures->addWidget(value, row, 1);
    ++row;
  }
  detector_->hide();
  auto* mAsButtons = new QHBoxLayout;
  for (QPushButton* b : {halfButton, doubleButton, aecButton})
    mAsButtons->addWidget(b);
  auto* windowRow = new QGridLayout;
  windowRow->addWidget(windowName_, 0, 0);
  windowRow->addWidget(windowBox, 0, 1);
  windowRow->addWidget(levelName_, 1, 0);
  windowRow->addWidget(levelBox, 1, 1);
  windowRow->addWidget(resetButton, 2, 1);
  auto* side = new QVBoxLayout;
  side->addLayout(figures);
  side->addLayout(mAsButtons);
  side->addWidget(newNoiseButton);
  side->addLayout(windowRow);
  side->addWidget(dicomButton);
  finishSideColumn(side, help_, buttons_);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(plots, 1);
  layout->addLayout(side);

  poll_.setInterval(50);
  connect(&poll_, &QTimer::timeout, this, &ConsolePane::primaryFinished);
  retranslate();
}

ConsolePane::~ConsolePane() = default;

QString ConsolePane::title() const {
  return tr("コンソール");
}

void ConsolePane::retranslate() {
  const QString names[7] = {tr("検出器"), tr("素子の大きさ"), tr("mAs"),   tr("EI (目標 EIT)"),
                            tr("DI"),     tr("ESAK"),         tr("ノイズ")};
  for (int i = 0; i < 7; ++i)
    names_[i]->setText(names[i]);
  const QString detectors[] = {
      tr("空気カーマ (理想)"), tr("エネルギー (理想)"),
      tr("CsI:Tl %1 mg/cm²").arg(defaultLayerMgPerCm2(DetectorKind::CsI)),
      tr("Gd₂O₂S:Tb %1 mg/cm²").arg(defaultLayerMgPerCm2(DetectorKind::Gos)),
      tr("a-Se %1 mg/cm²").arg(defaultLayerMgPerCm2(DetectorKind::ASe))};
  for (int i = 0; i < static_cast<int>(std::size(detectors)); ++i)
    detectorBox->setItemText(i, detectors[i]);
  showDetector();
  halfButton->setText(tr("×½"));
  doubleButton->setText(tr("×2"));
  aecButton->setText(tr("AEC"));
  newNoiseButton->setText(tr("新しいノイズ"));
  resetButton->setText(tr("元に戻す"));
  dicomButton->setText(tr("DICOM で保存…"));
  windowName_->setText(tr("ウィンドウ"));
  levelName_->setText(tr("レベル"));
  setHelpText(
      help_,
      tr("コンソールは画像を対数に変換し、照射野のヒストグラムから露出を認識して、"
         "どの mAs でも同じ濃さに見せます。少ない mAs では粒状性 (量子ノイズ) が増え、"
         "多い mAs では滑らかになるだけです。露出の過不足を示すのは EI と DI、そして線量です。"
         "一次線は焦点から各素子まで計算し、散乱線は受像面の散乱画像 (0.5 cm) から補間します。"
         "検出器は RQA5 で 50 µGy に当たる信号で飽和します。"
         "拡大図は素子を 1 対 1 で示します (画像をクリックすると移動)。"));
  retranslateSaveButtons(buttons_);
  render();
}

void ConsolePane::fitRoom(QSize room) {
  room_ = room;
  fitImage();
}

void ConsolePane::fitImage() {
  if (!room_.isValid() || layout() == nullptr) return;
  // The pane's margins at their widest (the window narrows them where its columns stand one below
  // the other), the spacing between the title, the image and its bar.
  const QMargins margins = layout()->contentsMargins();
  const int spacing = std::max(0, plotsLayout_->spacing());
  const int width = room_.width() - 2 * std::max({9, margins.left(), margins.right()});
  const int height = room_.height() - margins.top() - margins.bottom() -
                     deviationBar->sizeHint().height() - 2 * spacing;
  // The title wraps at the image's width, the narrowest it is given.
  int side = std::min(width, height);
  const int title = title_->hasHeightForWidth() ? title_->heightForWidth(std::max(1, side))
                                                : title_->sizeHint().height();
  side = std::max(imageView->minimumSizeHint().width(), std::min(width, height - title));
  if (imageView->minimumSize() != QSize(side, side) ||
      imageView->maximumSize() != QSize(side, side)) {
    imageView->setFixedSize(side, side);
    deviationBar->setMaximumWidth(side);
  }
  const int magnified = magnifier->sizeHint().width();
  const QBoxLayout::Direction direction =
      side + spacing + magnified <= width ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (imageRow_->direction() != direction) imageRow_->setDirection(direction);
}

void ConsolePane::showDetector() {
  const DetectorDesign& d = in_.receptor->detector();
  int index = -1;
  for (int i = 0; i < static_cast<int>(std::size(kListedDetectors)); ++i) {
    const DetectorDesign listed = detectorOfKind(kListedDetectors[i]);
    if (listed.isLayer() ? listed == d : listed.kind == d.kind) index = i;
  }
  const QSignalBlocker quiet(detectorBox);
  detectorBox->setCurrentIndex(index);
}

void ConsolePane::setBeam(const BeamSettings& beam) {
  beam_ = beam;
  refresh(true);
}

ExposureSettings ConsolePane::settingsNow() const {
  ExposureSettings s;
  if (exposure) {
    if (const ExposureSettings* e = exposure()) s = *e;
  }
  s.mAs = mAs_;
  s.detectorPitchMm = pitchMm();
  return s;
}

double ConsolePane::pitchMm() const {
  double pitch = kDefaultElementPitchMm;
  if (exposure) {
    if (const ExposureSettings* e = exposure()) pitch = e->detectorPitchMm;
  }
  return std::clamp(pitch, kLeastElementPitchMm, kMostElementPitchMm);
}

ConsolePane::PrimaryKey ConsolePane::keyNow() const {
  PrimaryKey k;
  if (beam_) {
    k.voltageKV = beam_->voltageKV;
    k.inherentMmAl = beam_->inherentMmAl;
    k.aluminiumMm = beam_->aluminiumMm;
    k.copperMm = beam_->copperMm;
  }
  k.lastBin = in_.spectrum->lastBin;
  k.experiment = in_.experiment != nullptr ? *in_.experiment : geometry::ExperimentSettings{};
  k.gapCm = in_.receptor->gapCm();
  k.grid = in_.receptor->grid();
  k.detector = in_.receptor->detector();
  k.pitchMm = pitchMm();
  return k;
}

bool ConsolePane::computing() const {
  return job_ != nullptr;
}

void ConsolePane::startPrimary(const PrimaryKey& key) {
  if (job_ != nullptr) return;  // the key is looked at again when it ends
  // The job works on copies: the run goes on changing the receptor on this thread.
  auto out = std::make_shared<DetectorMeanImage>();
  computed_ = out;
  jobKey_ = key;
  const PhysicsTables* tables = in_.tables;
  auto spectrum = std::make_shared<TubeSpectrum>(*in_.spectrum);
  auto receptor = std::make_shared<ImageReceptor>(*in_.receptor);
  const geometry::ExperimentSettings experiment = key.experiment;
  const double pitch = key.pitchMm;
  job_ =
      std::make_unique<BackgroundJob>([out, tables, spectrum, receptor, experiment, pitch](
                                          const std::atomic<bool>&, std::atomic<std::uint64_t>&) {
        *out = analyticPrimary(*tables, *spectrum, experiment, *receptor, pitch);
      });
  poll_.start();
  render();
}

void ConsolePane::primaryFinished() {
  if (job_ == nullptr || !job_->finished()) return;
  job_->join();
  job_.reset();
  poll_.stop();
  mean_ = std::make_unique<DetectorMeanImage>(std::move(*computed_));
  computed_.reset();
  meanKey_ = jobKey_;
  scatterStale_ = true;
  if (centre_.x() < 0 || centre_.x() >= mean_->lattice.columns ||
      centre_.y() >= mean_->lattice.rows)
    centre_ = QPoint(mean_->lattice.columns / 2, mean_->lattice.rows / 2);
  refresh(true);
}

void ConsolePane::waitForImage() {
  refresh(true);
  while (job_ != nullptr) {
    job_->join();
    primaryFinished();
  }
}

const DetectorCalibration& ConsolePane::calibration() {
  const DetectorDesign& design = in_.receptor->detector();
  if (!calibration_ || !(calibration_->detector == design)) {
    const DetectorResponse own(design);
    const DetectorResponse& response =
        in_.receptor->detectorResponse() != nullptr ? *in_.receptor->detectorResponse() : own;
    // The air-kerma detector needs no beam to be calibrated in.
    calibration_ = design.kind == DetectorKind::AirKerma
                       ? calibrateDetector(response, Rqa5Beam{})
                       : calibrateDetector(response, rqa5Beam(in_.tables->filters));
  }
  return *calibration_;
}

void ConsolePane::setMAs(double mAs) {
  mAs_ = std::clamp(mAs, kLeastConsoleMAs, ExposureSettings::kMostMAs);
  mAsSet_ = true;
  compose();
}

void ConsolePane::refresh(bool force) {
  if (!mAsSet_ && exposure) {
    if (const ExposureSettings* e = exposure()) mAs_ = e->mAs;
  }
  if (!beam_ || !in_.spectrum->ready()) {
    render();
    return;
  }
  const PrimaryKey key = keyNow();
  if (!meanKey_ || !(*meanKey_ == key)) {
    if (job_ == nullptr || !(*jobKey_ == key)) startPrimary(key);
    return;
  }
  const bool changed = in_.receptor->histories != composedHistories_;
  if (!force &&
      (!changed || (sinceCompose_.isValid() && sinceCompose_.elapsed() < kLeastComposeIntervalMs)))
    return;
  compose();
}

void ConsolePane::compose() {
  if (mean_ == nullptr || !beam_ || !in_.spectrum->ready()) {
    render();
    return;
  }
  sinceCompose_.start();
  // The scatter is taken anew only when the receptor holds other photons than it was taken of.
  if (in_.receptor->histories != composedHistories_ || scatterStale_) {
    addScatterAtPitch(*in_.receptor, true, *mean_);
    scatterStale_ = false;
  }
  composedHistories_ = in_.receptor->histories;
  const ConsoleRun run = runNow();
  ConsoleExposure e;
  e.photonsInExposure = photonsInExposure(run);
  e.saturationSignal = saturationSignal(*run.calibration, run.exposure.detectorPitchMm);
  e.windowLevel = windowLevel_;
  e.seed = consoleNoiseSeed(run, draw_);
  consoleRadiograph(*mean_, e, radiograph_);
  const double f = filtrationFactor(in_.tables->filters, *beam_, *in_.spectrum);
  const BeamExposure beam =
      beamExposure(run.exposure, beam_->voltageKV, f, *in_.spectrum, run.experiment);
  figures_ =
      exposureFigures(run.exposure, beam, *in_.backscatter, nullptr, in_.receptor, run.calibration);
  showImage();
  render();
}

ConsoleRun ConsolePane::runNow() {
  ConsoleRun run;
  run.tables = in_.tables;
  run.beam = *beam_;
  run.spectrum = in_.spectrum;
  run.experiment = meanKey_->experiment;
  run.receptor = in_.receptor;
  run.exposure = settingsNow();
  run.calibration = &calibration();
  return run;
}

// The picture as it is shown, its window and level and noise draw included, with the figures
// beside it, made now: a later change of the pane does not reach a dialog already open.
void ConsolePane::saveDicom() {
  if (!figures_ || radiograph_.grey.empty() || !meanKey_) return;
  const double hvl1MmAl = beamQuality(*in_.spectrum, in_.tables->filters).aluminium.firstMm;
  const DicomRadiograph image = dicomOfConsole(runNow(), radiograph_, *figures_, hvl1MmAl, "Qolva");
  SaveTarget target;
  target.caption = tr("コンソールの画像を DICOM で保存");
  target.fileName = QStringLiteral("console.dcm");
  target.filter = tr("DICOM ファイル (*.dcm)");
  target.save = [image](const QString& path) {
    std::string error;
    const std::optional<std::string> bytes = dicomRadiographBytes(image, error);
    if (!bytes) return QString::fromStdString(error);
    return writeBinaryFile(path, *bytes);
  };
  requestSave(this, target, [this](const StatusMessage& message) {
    if (report) report(message);
  });
}

void ConsolePane::showImage() {
  if (radiograph_.grey.empty()) {
    magnifier->clear();
    return;
  }
  imageView->setRadiograph(radiograph_);
  imageView->setMagnified(centre_, ConsoleMagnifier::kSide);
  magnifier->show(radiograph_, centre_);
}

void ConsolePane::render() {
  if (!beam_ || !in_.spectrum->ready()) {
    title_->setText(tr("スペクトルがまだ計算されていません"));
    imageView->setPlaceholder(title_->text());
  } else if (job_ != nullptr) {
    imageView->setPlaceholder(tr("一次線を計算しています…"));
  }
  const DetectorDesign& d = in_.receptor->detector();
  detector_->setText(
      d.isLayer()
          ? tr("%1 %2 mg/cm²").arg(QString::fromUtf8(detectorMaterial(d.kind))).arg(d.layerMgPerCm2)
          : QString::fromUtf8(detectorMaterial(d.kind)));
  pitch_->setText(tr("%1 mm").arg(pitchMm()));
  mAsLabel_->setText(significantText(mAs_, 3));
  noise_->setText(tr("#%1").arg(draw_ + 1));
  dicomButton->setEnabled(figures_ && !radiograph_.grey.empty());
  if (!figures_ || radiograph_.grey.empty()) {
    exposureIndex_->setText(QStringLiteral("—"));
    deviationIndex_->setText(QStringLiteral("—"));
    esak_->setText(QStringLiteral("—"));
    deviationBar->setDeviationIndex(std::nan(""));
    if (beam_ && in_.spectrum->ready()) title_->setText(tr("一次線を計算しています…"));
    fitImage();
    return;
  }
  const bool grid = in_.receptor->grid().has_value();
  const double ei = grid ? figures_->exposureIndexGrid : figures_->exposureIndex;
  const double di = grid ? figures_->deviationIndexGrid : figures_->deviationIndex;
  const bool enough = in_.receptor->histories >= kFewestPhotonsForFigures;
  exposureIndex_->setText(
      enough ? tr("%1 (%2)").arg(significantText(ei, 3), significantText(settingsNow().eiTarget, 3))
             : tooFewPhotonsText());
  deviationIndex_->setText(enough ? QString::number(di, 'f', 1) : tooFewPhotonsText());
  esak_->setText(tr("%1 µGy").arg(significantText(figures_->esakUGy, 3)));
  deviationBar->setDeviationIndex(enough ? di : std::nan(""));
  title_->setText(tr("%1 kV、%2 mAs の画像 (%3 × %4 素子)")
                      .arg(QString::number(beam_->voltageKV), significantText(mAs_, 3))
                      .arg(radiograph_.lattice.columns)
                      .arg(radiograph_.lattice.rows));
  fitImage();
}

QString ConsolePane::savePicture(const QString& path) {
  return savePlots(path, plots, stamp);
}

}  // namespace qolva
