#include "analysis/series_pane.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "analysis/exposure_pane.h"
#include "analysis/pane_kit.h"
#include "analysis/plot_axes.h"
#include "analysis/save_request.h"
#include "common/csv_number.h"
#include "common/typed_number.h"
#include "common/uncertainty_text.h"
#include "transport/background_job.h"
#include "transport/parallel_run.h"

namespace qolva {
namespace {

// A table at least as wide as its columns' titles and cells, so that none is cut (a value and its
// uncertainty in full); its rows may scroll.
void fitColumns(QTableWidget& table) {
  int width = 2 * table.frameWidth() +
              table.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &table);
  const int margin =
      2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
  for (int column = 0; column < table.columnCount(); ++column) {
    int widest = table.horizontalHeader()->sectionSizeHint(column);
    for (int row = 0; row < table.rowCount(); ++row) {
      if (const QTableWidgetItem* cell = table.item(row, column))
        widest = std::max(widest, table.fontMetrics().horizontalAdvance(cell->text()) + margin);
    }
    width += widest;
  }
  table.setMinimumWidth(width);
}

constexpr const char* kDefaultPhotons = "1000000";
// The figure a new pane plots: image quality per dose, the figure a voltage series is run for.
constexpr const char* kDefaultFigure = "cnrSquaredPerDose";
constexpr const char* kFallbackFigure = "hvl1MmAl";

const QColor kPointColour(0, 0, 160);

// A list each setting starts with when chosen: steps a lesson would take, inside the range.
QString defaultValues(SeriesSetting setting) {
  switch (setting) {
    case SeriesSetting::VoltageKV:
      return QStringLiteral("60, 80, 100, 120");
    case SeriesSetting::AluminiumMm:
      return QStringLiteral("0, 1, 2, 4");
    case SeriesSetting::GapCm:
      return QStringLiteral("0, 5, 10, 20");
    case SeriesSetting::FieldCm:
      return QStringLiteral("10, 15, 20, 25");
    case SeriesSetting::GridRatio:
      return QStringLiteral("0, 6, 8, 10, 12");
    case SeriesSetting::FsdCm:
      return QStringLiteral("60, 80, 100, 150");
    case SeriesSetting::MAs:
      return QStringLiteral("2, 5, 10, 20");
  }
  return {};
}

QString valueText(double value) {
  return QString::number(value, 'g', 12);
}

QString unitText(std::string_view unit) {
  return QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
}

// A figure with its uncertainty rounded to it, or to four digits where it has none.
QString pointText(const Measured& m) {
  const std::string text = withUncertainty(m.value, m.sigma);
  return text.empty() ? significantText(m.value) : QString::fromStdString(text);
}

}  // namespace

QString seriesFigureName(std::string_view figure) {
  if (const FigureEntry* entry = findFigure(figure))
    return QCoreApplication::translate(kFigureLabelContext, entry->label.japanese);
  return unitText(figure);
}

// --- The plot -------------------------------------------------------------------------------

SeriesPlot::Range SeriesPlot::rangeAround(double least, double most) {
  if (!std::isfinite(least) || !std::isfinite(most)) return {};
  if (most < least) std::swap(least, most);
  double span = most - least;
  // One value (or all alike) still gets an axis of some width around it.
  if (!(span > 0.0)) span = least != 0.0 ? std::fabs(least) * 0.2 : 1.0;
  least -= 0.05 * span;
  most += 0.05 * span;
  const double step = niceAxis((most - least) / 1.0).step;
  Range r;
  r.step = step;
  r.low = std::floor(least / step) * step;
  r.high = std::ceil(most / step) * step;
  if (!(r.high > r.low)) r.high = r.low + step;
  return r;
}

SeriesPlot::SeriesPlot(QWidget* parent) : PlotWidget(parent, {520.0 / 320.0, 1.2, 2.4}, 520) {
  setMinimumSize(minimumSizeHint());
}

