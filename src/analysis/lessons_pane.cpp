#include "analysis/lessons_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

#include "analysis/save_request.h"
#include "analysis/series_pane.h"
#include "analysis/worksheet.h"
#include "common/uncertainty_text.h"
#include "exposure/tube_output.h"
#include "physics/physics_tables.h"
#include "transport/simulation.h"

namespace qolva {

std::vector<std::string> programLessonFolders() {
  std::vector<std::string> folders = lessonFolders();
  std::error_code ec;
  if (!folders.empty() && !std::filesystem::is_directory(folders.front(), ec) &&
      std::filesystem::is_directory(QOLVA_SOURCE_LESSONS, ec)) {
    folders.front() = QOLVA_SOURCE_LESSONS;
  }
  return folders;
}

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

QString number(double v) {
  return QString::number(v, 'g', 6);
}

}  // namespace

LessonsPane::LessonsPane(const PaneInputs& inputs, const std::vector<std::string>& folders,
                         QWidget* parent)
    : AnalysisPane(parent), in_(inputs), library_(loadLessons(folders)) {
  setObjectName(QStringLiteral("LessonsPane"));
  auto* layout = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  lessonList = new QListWidget(this);
  lessonList->setObjectName(QStringLiteral("lessonList"));
  side->addWidget(lessonList, 1);
  errorsLabel = new QLabel(this);
  errorsLabel->setObjectName(QStringLiteral("lessonErrors"));
  errorsLabel->setWordWrap(true);
  errorsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  side->addWidget(errorsLabel);
  // The worksheet: the student's name, and the button that saves the answers as a PDF.
  auto* nameRow = new QHBoxLayout;
  nameLabel = new QLabel(this);
  nameBox = new QLineEdit(this);
  nameBox->setObjectName(QStringLiteral("worksheetName"));
  nameLabel->setBuddy(nameBox);
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(nameBox, 1);
  side->addLayout(nameRow);
  worksheetButton = new QPushButton(this);
  worksheetButton->setObjectName(QStringLiteral("saveWorksheet"));
  worksheetButton->setEnabled(false);
  side->addWidget(worksheetButton);
  connect(worksheetButton, &QPushButton::clicked, this, [this] {
    if (chosen_ < 0) return;
    const Lesson& lesson = library_.lessons[static_cast<std::size_t>(chosen_)];
    const SaveTarget target{
        tr("ワークシートを保存"), QStringLiteral("%1-worksheet.pdf").arg(q(lesson.id)),
        tr("PDF 文書 (*.pdf)"), [this](const QString& path) { return saveWorksheet(path); }};
    requestSave(this, target, [this](const StatusMessage& message) {
      if (report) report(message);
    });
  });
  layout->addLayout(side, 1);
  // The chosen lesson scrolls beside the list, which stays in view.
  detailScroll_ = new QScrollArea(this);
  detailScroll_->setObjectName(QStringLiteral("lessonScroll"));
  detailScroll_->setWidgetResizable(true);
  detailScroll_->setFrameShape(QFrame::NoFrame);
  layout->addWidget(detailScroll_, 2);
  for (std::size_t i = 0; i < library_.lessons.size(); ++i)
    lessonList->addItem(QString());
  connect(lessonList, &QListWidget::currentRowChanged, this, &LessonsPane::choose);
  showTexts();
  if (!library_.lessons.empty()) lessonList->setCurrentRow(0);
}

bool LessonsPane::english() const {
  // The English translation gives the code of its own language.
  return tr("ja", "the language code of this translation") == QStringLiteral("en");
}

