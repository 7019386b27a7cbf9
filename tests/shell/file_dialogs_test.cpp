// The save dialogs of the exports add the filter's extension when the user
// typed none, so that the exported file shows in the import dialog.

#include "shell/file_dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(FileDialogs, ASavePathWithoutExtensionGetsTheFiltersOne) {
  struct Case {
    const char* filter;
    FileDialogKind kind;
    QString chosen;
    QString path;
  };
  const Case cases[] = {
      {kProfileFilter, FileDialogKind::kSave, "/home/u/export_profile1",
       "/home/u/export_profile1.json"},
      {kMacroFilter, FileDialogKind::kSave, "/home/u/jump", "/home/u/jump.mac"},
      {kShootFilter, FileDialogKind::kSave, "/home/u/rifle", "/home/u/rifle.shoot"},
      // A leading dot is no extension; a dot in a folder name neither.
      {kProfileFilter, FileDialogKind::kSave, "/home/u/.work", "/home/u/.work.json"},
      {kProfileFilter, FileDialogKind::kSave, "/home/u.v2/work", "/home/u.v2/work.json"},
      // An extension the user typed stays, whichever it is.
      {kProfileFilter, FileDialogKind::kSave, "/home/u/work.JSON", "/home/u/work.JSON"},
      {kMacroFilter, FileDialogKind::kSave, "/home/u/jump.txt", "/home/u/jump.txt"},
      // An import opens what was chosen.
      {kProfileFilter, FileDialogKind::kOpen, "/home/u/export_profile1", "/home/u/export_profile1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    SetFileDialogProvider([&](FileDialogKind kind, const QString& filter, QWidget*) {
      EXPECT_EQ(kind, c.kind);
      EXPECT_EQ(filter, QString(c.filter));
      return c.chosen;
    });
    QString path;
    const bool chosen = c.kind == FileDialogKind::kSave
                            ? ShowSaveFileDialog(c.filter, nullptr, path)
                            : ShowOpenFileDialog(c.filter, nullptr, path);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(path, c.path);
  }
  // Cancelled: no path, not even an extension.
  SetFileDialogProvider([](FileDialogKind, const QString&, QWidget*) { return QString(); });
  QString path;
  EXPECT_FALSE(ShowSaveFileDialog(kProfileFilter, nullptr, path));
  EXPECT_TRUE(path.isEmpty());
  SetFileDialogProvider({});
}

}  // namespace