void SeriesPlot::setPoints(std::vector<Point> points) {
  points_ = std::move(points);
  double xLeast = INFINITY, xMost = -INFINITY, yLeast = INFINITY, yMost = -INFINITY;
  for (const Point& p : points_) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    const double bar = std::isfinite(p.sigma) && p.sigma > 0.0 ? p.sigma : 0.0;
    xLeast = std::min(xLeast, p.x);
    xMost = std::max(xMost, p.x);
    yLeast = std::min(yLeast, p.y - bar);
    yMost = std::max(yMost, p.y + bar);
  }
  x_ = std::isfinite(xLeast) ? rangeAround(xLeast, xMost) : Range{};
  y_ = std::isfinite(yLeast) ? rangeAround(yLeast, yMost) : Range{};
  update();
}

void SeriesPlot::setTitles(const QString& x, const QString& y) {
  xTitle_ = x;
  yTitle_ = y;
  update();
}

void SeriesPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const double line = QFontMetricsF(p.font()).height();
  const PlotFrame frame = drawFrame(p, plotBounds(), PlotAxis::range(x_.low, x_.high, x_.step),
                                    PlotAxis::range(y_.low, y_.high, y_.step), xTitle_, yTitle_);
  setDrawnFrame(frame);
  const QRectF area = frame.area;
  if (area.isEmpty()) return;
  const auto at = [&frame](double x, double y) { return frame.at(x, y); };

  p.setClipRect(area.adjusted(-1, -1, 1, 1));
  p.setRenderHint(QPainter::Antialiasing);
  // A thin line through the points in the order of their values leads the eye; the dots and
  // their bars are the measurements.
  std::vector<Point> drawn;
  for (const Point& point : points_) {
    if (std::isfinite(point.x) && std::isfinite(point.y)) drawn.push_back(point);
  }
  std::stable_sort(drawn.begin(), drawn.end(),
                   [](const Point& a, const Point& b) { return a.x < b.x; });
  QPainterPath path;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (i == 0) {
      path.moveTo(at(drawn[i].x, drawn[i].y));
    } else {
      path.lineTo(at(drawn[i].x, drawn[i].y));
    }
  }
  p.setPen(QPen(QColor(150, 150, 200), 1.0));
  p.drawPath(path);
  const double cap = line * 0.3;
  p.setPen(QPen(kPointColour, 1.5));
  for (const Point& point : drawn) {
    if (std::isfinite(point.sigma) && point.sigma > 0.0) {
      const QPointF top = at(point.x, point.y + point.sigma);
      const QPointF bottom = at(point.x, point.y - point.sigma);
      p.drawLine(top, bottom);
      p.drawLine(top - QPointF(cap, 0), top + QPointF(cap, 0));
      p.drawLine(bottom - QPointF(cap, 0), bottom + QPointF(cap, 0));
    }
  }
  p.setBrush(kPointColour);
  for (const Point& point : drawn)
    p.drawEllipse(at(point.x, point.y), 3.0, 3.0);
}

// --- The pane -------------------------------------------------------------------------------

// A series on a thread of its own; the pane polls its progress and takes its result once it has
// ended.
struct SeriesPane::Job {
  SeriesBase base;
  SeriesPlan plan;
  ExportStamp stamp;
  // Written by the work, read once it has been joined.
  SeriesResult result;
  // Last, so that it is stopped and joined before the members its work writes go.
  std::unique_ptr<BackgroundJob> work;

  std::uint64_t total() const { return plan.photons * plan.values.size(); }
  void run(std::shared_ptr<const PhysicsTables> tables) {
    work = std::make_unique<BackgroundJob>(
        [this, tables = std::move(tables)](const std::atomic<bool>& stop,
                                           std::atomic<std::uint64_t>& progress) {
          SeriesPlan stoppable = plan;
          stoppable.stop = &stop;
          try {
            result = runSeries(tables, base, stoppable, progress);
          } catch (const std::exception& e) {
            result = SeriesResult{};
            result.base = base;
            result.plan = plan;
            result.failure = e.what();
          }
          result.plan.stop = nullptr;
        });
  }
};

