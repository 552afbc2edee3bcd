#pragma once

// Driving the lessons pane as a student does: choosing a lesson, running photons, typing an
// answer and pressing "Check", and answering the save dialog.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/lessons_pane.h"
#include "app/simulation_window.h"
#include "gui_app.h"

namespace qolva::test {

// Chooses the lesson `id` in the list, as a click does.
inline const Lesson& choose(LessonsPane& pane, const std::string& id) {
  const auto& lessons = pane.library().lessons;
  for (std::size_t i = 0; i < lessons.size(); ++i) {
    if (lessons[i].id == id) {
      pane.lessonList->setCurrentRow(static_cast<int>(i));
      return lessons[i];
    }
  }
  qFatal("no lesson %s", id.c_str());
}

// Types `answer` into question `q`'s box, presses "Check" and returns what it says.
inline QString answer(LessonsPane& pane, std::size_t q, const QString& text) {
  pane.answerBoxes.at(q)->setText(text);
  click(pane.checkButtons.at(q));
  return pane.verdictLabels.at(q)->text();
}

// Ticks exactly the options `chosen` (by index from 0) of choice question `q`, each box clicked as
// a student clicks it, presses "Check" and returns what it says.
inline QString tick(LessonsPane& pane, std::size_t q, const std::vector<std::size_t>& chosen) {
  const std::vector<QCheckBox*>& boxes = pane.choiceBoxes.at(q);
  for (std::size_t o = 0; o < boxes.size(); ++o) {
    const bool wanted = std::find(chosen.begin(), chosen.end(), o) != chosen.end();
    if (boxes[o]->isChecked() != wanted) boxes[o]->click();
  }
  click(pane.checkButtons.at(q));
  return pane.verdictLabels.at(q)->text();
}

// The text of a built-in lesson, for a test to make a teacher's own of it; empty when unreadable.
inline QString builtInLesson(const QString& file) {
  QFile source(QStringLiteral(QOLVA_SOURCE_LESSONS "/") + file);
  if (!source.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(source.readAll());
}

// Writes `text` as the lesson `file` of a user whose data folder is `home`, and makes `home` the
// data folder the program reads (XDG_DATA_HOME). Returns the file's path, empty on failure.
inline QString writeUserLesson(const QTemporaryDir& home, const QString& file,
                               const QString& text) {
  if (!QDir(home.path()).mkpath(QStringLiteral("qolva/lessons"))) return QString();
  QFile out(home.filePath(QStringLiteral("qolva/lessons/") + file));
  if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) != text.toUtf8().size())
    return QString();
  out.close();
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  return out.fileName();
}

// A teacher's copy of the inverse-square lesson, "predict", with two questions more: a prediction
// of step 2's Ki (question 3) and a choice of how Ki changed from step 1 to step 2 (question 4).
inline QString predictionLesson() {
  QJsonObject lesson =
      QJsonDocument::fromJson(builtInLesson(QStringLiteral("inverse-square.json")).toUtf8())
          .object();
  lesson[QStringLiteral("id")] = QStringLiteral("predict");
  QJsonArray questions = lesson[QStringLiteral("questions")].toArray();
  const auto text = [](const char* ja, const char* en) {
    return QJsonObject{{QStringLiteral("ja"), QString::fromUtf8(ja)},
                       {QStringLiteral("en"), QString::fromUtf8(en)}};
  };
  questions.append(QJsonObject{
      {QStringLiteral("text"), text("140 cm の Ki を予想してください。", "Predict Ki at 140 cm.")},
      {QStringLiteral("figure"), QStringLiteral("incidentAirKermaUGy")},
      {QStringLiteral("step"), 2},
      {QStringLiteral("predict"), true},
      {QStringLiteral("tolerance"), QJsonObject{{QStringLiteral("relative"), 0.02}}},
      {QStringLiteral("unit"), QStringLiteral("µGy")},
      {QStringLiteral("hint"), text("距離の 2 乗です。", "The square of the distance.")},
      {QStringLiteral("explanation"),
       text("(80/140)² 倍になります。", "It is (80/140)² times as much.")}});
  questions.append(
      QJsonObject{{QStringLiteral("kind"), QStringLiteral("choice")},
                  {QStringLiteral("rule"), QStringLiteral("trend")},
                  {QStringLiteral("text"), text("Ki はどう変わりましたか。", "How did Ki change?")},
                  {QStringLiteral("figure"), QStringLiteral("incidentAirKermaUGy")},
                  {QStringLiteral("from"), QJsonObject{{QStringLiteral("step"), 1}}},
                  {QStringLiteral("to"), QJsonObject{{QStringLiteral("step"), 2}}},
                  {QStringLiteral("options"),
                   QJsonArray{QJsonObject{{QStringLiteral("text"), text("増えた", "It rose")},
                                          {QStringLiteral("when"), QStringLiteral("rises")}},
                              QJsonObject{{QStringLiteral("text"), text("減った", "It fell")},
                                          {QStringLiteral("when"), QStringLiteral("falls")}},
                              QJsonObject{{QStringLiteral("text"), text("同じ", "The same")},
                                          {QStringLiteral("when"), QStringLiteral("same")}}}},
                  {QStringLiteral("hint"),
                   text("二つの実行の Ki を比べてください。", "Compare Ki of the two runs.")}});
  lesson[QStringLiteral("questions")] = questions;
  return QString::fromUtf8(QJsonDocument(lesson).toJson());
}

inline void run(QolvaApp& app, int photons) {
  app.simulationWindow().photonsPerRunBox->setText(QString::number(photons));
  click(app.simulationWindow().startButton);
}

// Answers with `path` the save dialog that `parent` has just opened, and gives the file name it
// suggested (empty when no dialog was open).
inline QString answerSaveDialog(QWidget* parent, const QString& path) {
  // Dialogs answered before are closed, and deleted only later.
  QFileDialog* dialog = nullptr;
  for (QFileDialog* d : parent->findChildren<QFileDialog*>(QStringLiteral("SaveDialog"))) {
    if (d->isVisible()) dialog = d;
  }
  if (dialog == nullptr) return QString();
  const QStringList suggested = dialog->selectedFiles();
  if (QFileInfo(path).dir().exists()) {
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
  } else {
    // The dialog resolves a path into a folder that does not exist against its own folder: the
    // path is handed on as the dialog hands on the file chosen.
    emit dialog->fileSelected(path);
    dialog->close();
  }
  return suggested.isEmpty() ? QStringLiteral("(none)") : QFileInfo(suggested.front()).fileName();
}

}  // namespace qolva::test