void LessonsPane::choose(int row) {
  // The lesson before goes, with every widget of it; a new page holds the one chosen.
  if (QWidget* before = detailScroll_->takeWidget()) {
    before->hide();
    before->deleteLater();
  }
  detail_ = new QWidget;
  detailLayout_ = new QVBoxLayout(detail_);
  detailScroll_->setWidget(detail_);
  stepLabels.clear();
  seriesButtons.clear();
  questionLabels.clear();
  answerBoxes.clear();
  checkButtons.clear();
  verdictLabels.clear();
  results_.clear();
  judged_.clear();
  goalLabel = nullptr;
  teacherButton = nullptr;
  teacherNote = nullptr;
  chosen_ = row;
  const bool chosen = row >= 0 && static_cast<std::size_t>(row) < library_.lessons.size();
  worksheetButton->setEnabled(chosen);
  if (!chosen) {
    chosen_ = -1;
    return;
  }
  const Lesson& lesson = library_.lessons[static_cast<std::size_t>(row)];
  auto label = [this] {
    auto* l = new QLabel(detail_);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailLayout_->addWidget(l);
    return l;
  };
  goalLabel = label();
  for (std::size_t i = 0; i < lesson.steps.size(); ++i) {
    stepLabels.push_back(label());
    QPushButton* prepare = nullptr;
    if (lesson.steps[i].series) {
      prepare = new QPushButton(detail_);
      prepare->setObjectName(QStringLiteral("prepareSeries%1").arg(i + 1));
      detailLayout_->addWidget(prepare, 0, Qt::AlignLeft);
      connect(prepare, &QPushButton::clicked, this, [this, i] {
        const LessonStep& step = library_.lessons[static_cast<std::size_t>(chosen_)].steps[i];
        if (prepareSeries) prepareSeries(*step.series, step.photons);
      });
    }
    seriesButtons.push_back(prepare);
  }
  for (std::size_t i = 0; i < lesson.questions.size(); ++i) {
    questionLabels.push_back(label());
    auto* row = new QHBoxLayout;
    auto* box = new QLineEdit(detail_);
    box->setObjectName(QStringLiteral("answer%1").arg(i + 1));
    auto* button = new QPushButton(detail_);
    row->addWidget(box, 1);
    row->addWidget(button);
    detailLayout_->addLayout(row);
    answerBoxes.push_back(box);
    checkButtons.push_back(button);
    connect(button, &QPushButton::clicked, this, [this, i] { check(i); });
    connect(box, &QLineEdit::returnPressed, this, [this, i] { check(i); });
    verdictLabels.push_back(label());
  }
  results_.resize(lesson.questions.size());
  judged_.resize(lesson.questions.size());
  teacherButton = new QPushButton(detail_);
  teacherButton->setCheckable(true);
  detailLayout_->addWidget(teacherButton, 0, Qt::AlignLeft);
  teacherNote = label();
  teacherNote->setVisible(false);
  connect(teacherButton, &QPushButton::toggled, teacherNote, &QLabel::setVisible);
  detailLayout_->addStretch(1);
  showTexts();
}

QString LessonsPane::differenceText(const StepCheck::Difference& d) const {
  if (d.what == "photons") {
    return tr("光子が足りません: %1 個のうち %2 個")
        .arg(static_cast<qulonglong>(d.asked))
        .arg(static_cast<qulonglong>(d.had));
  }
  if (d.what == "seriesSetting") {
    const QString asked = seriesSettingTitle(static_cast<SeriesSetting>(d.asked));
    if (std::isnan(d.had)) return tr("%1 の系列がまだ計算されていません (系列タブ)").arg(asked);
    return tr("系列の設定: 手順は %1、計算された系列は %2")
        .arg(asked, seriesSettingTitle(static_cast<SeriesSetting>(d.had)));
  }
  if (d.what == "seriesPoint") return tr("系列に %1 の点がありません").arg(number(d.asked));
  const std::pair<const char*, QString> names[] = {
      {"voltageKV", tr("管電圧 (kV)")},
      {"inherentMmAl", tr("固有ろ過 (mm Al)")},
      {"aluminiumMm", tr("付加 Al (mm)")},
      {"copperMm", tr("付加 Cu (mm)")},
      {"gapCm", tr("空気間隙 (cm)")},
      {"fieldXCm", tr("照射野 X (cm)")},
      {"fieldYCm", tr("照射野 Y (cm)")},
      {"fsdCm", tr("焦点-表面間距離 (cm)")},
      {"gridRatio", tr("グリッド比 (0 はグリッドなし)")},
      {"mAs", tr("mAs")}};
  QString name = q(d.what);
  for (const auto& [what, text] : names)
    if (d.what == what) name = text;
  const QString had = std::isnan(d.had) ? tr("なし") : number(d.had);
  return tr("%1: 手順は %2、実行は %3").arg(name, number(d.asked), had);
}