SeriesPane::SeriesPane(std::shared_ptr<const PhysicsTables> tables, QWidget* parent)
    : AnalysisPane(parent), tables_(std::move(tables)) {
  setObjectName(QStringLiteral("seriesPane"));
  settingBox = new QComboBox(this);
  settingBox->setObjectName(QStringLiteral("seriesSetting"));
  for (const SeriesSettingInfo& info : seriesSettings())
    settingBox->addItem(QString(), static_cast<int>(info.setting));
  valuesBox = new QLineEdit(defaultValues(seriesSettings().front().setting), this);
  valuesBox->setObjectName(QStringLiteral("seriesValues"));
  photonsBox = new QLineEdit(QString::fromLatin1(kDefaultPhotons), this);
  photonsBox->setObjectName(QStringLiteral("seriesPhotons"));
  figureBox = new QComboBox(this);
  figureBox->setObjectName(QStringLiteral("seriesFigure"));
  int chosen = -1;
  for (const FigureEntry& figure : figureTable()) {
    figureBox->addItem(QString(), unitText(figure.name));
    if (figure.name == kDefaultFigure) chosen = figureBox->count() - 1;
    if (chosen < 0 && figure.name == kFallbackFigure) chosen = figureBox->count() - 1;
  }
  figureBox->setCurrentIndex(std::max(chosen, 0));
  // As wide as the longest figure's name, which is never cut.
  figureBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  runButton = new QPushButton(this);
  runButton->setObjectName(QStringLiteral("seriesRun"));
  progressBar = new QProgressBar(this);
  progressBar->setObjectName(QStringLiteral("seriesProgress"));
  progressBar->setTextVisible(true);
  progressBar->setValue(0);
  saveCsvButton = new QPushButton(this);
  saveCsvButton->setObjectName(QStringLiteral("seriesSaveCsv"));
  savePngButton = new QPushButton(this);
  savePngButton->setObjectName(QStringLiteral("seriesSavePng"));
  plot = new SeriesPlot(this);
  plot->setObjectName(QStringLiteral("seriesPlot"));
  pointTable = new QTableWidget(0, 2, this);
  pointTable->setObjectName(QStringLiteral("seriesPoints"));
  pointTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pointTable->verticalHeader()->setVisible(false);
  pointTable->horizontalHeader()->setStretchLastSection(true);
  // The setting's column as wide as its title, so that "Tube voltage (kV)" is not cut.
  pointTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  pointTable->setMaximumHeight(fontMetrics().lineSpacing() * 9);
  settingName_ = new QLabel(this);
  valuesName_ = new QLabel(this);
  photonsName_ = new QLabel(this);
  figureName_ = new QLabel(this);
  settingName_->setBuddy(settingBox);
  valuesName_->setBuddy(valuesBox);
  photonsName_->setBuddy(photonsBox);
  figureName_->setBuddy(figureBox);
  help_ = makeHelpButton(this, "series");

  auto* controls = new QGridLayout;
  int row = 0;
  for (auto [name, box] : {std::pair<QLabel*, QWidget*>{settingName_, settingBox},
                           {valuesName_, valuesBox},
                           {photonsName_, photonsBox},
                           {figureName_, figureBox}}) {
    controls->addWidget(name, row, 0);
    controls->addWidget(box, row++, 1);
  }
  auto* side = new QVBoxLayout;
  side->addLayout(controls);
  auto* runRow = new QHBoxLayout;
  runRow->addWidget(runButton);
  runRow->addWidget(progressBar, 1);
  side->addLayout(runRow);
  // The picture's button before the data's, as in the other panes.
  finishSideColumn(side, help_, SaveButtons{savePngButton, saveCsvButton});
  auto* left = new QVBoxLayout;
  // The plot as high as its shape makes it at its width, the table below it, the room left below.
  left->addWidget(plot);
  left->addWidget(pointTable);
  left->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(side);

  connect(settingBox, &QComboBox::currentIndexChanged, this, [this] { settingChosen(); });
  connect(figureBox, &QComboBox::currentIndexChanged, this, [this] { replot(); });
  connect(runButton, &QPushButton::clicked, this, [this] {
    if (running()) {
      cancel();
    } else {
      start();
    }
  });
  auto saver = [this](QPushButton* button, bool png) {
    connect(button, &QPushButton::clicked, this, [this, png] {
      if (!result_) {
        say(StatusMessage::said(
            [] { return tr("保存する系列がありません。先に系列を実行してください。"); }));
        return;
      }
      SaveTarget target;
      if (png) {
        target = {tr("系列の図を保存"), QStringLiteral("series.png"), pngFilter(),
                  [this](const QString& path) { return savePng(path); }};
      } else {
        target = {tr("系列のデータを保存"), QStringLiteral("series.csv"), csvFilter(),
                  [this](const QString& path) { return saveCsv(path); }};
      }
      requestSave(this, target, [this](const StatusMessage& message) { say(message); });
    });
  };
  saver(saveCsvButton, false);
  saver(savePngButton, true);
  watch_ = new JobProgress(progressBar, this);
  connect(watch_, &JobProgress::finished, this, [this] { finish(); });
  retranslate();
  replot();
}

