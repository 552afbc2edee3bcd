#include "analysis/dose_pane.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analysis/beam_tallies.h"
#include "analysis/pane_kit.h"
#include "analysis/plot_axes.h"
#include "common/uncertainty_text.h"
#include "dose/dose_tally.h"
#include "dose/image_per_dose.h"
#include "physics/phantom_layout.h"
#include "receptor/image_receptor.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

constexpr double kDecadesShown = 2.0;
const QColor kCurveColour(200, 0, 0);

// A colour scale from dark to light: black, purple, red, orange, yellow, white.
QColor heat(double t) {
  static const QColor stops[] = {QColor(0, 0, 0),     QColor(90, 0, 140),  QColor(200, 20, 40),
                                 QColor(250, 120, 0), QColor(255, 220, 0), QColor(255, 255, 255)};
  constexpr int last = static_cast<int>(std::size(stops)) - 1;
  const double x = std::clamp(t, 0.0, 1.0) * last;
  const int i = std::min(static_cast<int>(x), last - 1);
  const double f = x - i;
  auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
  return QColor(mix(stops[i].red(), stops[i + 1].red()),
                mix(stops[i].green(), stops[i + 1].green()),
                mix(stops[i].blue(), stops[i + 1].blue()));
}

std::vector<double> wallsOf(const GridAxis& axis) {
  return std::vector<double>(axis.walls.begin(), axis.walls.begin() + axis.count + 1);
}

}  // namespace

DoseMap::DoseMap(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("doseMap"));
  setMinimumSize(200, 120);
}

void DoseMap::setDose(std::vector<double> gy, std::vector<double> xWalls,
                      std::vector<double> zWalls) {
  dose_ = std::move(gy);
  xWalls_ = std::move(xWalls);
  zWalls_ = std::move(zWalls);
  update();
}

void DoseMap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  if (xWalls_.size() < 2 || zWalls_.size() < 2) return;
  const QFontMetricsF metrics(font());
  const double line = metrics.height();
  const double scaleWidth = 1.2 * line + metrics.horizontalAdvance(QStringLiteral("0.000e+00"));
  const double xSpan = xWalls_.back();
  const double zSpan = zWalls_.back();
  // Centimetres keep their aspect: the map is 40 cm wide and 20 cm deep.
  const double available = std::max(10.0, width() - scaleWidth - 2.5 * line);
  const double cm = std::min(available / xSpan, (height() - 4.0 * line) / zSpan);
  const QRectF area(1.5 * line, line, cm * xSpan, cm * zSpan);

  const int columns = static_cast<int>(xWalls_.size()) - 1;
  const int rows = static_cast<int>(zWalls_.size()) - 1;
  double top = 0.0;
  for (double d : dose_) {
    if (std::isfinite(d)) top = std::max(top, d);
  }
  const double bottom = top / std::pow(10.0, kDecadesShown);
  auto shade = [&](double d) {
    if (!(d > bottom) || !(top > 0.0)) return heat(0.0);
    return heat(std::log10(d / bottom) / kDecadesShown);
  };
  for (int k = 0; k < rows; ++k) {
    for (int i = 0; i < columns; ++i) {
      const QRectF cell(area.left() + cm * xWalls_[i], area.top() + cm * zWalls_[k],
                        cm * (xWalls_[i + 1] - xWalls_[i]), cm * (zWalls_[k + 1] - zWalls_[k]));
      p.fillRect(cell.adjusted(0, 0, 0.5, 0.5), shade(dose_[k * columns + i]));
    }
  }
  p.setPen(Qt::black);
  p.drawRect(area);
  // The bone rod and the lung block, as the side view outlines them.
  p.setPen(QPen(QColor(255, 255, 255, 160), 1, Qt::DashLine));
  for (const PhantomObject& object : {kBoneRod, kLungBlock}) {
    p.drawRect(QRectF(area.left() + cm * object.xLowCm, area.top() + cm * object.zLowCm,
                      cm * (object.xHighCm - object.xLowCm),
                      cm * (object.zHighCm - object.zLowCm)));
  }
  p.setPen(Qt::black);
  for (int x = 0; x <= 40; x += 10) {
    const QString label = QString::number(x);
    p.drawText(QPointF(area.left() + cm * x - metrics.horizontalAdvance(label) / 2.0,
                       area.bottom() + line * 1.1),
               label);
  }
  for (int z = 0; z <= 20; z += 10) {
    const QString label = QString::number(z);
    p.drawText(QPointF(area.left() - metrics.horizontalAdvance(label) - 0.3 * line,
                       area.top() + cm * z + 0.3 * line),
               label);
  }
  p.drawText(QPointF(area.left(), area.bottom() + line * 2.2), tr("x (cm) →   深さ z (cm) ↓"));

  // The scale: light is the highest cell, black two decades below.
  const QRectF bar(area.right() + line, area.top(), 0.8 * line, area.height());
  for (int s = 0; s < static_cast<int>(bar.height()); ++s) {
    p.setPen(heat(1.0 - s / bar.height()));
    p.drawLine(QPointF(bar.left(), bar.top() + s), QPointF(bar.right(), bar.top() + s));
  }
  p.setPen(Qt::black);
  p.drawRect(bar);
  for (int decade = 0; decade <= static_cast<int>(kDecadesShown); ++decade) {
    const double value = top / std::pow(10.0, decade) * kShownPerGyPerPhoton;
    const double y = bar.top() + bar.height() * decade / kDecadesShown;
    p.drawText(QPointF(bar.right() + 0.3 * line, y + 0.3 * line),
               top > 0.0 ? QString::number(value, 'g', 3) : QStringLiteral("—"));
  }
  p.drawText(QPointF(bar.left(), bar.bottom() + line * 1.1), tr("nGy / 10⁶ 光子"));
}

