/*
 * Holds the user-facing messages as constexpr C strings, grouped by the dialog or stage that uses
 * them. Many are fragments to be joined with paths, names, counts or reasons, so their leading and
 * trailing spaces, colons and semicolons are part of how they join and must be kept when a text is
 * changed.
 */
#pragma once
// The texts the session shows and logs, each in one place.

namespace tavrin::texts {

inline constexpr const char* kCaption = "Tavrin MySQL Database Repair";
inline constexpr const char* kWaitForRunningProcess = "Please wait for the running process.";

// The scan settings dialog.
inline constexpr const char* kInvalidDatabasePath = "Please select valid database file path to continue the recovery process.";
inline constexpr const char* kInvalidDatabaseFolder = "Please select valid MySQL database folder";
inline constexpr const char* kInvalidTemporaryPath = "Please select valid temporary file path to continue the recovery process.";
inline constexpr const char* kInvalidLogPath = "Please select valid Log file path to continue the recovery process.";
inline constexpr const char* kLogInDatabaseFolder =
    "The log file path lies in the database folder, which is only read. Please select another log file path.";

// Open and the scan.
inline constexpr const char* kFileSelected = " File is selected for recovery....";
// Ends with a tab rather than a space, so whatever is written after it is set off by a tab.
inline constexpr const char* kDatabaseFilePath = "MySql database File Path:\t";
inline constexpr const char* kFindingDatabases = "Finding Database and tables";
inline constexpr const char* kProcessingIbdata = "Processing ibdata1 File";
// Starts with a colon and a space, so the text before it needs no punctuation of its own.
inline constexpr const char* kDeletedRowsOf = ": deleted rows";
// Has a space at each end, so it can sit directly between two other pieces of text.
inline constexpr const char* kReadBy = " is read by ";
// The singular form of the next line. Both forms start with a space so that a number can be
// written directly before them.
inline constexpr const char* kLostTableFound = " lost table found: see the database lost+found";
inline constexpr const char* kLostTablesFound = " lost tables found: see the database lost+found";
inline constexpr const char* kIbdataCannotOpen = "ibdata1 File cannot be open";
// Is worded as a yes/no question, unlike the plain error on the line before it.
inline constexpr const char* kBrowseIbdata = "Ibdata1File Cannot be opened.Do you want to browse ibdata1 File Manually?";
inline constexpr const char* kBrowsedIbdataCannotOpen = "Manually browse ibdata1 File cannot be open";
inline constexpr const char* kPassedOver = " was passed over: ";  // after a path, before the reason
// A short form of the next line's message. The two differ in wording and capitals, so each keeps
// its own constant.
inline constexpr const char* kScanningCompletedLine = "scanning completed.";
inline constexpr const char* kScanningCompleted = "Scanning completed for selected database file(s)";
inline constexpr const char* kScanningStopped = "Scanning stopped.";
inline constexpr const char* kInitialOutputLine = "select database file to continue the recovery process.";
inline constexpr const char* kInitialCaption = "Select MySQL database file to continue the recovery process.";
inline constexpr const char* kConfirmStop = "Are you sure to stop the running process?";

// Clicks and pages.
inline constexpr const char* kPleaseWaitWhile = "Please wait while ";
// Starts with a space, and kPleaseWaitWhile ends with one, so the two can frame a folder name.
inline constexpr const char* kFolderIsScanning = " folder is scanning.";
inline constexpr const char* kScanningProcessCompleted = "Scanning process completed.";
inline constexpr const char* kNoMoreRecords = "No more records in table";

// The CSV export.
inline constexpr const char* kSelectDatabaseFirst = "Please select database file to scan records.";
inline constexpr const char* kSelectTableToSave = "Please select the table from tree which you want to save";
inline constexpr const char* kFileCannotBeCreated = "File cannot be created.";
inline constexpr const char* kFileSaved = "File saved successfully.";
inline constexpr const char* kExporting = "Exporting ";
// What a table without a definition needs, said alike by the command line and the window.
inline constexpr const char* kGiveDefinitions =
    "give --definitions FILE.sql (in the window: the definitions file of Open) with its CREATE TABLE statement";
// Ends with a space so the table's name can follow directly.
inline constexpr const char* kWalkingToTheEnd = "Reading to the last page of ";
inline constexpr const char* kExportStopped = "the export was stopped";
// Starts with a colon and a space, so it continues a message that names what was refused.
inline constexpr const char* kNotIntoDataFolder = ": nothing is written into the folder being recovered.";

// Only a prefix, ending in an underscore, so whatever is appended to it follows without a space.
inline constexpr const char* kLogNamePrefix = "TavrinMySQLDBRec_log_";
// The folder, under the temporary folder, of the values kept apart.
inline constexpr const char* kKeptApartFolder = "blobdata";

// The save options dialog.
inline constexpr const char* kSaveDialogTitle = "Save Database";
inline constexpr const char* kChooseSavingMode = "Choose the saving mode and click OK button to continue the process";
inline constexpr const char* kEnterServerName = "Please enter Server name.";
inline constexpr const char* kEnterUserName = "Please enter user name.";
inline constexpr const char* kEnterPortNumber = "Please enter port number.";
inline constexpr const char* kConnectionSuccessful = "Connection is successful";
inline constexpr const char* kTestConnectionUnsuccessful =
    "Test connection is unsuccessful.Saving in database cannot be done.";
inline constexpr const char* kSelectDestinationFolder = "Please select valid destination folder path.";
inline constexpr const char* kChooseFolder = "Please choose a folder.";

// Saving from the window.
inline constexpr const char* kSaving = "Saving ";
// Has the same wording as kNothingToCheck. They are kept apart so that each can change on its own.
inline constexpr const char* kNothingToSave = "None of the checked items is a table, a view or a trigger.";
inline constexpr const char* kSaveCompleted = "Saving completed: ";
// Has spaces at both ends, to sit between two counts.
inline constexpr const char* kObjectsSavedOf = " objects saved whole of ";
inline constexpr const char* kSavingStopped = "Saving stopped.";
// Checking from the window.
inline constexpr const char* kNothingToCheck = "None of the checked items is a table, a view or a trigger.";
inline constexpr const char* kChecking = "Checking ";
inline constexpr const char* kCheckCompleted = "Check completed: ";
inline constexpr const char* kCheckStopped = "Check stopped: ";
// Sits between two counts, like kCheckedOf on the next line. Both pieces have spaces at both ends.
inline constexpr const char* kSoundOf = " sound of ";
inline constexpr const char* kCheckedOf = " checked of ";

// The status line of the table shown.
inline constexpr const char* kStatusNoRows = "no rows";
// The status line is assembled from the pieces below. kStatusOf and kStatusOfAtLeast are
// alternatives, the second for a total given only as a lower bound.
inline constexpr const char* kStatusRows = "rows ";
inline constexpr const char* kStatusOf = " of ";
inline constexpr const char* kStatusOfAtLeast = " of at least ";
inline constexpr const char* kStatusMoreDamage = ", and more";
inline constexpr const char* kStatusSeeOutput = " (see Output)";
inline constexpr const char* kSaveFailed = "Saving failed for some objects: ";
inline constexpr const char* kMoreInOutput = " more; see Output";
inline constexpr const char* kReplaceScripts = "Replace the scripts that exist?";

// Saving: the outcome of each object.
inline constexpr const char* kExistsOnTarget = "it exists on the target and is left as it is";
inline constexpr const char* kDatabaseNotSaved = "its database could not be saved";
inline constexpr const char* kSaveStopped = "the save was stopped";
// Starts with a space so that a script's name can go directly before it; the next line is built
// the same way.
inline constexpr const char* kScriptExists = " exists already";
inline constexpr const char* kScriptNotWritten = " was not written: the save was stopped";
inline constexpr const char* kAfterRows = "after ";
// The compiler joins the two adjacent literals into one string, so the space at the end of the
// first literal is what separates the two clauses.
inline constexpr const char* kNoLoadData =
    "the server does not take LOAD DATA LOCAL INFILE (its local_infile is off): the rows go as INSERT statements, "
    "which take longer";
inline constexpr const char* kBinaryLogKept =
    "the save could not be kept out of the server's binary log, which it goes into as usual: ";
// Starts with a semicolon, so it extends a message that is already complete.
inline constexpr const char* kLeftPartialOnServer =
    "; the table stays on the server with the rows sent: drop it (or save with --replace) before saving it again";
inline constexpr const char* kRowsColon = " rows: ";
inline constexpr const char* kRowsNotSaved = "its rows were not saved: ";
// Starts with a space so that a count of rows can precede it.
inline constexpr const char* kSavedWithoutValue =
    " rows saved with NULL for a value kept apart from the row that could not be read";
inline constexpr const char* kReads = "it reads ";
// Starts with a comma, so it follows a name written after kReads.
inline constexpr const char* kWhichWasNotSaved = ", which was not saved";
// Ends with a space for the table name, and kWasNotSaved on the next line starts with one to close
// the sentence.
inline constexpr const char* kItsTable = "its table ";
inline constexpr const char* kWasNotSaved = " was not saved";
// Starts with a space and an opening parenthesis, so it is appended as an aside after another
// message.
inline constexpr const char* kDefinerRefused =
    " (the target refuses the definer the object was made with: save as an account allowed to name another "
    "definer, such as one with the SET USER or SUPER privilege)";

}  // namespace tavrin::texts