SeriesPane::~SeriesPane() {
  endSeries();
}

SeriesSetting SeriesPane::chosenSetting() const {
  return static_cast<SeriesSetting>(settingBox->currentData().toInt());
}

QString seriesSettingTitle(SeriesSetting setting) {
  switch (setting) {
    case SeriesSetting::VoltageKV:
      return SeriesPane::tr("管電圧 (kV)");
    case SeriesSetting::AluminiumMm:
      return SeriesPane::tr("付加 Al (mm)");
    case SeriesSetting::GapCm:
      return SeriesPane::tr("空気間隙 (cm)");
    case SeriesSetting::FieldCm:
      return SeriesPane::tr("照射野の一辺 (cm)");
    case SeriesSetting::GridRatio:
      return SeriesPane::tr("グリッド比 (0 はグリッドなし)");
    case SeriesSetting::FsdCm:
      return SeriesPane::tr("焦点-表面間距離 (cm)");
    case SeriesSetting::MAs:
      return SeriesPane::tr("管電流時間積 (mAs)");
  }
  return {};
}

QString SeriesPane::figureTitle(const FigureEntry& figure) const {
  const QString name = seriesFigureName(figure.name);
  return figure.unit.empty() ? name : tr("%1 (%2)").arg(name, unitText(figure.unit));
}

void SeriesPane::retranslate() {
  for (int i = 0; i < settingBox->count(); ++i)
    settingBox->setItemText(
        i, seriesSettingTitle(static_cast<SeriesSetting>(settingBox->itemData(i).toInt())));
  for (int i = 0; i < figureBox->count(); ++i)
    figureBox->setItemText(i, figureTitle(figureTable()[static_cast<std::size_t>(i)]));
  settingName_->setText(tr("変える設定"));
  valuesName_->setText(tr("値 (コンマ区切り)"));
  valuesBox->setToolTip(tr("%1 個まで、例: 60, 80, 100, 120").arg(kMostValues));
  photonsName_->setText(tr("1 点あたりの光子数"));
  photonsBox->setToolTip(tr("%1 から 10⁸ まで").arg(kLeastPhotons));
  figureName_->setText(tr("図の値"));
  runButton->setText(running() ? tr("中止") : tr("実行"));
  runButton->setToolTip(
      tr("値ごとに、今の設定で別のシミュレーションを全コアで実行します"
         "（シミュレーションウィンドウの計数、ヒストグラム、集計は変わりません）"));
  saveCsvButton->setText(tr("CSVで保存…"));
  savePngButton->setText(tr("PNGで保存…"));
  setHelpText(
      help_,
      tr("一つの設定だけを値ごとに変え、ほかは「実行」を押したときの設定のまま、値ごとに別の実行を"
         "します。縦の線は ±1σ の統計的不確かさです。二点の差がそれぞれの線より十分大きいときに"
         "だけ、差は光子の揺らぎではなく設定の効果と言えます。"));
  pointTable->setHorizontalHeaderLabels(
      {seriesSettingTitle(result_ ? result_->result.plan.setting : chosenSetting()),
       figureBox->currentText()});
  replot();
}