DepthDosePlot::DepthDosePlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("depthDosePlot"));
  setMinimumSize(200, 120);
}

void DepthDosePlot::setCurve(std::vector<double> depthCm, std::vector<double> dose) {
  depth_ = std::move(depthCm);
  dose_ = std::move(dose);
  update();
}

void DepthDosePlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  double largest = 0.0;
  for (double d : dose_) {
    if (std::isfinite(d)) largest = std::max(largest, d);
  }
  const PlotAxes axes =
      drawAxes(p, rect(),
               {20.0, 1.0, 5.0, tr("深さ (cm)、中心軸 x = y = 20 cm"), tr("線量 (nGy / 10⁶ 光子)")},
               niceAxis(largest));
  if (axes.area.isEmpty() || depth_.empty()) return;
  p.setClipRect(axes.area);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  bool started = false;
  for (std::size_t k = 0; k < depth_.size(); ++k) {
    if (!std::isfinite(dose_[k])) continue;
    const QPointF point = axes.at(depth_[k], dose_[k]);
    if (started) {
      path.lineTo(point);
    } else {
      path.moveTo(point);
      started = true;
    }
  }
  p.setPen(QPen(kCurveColour, 1.5));
  p.drawPath(path);
  p.setBrush(kCurveColour);
  for (std::size_t k = 0; k < depth_.size(); ++k) {
    if (std::isfinite(dose_[k])) p.drawEllipse(axes.at(depth_[k], dose_[k]), 2.0, 2.0);
  }
}

