#include "analysis/receptor_pane.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "analysis/beam_tallies.h"
#include "analysis/pane_kit.h"
#include "analysis/plot_axes.h"
#include "common/uncertainty_text.h"
#include "receptor/radiograph_scale.h"

namespace qolva {
namespace {

const QColor kPrimaryColour(200, 0, 0);
const QColor kTotalColour(0, 0, 160);

}  // namespace

// The box refuses nothing as it is typed: a number beyond 0 to 100 cm (a typed "150") is taken to
// the nearest end of the range when the typing ends, and the pane says so, where Qt's own box
// would drop the keystroke that leaves the range and so read "15".
class GapBox : public QDoubleSpinBox {
 public:
  explicit GapBox(QWidget* parent) : QDoubleSpinBox(parent) {}
  std::function<void(double typed, double used)> clamped;

 protected:
  QValidator::State validate(QString& text, int& position) const override {
    const QValidator::State state = QDoubleSpinBox::validate(text, position);
    if (state != QValidator::Invalid) return state;
    return outOfRange(text) ? QValidator::Intermediate : state;
  }
  void fixup(QString& text) const override {
    const std::optional<double> typed = outOfRange(text);
    if (!typed) {
      QDoubleSpinBox::fixup(text);
      return;
    }
    const double used = std::clamp(*typed, minimum(), maximum());
    text = prefix() + textFromValue(used) + suffix();
    if (clamped) clamped(*typed, used);
  }

 private:
  // The number typed, when it is one and lies beyond the range.
  std::optional<double> outOfRange(const QString& text) const {
    QString number = text;
    if (number.startsWith(prefix())) number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix().trimmed())) {
      number.chop(suffix().trimmed().size());
    }
    bool ok = false;
    const double value = locale().toDouble(number.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || (value >= minimum() && value <= maximum())) return {};
    return value;
  }
};

RadiographView::RadiographView(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
  setImage(std::vector<double>(ImageReceptor::kPixels, 0.0));
}

void RadiographView::setImage(const std::vector<double>& energyKeV) {
  const RadiographScale scale = radiographScale(energyKeV);
  image_ = QImage(ImageReceptor::kColumns, ImageReceptor::kRows, QImage::Format_Grayscale8);
  for (int row = 0; row < ImageReceptor::kRows; ++row) {
    uchar* line = image_.scanLine(row);
    for (int column = 0; column < ImageReceptor::kColumns; ++column) {
      // Much energy dark, as a radiograph is read.
      const double blackening = scale.exposure(energyKeV[ImageReceptor::index(column, row)]);
      line[column] = static_cast<uchar>(std::lround(255.0 * (1.0 - blackening)));
    }
  }
  update();
}

void RadiographView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const int captionHeight = fontMetrics().height() + 4;
  p.drawText(QRect(0, 0, width(), captionHeight), Qt::AlignCenter, caption_);
  const int side = std::max(0, std::min(width(), height() - captionHeight));
  const QRect target((width() - side) / 2, captionHeight, side, side);
  p.drawImage(target, image_);  // nearest pixels, crisp at any size
  p.setPen(Qt::black);
  p.drawRect(target.adjusted(0, 0, -1, -1));
}

ProfilePlot::ProfilePlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("profilePlot"));
  setMinimumHeight(120);
}

void ProfilePlot::setProfiles(std::vector<double> primary, std::vector<double> total) {
  primary_ = std::move(primary);
  total_ = std::move(total);
  update();
}

void ProfilePlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  double largest = 0.0;
  for (double v : total_)
    largest = std::max(largest, v);
  const PlotAxes axes = drawAxes(p, rect(),
                                 {ImageReceptor::kSideCm, 2.0, 10.0, tr("x (cm)、y = 19〜21 cm"),
                                  tr("画素のエネルギー (keV)")},
                                 niceAxis(largest));
  if (axes.area.isEmpty()) return;
  auto draw = [&](const std::vector<double>& values, const QColor& colour) {
    if (values.empty()) return;
    QPainterPath path;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const QPointF point = axes.at(ImageReceptor::kPixelCm * (i + 0.5), values[i]);
      if (i == 0) {
        path.moveTo(point);
      } else {
        path.lineTo(point);
      }
    }
    p.setPen(QPen(colour, 1.5));
    p.drawPath(path);
  };
  p.setClipRect(axes.area);
  p.setRenderHint(QPainter::Antialiasing);  // the lines only: smoothing the grid costs a run
  draw(total_, kTotalColour);
  draw(primary_, kPrimaryColour);
  p.setClipping(false);
  drawLegend(
      p, axes,
      {{tr("合計 (一次線 + 散乱線)"), kTotalColour, true}, {tr("一次線"), kPrimaryColour, true}});
}

