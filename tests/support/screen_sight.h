#pragma once

// What the tests of windows on small screens ask of a screen and a widget: the screen's
// name, as ORV_EXPECT_SCREEN gives it, the part of a widget that shows, and rectangles
// written as a failing test prints them.

#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QWidget>

#include <string>

namespace screensight {

// "<width>x<height>-<dpi>dpi".
inline QString screenName(const QScreen& screen) {
  return QStringLiteral("%1x%2-%3dpi")
      .arg(screen.size().width())
      .arg(screen.size().height())
      .arg(qRound(screen.logicalDotsPerInch()));
}

inline std::string shownAs(const QRect& rect) {
  return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y()).toStdString();
}

inline std::string shownAs(const QSize& size) {
  return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString();
}

// The part of a widget that its ancestors up to the window let show, in the window's
// coordinates; empty when nothing of it shows.
inline QRect shownPart(const QWidget& widget) {
  QRect part = widget.rect();
  const QWidget* child = &widget;
  for (const QWidget* parent = widget.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    part = part.translated(child->pos()).intersected(parent->rect());
    child = parent;
    if (parent->isWindow()) {
      break;
    }
  }
  return part;
}

}  // namespace screensight