void SeriesPane::settingChosen() {
  valuesBox->setText(defaultValues(chosenSetting()));
}

void SeriesPane::preparePlan(SeriesSetting setting, const std::vector<double>& values,
                             std::uint64_t photons) {
  const int index = settingBox->findData(static_cast<int>(setting));
  if (index >= 0) settingBox->setCurrentIndex(index);
  QStringList texts;
  for (double v : values)
    texts << valueText(v);
  valuesBox->setText(texts.join(QStringLiteral(", ")));
  photonsBox->setText(QString::number(photons));
}

void SeriesPane::say(const StatusMessage& message) {
  if (report) report(message);
}

void SeriesPane::start() {
  if (running()) return;
  const SeriesSetting setting = chosenSetting();
  const SeriesSettingInfo& info = seriesSettingInfo(setting);
  // Commas (ASCII or full-width, or the ideographic one), semicolons and blanks part the values;
  // each is read as the settings boxes read a number, full-width digits and all.
  static const QRegularExpression kSeparators(QStringLiteral("[,，、;；\\s\\x{3000}]+"));
  const QStringList entries = valuesBox->text().split(kSeparators, Qt::SkipEmptyParts);
  if (entries.isEmpty()) {
    say(StatusMessage::said([setting] {
      return tr("系列の値がありません。値をコンマで区切って入れてください (例: %1)。")
          .arg(defaultValues(setting));
    }));
    return;
  }
  if (entries.size() > kMostValues) {
    say(StatusMessage::said([count = entries.size()] {
      return tr("系列の値は %1 個までです (%2 個あります)。").arg(kMostValues).arg(count);
    }));
    return;
  }
  std::vector<double> values;
  for (const QString& entry : entries) {
    const TypedReading reading = readTypedText(entry.toStdString());
    if (!reading.whole || !std::isfinite(reading.value)) {
      say(StatusMessage::said(
          [entry] { return tr("系列の値 '%1' は数ではありません。").arg(entry); }));
      return;
    }
    const std::string error = seriesValueError(setting, reading.value);
    if (!error.empty()) {
      if (reading.value >= info.least && reading.value <= info.most) {
        say(StatusMessage::said([entry, error] {
          return tr("系列の値 '%1' は使えません (%2)。").arg(entry, QString::fromStdString(error));
        }));
      } else {
        say(StatusMessage::said([entry, setting] {
          const SeriesSettingInfo& info = seriesSettingInfo(setting);
          return tr("系列の値 '%1' は使えません。%2 は %3 から %4 %5 までです。")
              .arg(entry, seriesSettingTitle(setting), valueText(info.least), valueText(info.most),
                   unitText(info.unit))
              .trimmed();
        }));
      }
      return;
    }
    values.push_back(reading.value);
  }
  const QString photonsTyped = photonsBox->text();
  const TypedReading photons = readTypedText(photonsTyped.toStdString());
  if (!photons.whole ||
      !(photons.value >= static_cast<double>(kLeastPhotons) &&
        photons.value <= static_cast<double>(kMostPhotons)) ||
      photons.value != std::floor(photons.value)) {
    say(StatusMessage::said([photonsTyped] {
      return tr("1 点あたりの光子数 '%1' は使えません。%2 から 10⁸ までの整数を入れてください。")
          .arg(photonsTyped)
          .arg(kLeastPhotons);
    }));
    return;
  }
  const std::optional<SeriesBase> inUse = base ? base() : std::nullopt;
  if (!inUse) {
    say(StatusMessage::said([] {
      return tr("系列にはスペクトルが必要です。設定ウィンドウで「OK」を押してください。");
    }));
    return;
  }

  auto job = std::make_unique<Job>();
  job->base = *inUse;
  job->plan.setting = setting;
  job->plan.values = values;
  job->plan.photons = static_cast<std::uint64_t>(photons.value);
  job->plan.firstStream = kFirstSeriesStream + kStreamsPerSeries * series_;
  job->plan.threads = usableCores();
  job->plan.engine = Engine::Study;
  if (stamp) job->stamp = stamp();
  job->plan.clock = job->stamp.clock;
  job->stamp.photons = job->plan.photons;
  try {
    job->run(tables_);
  } catch (const std::exception& e) {
    say(StatusMessage::said([why = QString::fromLocal8Bit(e.what())] {
      return tr("系列を始められませんでした (%1)。").arg(why);
    }));
    return;
  }
  // Counted once begun, so that a series stopped leaves its streams behind.
  ++series_;
  job_ = std::move(job);
  watch_->follow(
      job_->total(), [job = job_.get()] { return job->work->progress(); },
      [job = job_.get()] { return job->work->finished(); });
  for (QWidget* w : std::initializer_list<QWidget*>{settingBox, valuesBox, photonsBox})
    w->setEnabled(false);
  runButton->setText(tr("中止"));
  say(StatusMessage::said([points = job_->plan.values.size(), photons = job_->plan.photons,
                           threads = job_->plan.threads] {
    return tr("系列: %1 点、1 点あたり %2 個の光子を %3 コアで追跡しています。")
        .arg(points)
        .arg(photons)
        .arg(threads);
  }));
}

