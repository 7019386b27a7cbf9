/*
 * Shows the open and save file dialogs through a replaceable provider, and falls back to a
 * QFileDialog when the provider is empty. Show picks the source and treats an empty path as
 * cancelled. For saves only, it adds the filter's extension to a file name that has none.
 */
#include "shell/file_dialogs.h"

#include <QFileDialog>

namespace {

QString SystemDialog(FileDialogKind kind, const QString& filter, QWidget* owner) {
  // The added "All Files(*)" pattern lets the user pick files that do not match the program's
  // filter.
  QFileDialog dialog(owner, QString(), QString(), filter + ";;All Files(*)");
  if (kind == FileDialogKind::kSave) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds it itself, so that it asks before replacing the file
    // of that name.
    dialog.setDefaultSuffix(FilterExtension(filter));
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  // A rejected dialog and an empty selection both give an empty path, which Show reads as
  // cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

// path with the filter's extension when its file name has none (a leading
// dot does not make one).
QString WithExtension(const QString& path, const QString& filter) {
  const QString extension = FilterExtension(filter);
  const QString name = path.mid(path.lastIndexOf('/') + 1);
  // "a.json" stays as it is, ".json" (dot at 0) becomes ".json.json", and a path ending in '/'
  // stays unchanged.
  if (extension.isEmpty() || name.isEmpty() || name.lastIndexOf('.') > 0) return path;
  return path + '.' + extension;
}

FileDialogProvider& Provider() {
  // Function-local static, created on first use and shared by every call.
  static FileDialogProvider provider;
  return provider;
}

bool Show(FileDialogKind kind, const QString& filter, QWidget* owner, QString& path) {
  const QString chosen =
      Provider() ? Provider()(kind, filter, owner) : SystemDialog(kind, filter, owner);
  if (chosen.isEmpty()) return false;
  path = kind == FileDialogKind::kSave ? WithExtension(chosen, filter) : chosen;
  return true;
}

}  // namespace

QString FilterExtension(const QString& filter) {
  const qsizetype star = filter.indexOf(QStringLiteral("*."));
  // A filter without "*." (a bare "*", say) gives an empty extension, so saves add nothing.
  if (star < 0) return {};
  qsizetype end = star + 2;
  while (end < filter.size() && (filter[end].isLetterOrNumber() || filter[end] == '_')) ++end;
  return filter.mid(star + 2, end - star - 2);
}

void SetFileDialogProvider(FileDialogProvider provider) { Provider() = std::move(provider); }

bool ShowOpenFileDialog(const QString& filter, QWidget* owner, QString& path) {
  return Show(FileDialogKind::kOpen, filter, owner, path);
}

bool ShowSaveFileDialog(const QString& filter, QWidget* owner, QString& path) {
  return Show(FileDialogKind::kSave, filter, owner, path);
}
