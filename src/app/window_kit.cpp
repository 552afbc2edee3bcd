/*
 * Supplies what the windows share: conversion from twips to pixels under one layout scale, makers
 * for labels, text boxes and buttons, and the placing of windows on the screen. The scale is a
 * single variable read at each conversion, so it has to be set before anything is built; existing
 * widgets are not resized. The makers return widgets owned by their parent. Placement works on
 * plain rectangles: rooms are cut out around the obstacles, the window is fitted into each and the
 * largest result wins, with the screen's corners as the last resort.
 */
#include "app/window_kit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <xcb/xcb.h>

namespace qolva {

namespace {
double layoutScaleFactor = 1.0;
}  // namespace

// The scale only ever shrinks: 0.8 is kept, while 1.25, 0, a negative number or NaN gives 1.
void setLayoutScale(double scale) {
  layoutScaleFactor = scale > 0.0 && scale < 1.0 ? scale : 1.0;
}

double layoutScale() {
  return layoutScaleFactor;
}

double scaledPoints(double points) {
  return points * layoutScaleFactor;
}

// The tightest ratio over both directions and all windows wins, each window being measured alone,
// not side by side. If 700 pixels of height remain after the allowance for a window 1000 high, the
// scale is at most 0.7. A ratio below the limit is raised to 0.5, so on a very small screen the
// windows may still not fit.
double scaleToFit(const QSize& available, std::initializer_list<QSize> windows) {
  constexpr double kSmallest = 0.5;  // below, the labels could no longer be read
  double scale = 1.0;
  for (const QSize& w : windows) {
    scale = std::min(scale, (available.width() - kFrameAllowanceWidth) / double(w.width()));
    scale = std::min(scale, (available.height() - kFrameAllowanceHeight) / double(w.height()));
  }
  return std::max(scale, kSmallest);
}

int twips(int value) {
  // Adding half a pixel before the division rounds to the nearest pixel for values of zero or
  // more.
  if (layoutScaleFactor == 1.0) return (value + kTwipsPerPixel / 2) / kTwipsPerPixel;
  return static_cast<int>(std::lround(value * layoutScaleFactor / kTwipsPerPixel));
}

QRect twipsRect(int left, int top, int width, int height) {
  // Position and size are rounded separately, so a right edge can fall a pixel away from the left
  // edge of a neighbour that starts there in twips.
  return QRect(twips(left), twips(top), twips(width), twips(height));
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* source, int left, int top,
                  double defaultPoints, const LabelStyle& style, int width, int height) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(fontFor(QString::fromUtf8(source),
                         scaledPoints(style.points > 0.0 ? style.points : defaultPoints)));
  QString sheet = QStringLiteral("color: %1;").arg(style.color.name());
  if (style.background.isValid()) {
    sheet += QStringLiteral("background-color: %1;").arg(style.background.name());
  }
  if (style.bordered) sheet += QStringLiteral("border: 1px solid black;");
  label->setStyleSheet(sheet);
  // A width fixes the geometry; without one the label is marked as fitting its text.
  if (width > 0) {
    label->setGeometry(twipsRect(left, top, width, height));
  } else {
    label->move(twips(left), twips(top));
    label->setProperty("qolvaFitsText", true);
  }
  if (*source != '\0') setSourceText(label, parent->metaObject()->className(), source);
  // The label holds its text only now; measured earlier, it would get the size of an empty one.
  if (width == 0) label->adjustSize();
  return label;
}

QLineEdit* makeTextBox(QWidget* parent, const char* name, const QString& text, QRect geometry,
                       const QColor& color, double points, bool editable) {
  auto* box = new QLineEdit(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(geometry);
  box->setFont(serifFont(scaledPoints(points)));
  box->setAlignment(Qt::AlignCenter);
  box->setReadOnly(!editable);
  box->setStyleSheet(QStringLiteral("color: %1; background-color: white;").arg(color.name()));
  return box;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* source, QRect geometry,
                        double points) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  setSourceText(button, parent->metaObject()->className(), source);
  button->setGeometry(geometry);
  button->setFont(serifFont(scaledPoints(points)));
  button->setStyleSheet(
      QStringLiteral("QPushButton { background-color: rgb(255, 255, 192); border: 1px solid gray; }"
                     "QPushButton:pressed { background-color: rgb(224, 224, 160); }"));
  return button;
}

// CustomizeWindowHint drops the default decorations, so just those named here are asked for: a
// title and a close button, but no minimise or maximise.
Qt::WindowFlags fixedWindowFlags(Qt::WindowFlags kind) {
  return kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
         Qt::MSWindowsFixedSizeDialogHint;
}

