#include "analysis/save_request.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QMessageBox>
#include <QSaveFile>
#include <cmath>

namespace qolva {

void requestSave(QWidget* parent, const SaveTarget& target,
                 std::function<void(const StatusMessage&)> report,
                 std::function<void(const StatusMessage&)> failed) {
  auto* dialog = new QFileDialog(parent, target.caption, target.fileName, target.filter);
  dialog->setObjectName(QStringLiteral("SaveDialog"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // The platform's own dialog, and the question Qt's asks before overwriting, may be modal
  // whatever we ask: Qt's dialog is used, and the question is ours.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->setWindowModality(Qt::NonModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto saveAndReport = [save = target.save, report, failed](const QString& path) {
    const QString problem = save(path);
    if (problem.isEmpty()) {
      report(StatusMessage::said(
          [path] { return QCoreApplication::translate("qolva", "保存しました: %1").arg(path); }));
      return;
    }
    // The reason is the system's words, in the language it speaks.
    const StatusMessage message = StatusMessage::said([path, problem] {
      return QCoreApplication::translate("qolva", "保存できませんでした: %1 (%2)")
          .arg(path, problem);
    });
    report(message);
    if (failed) failed(message);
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

QString pngFilter() {
  return QCoreApplication::translate("qolva", "PNG 画像 (*.png)");
}

QString csvFilter() {
  return QCoreApplication::translate("qolva", "CSV ファイル (*.csv)");
}

// QSaveFile writes to a temporary file and puts it in place at commit, so a failure leaves an
// earlier file whole.
QString writeTextFile(const QString& path, const std::string& utf8) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return file.errorString();
  file.write(utf8.data(), static_cast<qint64>(utf8.size()));
  // commit also fails when the write before it did, so this one test covers both.
  if (!file.commit()) return file.errorString();
  return {};
}

QString writeBinaryFile(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size()))
    return file.errorString();
  if (!file.commit()) return file.errorString();
  return {};
}

// The format is named, so the file is PNG whatever its extension.
QString writePng(const QString& path, const QImage& image) {
  QImageWriter writer(path, "png");
  if (!writer.write(image)) return writer.errorString();
  return {};
}

}  // namespace qolva
