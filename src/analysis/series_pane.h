#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis_pane.h"
#include "analysis/job_progress.h"
#include "analysis/plot_widget.h"
#include "analysis/status_message.h"
#include "lessons/series.h"
#include "transport/export_stamp.h"

class QComboBox;
class QLabel;
class QToolButton;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace qolva {

// One figure against one setting: a dot per point with a bar of ±1σ where the figure has an
// uncertainty, on axes that hold every point and its bar.
class SeriesPlot : public PlotWidget {
  Q_OBJECT

 public:
  struct Point {
    double x = 0.0, y = 0.0;
    double sigma = 0.0;  // NaN or 0: no bar
  };
  // An axis from `low` to `high`, with a tick every `step`.
  struct Range {
    double low = 0.0, high = 1.0, step = 0.2;
  };
  // Round ends around `least` to `most`, with a little room beyond each.
  static Range rangeAround(double least, double most);

  explicit SeriesPlot(QWidget* parent);

  // A point whose value is not finite is not drawn.
  void setPoints(std::vector<Point> points);
  const std::vector<Point>& points() const { return points_; }
  void setTitles(const QString& x, const QString& y);
  // The axes of the points now shown.
  Range xRange() const { return x_; }
  Range yRange() const { return y_; }

  QSize minimumSizeHint() const override { return {260, 180}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Point> points_;
  Range x_, y_;
  QString xTitle_, yTitle_;
};

// The series tab: one setting stepped through the values typed, a simulation of its own per value
// (its photons on every core in the batch engine's blocks), and the figure chosen plotted against
// the setting. The simulation window's counters, histogram, generator and tallies are never
// touched: every point is a run of its own, from the settings in use when "Run" is pressed.
class SeriesPane : public AnalysisPane {
  Q_OBJECT

 public:
  static constexpr int kMostValues = static_cast<int>(kMostSeriesValues);
  static constexpr std::uint64_t kLeastPhotons = 1000;
  static constexpr std::uint64_t kMostPhotons = 100'000'000;
  // The n-th series of a session follows the streams from 1000001 + 1000·(n − 1), one per point:
  // far above those of the fast studies (1, 2, 3 …), so that no two runs repeat a photon.
  static constexpr std::uint64_t kFirstSeriesStream = 1'000'001;
  static constexpr std::uint64_t kStreamsPerSeries = 1000;

  SeriesPane(std::shared_ptr<const PhysicsTables> tables, QWidget* parent);
  // Stops a series in progress and waits for its threads.
  ~SeriesPane() override;

  // The settings in use, read when "Run" is pressed; none while no spectrum is in use.
  std::function<std::optional<SeriesBase>()> base;

  void retranslate() override;
  QString title() const override;

  // Sets the boxes to a plan, without starting it.
  void preparePlan(SeriesSetting setting, const std::vector<double>& values, std::uint64_t photons);
  // The last series that ended (one stopped is kept, with stopped set); null before.
  const SeriesResult* lastResult() const { return result_ ? &result_->result : nullptr; }
  bool running() const { return job_ != nullptr; }
  // Reads the boxes and starts the series, or says in the status line what was refused.
  void start();
  // Stops the series after the histories being followed, keeping the points finished.
  void cancel();
  // Stops a series in progress and waits for its threads, keeping nothing: the program ends.
  void endSeries();

  // The series as CSV (the stamp, then a row per point with every figure and its sigma), and the
  // plot as a PNG with the stamp beneath it; an empty string on success, else the reason.
  std::string csv() const;
  QString saveCsv(const QString& path) const;
  QString savePng(const QString& path) const;
  QImage picture() const;

  QComboBox* settingBox = nullptr;
  QLineEdit* valuesBox = nullptr;
  QLineEdit* photonsBox = nullptr;
  QComboBox* figureBox = nullptr;       // each entry's data is the figure's name
  QPushButton* runButton = nullptr;     // "Run"; "Cancel" while a series runs
  QProgressBar* progressBar = nullptr;  // the photons of every point
  SeriesPlot* plot = nullptr;
  QTableWidget* pointTable = nullptr;  // value, figure ± σ
  QPushButton* saveCsvButton = nullptr;
  QPushButton* savePngButton = nullptr;

 signals:
  // A series ended: run through, stopped or failed.
  void seriesFinished();

 private:
  struct Job;
  // The result with what it was stamped with when it began.
  struct Kept {
    SeriesResult result;
    ExportStamp stamp;
  };

  void settingChosen();
  void finish();
  void replot();
  void showIdle();
  void say(const StatusMessage& message);
  SeriesSetting chosenSetting() const;
  QString figureTitle(const FigureEntry& figure) const;
  // The stamp's lines and those of the series.
  std::vector<std::pair<std::string, std::string>> stampLines(const Kept& kept) const;

  std::shared_ptr<const PhysicsTables> tables_;
  std::unique_ptr<Job> job_;
  std::optional<Kept> result_;
  JobProgress* watch_ = nullptr;  // follows the series in progress
  std::uint64_t series_ = 0;      // begun this session
  QLabel* settingName_ = nullptr;
  QLabel* valuesName_ = nullptr;
  QLabel* photonsName_ = nullptr;
  QLabel* figureName_ = nullptr;
  QToolButton* help_ = nullptr;  // "?": the manual at this pane's section
};

// The readable name of a figure of figureTable() in the current language; its own name for one
// not known here.
QString seriesFigureName(std::string_view figure);
// A setting a series steps through, named with its unit in the language in use.
QString seriesSettingTitle(SeriesSetting setting);

}  // namespace qolva
