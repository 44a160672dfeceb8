#pragma once
// Draws the window into a picture once the scan has ended and a table's
// first page is shown, then ends the program (0 when written).

#include <string>

class QString;

namespace tavrin::ui {

class MainWindow;
// Without `afterScan`, the window is drawn as it starts. The table shown is
// the one named `table`, else the first.
void takeScreenshotWhenLoaded(MainWindow& window, const QString& path, bool afterScan, const std::string& table = {});

}  // namespace tavrin::ui
