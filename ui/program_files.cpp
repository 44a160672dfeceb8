/*
 * Finds the program's shipped files from the executable's own folder, through programDataFolders.
 */
#include "ui/program_files.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "base/path.h"

namespace tavrin::ui {

namespace {

std::vector<std::string> programFolders() {
  const std::string here = QCoreApplication::applicationDirPath().toStdString();
  std::vector<std::string> folders = programDataFolders(here);
  // Tried last, after every folder programDataFolders gives.
  folders.push_back(joinPath(here, ".."));  // a test's program, in a folder of the build
  return folders;
}

}  // namespace

std::vector<std::string> catalogueFolders() {
  std::vector<std::string> folders = programDataFolders(QCoreApplication::applicationDirPath().toStdString());
  folders.insert(folders.begin(), ".");
  return folders;
}

QString manualPath() {
  for (const std::string& folder : programFolders()) {
    const QFileInfo manual(QString::fromStdString(joinPath(folder, "manual.html")));
    if (manual.exists()) return manual.canonicalFilePath();
  }
  // The path is returned even though no file is there, so a caller can still name where the manual
  // was expected.
  return QCoreApplication::applicationDirPath() + "/manual.html";
}

}  // namespace tavrin::ui
