#include "analysis/lessons_pane.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "analysis/save_request.h"
#include "analysis/series_pane.h"
#include "analysis/worksheet.h"
#include "common/uncertainty_text.h"
#include "exposure/tube_output.h"
#include "lessons/worksheet_record.h"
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

// The verdict of a try read back from the progress file, and what it was judged against.
AnswerResult resultOfTry(const AnswerTry& t) {
  AnswerResult r;
  r.verdict = t.verdict;
  r.figure = t.figure;
  r.widened = t.band;
  r.hint = t.hint;
  r.chosen = t.chosen;
  r.right = t.right;
  r.runs = t.runs;
  r.stepNotDone = t.stepNotDone;
  r.step.differences = t.differences;
  return r;
}

}  // namespace

LessonsPane::LessonsPane(const PaneInputs& inputs, const std::vector<std::string>& folders,
                         QWidget* parent)
    : AnalysisPane(parent), in_(inputs), folders_(folders), library_(loadLessons(folders)) {
  setObjectName(QStringLiteral("LessonsPane"));
  auto* layout = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  side_ = side;
  lessonList = new QListWidget(this);
  lessonList->setObjectName(QStringLiteral("lessonList"));
  side->addWidget(lessonList);
  // Any number of refused files: the list scrolls, each line wraps, and a line can be copied.
  errorsList = new QListWidget(this);
  errorsList->setObjectName(QStringLiteral("lessonErrors"));
  errorsList->setWordWrap(true);
  errorsList->setTextElideMode(Qt::ElideNone);
  errorsList->setResizeMode(QListView::Adjust);
  errorsList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  errorsList->setMinimumHeight(3 * (fontMetrics().lineSpacing() + 4) +
                               2 * errorsList->frameWidth());
  errorsList->setVisible(false);
  side->addWidget(errorsList, 1);
  fillerIndex_ = side->count();
  side->addStretch(1);
  auto* teacherRow = new QHBoxLayout;
  reloadButton = new QPushButton(this);
  reloadButton->setObjectName(QStringLiteral("reloadLessons"));
  checkFileButton = new QPushButton(this);
  checkFileButton->setObjectName(QStringLiteral("checkLessonFile"));
  teacherRow->addWidget(reloadButton);
  teacherRow->addWidget(checkFileButton);
  teacherRow->addStretch(1);
  side->addLayout(teacherRow);
  reloadButton->setVisible(false);
  checkFileButton->setVisible(false);
  connect(reloadButton, &QPushButton::clicked, this, &LessonsPane::reloadLessons);
  connect(checkFileButton, &QPushButton::clicked, this, [this] {
    // The teacher's own folder first, where a lesson being written is kept.
    const std::vector<std::string> folders = lessonFolders();
    auto* dialog = new QFileDialog(this, tr("実習ファイルを検査"),
                                   folders.empty() ? QString() : q(folders.back()),
                                   tr("実習ファイル (*.json)"));
    dialog->setObjectName(QStringLiteral("OpenLessonDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // As the save dialogs: Qt's own, blocking nothing.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { checkLessonFile(path); });
    dialog->show();
  });
  // The worksheet: the student's name, and the button that saves the answers as a PDF.
  auto* nameRow = new QHBoxLayout;
  nameLabel = new QLabel(this);
  nameBox = new QLineEdit(this);
  nameBox->setObjectName(QStringLiteral("worksheetName"));
  nameLabel->setBuddy(nameBox);
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(nameBox, 1);
  side->addLayout(nameRow);
  // Another name is another student's work: the one before is kept, this one's read.
  connect(nameBox, &QLineEdit::editingFinished, this, [this] {
    if (chosen_ < 0 || nameBox->text().trimmed().toStdString() == student_) return;
    saveProgressNow();
    choose(chosen_);
  });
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
  fillLessonList();
  connect(lessonList, &QListWidget::currentRowChanged, this, &LessonsPane::choose);
  showTexts();
  if (!library_.lessons.empty()) lessonList->setCurrentRow(0);
  followed_ = false;  // the first lesson stands chosen, but no one has chosen it yet
}

void LessonsPane::fillLessonList() {
  const QSignalBlocker quiet(lessonList);
  lessonList->clear();
  for (std::size_t i = 0; i < library_.lessons.size(); ++i)
    lessonList->addItem(QString());
  fitLessonList();
}

void LessonsPane::fitLessonList() {
  // Beyond this many rows the list scrolls rather than push the buttons below it off the pane.
  constexpr int kMostRows = 14;
  const int rows = std::clamp(lessonList->count(), 1, kMostRows);
  const int row =
      lessonList->count() > 0 ? lessonList->sizeHintForRow(0) : fontMetrics().lineSpacing() + 4;
  lessonList->setFixedHeight(rows * std::max(row, fontMetrics().lineSpacing()) +
                             2 * lessonList->frameWidth());
}

void LessonsPane::setTeacherMode(bool on) {
  if (on == teacher_) return;
  teacher_ = on;
  reloadButton->setVisible(on);
  checkFileButton->setVisible(on);
  if (!on) checked_.reset();
  // The page of the lesson chosen is built anew, with or without the note and the file.
  const bool followed = followed_;
  if (chosen_ >= 0) choose(chosen_);
  followed_ = followed;
  showTexts();
}

void LessonsPane::reloadLessons() {
  const std::string id =
      chosen_ >= 0 ? library_.lessons[static_cast<std::size_t>(chosen_)].id : std::string();
  if (chosen_ >= 0 && !progress_.lessonId.empty()) saveProgressNow();
  // Nothing of the lessons before is kept: the page goes before the lessons it shows.
  progress_ = LessonProgress();
  chosen_ = -1;
  const bool followed = followed_;
  library_ = loadLessons(folders_);
  fillLessonList();
  int row = library_.lessons.empty() ? -1 : 0;
  for (std::size_t i = 0; i < library_.lessons.size(); ++i)
    if (library_.lessons[i].id == id) row = static_cast<int>(i);
  {
    const QSignalBlocker quiet(lessonList);
    lessonList->setCurrentRow(row);
  }
  choose(row);
  followed_ = followed;
  if (report) {
    report(
        StatusMessage::said([lessons = library_.lessons.size(), refused = library_.errors.size()] {
          return QCoreApplication::translate(
                     "qolva::LessonsPane",
                     "実習を読み直しました: %1 件、読み込めなかったファイル %2 件")
              .arg(static_cast<qulonglong>(lessons))
              .arg(static_cast<qulonglong>(refused));
        }));
  }
}

std::optional<LessonError> LessonsPane::checkLessonFile(const QString& path) {
  CheckedFile checked;
  checked.path = path;
  LessonParse parsed = readLessonFile(path.toStdString());
  if (parsed.error) {
    checked.error = parsed.error;
  } else {
    const Lesson& lesson = *parsed.lesson;
    checked.id = lesson.id;
    checked.steps = lesson.steps.size();
    checked.questions = lesson.questions.size();
    // Loaded beside the others, a file whose id another file has is refused: said now.
    for (const Lesson& other : library_.lessons) {
      std::error_code ec;
      if (other.id == lesson.id && !std::filesystem::equivalent(other.file, lesson.file, ec)) {
        checked.error = LessonError{lesson.file, lesson.idLine, "id",
                                    "\"" + lesson.id + "\" is the id of " + other.file +
                                        " already; give this lesson an id of its own"};
      }
    }
  }
  checked_ = checked;
  showRefusals();
  if (report) {
    report(StatusMessage::said([path, failed = checked.error.has_value()] {
      return failed ? QCoreApplication::translate("qolva::LessonsPane",
                                                  "%1 には誤りがあります (実習タブの一覧)")
                          .arg(path)
                    : QCoreApplication::translate("qolva::LessonsPane", "%1 には誤りはありません")
                          .arg(path);
    }));
  }
  return checked.error;
}

void LessonsPane::showRefusals() {
  errorsList->clear();
  const auto heading = [this](const QString& text) {
    auto* item = new QListWidgetItem(text, errorsList);
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    item->setFlags(Qt::ItemIsEnabled);
  };
  const auto line = [this](const QString& text) {
    auto* item = new QListWidgetItem(text, errorsList);
    item->setToolTip(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  };
  if (checked_) {
    heading(tr("検査した実習ファイル:"));
    if (checked_->error) {
      line(q(checked_->error->text()));
    } else {
      line(tr("%1: 誤りはありません (実習 %2、手順 %3、問 %4)")
               .arg(checked_->path, q(checked_->id))
               .arg(static_cast<qulonglong>(checked_->steps))
               .arg(static_cast<qulonglong>(checked_->questions)));
    }
  }
  if (!library_.errors.empty()) {
    heading(tr("読み込めなかった実習 (%1 ファイル):")
                .arg(static_cast<qulonglong>(library_.errors.size())));
    for (const LessonError& e : library_.errors)
      line(q(e.text()));
  }
  const bool shown = errorsList->count() > 0;
  errorsList->setVisible(shown);
  // The refusals take the room below the list; with none, it stays empty.
  side_->setStretch(fillerIndex_, shown ? 0 : 1);
}

bool LessonsPane::english() const {
  // The English translation gives the code of its own language.
  return tr("ja", "the language code of this translation") == QStringLiteral("en");
}

void LessonsPane::choose(int row) {
  followed_ = true;
  // The work on the lesson before is kept; the lesson before goes, with every widget of it, and a
  // new page holds the one chosen.
  if (chosen_ >= 0 && !progress_.lessonId.empty()) saveProgressNow();
  if (QWidget* before = detailScroll_->takeWidget()) {
    before->hide();
    before->deleteLater();
  }
  detail_ = new QWidget;
  detailLayout_ = new QVBoxLayout(detail_);
  detailScroll_->setWidget(detail_);
  stepLabels.clear();
  stepStateLabels.clear();
  seriesButtons.clear();
  choiceBoxes.clear();
  questionLabels.clear();
  answerBoxes.clear();
  checkButtons.clear();
  verdictLabels.clear();
  results_.clear();
  progress_ = LessonProgress();
  goalLabel = nullptr;
  fileLabel = nullptr;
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
  loadProgressNow();
  auto label = [this] {
    auto* l = new QLabel(detail_);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailLayout_->addWidget(l);
    return l;
  };
  goalLabel = label();
  if (teacher_) {
    fileLabel = label();
    fileLabel->setObjectName(QStringLiteral("lessonFile"));
  }
  const std::size_t questions = lesson.questions.size();
  questionLabels.assign(questions, nullptr);
  answerBoxes.assign(questions, nullptr);
  checkButtons.assign(questions, nullptr);
  verdictLabels.assign(questions, nullptr);
  choiceBoxes.assign(questions, {});
  // A question's widgets: its text, the options of a choice, the answer box and "Check", and the
  // verdict.
  const auto addQuestion = [&](std::size_t i) {
    const LessonQuestion& question = lesson.questions[i];
    questionLabels[i] = label();
    questionLabels[i]->setContentsMargins(16, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 0, 0);
    auto* box = new QLineEdit(detail_);
    box->setObjectName(QStringLiteral("answer%1").arg(i + 1));
    auto* button = new QPushButton(detail_);
    if (question.kind == QuestionKind::Choice) {
      // The options are ticked; the box holds their numbers, as a choice is read and kept.
      auto* options = new QVBoxLayout;
      options->setContentsMargins(16, 0, 0, 0);
      for (std::size_t o = 0; o < question.options.size(); ++o) {
        auto* option = new QCheckBox(detail_);
        option->setObjectName(QStringLiteral("answer%1option%2").arg(i + 1).arg(o + 1));
        options->addWidget(option);
        choiceBoxes[i].push_back(option);
        connect(option, &QCheckBox::toggled, this, [this, i] {
          QStringList ticked;
          for (std::size_t n = 0; n < choiceBoxes[i].size(); ++n)
            if (choiceBoxes[i][n]->isChecked()) ticked << QString::number(n + 1);
          answerBoxes[i]->setText(ticked.join(QStringLiteral(", ")));
          progress_.questions[i].typed = answerBoxes[i]->text().toStdString();
        });
      }
      detailLayout_->addLayout(options);
      box->setVisible(false);
    }
    row->addWidget(box, 1);
    row->addWidget(button);
    if (question.kind == QuestionKind::Choice) row->addStretch(1);
    detailLayout_->addLayout(row);
    answerBoxes[i] = box;
    checkButtons[i] = button;
    connect(button, &QPushButton::clicked, this, [this, i] { check(i); });
    connect(box, &QLineEdit::returnPressed, this, [this, i] { check(i); });
    const QString typed = q(progress_.questions[i].typed);
    box->setText(typed);
    if (question.kind == QuestionKind::Choice) {
      if (const auto read = readChoice(typed.toStdString(), question.options.size())) {
        for (std::size_t n : *read)
          choiceBoxes[i][n]->setChecked(true);
      }
    }
    connect(box, &QLineEdit::textEdited, this,
            [this, i](const QString& text) { progress_.questions[i].typed = text.toStdString(); });
    verdictLabels[i] = label();
    verdictLabels[i]->setContentsMargins(16, 0, 0, 0);
  };
  // Each step, with its state, and under it the questions answered after it: a question is
  // answered before the next step is run.
  for (std::size_t i = 0; i < lesson.steps.size(); ++i) {
    stepLabels.push_back(label());
    stepStateLabels.push_back(label());
    stepStateLabels.back()->setObjectName(QStringLiteral("stepState%1").arg(i + 1));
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
    for (std::size_t question : questionsOfStep(lesson, i))
      addQuestion(question);
  }
  // A question of no step the lesson has (the file is checked for it, but none is lost).
  for (std::size_t i = 0; i < questions; ++i)
    if (questionLabels[i] == nullptr) addQuestion(i);
  results_.resize(lesson.questions.size());
  // The note holds the answers: only a teacher is shown it, and the worksheet says it was opened.
  if (teacher_) {
    teacherButton = new QPushButton(detail_);
    teacherButton->setObjectName(QStringLiteral("teacherNoteButton"));
    teacherButton->setCheckable(true);
    detailLayout_->addWidget(teacherButton, 0, Qt::AlignLeft);
    teacherNote = label();
    teacherNote->setObjectName(QStringLiteral("teacherNote"));
    teacherNote->setVisible(false);
    connect(teacherButton, &QPushButton::toggled, teacherNote, &QLabel::setVisible);
    connect(teacherButton, &QPushButton::toggled, this, [this](bool shown) {
      if (!shown || progress_.teacherNoteOpened) return;
      progress_.teacherNoteOpened = true;
      saveProgressNow();
    });
  }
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
  if (d.what == "notRun") return tr("まだ実行していません");
  if (d.what == "notSeries") {
    return tr("1 回の実行の手順に %1 の系列が記録されています")
        .arg(seriesSettingTitle(static_cast<SeriesSetting>(d.had)));
  }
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
      if (question.kind == QuestionKind::Choice) return tr("正解です");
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
      // The step whose run is missing: for a ratio or a choice, maybe not the question's own.
      QStringList lines{tr("手順 %1 がまだ済んでいません:")
                            .arg(r.stepNotDone > 0 ? r.stepNotDone : question.step)};
      for (const auto& d : r.step.differences)
        lines << differenceText(d);
      return lines.join(QLatin1Char('\n'));
    }
  }
  return QString();
}

void LessonsPane::check(std::size_t index) {
  if (chosen_ < 0 || index >= results_.size()) return;
  const Lesson& lesson = library_.lessons[static_cast<std::size_t>(chosen_)];
  // Judged on the snapshot of the question's own step (and, for a ratio or a choice, of the steps
  // it reads), never on the tallies as they stand: a later step's run leaves it as it was.
  results_[index] =
      submitAnswer(lesson, progress_, index, answerBoxes[index]->text().toStdString());
  unsaved_ = true;
  saveProgressNow();
  showTexts();
}

QString LessonsPane::stepStateText(std::size_t index) const {
  const Lesson& lesson = library_.lessons[static_cast<std::size_t>(chosen_)];
  const std::vector<std::size_t> awaited = predictionsAwaited(lesson, progress_, index);
  const auto& kept = progress_.steps[index];
  if (!awaited.empty() && !kept) {
    QStringList numbers;
    for (std::size_t i : awaited)
      numbers << QString::number(i + 1);
    return tr("実行の前に予想に答えてください (問 %1)").arg(numbers.join(tr("、")));
  }
  const StepStatus status = stepStatus(lesson.steps[index], kept ? &*kept : nullptr);
  switch (status.state) {
    case StepState::NotRun:
      return tr("まだ実行していません");
    case StepState::AsAsked: {
      const SnapshotPoint& p = kept->points.front();
      if (kept->series) {
        return tr("実行済み: 系列 %1 点 (%2 回目の実行)")
            .arg(static_cast<qulonglong>(kept->points.size()))
            .arg(kept->run);
      }
      QStringList items{tr("管電圧 %1 kV").arg(number(p.settings.beam.voltageKV)),
                        tr("焦点-表面間距離 %1 cm").arg(number(p.settings.experiment.fsdCm))};
      if (p.settings.gapCm) items << tr("空気間隙 %1 cm").arg(number(*p.settings.gapCm));
      items << (p.settings.gridRatio ? tr("グリッド比 %1").arg(number(*p.settings.gridRatio))
                                     : tr("グリッドなし"));
      if (p.settings.mAs) items << tr("%1 mAs").arg(number(*p.settings.mAs));
      items << tr("光子 %1 個").arg(static_cast<qulonglong>(p.settings.histories));
      return tr("実行済み (%1 回目の実行): %2").arg(kept->run).arg(items.join(tr("、")));
    }
    case StepState::SettingsDiffer: {
      QStringList lines{tr("実行しましたが、手順の設定と違います:")};
      for (const auto& d : status.check.differences)
        lines << differenceText(d);
      return lines.join(QLatin1Char('\n'));
    }
  }
  return QString();
}

QString LessonsPane::shownVerdict(std::size_t index) const {
  const Lesson& lesson = library_.lessons[static_cast<std::size_t>(chosen_)];
  const LessonQuestion& question = lesson.questions[index];
  const QuestionRecord& record = progress_.questions[index];
  if (record.tries.empty()) return QString();
  const AnswerTry& last = record.tries.back();
  const AnswerResult r = results_[index] ? *results_[index] : resultOfTry(last);
  QString text = verdictText(question, r);
  if (last.verdict == AnswerVerdict::Predicted) {
    // Once the step has run, the prediction stands beside what the run gave.
    const AnswerResult outcome = judgeAnswer(lesson, question, last.answer, progress_.steps);
    const LessonStep& step = lesson.steps[static_cast<std::size_t>(question.step - 1)];
    const auto& kept = progress_.steps[static_cast<std::size_t>(question.step - 1)];
    const bool run = kept && stepStatus(step, &*kept).state == StepState::AsAsked;
    text = tr("予想: %1").arg(q(last.answer));
    if (run) {
      QString result;
      if (question.kind == QuestionKind::Choice) {
        QStringList right;
        for (std::size_t o : outcome.right)
          right << QString::number(o + 1);
        result = right.isEmpty() ? tr("判定できません (光子を増やしてください)")
                                 : right.join(QStringLiteral(", "));
      } else {
        result = std::isnan(outcome.figure.sigma) || outcome.figure.sigma <= 0.0
                     ? number(outcome.figure.value)
                     : q(withUncertainty(outcome.figure.value, outcome.figure.sigma));
        result = tr("%1 %2").arg(result, q(question.unit)).trimmed();
      }
      text += QLatin1Char('\n') + tr("実行の結果: %1").arg(result);
      if (question.explanation) text += QLatin1Char('\n') + q(question.explanation->in(english()));
    } else {
      text += QLatin1Char('\n') +
              tr("予想を記録しました。手順 %1 を実行すると結果と並べて示します").arg(question.step);
    }
    return text;
  }
  if (onEarlierRun(last, progress_))
    text +=
        QLatin1Char('\n') + tr("(手順をやり直す前の実行で判定しました。もう一度確認してください)");
  return text;
}

void LessonsPane::showEvent(QShowEvent* event) {
  followed_ = true;
  AnalysisPane::showEvent(event);
}

void LessonsPane::runEnded() {
  if (!followed_ || chosen_ < 0 || in_.simulation == nullptr || !beam_ || in_.beamPhotons() == 0)
    return;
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
  in_.shown([&] {
    keep(stepSnapshot(
        snapshotOf(sim, *beam_, at ? settings : nullptr, at ? &*at : nullptr, in_.beamPhotons())));
  });
}

void LessonsPane::seriesEnded() {
  const SeriesResult* last = series ? series() : nullptr;
  if (!followed_ || chosen_ < 0 || last == nullptr || last->points.empty()) return;
  keep(stepSnapshot(*last));
}

void LessonsPane::keep(StepSnapshot snapshot) {
  const Lesson& lesson = library_.lessons[static_cast<std::size_t>(chosen_)];
  const bool isSeries = snapshot.series.has_value();
  const auto asAsked = [&](std::size_t i) {
    const auto& kept = progress_.steps[i];
    return kept && stepStatus(lesson.steps[i], &*kept).state == StepState::AsAsked;
  };
  // The step the student is on: the first of the run's kind that has no run as it asks.
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < lesson.steps.size() && !current; ++i)
    if (lesson.steps[i].series.has_value() == isSeries && !asAsked(i)) current = i;
  const std::vector<std::size_t> matching = stepsMatching(lesson, snapshot);
  std::optional<std::size_t> step;
  if (!matching.empty()) {
    // The step the student is on where the run is one of it; else the first it fits that has
    // not been run as it asks; else a run again of the first it fits.
    for (std::size_t i : matching)
      if (current == i) step = i;
    for (std::size_t i : matching)
      if (!step && !asAsked(i)) step = i;
    if (!step) step = matching.front();
  } else if (current) {
    // A run of other settings or too few photons shows the student what differs; it never
    // replaces a run the step asked for.
    step = current;
  }
  if (!step) return;
  if (!predictionsAwaited(lesson, progress_, *step).empty()) {
    // The predictions of the step are asked before its run: this run is not kept for it.
    if (report) {
      report(StatusMessage::said([n = *step + 1] {
        return QCoreApplication::translate("qolva::LessonsPane",
                                           "手順 %1 の予想にまだ答えていないため、この実行は手順 "
                                           "%1 の実行として記録しませんでした")
            .arg(n);
      }));
    }
    showTexts();
    return;
  }
  recordStepRun(progress_, *step, std::move(snapshot));
  saveProgressNow();
  showTexts();
}

