/*
 * Opens files and addresses with the desktop and asks the user for folders and files. Each request
 * first goes to a replaceable function object installed with setShellOpener, setFolderPicker or
 * setFilePicker, and falls back to QDesktopServices or QFileDialog when that object is empty.
 * Helpers beside them open the help file of the configured language, count selected rows in a
 * view, bring a window forward and escape ampersands in control texts.
 */
#include "desktop/desktop_utils.h"

#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/file_utils.h"
#include "core/language.h"
#include "desktop/message_box.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QSet>
#include <QWidget>

#include <utility>

namespace orv::desktop {
namespace {

// Created on first use and empty until a setter fills it; an empty object tests false, so the Qt
// fallback is taken.
ShellOpener& installedOpener() {
  static ShellOpener opener;
  return opener;
}
FolderPicker& installedFolderPicker() {
  static FolderPicker picker;
  return picker;
}
FilePicker& installedFilePicker() {
  static FilePicker picker;
  return picker;
}

}  // namespace

// The patterns blank-separated, as Qt's filters are.
QString fileDialogFilter(const QString& filterName, const QString& filterPattern) {
  // "Images" with "*.png;*.jpg;" gives "Images (*.png *.jpg)": empty pieces from doubled or
  // trailing semicolons are dropped.
  const QStringList patterns = filterPattern.split(u';', Qt::SkipEmptyParts);
  if (filterName.isEmpty() || patterns.isEmpty()) {
    return {};
  }
  return filterName + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

void setShellOpener(ShellOpener opener) {
  installedOpener() = std::move(opener);
}

QUrl shellOpenUrl(const QString& pathOrAddress) {
  // A leading slash marks a local path. fromLocalFile keeps characters such as '#' or spaces as
  // part of the path instead of reading them as address syntax. Anything else, a relative path
  // included, is parsed as an address.
  if (pathOrAddress.startsWith(u'/')) {
    return QUrl::fromLocalFile(pathOrAddress);
  }
  return QUrl(pathOrAddress, QUrl::TolerantMode);
}

void subShellOpen(const QString& pathOrAddress) {
  const QUrl url = shellOpenUrl(pathOrAddress);
  if (const ShellOpener& opener = installedOpener()) {
    opener(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

void setFolderPicker(FolderPicker picker) {
  installedFolderPicker() = std::move(picker);
}

void setFilePicker(FilePicker picker) {
  installedFilePicker() = std::move(picker);
}

QString fnctBrowseForFolder(const QString& title) {
  const FolderPickerRequest request{title};
  if (const FolderPicker& picker = installedFolderPicker()) {
    return picker(request);
  }
  return QFileDialog::getExistingDirectory(nullptr, title, QDir::homePath(), QFileDialog::ShowDirsOnly);
}

QString fnctOpenFileDialog(QWidget* owner, const QString& title, const QString& filterName,
                           const QString& filterPattern, QString& initialFolder) {
  // initialFolder is also written back to the caller, so an empty folder becomes gAppFolder for
  // later calls too.
  if (initialFolder.isEmpty()) {
    initialFolder = core::gAppFolder;
  }
  const FilePickerRequest request{title, filterName, filterPattern, initialFolder};
  QString chosen;
  if (const FilePicker& picker = installedFilePicker()) {
    chosen = picker(request);
  } else {
    chosen = QFileDialog::getOpenFileName(owner, title, initialFolder, fileDialogFilter(filterName, filterPattern));
  }
  // The pick is trimmed of surrounding blanks; a cancelled dialog gives an empty text.
  return chosen.trimmed();
}

void subOpenHelpFile() {
  const QString helpFile = core::gLanguagesList.colHelpFile.value(core::gConfiguration.Language.FILENAME);
  // The help folder of the application folder where it is now: the browser is given its path.
  const QString path = core::applicationFile(QStringLiteral("help")).path() + QLatin1Char('/') + helpFile;
  qint64 size = 0;
  // The file is opened only to test that a regular file can be read there; the help page itself is
  // opened by path through subShellOpen.
  const platform::ScopedFileHandle opened(
      platform::openRegularFileForRead(core::applicationSubfolderFile(QStringLiteral("help"), helpFile), size));
  if (!opened.isValid()) {
    showMessageBox({core::gLanguage.text(u"MSGBOX/ERRORS/HELP_FILE_NOT_FOUND") + QStringLiteral(" (") + path + u')',
                    {},
                    MessageIcon::Critical,
                    MessageButtons::Ok});
    return;
  }
  subShellOpen(path);
}

int isListViewItemSelected(const QAbstractItemView& view) {
  const QItemSelectionModel* selection = view.selectionModel();
  if (selection == nullptr) {
    return 0;
  }
  // selectedRows() counts only rows whose every cell is selected, which a view selecting
  // cells one by one never has.
  QSet<QPersistentModelIndex> rows;
  // Each selected cell is reduced to column 0 of its row, and the set keeps one per row: cells
  // (2,0), (2,3) and (5,1) give 2.
  for (const QModelIndex& index : selection->selectedIndexes()) {
    rows.insert(QPersistentModelIndex(index.siblingAtColumn(0)));
  }
  return static_cast<int>(rows.size());
}

void subSetForegroundWindow(QWidget* window) {
  if (window == nullptr) {
    return;
  }
  // The window is raised in the stacking order and then given input focus.
  window->raise();
  window->activateWindow();
}

QString fnctControlText(const QString& text) {
  // A single '&' would be taken as a shortcut marker and hidden, so "R&D" becomes "R&&D" and is
  // shown as "R&D".
  return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace orv::desktop
