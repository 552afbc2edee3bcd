// The analysis panes' plots and files apart from any pane: axes that hold their highest point
// clear of the legend, round axis tops, and the numbers the CSV files write.
#include "analysis_test_kit.h"

class AnalysisPlotsTest : public QObject {
  Q_OBJECT

 private slots:
  // A curve whose peak would stand behind the legend (top right) raises the axis; one whose
  // peak is clear of it (on the left) keeps the round number just above its largest value.
  void aLinePlotKeepsItsCurvesClearOfTheLegend() {
    const struct {
      const char* what;
      double peakX;
      bool raised;
    } cases[] = {{"peak under the legend", 36.0, true}, {"peak on the left", 4.0, false}};
    for (const auto& c : cases) {
      LinePlot plot(nullptr);
      plot.resize(520, 220);
      AxesStyle style;
      style.xTop = 40.0;
      style.xTick = 5.0;
      style.xLabel = 10.0;
      plot.setAxes(style);
      plot.setLegend({{QStringLiteral("合計 (一次線 + 散乱線)"), Qt::blue},
                      {QStringLiteral("一次線"), Qt::red}});
      LinePlot::Curve curve;
      for (int i = 0; i <= 40; ++i) {
        curve.x.push_back(i);
        curve.y.push_back(i == static_cast<int>(c.peakX) ? 3900.0 : 500.0 + i);
      }
      curve.colour = Qt::blue;
      plot.setCurves({curve});
      plot.grab();  // paints
      QVERIFY2((plot.shownScale().top > niceAxis(3900.0).top) == c.raised, c.what);
      QVERIFY(plot.shownScale().top >= 3900.0);
    }
  }

  // A line plot's axis holds a spike of one point, beside the legend or under it.
  void aLinePlotHoldsItsHighestPoint() {
    for (const double spikeX : {3.0, 37.0}) {
      LinePlot plot(nullptr);
      plot.resize(420, 200);
      plot.setAxes({40.0, 5.0, 10.0, QStringLiteral("x"), QStringLiteral("y")});
      plot.setLegend({{QStringLiteral("合計 (一次線 + 散乱線)"), Qt::blue},
                      {QStringLiteral("一次線"), Qt::red},
                      {QStringLiteral("一次線 (グリッドあり)"), Qt::green}});
      LinePlot::Curve curve;
      for (int i = 0; i <= 80; ++i) {
        curve.x.push_back(0.5 * i);
        curve.y.push_back(0.5 * i == spikeX ? 7300.0 : 900.0);
      }
      curve.colour = Qt::blue;
      plot.setCurves({curve});
      plot.grab();
      const PlotAxes axes = plot.shownAxes();
      QVERIFY(axes.y.top >= 7300.0);
      const QPointF spike = axes.at(spikeX, 7300.0);
      QVERIFY2(standsClear(spike, spike, axes.area, plot.shownLegend()),
               qPrintable(QString::number(spikeX)));
    }
  }

  // The CSV files' numbers, written without Qt for the batch to share, are those Qt wrote: the
  // shortest digits that read back, and an exponent only where it is shorter.
  void csvNumbersAreWrittenAsQtWroteThem() {
    std::vector<double> values = {
        0.0,  -0.0,    1.0,   -1.0,     0.5,      0.1 + 0.2, 1e-4,      1.5e-4,
        1e-5, 1.25e-5, 0.001, 100000.0, 123456.0, 1e5 + 1,   1e6,       2.5e20,
        1e21, 1e22,    1e100, 1e-300,   5e-324,   1.7e308,   2.0 / 3.0, 12345678901234567.0,
        1e16, 9e15,    1e-7};
    std::mt19937_64 random(20261224);
    std::uniform_real_distribution<double> exponent(-30.0, 30.0);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    for (int i = 0; i < 20000; ++i)
      values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    for (int i = 0; i < 2000; ++i)  // whole numbers and short decimals, as counts and walls are
      values.push_back(static_cast<double>(random() % 100000000) / std::pow(10.0, i % 7));
    for (double v : values) {
      const QString qt = QString::number(v, 'g', QLocale::FloatingPointShortest);
      QCOMPARE(QString::fromStdString(csvNumber(v)), qt);
    }
    QCOMPARE(csvNumber(std::numeric_limits<double>::quiet_NaN()), std::string());
    QCOMPARE(csvNumber(std::numeric_limits<double>::infinity()), std::string());
    for (double v : {0.5, 1.0, 149.5, 150.0, 2.0 / 3.0})
      QCOMPARE(QString::fromStdString(csvFixed(v, 1)), QString::number(v, 'f', 1));
  }

  void axisTopsAreRoundNumbers_data() {
    QTest::addColumn<double>("largest");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    QTest::newRow("0.0245") << 0.0245 << 0.025 << 0.005;
    QTest::newRow("0.011") << 0.011 << 0.015 << 0.0025;
    QTest::newRow("0.01") << 0.01 << 0.01 << 0.002;
    QTest::newRow("7") << 7.0 << 8.0 << 2.0;
    QTest::newRow("0") << 0.0 << 1.0 << 0.2;
  }
  void axisTopsAreRoundNumbers() {
    QFETCH(double, largest);
    QFETCH(double, top);
    QFETCH(double, step);
    const AxisScale axis = niceAxis(largest);
    QVERIFY(std::abs(axis.top - top) < 1e-12);
    QVERIFY(std::abs(axis.step - step) < 1e-12);
  }
};

QTEST_MAIN(AnalysisPlotsTest)
#include "analysis_plots_gui_test.moc"
