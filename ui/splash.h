#pragma once
// The start-up picture: the program's name and version over a drawn
// background, shown for two seconds without holding the window back, and
// closed at once when a dialog or message box shows.

class QSplashScreen;
class QWidget;

namespace tavrin::ui {

// The splash, which deletes itself when closed.
QSplashScreen* showSplash(QWidget* window);

}  // namespace tavrin::ui