namespace {

// Nothing typed, checked, run or opened: no work that a file need keep.
bool untouched(const LessonProgress& p) {
  for (const auto& kept : p.steps)
    if (kept) return false;
  for (const QuestionRecord& r : p.questions)
    if (!r.typed.empty() || !r.tries.empty()) return false;
  return !p.teacherNoteOpened;
}

}  // namespace

void LessonsPane::saveProgressNow() {
  if (progress_.lessonId.empty()) return;
  const std::string path = progressPath(progressFolder(), progress_.lessonId, progress_.student);
  // A lesson only looked at leaves no file behind; one that had work keeps its (now empty) record.
  if (untouched(progress_) && !QFileInfo::exists(QString::fromStdString(path))) return;
  const std::string why = saveProgress(path, progress_);
  if (!why.empty() && report) {
    report(StatusMessage::said([why = q(why)] {
      return QCoreApplication::translate("qolva::LessonsPane",
                                         "実習の記録を保存できませんでした: %1")
          .arg(why);
    }));
  }
}

void LessonsPane::loadProgressNow() {
  const Lesson& lesson = library_.lessons[static_cast<std::size_t>(chosen_)];
  student_ = nameBox->text().trimmed().toStdString();
  ProgressRead read =
      loadProgress(progressPath(progressFolder(), lesson.id, student_), lesson, student_);
  progress_ = std::move(read.progress);
  if (read.error && report) {
    report(StatusMessage::said([why = q(read.error->text()), kept = q(read.keptAs)] {
      return QCoreApplication::translate(
                 "qolva::LessonsPane",
                 "実習の記録を読めませんでした (%1)。%2 に残し、新しく始めます")
          .arg(why, kept);
    }));
  }
}

