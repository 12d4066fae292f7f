#pragma once

#include <QMargins>
#include <QSize>

#include <functional>

class QWidget;

// A top-level window kept wholly on its screen, frame included: on a small screen with
// large text the window would otherwise run past the bottom and hide its buttons.
namespace orv::desktop {

// The frame the window system draws around a top-level window. Before the window is shown
// the system has told nothing yet: a title bar of the style's height and thin borders stand
// in for it, so that the first placement already fits.
QMargins windowFrameMargins(const QWidget& window);

// The room of the window on its screen's available area (the desktop's panels left out),
// an empty size when it has no screen.
QSize windowRoomOnScreen(const QWidget& window);

// Shrinks the window to its room on the screen when it is larger, and moves it so that its
// frame lies inside the available area.
void keepWindowOnScreen(QWidget& window);

// Runs fit again, once the events of the moment are handled, when the window appears and
// when its screen changes. Only the window manager knows the frame (its title bar above
// all), and only once it has framed the window, after the first show: each new extent of
// the frame it tells until then is fitted again. Later extents come from what the user does
// (a maximise, a restore), and a window the user placed stays where it was put. A move to
// another screen, or a change of the screen's available area, is fitted. The watch lives as
// long as the window.
void refitWhenFramedOrScreenChanges(QWidget& window, std::function<void()> fit);

}  // namespace orv::desktop