void SeriesPane::cancel() {
  if (job_ == nullptr) return;
  job_->work->stop();
  finish();
}

void SeriesPane::finish() {
  const std::unique_ptr<Job> job = std::move(job_);
  job->work->join();
  showIdle();
  const SeriesResult& r = job->result;
  if (!r.failure.empty()) {
    say(StatusMessage::said([why = QString::fromLocal8Bit(r.failure.c_str())] {
      return tr("系列は失敗しました (%1)。").arg(why);
    }));
  } else if (r.stopped) {
    say(StatusMessage::said([planned = r.plan.values.size(), shown = r.points.size()] {
      return tr("系列を中止しました。%1 点のうち %2 点を示します "
                "(最後の点は途中までのことがあります)。")
          .arg(planned)
          .arg(shown);
    }));
  } else {
    say(StatusMessage::said(
        [points = r.points.size(), photons = r.plan.photons, seconds = job->work->seconds()] {
          return tr("系列が終わりました: %1 点、1 点あたり %2 個の光子 (%3 秒)。")
              .arg(points)
              .arg(photons)
              .arg(seconds, 0, 'f', 1);
        }));
  }
  // Kept whatever its end, so that what follows the series reads why it ended.
  result_ = Kept{r, job->stamp};
  result_->result.plan.stop = nullptr;
  progressBar->setValue(static_cast<int>(std::min(job->work->progress(), job->total())));
  retranslate();
  emit seriesFinished();
}

void SeriesPane::endSeries() {
  if (job_ == nullptr) return;
  job_.reset();
  showIdle();
}

void SeriesPane::showIdle() {
  watch_->stop();
  for (QWidget* w : std::initializer_list<QWidget*>{settingBox, valuesBox, photonsBox})
    w->setEnabled(true);
  runButton->setText(tr("実行"));
}

