/*
 * Holds the desktop window's user-visible strings as constants, each marked with QT_TRANSLATE_NOOP
 * under the context "Window" so Qt's extraction tools list it while the constant keeps its English
 * source text. At run time text() passes a source to QCoreApplication::translate with the same
 * context and gets the installed translation, or the source unchanged when there is none. The
 * context string in every macro must equal the one in text(), or lookups miss and the English
 * shows. Strings left unmarked are never offered to translators.
 */
#pragma once
// The texts of the desktop window, each in one place, in English, marked for
// translation (ui/translations/); the session's own texts are in
// session/texts.h. The window shows each through text().

#include <QCoreApplication>
#include <QString>
#include <string>

namespace tavrin::ui::texts {

// A text of the window (or one the session hands it) as the user's language
// has it, where a translation is installed; else as it is.
inline QString text(const char* source) { return QCoreApplication::translate("Window", source); }
// Lets strings handed over by the session as std::string use the same lookup. A translation is
// found only if the text equals a source extracted under "Window" character for character;
// otherwise the text comes back as it is.
inline QString text(const std::string& source) { return text(source.c_str()); }

// QT_TRANSLATE_NOOP expands to the literal itself, so these stay constexpr pointers to the English
// text; the translating happens only when a constant reaches text().
inline constexpr const char* kCategory = QT_TRANSLATE_NOOP("Window", "MySQL Database Recovery");
inline constexpr const char* kOpen = QT_TRANSLATE_NOOP("Window", "Open");
inline constexpr const char* kOpenTip = QT_TRANSLATE_NOOP("Window", "Open Database file");
// Labels and their tooltips come in pairs, each "Tip" constant the hover text for the button named
// just before it.
inline constexpr const char* kStop = QT_TRANSLATE_NOOP("Window", "Stop");
inline constexpr const char* kStopTip = QT_TRANSLATE_NOOP("Window", "Stop running process");
inline constexpr const char* kSave = QT_TRANSLATE_NOOP("Window", "Save MySQL Data");
inline constexpr const char* kSaveTip = QT_TRANSLATE_NOOP("Window", "Save recovered data");
inline constexpr const char* kCheck = QT_TRANSLATE_NOOP("Window", "Check");
inline constexpr const char* kCheckTip = QT_TRANSLATE_NOOP("Window", "Read every row of the checked tables and say what is damaged");
inline constexpr const char* kSelectToCheck = QT_TRANSLATE_NOOP("Window", "Please check the tables to check in the tree.");
inline constexpr const char* kExportCsv = QT_TRANSLATE_NOOP("Window", "Export to CSV");
inline constexpr const char* kExportCsvTip = QT_TRANSLATE_NOOP("Window", "Save the rows of the grid as a CSV file");
inline constexpr const char* kAboutGroup = QT_TRANSLATE_NOOP("Window", "About");
inline constexpr const char* kHelp = QT_TRANSLATE_NOOP("Window", "Help");
inline constexpr const char* kHelpTip = QT_TRANSLATE_NOOP("Window", "Help for Tavrin MySQL Database Repair");
// Its source and context are the same as kAboutGroup, so both share one catalogue entry and always
// translate alike; giving them different words needs different source texts.
inline constexpr const char* kAbout = QT_TRANSLATE_NOOP("Window", "About");
inline constexpr const char* kAboutTip = QT_TRANSLATE_NOOP("Window", "About Tavrin MySQL Database Repair");
inline constexpr const char* kLookGroup = QT_TRANSLATE_NOOP("Window", "Look");
inline constexpr const char* kLookButton = QT_TRANSLATE_NOOP("Window", "Colours");
inline constexpr const char* kLookTip = QT_TRANSLATE_NOOP("Window", "Choose the window's colours");

inline constexpr const char* kTreePane = QT_TRANSLATE_NOOP("Window", "MySQL Database Objects");
inline constexpr const char* kOutputPane = QT_TRANSLATE_NOOP("Window", "Output");
inline constexpr const char* kPrevious = QT_TRANSLATE_NOOP("Window", "Previous Records");
inline constexpr const char* kNext = QT_TRANSLATE_NOOP("Window", "Next Records");
inline constexpr const char* kFirst = QT_TRANSLATE_NOOP("Window", "First Records");
inline constexpr const char* kLast = QT_TRANSLATE_NOOP("Window", "Last Records (reads to the end of the table)");
inline constexpr const char* kDeletedToggle = QT_TRANSLATE_NOOP("Window", "Deleted rows");
// The toggle switches the grid between live rows and deleted ones; its tooltip spells that out.
inline constexpr const char* kDeletedToggleTip =
    QT_TRANSLATE_NOOP("Window", "Show the rows deleted but still in the table's files instead of its live rows");
inline constexpr const char* kDeletedRowTip = QT_TRANSLATE_NOOP("Window", "A deleted row, still in the table's files");

inline constexpr const char* kAnotherInstance = QT_TRANSLATE_NOOP("Window", "Another instance of application is already running");
inline constexpr const char* kStopToContinue = QT_TRANSLATE_NOOP("Window", "Please stop the running process to continue the process.");
// Shares its entry with kExportCsv for the same reason as kAbout, so the dialog title and the
// button always read the same.
inline constexpr const char* kExportCsvTitle = QT_TRANSLATE_NOOP("Window", "Export to CSV");
inline constexpr const char* kExportRows = QT_TRANSLATE_NOOP("Window", "Rows");
inline constexpr const char* kExportEncoding = QT_TRANSLATE_NOOP("Window", "Encoding");
inline constexpr const char* kExportPage = QT_TRANSLATE_NOOP("Window", "The rows shown");
inline constexpr const char* kExportWholeTable = QT_TRANSLATE_NOOP("Window", "The whole table");
// These two labels only name the choices.
inline constexpr const char* kExportUtf16 = QT_TRANSLATE_NOOP("Window", "UTF-16 (little-endian)");
inline constexpr const char* kExportUtf8 = QT_TRANSLATE_NOOP("Window", "UTF-8");
// Qt file dialog filter syntax: a description followed by patterns in parentheses. A translation
// must keep the patterns, or the dialog stops filtering by them.
inline constexpr const char* kCsvFiles = QT_TRANSLATE_NOOP("Window", "CSV files (*.csv)");
inline constexpr const char* kManualTitle = QT_TRANSLATE_NOOP("Window", "Tavrin MySQL Database Repair: manual");
// Ends in ": " because the caller appends the path after translating. A translation has to keep a
// separator at its end, or the path runs into the words.
inline constexpr const char* kManualMissing = QT_TRANSLATE_NOOP("Window", "The manual is missing: ");
inline constexpr const char* kStopToClose = QT_TRANSLATE_NOOP("Window", "Please stop the running process to close the application.");
inline constexpr const char* kConfirmClose = QT_TRANSLATE_NOOP("Window", "Do you want to close the application?");
inline constexpr const char* kSelectToSave = QT_TRANSLATE_NOOP("Window", "Please select folder to save the database");
// Same pattern as kManualMissing: the path follows the translated text, so the trailing separator
// matters.
inline constexpr const char* kLogFilePath = QT_TRANSLATE_NOOP("Window", "Log file path : ");

// The scan settings dialog.
inline constexpr const char* kSettingsTitle = QT_TRANSLATE_NOOP("Window", "Select Database File");
inline constexpr const char* kDatabaseGroup = QT_TRANSLATE_NOOP("Window", "Select MySQL Database File:");
inline constexpr const char* kTemporaryGroup = QT_TRANSLATE_NOOP("Window", "Select Temporary Path:");
inline constexpr const char* kLogGroup = QT_TRANSLATE_NOOP("Window", "Select Log File Path:");
inline constexpr const char* kBrowseDatabase = QT_TRANSLATE_NOOP("Window", "Select location to choose database file.");
inline constexpr const char* kBrowseTemporary = QT_TRANSLATE_NOOP("Window", "Select location for temporary path.");
inline constexpr const char* kBrowseLog = QT_TRANSLATE_NOOP("Window", "Select location to save Log file.");
// Long source split over two lines. The macro still receives a single literal, so extraction sees
// the whole sentence.
inline constexpr const char* kDefinitionsGroup =
    QT_TRANSLATE_NOOP("Window", "CREATE TABLE statements for tables whose .frm is gone (optional):");
inline constexpr const char* kBrowseDefinitions = QT_TRANSLATE_NOOP("Window", "Select a SQL file with CREATE TABLE statements");
// Two filters joined by ";;", the file dialog's separator. A translation must keep the separator
// and the patterns, or the second filter disappears.
inline constexpr const char* kSqlFiles = QT_TRANSLATE_NOOP("Window", "SQL files (*.sql);;All files (*)");

// Deliberately left unmarked, so no translator is ever asked to change the version string.
inline constexpr const char* kVersion = "v1.0";

// The About dialog. The addresses are the team's to fill in before a release.
inline constexpr const char* kRightsHolder = QT_TRANSLATE_NOOP("Window", "Copyright \u00A9 2026 the Tavrin developers");
// Marked for translation like the other About texts, so the licence line can appear in the user's
// language.
inline constexpr const char* kLicence = QT_TRANSLATE_NOOP("Window", "Licensed under the MIT licence.");
inline constexpr const char* kPurpose = QT_TRANSLATE_NOOP("Window", "Recovers the tables of MySQL and MariaDB data folders without a server.");
inline constexpr const char* kWebsiteTip = QT_TRANSLATE_NOOP("Window", "Company website");
inline constexpr const char* kSupportTip = QT_TRANSLATE_NOOP("Window", "Support email address");
inline constexpr const char* kSalesTip = QT_TRANSLATE_NOOP("Window", "Sales email address");
// The link targets are unmarked, so no translation can change where they point; only their
// tooltips above are translated.
inline constexpr const char* kWebsiteUrl = "https://tavrin.example/";
inline constexpr const char* kSupportUrl = "mailto:support@tavrin.example";
inline constexpr const char* kSalesUrl = "mailto:sales@tavrin.example";

}  // namespace tavrin::ui::texts