QString LessonsPane::verdictText(const LessonQuestion& question, const AnswerResult& r) const {
  const bool en = english();
  const QString unit = q(question.unit);
  const QString figure =
      std::isnan(r.figure.sigma) || r.figure.sigma <= 0.0
          ? tr("%1 %2").arg(number(r.figure.value), unit).trimmed()
          : tr("%1 %2").arg(q(withUncertainty(r.figure.value, r.figure.sigma)), unit).trimmed();
  switch (r.verdict) {
    case AnswerVerdict::Right:
      return tr("正解です (この実行の値: %1)").arg(figure);
    case AnswerVerdict::RightWithinNoise:
      return tr("統計的不確かさの範囲で正解です (この実行の値: "
                "%1)。光子を増やすと値がはっきりします")
          .arg(figure);
    case AnswerVerdict::Wrong:
      return tr("違います。%1").arg(q(hintText(question, r.hint).in(en)));
    case AnswerVerdict::NotANumber:
      return tr("数値として読めません");
    case AnswerVerdict::DecimalComma:
      return tr(
          "数値として読めません。小数点にはコンマではなくピリオドを使ってください (3,1 "
          "ではなく 3.1)");
    case AnswerVerdict::NotAChoice:
      return tr("選択肢の番号で答えてください (例: 2、複数なら 1, 3)");
    case AnswerVerdict::Predicted:
      return tr("予想を記録しました");
    case AnswerVerdict::TooClose:
      return tr(
          "実行の値の差が統計的不確かさより小さく、選択肢を判定できません。光子を増やしてく"
          "ださい");
    case AnswerVerdict::NoFigure:
      return tr("この実行にはこの値がありません");
    case AnswerVerdict::StepsNotDone: {
      QStringList lines{tr("手順 %1 がまだ済んでいません:").arg(question.step)};
      for (const auto& d : r.step.differences)
        lines << differenceText(d);
      return lines.join(QLatin1Char('\n'));
    }
  }
  return QString();
}

void LessonsPane::check(std::size_t index) {
  if (chosen_ < 0 || index >= results_.size() || in_.simulation == nullptr) return;
  const Lesson& lesson = library_.lessons[static_cast<std::size_t>(chosen_)];
  if (!beam_) {
    verdictLabels[index]->setText(
        tr("スペクトルがまだありません。設定ウィンドウで OK を押してください"));
    return;
  }
  const LessonQuestion& question = lesson.questions[index];
  if (question.at) {
    const QString typed = answerBoxes[index]->text();
    const SeriesResult* last = series ? series() : nullptr;
    results_[index] = checkSeriesAnswer(lesson, question, typed.toStdString(), last);
    const SeriesPoint* point =
        last ? pointAt(*last,
                       lesson.steps[static_cast<std::size_t>(question.step - 1)].series->setting,
                       *question.at)
             : nullptr;
    judged_[index] = Judged{typed, point ? std::optional(point->run) : std::nullopt};
    verdictLabels[index]->setText(verdictText(question, *results_[index]));
    return;
  }
  const Simulation& sim = *in_.simulation;
  const ExposureSettings defaults;
  const ExposureSettings* settings = exposure ? exposure() : nullptr;
  if (settings == nullptr) settings = &defaults;
  std::optional<BeamExposure> at;
  if (sim.observer<BackscatterTally>()) {
    at = beamExposure(*settings, beam_->voltageKV,
                      filtrationFactor(sim.tables->filters, *beam_, sim.spectrum), sim.spectrum,
                      sim.experiment);
  }
  // The photons of the tallies the figures are read from: those of the beam in use, a fast
  // study's among them.
  const RunSnapshot run =
      snapshotOf(sim, *beam_, at ? settings : nullptr, at ? &*at : nullptr, in_.beamPhotons());
  const QString typed = answerBoxes[index]->text();
  results_[index] = checkAnswer(lesson, lesson.questions[index], typed.toStdString(), run);
  judged_[index] = Judged{typed, run};
  verdictLabels[index]->setText(verdictText(lesson.questions[index], *results_[index]));
}