void keepOutOfTaskbar(QWidget* window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  // Only on xcb is winId() the id of an X11 window, which the property request below relies on;
  // elsewhere nothing is done.
  if (x11 == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb")) return;
  xcb_connection_t* connection = x11->connection();
  auto atom = [connection](const char* name) {
    // The 0 lets the server create the atom if the name is new to it. A failed request gives a
    // null reply and so XCB_ATOM_NONE. The reply belongs to the caller, and free() accepts null.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
  };
  const xcb_atom_t state = atom("_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;
  // The window manager reads the state when the window is mapped and drops it when the window is
  // withdrawn; Qt merges its own states into what is there.
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()),
                      state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
  xcb_flush(connection);
}

namespace {

enum class Side { Left, Right, Above, Below };

// The part of `available` on one side of `obstacle`, a few pixels apart from it.
QRect roomBeside(const QRect& available, const QRect& obstacle, Side side) {
  // QRect's right() and bottom() are the last pixels inside, hence the ones below. An obstacle
  // starting at 100 ends the room on its left at 95, and pixels 96 to 99 stay free.
  constexpr int kGap = 4;
  QRect room = available;
  switch (side) {
    case Side::Left:
      room.setRight(obstacle.left() - 1 - kGap);
      break;
    case Side::Right:
      room.setLeft(obstacle.right() + 1 + kGap);
      break;
    case Side::Above:
      room.setBottom(obstacle.top() - 1 - kGap);
      break;
    case Side::Below:
      room.setTop(obstacle.bottom() + 1 + kGap);
      break;
  }
  return room;
}

qint64 areaOf(const QRect& r) {
  // Without the test, a rectangle with both sides negative, such as -10 by -20, would count as
  // 200.
  return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// The largest part of `room` that keeps clear of `rect`: the room itself when they do not meet.
QRect clearOf(const QRect& room, const QRect& rect) {
  if (!room.intersects(rect)) return room;
  QRect best;
  // In a room 1000 wide and 600 high from 0, a rect over the full height at 400 to 499 leaves 396
  // columns on the left (0 to 395) and 496 on the right (504 to 999), so the right part wins. If
  // nothing is left, the result is a null rectangle.
  for (Side side : {Side::Left, Side::Right, Side::Above, Side::Below}) {
    const QRect part = roomBeside(room, rect, side).intersected(room);
    if (areaOf(part) > areaOf(best)) best = part;
  }
  return best;
}

// The best place in the rooms around the first of `obstacles` that keep clear of the others: the
// largest window, next to the obstacle or at the room's far side. Null when no room holds
// `minimum`.
QRect placeInRooms(const QRect& available, const std::vector<QRect>& obstacles,
                   const QSize& preferred, const QSize& minimum, bool farSide) {
  QRect best;
  // front() needs at least one obstacle; both calls in placeBeside() see to that.
  const QRect& obstacle = obstacles.front();
  for (Side side : {Side::Right, Side::Left, Side::Below, Side::Above}) {
    QRect room = roomBeside(available, obstacle, side);
    for (std::size_t i = 1; i < obstacles.size(); ++i)
      room = clearOf(room, obstacles[i]);
    // This also keeps the clamps below valid: with a window no larger than its room, the lower
    // bound cannot exceed the upper.
    if (room.width() < minimum.width() || room.height() < minimum.height()) continue;
    const QSize size = preferred.boundedTo(room.size());
    QRect place(QPoint(0, 0), size);
    const bool horizontal = side == Side::Left || side == Side::Right;
    // Along the obstacle: level with its top or left edge, within the room.
    const int along =
        horizontal ? std::clamp(obstacle.top(), room.top(), room.bottom() + 1 - size.height())
                   : std::clamp(obstacle.left(), room.left(), room.right() + 1 - size.width());
    // The near end is a room's left or top. For a room right of or below the obstacle that is the
    // end next to it, for the other two the end away from it; farSide swaps the choice.
    const bool nearEnd = (side == Side::Right || side == Side::Below) != farSide;
    if (horizontal) {
      place.moveTo(nearEnd ? room.left() : room.right() + 1 - size.width(), along);
    } else {
      place.moveTo(along, nearEnd ? room.top() : room.bottom() + 1 - size.height());
    }
    // Only a strictly larger place replaces the best, so equal areas keep the earlier side: right,
    // left, below, above.
    if (best.isNull() || areaOf(place) > areaOf(best)) best = place;
  }
  return best;
}

}  // namespace

QRect placeBeside(const QRect& available, const QRect& occupied,
                  const std::vector<QRect>& keepVisible, const QSize& preferred,
                  const QSize& minimum) {
  QRect place = placeInRooms(available, {occupied}, preferred, minimum, false);
  // The second try ignores `occupied` and may cover it. It works around the first of keepVisible,
  // clear of the rest, and takes the far side of the room.
  if (place.isNull() && !keepVisible.empty()) {
    place = placeInRooms(available, keepVisible, preferred, minimum, true);
  }
  if (!place.isNull()) return place;
  // As a last resort the window takes its minimum size, cut to the screen, in the corner that
  // hides the least of keepVisible. Where those rectangles overlap one another, the shared part
  // counts more than once.
  const QSize size = minimum.boundedTo(available.size());
  const auto covered = [&](const QRect& r) {
    qint64 area = 0;
    for (const QRect& k : keepVisible)
      area += areaOf(r.intersected(k));
    return area;
  };
  for (const QPoint corner :
       {available.topRight() - QPoint(size.width() - 1, 0), available.topLeft(),
        available.bottomRight() - QPoint(size.width() - 1, size.height() - 1),
        available.bottomLeft() - QPoint(0, size.height() - 1)}) {
    const QRect candidate(corner, size);
    // A tie keeps the earlier corner, so with nothing to keep visible the window goes to the top
    // right.
    if (place.isNull() || covered(candidate) < covered(place)) place = candidate;
  }
  return place;
}

void centreOnScreen(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // The frame, title bar included, is centred: move() places the frame's corner, and the window
  // manager's title bar lies above the window's own top.
  const QSize frame = window->frameGeometry().size() != window->size()
                          ? window->frameGeometry().size()
                          : window->size() + QSize(kFrameAllowanceWidth, kFrameAllowanceHeight);
  // With the centre at (959, 539) and a frame of 800 by 600, the frame's corner goes to (559,
  // 239). Until the real frame is known, its geometry equals the window's own and the allowance
  // stands in for it.
  window->move(available.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

}  // namespace qolva
