#pragma once
// The files the window ships with, wherever it runs from: a build folder, a
// test's folder inside it, or an install.

#include <QString>
#include <string>
#include <vector>

namespace tavrin::ui {

// Where to look for the collation catalogue: the current folder first, then
// where the program's own files are.
std::vector<std::string> catalogueFolders();
// The manual to show; where it should be when it is nowhere.
QString manualPath();

}  // namespace tavrin::ui