void LessonsPane::showTexts() {
  const bool en = english();
  for (std::size_t i = 0; i < library_.lessons.size(); ++i)
    lessonList->item(static_cast<int>(i))->setText(q(library_.lessons[i].title.in(en)));
  showRefusals();
  reloadButton->setText(tr("実習を読み直す"));
  checkFileButton->setText(tr("実習ファイルを検査…"));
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
  for (std::size_t i = 0; i < seriesButtons.size(); ++i) {
    stepStateLabels[i]->setText(stepStateText(i));
    QPushButton* prepare = seriesButtons[i];
    if (prepare == nullptr) continue;
    prepare->setText(tr("系列タブに設定"));
    // A prediction is made before the run it predicts.
    prepare->setEnabled(static_cast<bool>(prepareSeries) &&
                        predictionsAwaited(lesson, progress_, i).empty());
  }
  for (std::size_t i = 0; i < lesson.questions.size(); ++i) {
    const LessonQuestion& question = lesson.questions[i];
    questionLabels[i]->setText(
        (question.predict ? tr("問 %1 (手順 %2 の実行の前に予想): %3") : tr("問 %1 (手順 %2): %3"))
            .arg(i + 1)
            .arg(question.step)
            .arg(q(question.text.in(en))));
    for (std::size_t o = 0; o < choiceBoxes[i].size(); ++o)
      choiceBoxes[i][o]->setText(tr("%1. %2").arg(o + 1).arg(q(question.options[o].text.in(en))));
    checkButtons[i]->setText(tr("確認"));
    verdictLabels[i]->setText(shownVerdict(i));
  }
  if (fileLabel != nullptr) fileLabel->setText(tr("ファイル: %1").arg(q(lesson.file)));
  if (teacherButton != nullptr) {
    teacherButton->setText(tr("教師用メモ"));
    teacherNote->setText(q(lesson.teacherNote.in(en)));
  }
}

