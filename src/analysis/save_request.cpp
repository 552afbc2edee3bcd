#include "analysis/save_request.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <cmath>

namespace qolva {

void requestSave(QWidget* parent, const QString& caption, const QString& suggestedName,
                 const QString& filter, std::function<QString(const QString&)> save,
                 std::function<void(const QString&)> report) {
  auto* dialog = new QFileDialog(parent, caption, suggestedName, filter);
  dialog->setObjectName(QStringLiteral("SaveDialog"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // The platform's own dialog, and the question Qt's asks before overwriting, may be modal
  // whatever we ask: Qt's dialog is used, and the question is ours.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->setWindowModality(Qt::NonModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto saveAndReport = [save, report](const QString& path) {
    const QString problem = save(path);
    report(problem.isEmpty() ? QCoreApplication::translate("qolva", "保存しました: %1").arg(path)
                             : QCoreApplication::translate("qolva", "保存できませんでした: %1 (%2)")
                                   .arg(path, problem));
  };
  QObject::connect(
      dialog, &QFileDialog::fileSelected, parent, [parent, saveAndReport](const QString& path) {
        if (!QFileInfo::exists(path)) {
          saveAndReport(path);
          return;
        }
        auto* question = new QMessageBox(
            QMessageBox::Question, QStringLiteral("Qolva"),
            QCoreApplication::translate("qolva", "%1 は既にあります。上書きしますか？").arg(path),
            QMessageBox::Yes | QMessageBox::No, parent);
        question->setObjectName(QStringLiteral("OverwriteQuestion"));
        question->setWindowModality(Qt::NonModal);
        question->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(question, &QMessageBox::buttonClicked, question,
                         [question, path, saveAndReport](QAbstractButton* button) {
                           if (question->buttonRole(button) == QMessageBox::YesRole) {
                             saveAndReport(path);
                           }
                         });
        question->show();
      });
  dialog->show();
}

SaveButtons makeSaveButtons(QWidget* pane, SaveTarget picture, SaveTarget data,
                            std::function<void(const QString&)> report) {
  SaveButtons buttons;
  buttons.picture = new QPushButton(QCoreApplication::translate("qolva", "Save picture…"), pane);
  buttons.picture->setObjectName(QStringLiteral("savePicture"));
  buttons.data = new QPushButton(QCoreApplication::translate("qolva", "Export data…"), pane);
  buttons.data->setObjectName(QStringLiteral("exportData"));
  auto wire = [pane, report](QPushButton* button, SaveTarget target) {
    QObject::connect(button, &QPushButton::clicked, pane, [pane, report, target] {
      requestSave(pane, target.caption, target.fileName, target.filter, target.save, report);
    });
  };
  wire(buttons.picture, std::move(picture));
  wire(buttons.data, std::move(data));
  return buttons;
}

void finishSideColumn(QVBoxLayout* side, QWidget* explanation, const SaveButtons& buttons) {
  side->addWidget(explanation);
  side->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(buttons.picture);
  row->addWidget(buttons.data);
  side->addLayout(row);
}

QString writeTextFile(const QString& path, const QString& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return file.errorString();
  file.write(text.toUtf8());
  if (!file.commit()) return file.errorString();
  return {};
}

QString csvNumber(double value) {
  return std::isfinite(value) ? QString::number(value, 'g', QLocale::FloatingPointShortest)
                              : QString();
}

QString writePng(const QString& path, const QImage& image) {
  QImageWriter writer(path, "png");
  if (!writer.write(image)) return writer.errorString();
  return {};
}

}  // namespace qolva
