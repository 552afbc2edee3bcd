#pragma once

class QObject;
class QWidget;

namespace qolva {

// Texts shown to the user keep their source text (the program's own, mostly Japanese) and its
// translation context on the object that shows them, so that a change of language sets them anew.
enum class TextRole { Text, Title, ToolTip };
void setSourceText(QObject* object, const char* context, const char* source,
                   TextRole role = TextRole::Text);
// Sets every kept text of the window, its children and their actions in the current language;
// labels whose size follows their text are resized.
void retranslate(QWidget* window);

}  // namespace qolva
