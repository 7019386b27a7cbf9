#pragma once
// The open-file and save-file dialogs of every import and export, with the
// program's filters. The dialogs come from a provider that tests replace, so
// nothing ever blocks a test.

#include <QString>
#include <functional>

class QWidget;

// The filters in use ("description" and pattern).
inline constexpr char kProfileFilter[] = "Profile Files(*.json)";
inline constexpr char kMacroFilter[] = "Macro Files(*.mac)";
inline constexpr char kShootFilter[] = "Shoot Files(*.shoot)";
inline constexpr char kPictureFilter[] = "Pictures(*.png)";

enum class FileDialogKind { kOpen, kSave };

// Shows the dialog and returns the chosen path, or an empty text when cancelled.
using FileDialogProvider =
    std::function<QString(FileDialogKind kind, const QString& filter, QWidget* owner)>;

// Replaces the provider (an empty function restores the system dialogs).
void SetFileDialogProvider(FileDialogProvider provider);

// True with the chosen path, false when cancelled. A save path whose file
// name has no extension gets the filter's (".json", ".mac", ".shoot"), so
// that the file shows in the matching open dialog.
bool ShowOpenFileDialog(const QString& filter, QWidget* owner, QString& path);
bool ShowSaveFileDialog(const QString& filter, QWidget* owner, QString& path);

// The extension of a filter's first pattern without its dot ("json" for
// "Profile Files(*.json)"), empty when it has none.
QString FilterExtension(const QString& filter);
