/*
 * Keeps the source text and translation context of each display object in dynamic properties and
 * translates from them again on request. setSourceText stores and shows a text at once;
 * retranslate walks a window and repeats the showing step for whatever was stored.
 */
#include "display/translation_kit.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace qolva {
namespace {

const char* roleProperty(TextRole role) {
  switch (role) {
    case TextRole::Title:
      return "qolvaSourceTitle";
    case TextRole::ToolTip:
      return "qolvaSourceToolTip";
    case TextRole::Text:
      break;
  }
  return "qolvaSourceText";
}

void applySourceTexts(QObject* object) {
  const QByteArray context = object->property("qolvaContext").toByteArray();
  // retranslate passes in every child, so objects without a stored context are left as they are.
  if (context.isEmpty()) return;
  auto translated = [&](TextRole role, QString& text) {
    const QByteArray source = object->property(roleProperty(role)).toByteArray();
    // A role that was never set reads back as a null array, and its text on the object stays
    // untouched.
    if (source.isNull()) return false;
    text = QCoreApplication::translate(context.constData(), source.constData());
    return true;
  };
  QString text;
  if (translated(TextRole::Text, text)) {
    if (auto* label = qobject_cast<QLabel*>(object)) {
      label->setText(text);
      if (label->property("qolvaFitsText").toBool()) label->adjustSize();
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
      button->setText(text);
    } else if (auto* action = qobject_cast<QAction*>(object)) {
      action->setText(text);
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
      menu->setTitle(text);
    }
  }
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget != nullptr && translated(TextRole::Title, text)) widget->setWindowTitle(text);
  if (widget != nullptr && translated(TextRole::ToolTip, text)) widget->setToolTip(text);
}

}  // namespace

void setSourceText(QObject* object, const char* context, const char* source, TextRole role) {
  // One context serves all roles of an object, so the latest call's context also applies to texts
  // stored earlier.
  object->setProperty("qolvaContext", QByteArray(context));
  object->setProperty(roleProperty(role), QByteArray(source));
  applySourceTexts(object);
}

void retranslate(QWidget* window) {
  // findChildren does not return the window itself.
  applySourceTexts(window);
  for (QObject* child : window->findChildren<QObject*>())
    applySourceTexts(child);
  // A window can list actions that are not its children; those that are both are merely set twice.
  for (QAction* action : window->actions())
    applySourceTexts(action);
}

}  // namespace qolva
