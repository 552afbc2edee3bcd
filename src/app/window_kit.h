#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <vector>

#include "display/fonts.h"
#include "display/translation_kit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qolva {

// The windows are laid out in twips, 1/1440 inch: 15 twips are one pixel at 96 dpi, and Qt scales
// pixels by the screen's device pixel ratio.
constexpr int kTwipsPerPixel = 15;
int twips(int value);
QRect twipsRect(int left, int top, int width, int height);

// On a screen too small for the two windows (1160 x 737 and 863 x 709 pixels, title bars aside),
// both are built smaller by one factor, every position, size and font alike, so that the layout
// keeps its proportions as on a screen of another pixel density. 1 leaves them as they are. Set it
// before the windows are built.
void setLayoutScale(double scale);
double layoutScale();
// A font size in points at the layout scale.
double scaledPoints(double points);

// The room a window manager takes around a window: a title bar above and thin borders.
inline constexpr int kFrameAllowanceWidth = 8;
inline constexpr int kFrameAllowanceHeight = 40;
// The largest scale, at most 1 and at least 0.5, at which windows of these sizes (in pixels at
// scale 1) fit with their frames into the available part of the screen.
double scaleToFit(const QSize& available, std::initializer_list<QSize> windows);

struct LabelStyle {
  LabelStyle(double points = 0.0, QColor color = Qt::black, QColor background = QColor(),
             bool bordered = false)
      : points(points), color(color), background(background), bordered(bordered) {}
  double points;  // 0: the window's default size
  QColor color;
  QColor background;  // invalid: transparent
  bool bordered;
};

// A label at (left, top) twips whose size follows its text, or with a fixed size when width and
// height are given. The text is `source` translated in the context of the parent's class, where
// QT_TR_NOOP marks it (none when empty); the font is chosen by the source text, so a translation
// keeps the label's font.
QLabel* makeLabel(QWidget* parent, const char* name, const char* source, int left, int top,
                  double defaultPoints, const LabelStyle& style = {}, int width = 0,
                  int height = 0);
QLineEdit* makeTextBox(QWidget* parent, const char* name, const QString& text, QRect geometry,
                       const QColor& color, double points, bool editable);
QPushButton* makeButton(QWidget* parent, const char* name, const char* source, QRect geometry,
                        double points);

// Where a window opens beside others, as frames (title bars included) on the screen: in the largest
// room beside `occupied` (the windows shown) within `available` that holds at least `minimum`,
// next to them, as large as the room allows up to `preferred`; where there is no such room, in the
// largest room beside the first of `keepVisible` (what it must not hide: the side view, then the
// buttons) that keeps clear of the others, at the room's far side; else at `minimum` in the corner
// of the screen where it covers least of them.
QRect placeBeside(const QRect& available, const QRect& occupied,
                  const std::vector<QRect>& keepVisible, const QSize& preferred,
                  const QSize& minimum);

// Window flags of a fixed-size window with a close button but no minimise or maximise.
Qt::WindowFlags fixedWindowFlags(Qt::WindowFlags kind);
void centreOnScreen(QWidget* window);
// Asks the window manager to leave a window out of the task bar (on X11; elsewhere nothing). Call
// it each time before the window is shown.
void keepOutOfTaskbar(QWidget* window);

}  // namespace qolva