void SeriesPane::replot() {
  const int index = figureBox->currentIndex();
  if (index < 0) return;
  const FigureEntry& figure = figureTable()[static_cast<std::size_t>(index)];
  std::vector<SeriesPlot::Point> points;
  pointTable->setRowCount(0);
  if (result_) {
    const SeriesResult& r = result_->result;
    plot->setTitles(seriesSettingTitle(r.plan.setting), figureTitle(figure));
    pointTable->setRowCount(static_cast<int>(r.points.size()));
    int row = 0;
    for (const SeriesPoint& point : r.points) {
      const Measured m = figure.compute(point.run);
      points.push_back({point.value, m.value, m.sigma});
      pointTable->setItem(row, 0, new QTableWidgetItem(valueText(point.value)));
      pointTable->setItem(row, 1, new QTableWidgetItem(pointText(m)));
      ++row;
    }
    pointTable->setHorizontalHeaderLabels(
        {seriesSettingTitle(r.plan.setting), figureTitle(figure)});
  } else {
    plot->setTitles(seriesSettingTitle(chosenSetting()), figureTitle(figure));
    pointTable->setHorizontalHeaderLabels(
        {seriesSettingTitle(chosenSetting()), figureTitle(figure)});
  }
  plot->setPoints(std::move(points));
  fitColumns(*pointTable);
}

std::vector<std::pair<std::string, std::string>> SeriesPane::stampLines(const Kept& kept) const {
  const SeriesResult& r = kept.result;
  auto lines = stampFields(kept.stamp);
  std::string values;
  // Appended, not `(empty ? "" : " ") + text`: see stampFields for the link-time warning.
  for (double v : r.plan.values) {
    if (!values.empty()) values += ' ';
    values += csvNumber(v);
  }
  lines.emplace_back("seriesSetting", std::string(seriesSettingInfo(r.plan.setting).name));
  lines.emplace_back("seriesValues", values);
  lines.emplace_back("photonsPerPoint", std::to_string(r.plan.photons));
  lines.emplace_back("firstStream", std::to_string(r.plan.firstStream));
  lines.emplace_back("baseGapCm", csvNumber(r.base.gapCm));
  lines.emplace_back("baseGridRatio", r.base.grid ? csvNumber(r.base.grid->ratio) : "none");
  lines.emplace_back("baseMAs", csvNumber(r.base.exposure.mAs));
  if (r.stopped) lines.emplace_back("stopped", "yes");
  return lines;
}

std::string SeriesPane::csv() const {
  if (!result_) return {};
  std::string out;
  for (const auto& [key, value] : stampLines(*result_))
    out += "# " + key + ',' + value + '\n';
  return out + seriesCsv(result_->result);
}

QString SeriesPane::saveCsv(const QString& path) const {
  if (!result_) return tr("保存する系列がありません。");
  return writeTextFile(path, csv());
}

QImage SeriesPane::picture() const {
  const QImage drawn = plot->grab().toImage();
  // The stamp under the plot, wrapped to its width, so that a printed picture still says what it
  // was made of.
  QStringList parts;
  if (result_) {
    for (const auto& [key, value] : stampLines(*result_))
      parts << QStringLiteral("%1 %2").arg(QString::fromStdString(key),
                                           QString::fromStdString(value));
  }
  const QString text = parts.join(QStringLiteral("   "));
  const QFontMetrics metrics(plot->font());
  const int margin = metrics.height() / 2;
  const QRect textRect = metrics.boundingRect(
      QRect(0, 0, drawn.width() / std::max(1.0, drawn.devicePixelRatio()) - 2 * margin, 10000),
      Qt::TextWordWrap, text);
  const qreal ratio = drawn.devicePixelRatio();
  QImage image(drawn.width(),
               drawn.height() + static_cast<int>((textRect.height() + 2 * margin) * ratio),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  QPainter p(&image);
  p.drawImage(QPointF(0, 0), drawn);
  p.setFont(plot->font());
  p.setPen(Qt::black);
  const double top = drawn.height() / ratio + margin;
  p.drawText(QRectF(margin, top, drawn.width() / ratio - 2 * margin, textRect.height() + margin),
             Qt::TextWordWrap, text);
  p.end();
  if (result_) {
    for (const auto& [key, value] : stampLines(*result_))
      image.setText(QString::fromStdString(key), QString::fromStdString(value));
  }
  return image;
}

QString SeriesPane::savePng(const QString& path) const {
  if (!result_) return tr("保存する系列がありません。");
  return writePng(path, picture());
}

QString SeriesPane::title() const {
  return tr("系列");
}

}  // namespace qolva