QImage LessonsPane::seriesPlotOf(const Lesson& lesson, std::size_t index) const {
  const LessonQuestion& question = lesson.questions[index];
  const FigureEntry* figure = findFigure(question.figure);
  const auto step = static_cast<std::size_t>(question.step - 1);
  if (figure == nullptr || step >= progress_.steps.size() || !progress_.steps[step] ||
      !progress_.steps[step]->series)
    return {};
  const StepSnapshot& kept = *progress_.steps[step];
  std::vector<SeriesPlot::Point> points;
  for (const SnapshotPoint& p : kept.points) {
    const Measured m = p.figure(question.figure);
    if (p.at) points.push_back({*p.at, m.value, m.sigma});
  }
  if (points.empty()) return {};
  // Drawn as the series tab draws it, at twice its size for the printed page.
  SeriesPlot plot(nullptr);
  plot.setAttribute(Qt::WA_DontShowOnScreen);
  plot.resize(plot.sizeHint());
  const QString name = seriesFigureName(figure->name);
  plot.setTitles(seriesSettingTitle(*kept.series),
                 question.unit.empty() ? name : tr("%1 (%2)").arg(name, q(question.unit)));
  plot.setPoints(std::move(points));
  QImage image(plot.size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2.0);
  image.fill(Qt::white);
  plot.render(&image);
  return image;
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
  sheet.teacherNoteOpened = progress_.teacherNoteOpened;
  // Each step with the settings of the run kept for it, a line per point of a series.
  for (std::size_t i = 0; i < stepLabels.size(); ++i) {
    WorksheetStep& step = sheet.steps.emplace_back();
    step.text = stepLabels[i]->text();
    const auto& kept = progress_.steps[i];
    if (!kept) {
      step.runs << tr("まだ実行していません");
      continue;
    }
    for (const SnapshotPoint& point : kept->points) {
      const QString settings = Worksheet::settingsText(point.settings);
      step.runs << (kept->series && point.at
                        ? tr("実行 (%1 回目) %2 = %3: %4")
                              .arg(kept->run)
                              .arg(seriesSettingTitle(*kept->series), number(*point.at), settings)
                        : tr("実行 (%1 回目): %2").arg(kept->run).arg(settings));
    }
    if (stepStatus(lesson.steps[i], &*kept).state == StepState::SettingsDiffer)
      step.runs << stepStateText(i).split(QLatin1Char('\n'));
  }
  for (std::size_t i = 0; i < lesson.questions.size(); ++i) {
    const LessonQuestion& question = lesson.questions[i];
    WorksheetQuestion& out = sheet.questions.emplace_back();
    out.question = questionLabels[i]->text();
    out.unit = q(question.unit);
    out.tolerance = question.tolerance;
    out.typed = answerBoxes[i]->text();
    const QuestionRecord& record = progress_.questions[i];
    for (const AnswerTry& t : record.tries) {
      QString verdict = verdictText(question, resultOfTry(t));
      if (onEarlierRun(t, progress_))
        verdict += QLatin1Char(' ') + tr("(手順をやり直す前の実行で判定しました)");
      const QDateTime when = QDateTime::fromString(q(t.time), Qt::ISODate);
      out.tries.push_back({q(t.answer), verdict,
                           when.isValid()
                               ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               : q(t.time)});
    }
    out.plot = seriesPlotOf(lesson, i);
    if (!record.tries.empty()) {
      const AnswerTry& last = record.tries.back();
      if (q(last.answer) != out.typed) {
        out.changedSinceCheck = true;
      } else {
        const AnswerResult r = results_[i] ? *results_[i] : resultOfTry(last);
        // The settings of the run it was judged on, while that run is still the step's.
        std::optional<RunSettings> run;
        const auto& kept = progress_.steps[static_cast<std::size_t>(question.step - 1)];
        if (kept && !onEarlierRun(last, progress_) && r.verdict != AnswerVerdict::StepsNotDone) {
          if (const SnapshotPoint* point = kept->pointAt(question.at)) run = point->settings;
        }
        out.judged = WorksheetQuestion::Judged{r, run, shownVerdict(i)};
      }
    }
  }
  QString failed = Worksheet::write(path, sheet);
  if (!failed.isEmpty()) return failed;
  // The same content for a program, beside the PDF, for the class table.
  const std::string json = worksheetJsonPath(path.toStdString());
  const std::string why =
      writeWhole(json, worksheetJson(lesson, progress_, utcNow()).dump(2) + "\n");
  if (!why.empty())
    return tr("%1 は保存しましたが、%2 を保存できませんでした: %3").arg(path, q(json), q(why));
  unsaved_ = false;
  return QString();
}

void LessonsPane::retranslate() {
  showTexts();
}

QString LessonsPane::title() const {
  return tr("実習");
}

}  // namespace qolva