DosePane::DosePane(Simulation& simulation, QWidget* parent)
    : QWidget(parent), simulation_(simulation) {
  setObjectName(QStringLiteral("dosePane"));
  map_ = new DoseMap(this);
  depth_ = new DepthDosePlot(this);
  sliceBox = new QComboBox(this);
  sliceBox->setObjectName(QStringLiteral("slice"));
  sliceBox->addItem(tr("y 方向に平均"));
  sliceBox->addItem(tr("中央断面 (y = 20 cm)"));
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
  fixFigureSize(balance_, tr("+ 透過・散乱で出た 000000000000 keV"), 4);
  for (QLabel* l : {mean_, entranceToExit_, cnr_})
    fixFigureSize(l, {QStringLiteral("0.00000 ± 0.00000"), tooFewPhotonsText()});
  fixFigureSize(
      organs_,
      {tr("骨 %1").arg(QStringLiteral("0.00000 ± 0.00000")), tr("骨 %1").arg(tooFewPhotonsText())},
      2);
  fixFigureSize(merit_,
                {tr("%1 / Gy").arg(QStringLiteral("(0.00 ± 0.00)·10⁰⁰")), tooFewPhotonsText()});

  const SaveButtons buttons =
      makeSaveButtons(this, tr("線量の図を保存"), QStringLiteral("dose.png"),
                      tr("線量のデータを書き出す"), QStringLiteral("dose.csv"));

  auto* figures = new QGridLayout;
  int row = 0;
  auto add = [&](const QString& name, QWidget* value) {
    figures->addWidget(new QLabel(name, this), row, 0, Qt::AlignTop);
    figures->addWidget(value, row++, 1);
  };
  add(tr("表示"), sliceBox);
  add(tr("エネルギー収支"), balance_);
  add(tr("平均線量 (ファントム)"), mean_);
  add(tr("骨 / 肺の平均線量"), organs_);
  add(tr("入口 / 出口線量比"), entranceToExit_);
  add(tr("骨陰影の CNR"), cnr_);
  add(tr("CNR² / 線量"), merit_);
  auto* note = new QLabel(tr("線量は nGy / 10⁶ 光子。光電吸収は光子の全エネルギーを、"
                             "非干渉性散乱は反跳電子のエネルギーをその場に与えます。"
                             "CNR² / 線量は線量あたりの画像の良さです (大きいほど良い)。"
                             "CNR の雑音は、骨の両側の水の領域それぞれの平均のまわりの"
                             "画素のばらつきです。± は統計的な不確かさ (標準偏差) で、"
                             "%1 光子未満では数値を示しません。")
                              .arg(kFewestPhotonsForFigures),
                          this);
  note->setWordWrap(true);
  auto* side = new QVBoxLayout;
  side->addLayout(figures);
  finishSideColumn(side, note, buttons);

  plots = new QWidget(this);
  plots->setObjectName(QStringLiteral("plots"));
  auto* column = new QVBoxLayout(plots);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(map_, 1);
  column->addWidget(depth_, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(plots, 1);
  layout->addLayout(side);
  refresh(true);
}

std::uint64_t DosePane::photons() const {
  return tallies != nullptr ? tallies->beamPhotons() : simulation_.counters.incident;
}

std::vector<double> DosePane::mapDose() const {
  return doseMapXZ(*simulation_.dose, *simulation_.tables, photons(),
                   sliceBox->currentIndex() == 1);
}

void DosePane::refresh(bool force) {
  const DoseTally& dose = *simulation_.dose;
  if (!force && dose.depositedKeV == shownDeposit_) return;
  shownDeposit_ = dose.depositedKeV;
  const PhysicsTables& t = *simulation_.tables;
  const std::uint64_t photons = this->photons();
  const DoseSummary s = summariseDose(dose, t, photons);
  map_->setDose(mapDose(), wallsOf(t.grid.x), wallsOf(t.grid.z));
  std::vector<double> shown(s.axisGyPerPhoton.size());
  for (std::size_t k = 0; k < shown.size(); ++k)
    shown[k] = s.axisGyPerPhoton[k] * kShownPerGyPerPhoton;
  depth_->setCurve(s.axisDepthCm, shown);

  QString balance = tr("入射 %1 keV\n= 吸収 %2 keV\n+ 透過・散乱で出た %3 keV")
                        .arg(dose.incidentKeV, 0, 'f', 0)
                        .arg(dose.depositedKeV, 0, 'f', 0)
                        .arg(dose.escapedKeV, 0, 'f', 0);
  if (dose.unfollowedKeV > 0.0) {
    balance += tr("\n+ 追跡しなかった %1 keV").arg(dose.unfollowedKeV, 0, 'f', 0);
  }
  balance_->setText(balance);
  auto shownDose = [&](double gyPerPhoton, double uncertainty) {
    return measuredText(gyPerPhoton * kShownPerGyPerPhoton, uncertainty * kShownPerGyPerPhoton,
                        photons);
  };
  mean_->setText(shownDose(s.meanGyPerPhoton, s.meanGyPerPhotonUncertainty));
  organs_->setText(tr("骨 %1\n肺 %2")
                       .arg(shownDose(s.boneGyPerPhoton, s.boneGyPerPhotonUncertainty),
                            shownDose(s.lungGyPerPhoton, s.lungGyPerPhotonUncertainty)));
  entranceToExit_->setText(measuredText(s.entranceToExit, s.entranceToExitUncertainty, photons));
  if (simulation_.receptor) {
    // Over the photons the receptor's images were made of, since its gap was last changed.
    const std::uint64_t imaged = simulation_.receptor->histories;
    const ImagePerDose merit = imagePerDose(*simulation_.receptor, s, imaged);
    cnr_->setText(measuredText(merit.boneCnr, merit.boneCnrUncertainty, imaged));
    const QString perGy =
        measuredText(merit.figureOfMeritPerGy, merit.figureOfMeritPerGyUncertainty, imaged);
    merit_->setText(perGy.contains(u'±') ? tr("%1 / Gy").arg(perGy) : perGy);
  } else {
    cnr_->setText(QStringLiteral("—"));
    merit_->setText(QStringLiteral("—"));
  }
}

QString DosePane::savePicture(const QString& path) {
  return savePlots(path, plots, stamp);
}

QString DosePane::csv() const {
  const DoseTally& dose = *simulation_.dose;
  const PhysicsTables& t = *simulation_.tables;
  const std::uint64_t photons = this->photons();
  const DoseSummary s = summariseDose(dose, t, photons);
  QString text;
  QTextStream out(&text);
  // Each figure's standard uncertainty, from the spread of the histories, in the last column.
  out << "quantity,value,unit,uncertainty\n"
      << "incidentPhotons," << photons << ",,\n"
      << "incident," << csvNumber(dose.incidentKeV) << ",keV,\n"
      << "deposited," << csvNumber(dose.depositedKeV) << ",keV,\n"
      << "escaped," << csvNumber(dose.escapedKeV) << ",keV,\n"
      << "unfollowed," << csvNumber(dose.unfollowedKeV) << ",keV,\n"
      << "meanDose," << csvNumber(s.meanGyPerPhoton) << ",Gy per photon,"
      << csvNumber(s.meanGyPerPhotonUncertainty) << "\n"
      << "boneDose," << csvNumber(s.boneGyPerPhoton) << ",Gy per photon,"
      << csvNumber(s.boneGyPerPhotonUncertainty) << "\n"
      << "lungDose," << csvNumber(s.lungGyPerPhoton) << ",Gy per photon,"
      << csvNumber(s.lungGyPerPhotonUncertainty) << "\n"
      << "entranceToExit," << csvNumber(s.entranceToExit) << ",,"
      << csvNumber(s.entranceToExitUncertainty) << "\n";
  if (simulation_.receptor) {
    // The figures the pane shows beside the dose, over the photons the receptor's images were made
    // of: the bone shadow's CNR and the image per dose.
    const ImagePerDose merit =
        imagePerDose(*simulation_.receptor, s, simulation_.receptor->histories);
    out << "boneCnr," << csvNumber(merit.boneCnr) << ",," << csvNumber(merit.boneCnrUncertainty)
        << "\n"
        << "figureOfMeritPerGy," << csvNumber(merit.figureOfMeritPerGy) << ",CNR^2 per Gy,"
        << csvNumber(merit.figureOfMeritPerGyUncertainty) << "\n";
  }
  out << "\nmap," << (sliceBox->currentIndex() == 1 ? "central slice" : "mean over y")
      << ",Gy per photon; one row per depth cell, one column per x cell\n";
  out << "zFromCm,zToCm";
  for (int i = 1; i <= dose.cellsX; ++i)
    out << ",x" << csvNumber(t.grid.x.walls[i - 1]) << '-' << csvNumber(t.grid.x.walls[i]);
  out << '\n';
  const std::vector<double> map = mapDose();
  for (int k = 1; k <= dose.cellsZ; ++k) {
    out << csvNumber(t.grid.z.walls[k - 1]) << ',' << csvNumber(t.grid.z.walls[k]);
    for (int i = 1; i <= dose.cellsX; ++i)
      out << ',' << csvNumber(map[(k - 1) * dose.cellsX + (i - 1)]);
    out << '\n';
  }
  out << "\ncentral axis\ndepthCm,doseGyPerPhoton\n";
  for (std::size_t k = 0; k < s.axisDepthCm.size(); ++k)
    out << csvNumber(s.axisDepthCm[k]) << ',' << csvNumber(s.axisGyPerPhoton[k]) << '\n';
  return text;
}

QString DosePane::exportData(const QString& path) const {
  return writeTextFile(path, stampedCsv(stamp, csv()));
}

}  // namespace qolva