ReceptorPane::ReceptorPane(ImageReceptor& receptor, QWidget* parent)
    : QWidget(parent), receptor_(receptor) {
  setObjectName(QStringLiteral("receptorPane"));
  totalView = new RadiographView(tr("合計 (一次線 + 散乱線)"), this);
  primaryView = new RadiographView(tr("一次線"), this);
  scatterView = new RadiographView(tr("散乱線"), this);
  profile_ = new ProfilePlot(this);  // all four move into `plots` below

  auto* gap = new GapBox(this);
  gapBox = gap;
  gapBox->setObjectName(QStringLiteral("gap"));
  gapBox->setRange(0.0, ImageReceptor::kLargestGapCm);
  gapBox->setDecimals(1);
  gapBox->setSingleStep(5.0);
  gapBox->setSuffix(QStringLiteral(" cm"));
  gapBox->setKeyboardTracking(false);  // a typed "15" is one gap, not 1 and then 15
  gap->clamped = [this](double typed, double used) {
    clampNote_ = tr("エアギャップは 0 から 100 cm までです。%1 cm は %2 cm にしました。")
                     .arg(QString::number(typed), QString::number(used, 'f', 1));
    // The same gap as before starts nothing new, and nothing else will say it.
    if (used == receptor_.gapCm() && report) report(std::exchange(clampNote_, QString()));
  };
  gapBox->setValue(receptor.gapCm());
  connect(gapBox, &QDoubleSpinBox::valueChanged, this, [this](double gap) {
    receptor_.setGap(gap);
    if (tallies != nullptr) tallies->receptorRestarted();
    refresh(true);
    const QString changed = tr("エアギャップを %1 cm にしました。受像面の画像は新しく始まります。")
                                .arg(QString::number(receptor_.gapCm(), 'f', 1));
    if (report) {
      report(clampNote_.isEmpty() ? changed
                                  : tr("%1 %2").arg(std::exchange(clampNote_, QString()), changed));
    }
  });

  landed_ = new QLabel(this);
  landed_->setObjectName(QStringLiteral("landed"));
  scatterToPrimary_ = new QLabel(this);
  scatterToPrimary_->setObjectName(QStringLiteral("scatterToPrimary"));
  bone_ = new QLabel(this);
  bone_->setObjectName(QStringLiteral("boneContrast"));
  lung_ = new QLabel(this);
  lung_->setObjectName(QStringLiteral("lungContrast"));
  // Wide enough for any count.
  fixFigureSize(landed_, tr("(一次線 0000000000、散乱線 0000000000)"), 2);
  fixFigureSize(scatterToPrimary_, {QStringLiteral("00.00 ± 0.00"), tooFewPhotonsText()});
  for (QLabel* l : {bone_, lung_}) {
    fixFigureSize(l,
                  {tr("散乱線を含む %1").arg(QStringLiteral("00.000 ± 0.000")),
                   tr("散乱線を含む %1").arg(tooFewPhotonsText())},
                  2);
  }

  const SaveButtons buttons =
      makeSaveButtons(this, tr("受像面の図を保存"), QStringLiteral("receptor.png"),
                      tr("受像面のデータを書き出す"), QStringLiteral("receptor.csv"));

  auto* images = new QHBoxLayout;
  images->addWidget(totalView);
  images->addWidget(primaryView);
  images->addWidget(scatterView);

  auto* figures = new QGridLayout;
  int row = 0;
  figures->addWidget(new QLabel(tr("エアギャップ"), this), row, 0);
  figures->addWidget(gapBox, row++, 1);
  figures->addWidget(new QLabel(tr("受像面に達した光子"), this), row, 0);
  figures->addWidget(landed_, row++, 1);
  figures->addWidget(new QLabel(tr("散乱線/一次線 (中心)"), this), row, 0);
  figures->addWidget(scatterToPrimary_, row++, 1);
  figures->addWidget(new QLabel(tr("骨のコントラスト"), this), row, 0);
  figures->addWidget(bone_, row++, 1);
  figures->addWidget(new QLabel(tr("肺のコントラスト"), this), row, 0);
  figures->addWidget(lung_, row++, 1);
  auto* note = new QLabel(
      tr("コントラストは陰影とそのすぐ横の水の、画素あたりのエネルギーの差の比です "
         "(一次線のみ / 散乱線を含む)。画像は X 線写真のように、多くのエネルギーが届いた所ほど"
         "黒く表示します。± は統計的な不確かさ (標準偏差) で、%1 光子未満では数値を示しません。"
         "ギャップが小さいと、出口面の近くで骨の陰影の中に生まれた散乱線がすぐ下に届いて陰影の"
         "ぼやけた写しを作るので、散乱線の画像にも骨が写り、ギャップを広げるとその写しが広がって"
         "消えるため、合計のコントラストは初めは下がり、散乱線が薄くなるにつれて上がります。")
          .arg(kFewestPhotonsForFigures),
      this);
  note->setWordWrap(true);
  auto* side = new QVBoxLayout;
  side->addLayout(figures);
  finishSideColumn(side, note, buttons);

  plots = new QWidget(this);
  plots->setObjectName(QStringLiteral("plots"));
  auto* left = new QVBoxLayout(plots);
  left->setContentsMargins(0, 0, 0, 0);
  left->addLayout(images, 0);
  left->addWidget(profile_, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(plots, 1);
  layout->addLayout(side);
  refresh(true);
}

std::vector<double> ReceptorPane::profile(const std::vector<double>& image) const {
  std::vector<double> values(ImageReceptor::kColumns, 0.0);
  constexpr int rows = kProfileLastRow - kProfileFirstRow + 1;
  for (int column = 0; column < ImageReceptor::kColumns; ++column) {
    for (int row = kProfileFirstRow; row <= kProfileLastRow; ++row)
      values[column] += image[ImageReceptor::index(column, row)];
    values[column] /= rows;
  }
  return values;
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
  profile_->setProfiles(profile(receptor_.primaryEnergyKeV), profile(total));
  summary_ = summarise(receptor_);
  landed_->setText(
      tr("%1\n(一次線 %2、散乱線 %3)").arg(landed).arg(landed - scattered).arg(scattered));
  const std::uint64_t n = receptor_.histories;
  scatterToPrimary_->setText(
      measuredText(summary_.scatterToPrimaryCentre, summary_.scatterToPrimaryCentreUncertainty, n));
  auto pair = [&](double primary, double primarySigma, double total, double totalSigma) {
    return tr("一次線のみ %1\n散乱線を含む %2")
        .arg(measuredText(primary, primarySigma, n), measuredText(total, totalSigma, n));
  };
  bone_->setText(pair(summary_.boneContrastPrimary, summary_.boneContrastPrimaryUncertainty,
                      summary_.boneContrastTotal, summary_.boneContrastTotalUncertainty));
  lung_->setText(pair(summary_.lungContrastPrimary, summary_.lungContrastPrimaryUncertainty,
                      summary_.lungContrastTotal, summary_.lungContrastTotalUncertainty));
}

QString ReceptorPane::savePicture(const QString& path) {
  return savePlots(path, plots, stamp);
}

QString ReceptorPane::csv() const {
  QString text;
  QTextStream out(&text);
  const ReceptorSummary s = summarise(receptor_);
  out << "quantity,value\n"
      << "gapCm," << csvNumber(receptor_.gapCm()) << '\n';
  if (tallies != nullptr) out << "incidentPhotons," << tallies->receptorPhotons() << '\n';
  out << "scatterToPrimaryCentre," << csvNumber(s.scatterToPrimaryCentre) << '\n'
      << "boneContrastPrimary," << csvNumber(s.boneContrastPrimary) << '\n'
      << "boneContrastTotal," << csvNumber(s.boneContrastTotal) << '\n'
      << "lungContrastPrimary," << csvNumber(s.lungContrastPrimary) << '\n'
      << "lungContrastTotal," << csvNumber(s.lungContrastTotal) << '\n';
  const std::vector<double> total = receptor_.totalEnergyKeV();
  auto image = [&](const char* name, auto values) {
    out << "\nimage," << name << ",80 rows of 80 pixels; row j covers y 0.5j to 0.5(j+1) cm\n";
    for (int row = 0; row < ImageReceptor::kRows; ++row) {
      for (int column = 0; column < ImageReceptor::kColumns; ++column) {
        if (column > 0) out << ',';
        out << csvNumber(static_cast<double>(values[ImageReceptor::index(column, row)]));
      }
      out << '\n';
    }
  };
  image("primaryEnergyKeV", receptor_.primaryEnergyKeV);
  image("scatterEnergyKeV", receptor_.scatterEnergyKeV);
  image("primaryCount", receptor_.primaryCount);
  image("scatterCount", receptor_.scatterCount);
  out << "\nprofile,y 19 to 21 cm\nxCm,primaryKeV,totalKeV\n";
  const std::vector<double> primary = profile(receptor_.primaryEnergyKeV);
  const std::vector<double> all = profile(total);
  for (int column = 0; column < ImageReceptor::kColumns; ++column) {
    out << csvNumber(ImageReceptor::kPixelCm * (column + 0.5)) << ',' << csvNumber(primary[column])
        << ',' << csvNumber(all[column]) << '\n';
  }
  return text;
}

QString ReceptorPane::exportData(const QString& path) const {
  return writeTextFile(path, stampedCsv(stamp, csv()));
}

}  // namespace qolva