void LessonsPane::showTexts() {
  const bool en = english();
  for (std::size_t i = 0; i < library_.lessons.size(); ++i)
    lessonList->item(static_cast<int>(i))->setText(q(library_.lessons[i].title.in(en)));
  QStringList errors;
  for (const LessonError& e : library_.errors)
    errors << q(e.text());
  errorsLabel->setText(errors.isEmpty() ? QString()
                                        : tr("読み込めなかった実習:\n%1").arg(errors.join('\n')));
  errorsLabel->setVisible(!errors.isEmpty());
  nameLabel->setText(tr("氏名:"));
  worksheetButton->setText(tr("ワークシートを保存 (PDF)…"));
  if (chosen_ < 0 || goalLabel == nullptr) return;
  const Lesson& lesson = library_.lessons[static_cast<std::size_t>(chosen_)];
  goalLabel->setText(tr("目標: %1").arg(q(lesson.goal.in(en))));
  for (std::size_t i = 0; i < lesson.steps.size(); ++i) {
    const LessonStep& step = lesson.steps[i];
    const StepSettings& s = step.settings;
    QStringList asks;
    const std::pair<const std::optional<double>*, QString> values[] = {
        {&s.voltageKV, tr("管電圧 %1 kV")},
        {&s.inherentMmAl, tr("固有ろ過 %1 mm Al")},
        {&s.aluminiumMm, tr("付加 Al %1 mm")},
        {&s.copperMm, tr("付加 Cu %1 mm")},
        {&s.gapCm, tr("空気間隙 %1 cm")},
        {&s.fieldXCm, tr("照射野 X %1 cm")},
        {&s.fieldYCm, tr("照射野 Y %1 cm")},
        {&s.fsdCm, tr("焦点-表面間距離 %1 cm")},
        {&s.mAs, tr("%1 mAs")}};
    for (const auto& [value, text] : values)
      if (value->has_value()) asks << text.arg(number(**value));
    if (s.gridRatio) {
      asks << (*s.gridRatio ? tr("グリッド比 %1").arg(number(**s.gridRatio)) : tr("グリッドなし"));
    }
    if (step.series) {
      QStringList points;
      for (double v : step.series->values)
        points << number(v);
      asks << tr("系列: %1 を %2、1 点あたり光子 %3 個以上")
                  .arg(seriesSettingTitle(step.series->setting), points.join(tr("、")))
                  .arg(static_cast<qulonglong>(step.photons));
    } else {
      asks << (step.fastStudy ? tr("高速計算で光子 %1 個以上") : tr("光子 %1 個以上"))
                  .arg(static_cast<qulonglong>(step.photons));
    }
    stepLabels[i]->setText(
        tr("手順 %1: %2\n(%3)").arg(i + 1).arg(q(step.text.in(en)), asks.join(tr("、"))));
  }
  for (QPushButton* prepare : seriesButtons) {
    if (prepare == nullptr) continue;
    prepare->setText(tr("系列タブに設定"));
    prepare->setEnabled(static_cast<bool>(prepareSeries));
  }
  for (std::size_t i = 0; i < lesson.questions.size(); ++i) {
    const LessonQuestion& question = lesson.questions[i];
    questionLabels[i]->setText(
        tr("問 %1 (手順 %2): %3").arg(i + 1).arg(question.step).arg(q(question.text.in(en))));
    checkButtons[i]->setText(tr("確認"));
    if (results_[i]) verdictLabels[i]->setText(verdictText(question, *results_[i]));
  }
  teacherButton->setText(tr("教師用メモ"));
  teacherNote->setText(q(lesson.teacherNote.in(en)));
}

QString LessonsPane::saveWorksheet(const QString& path) const {
  if (chosen_ < 0) return tr("実習が選ばれていません");
  const Lesson& lesson = library_.lessons[static_cast<std::size_t>(chosen_)];
  const bool en = english();
  WorksheetContent sheet;
  sheet.student = nameBox->text();
  sheet.written = QDateTime::currentDateTime();
  sheet.title = q(lesson.title.in(en));
  sheet.goal = q(lesson.goal.in(en));
  for (const QLabel* step : stepLabels)
    sheet.steps << step->text();
  for (std::size_t i = 0; i < lesson.questions.size(); ++i) {
    const LessonQuestion& question = lesson.questions[i];
    WorksheetQuestion& out = sheet.questions.emplace_back();
    out.question = questionLabels[i]->text();
    out.unit = q(question.unit);
    out.tolerance = question.tolerance;
    out.typed = answerBoxes[i]->text();
    if (results_[i] && judged_[i]) {
      if (judged_[i]->answer == out.typed) {
        out.judged = WorksheetQuestion::Judged{*results_[i], judged_[i]->run,
                                               verdictText(question, *results_[i])};
      } else {
        out.changedSinceCheck = true;
      }
    }
  }
  return Worksheet::write(path, sheet);
}

void LessonsPane::retranslate() {
  showTexts();
}

QString LessonsPane::title() const {
  return tr("実習");
}

}  // namespace qolva
