/*
 * Shows the stored history as a one-selection, read-only list bound to model_, with a settings box
 * (keep history, the entry limit and Save) and a context menu below it. The constructor builds the
 * widgets and then Form_Load fills their texts, reads the configuration, replays the stored events
 * into the model and registers the panel through core::setHistoryWindowView. The destructor runs
 * Form_Unload, which withdraws that registration once. showHistoryMenu stores the clicked row in
 * menuRow_, and Open File and Open Folder act on that row. Clear empties the history file before
 * the model, and Save checks the limit field before writing it.
 */
#include "desktop/frm_history.h"

#include "core/app_info.h"
#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/formats.h"
#include "core/language.h"
#include "desktop/desktop_utils.h"
#include "desktop/history_actions.h"
#include "desktop/history_settings.h"
#include "desktop/item_view_keyboard.h"
#include "desktop/message_box.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::desktop {
namespace {

using core::gConfiguration;

// Smallest row height in pixels; a larger font wins, so a font 16 pixels high gives rows of 20.
constexpr int kRowHeight = 18;
// Also set as the header's smallest section size, so that stretching the last column cannot
// squeeze the icon column below it.
constexpr int kPictureColumnWidth = 19;

// Every visible caption comes from the language table by key, so Form_Load can rewrite them all at
// once.
QString historyText(QStringView name) {
  return core::gLanguage.text(name);
}

platform::FileInFolder appFile(const QString& name) {
  return core::applicationFile(name);
}

void showCritical(const QString& text) {
  showMessageBox({text, core::applicationTitle(), MessageIcon::Critical, MessageButtons::Ok});
}

}  // namespace

// buildControls must come first, because Form_Load sets the texts and values of the widgets it
// creates.
frmHistory::frmHistory(QWidget* parent) : ChildPanel(parent) {
  setObjectName(QStringLiteral("frmHistory"));
  buildControls();
  Form_Load();
}

// Form_Unload checks loaded_, so the registration is withdrawn at most once.
frmHistory::~frmHistory() {
  Form_Unload();
}

void frmHistory::buildControls() {
  fraContent_ = new QGroupBox(this);
  fraContent_->setObjectName(QStringLiteral("fraContent"));
  // The outline box of the list is the list's own frame: the frame that shows the list has
  // the focus is drawn over it.
  auto* outline = new QFrame(fraContent_);
  outline->setObjectName(QStringLiteral("txtHistoryList_OutLine"));

  flexHistoryList_ = new QTableView(outline);
  flexHistoryList_->setObjectName(QStringLiteral("flexHistoryList"));
  flexHistoryList_->setModel(&model_);
  flexHistoryList_->setFrameShape(QFrame::StyledPanel);
  flexHistoryList_->setFrameShadow(QFrame::Sunken);
  flexHistoryList_->horizontalHeader()->hide();
  flexHistoryList_->verticalHeader()->hide();
  // Fixed mode keeps every row at the default size set on the next line rather than fitting each
  // row to its content.
  flexHistoryList_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The designed height, or the font's when the text is larger.
  flexHistoryList_->verticalHeader()->setDefaultSectionSize(
      std::max(kRowHeight, flexHistoryList_->fontMetrics().height() + 4));
  flexHistoryList_->horizontalHeader()->setMinimumSectionSize(kPictureColumnWidth);
  flexHistoryList_->horizontalHeader()->setStretchLastSection(true);
  flexHistoryList_->setColumnWidth(HistoryListModel::kPictureColumn, kPictureColumnWidth);
  flexHistoryList_->setIconSize(QSize(16, 16));
  flexHistoryList_->setShowGrid(false);
  flexHistoryList_->setWordWrap(false);
  flexHistoryList_->setTextElideMode(Qt::ElideRight);
  // Rows are never edited in place; Enter and double click open the entry instead.
  flexHistoryList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  flexHistoryList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  flexHistoryList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Right clicks and the menu key emit customContextMenuRequested, which is wired to
  // showHistoryMenu below.
  flexHistoryList_->setContextMenuPolicy(Qt::CustomContextMenu);
  useItemViewByKeyboard(*flexHistoryList_);
  auto* outlineLayout = new QVBoxLayout(outline);
  outlineLayout->setContentsMargins(0, 0, 0, 0);
  outlineLayout->addWidget(flexHistoryList_);
  auto* contentLayout = new QVBoxLayout(fraContent_);
  contentLayout->addWidget(outline);

  fraParam_ = new QGroupBox(this);
  fraParam_->setObjectName(QStringLiteral("fraParam"));
  chkKeepHistory_ = new QCheckBox(fraParam_);
  chkKeepHistory_->setObjectName(QStringLiteral("chkKeepHistory"));
  lblMaxHistoryEntry_ = new QLabel(fraParam_);
  lblMaxHistoryEntry_->setObjectName(QStringLiteral("lblMaxHistoryEntry"));
  txtMaxHistoryEntry_ = new QLineEdit(fraParam_);
  txtMaxHistoryEntry_->setObjectName(QStringLiteral("txtMaxHistoryEntry"));
  // Wide enough for ten digits plus 12 pixels of frame and margin, so a long limit still shows
  // whole.
  txtMaxHistoryEntry_->setMaximumWidth(
      txtMaxHistoryEntry_->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
  // The label's mnemonic sends the focus to the field.
  lblMaxHistoryEntry_->setBuddy(txtMaxHistoryEntry_);
  cmdSaveHistoryParam_ = new QPushButton(fraParam_);
  cmdSaveHistoryParam_->setObjectName(QStringLiteral("cmdSaveHistoryParam"));
  // The check box above the number and Save: in one row they need more width than a small
  // screen with larger text has.
  auto* numberRow = new QHBoxLayout;
  numberRow->addWidget(lblMaxHistoryEntry_);
  numberRow->addWidget(txtMaxHistoryEntry_);
  numberRow->addSpacing(12);
  numberRow->addWidget(cmdSaveHistoryParam_);
  numberRow->addStretch();
  auto* paramLayout = new QVBoxLayout(fraParam_);
  paramLayout->addWidget(chkKeepHistory_, 0, Qt::AlignLeft);
  paramLayout->addLayout(numberRow);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fraContent_, 1);
  layout->addWidget(fraParam_);
  // Tab goes from the list to the check box, then the field, then Save.
  setTabOrder(flexHistoryList_, chkKeepHistory_);
  setTabOrder(chkKeepHistory_, txtMaxHistoryEntry_);
  setTabOrder(txtMaxHistoryEntry_, cmdSaveHistoryParam_);

  mnuHistoryList_ = new QMenu(this);
  mnuHistoryList_->setObjectName(QStringLiteral("mnuHistoryList"));
  // The actions start without text; Form_Load gives them their translated captions.
  mnuHistoryList_OpenFile_ = mnuHistoryList_->addAction(QString());
  mnuHistoryList_OpenFile_->setObjectName(QStringLiteral("mnuHistoryList_OpenFile"));
  mnuHistoryList_OpenFolder_ = mnuHistoryList_->addAction(QString());
  mnuHistoryList_OpenFolder_->setObjectName(QStringLiteral("mnuHistoryList_OpenFolder"));
  separator1_ = mnuHistoryList_->addSeparator();
  separator1_->setObjectName(QStringLiteral("separator1"));
  mnuHistoryList_Clear_ = mnuHistoryList_->addAction(QString());
  mnuHistoryList_Clear_->setObjectName(QStringLiteral("mnuHistoryList_Clear"));

  connect(flexHistoryList_, &QWidget::customContextMenuRequested, this, &frmHistory::showHistoryMenu);
  // A double click, or Enter on the current row (the event filter). Not the view's
  // activation: desktops set to open on one click activate on a single click, and a click
  // that only chooses a row would open a file.
  connect(flexHistoryList_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) {
      openEvent(model_.rowAt(index.row()));
    }
  });
  // The filter opens the current row on Enter; see eventFilter.
  flexHistoryList_->installEventFilter(this);
  connect(mnuHistoryList_OpenFile_, &QAction::triggered, this, [this] {
    // menuRow_ is filled only when the menu opens and emptied by Clear, so the action does nothing
    // before that.
    if (menuRow_) {
      openEvent(*menuRow_);
    }
  });
  connect(mnuHistoryList_OpenFolder_, &QAction::triggered, this, &frmHistory::mnuHistoryList_OpenFolder_Click);
  connect(mnuHistoryList_Clear_, &QAction::triggered, this, &frmHistory::mnuHistoryList_Clear_Click);
  // Any edit of either setting enables Save; a successful save disables it again.
  connect(txtMaxHistoryEntry_, &QLineEdit::textChanged, cmdSaveHistoryParam_,
          [this] { cmdSaveHistoryParam_->setEnabled(true); });
  connect(chkKeepHistory_, &QCheckBox::clicked, cmdSaveHistoryParam_,
          [this] { cmdSaveHistoryParam_->setEnabled(true); });
  connect(cmdSaveHistoryParam_, &QPushButton::clicked, this, &frmHistory::cmdSaveHistoryParam_Click);
  txtMaxHistoryEntry_->installEventFilter(this);
}

void frmHistory::Form_Load() {
  fraContent_->setTitle(fnctControlText(historyText(u"HISTORY_FORM/FRAMES/CONTENT")));
  fraParam_->setTitle(fnctControlText(historyText(u"HISTORY_FORM/FRAMES/PARAM")));
  chkKeepHistory_->setText(fnctControlText(historyText(u"HISTORY_FORM/CHECKBOX/KEEP_HISTORY")));
  lblMaxHistoryEntry_->setText(fnctControlText(historyText(u"HISTORY_FORM/LABELS/MAX_ENTRY") + QStringLiteral(" :")));
  cmdSaveHistoryParam_->setText(fnctControlText(historyText(u"HISTORY_FORM/BUTTONS/SAVE")));
  mnuHistoryList_OpenFile_->setText(fnctControlText(historyText(u"HISTORY_FORM/MENUS/OPEN_FILE")));
  mnuHistoryList_OpenFolder_->setText(fnctControlText(historyText(u"HISTORY_FORM/MENUS/OPEN_FOLDER")));
  mnuHistoryList_Clear_->setText(fnctControlText(historyText(u"HISTORY_FORM/MENUS/CLEAR_LIST")));
  fraContent_->setAccessibleName(historyText(u"HISTORY_FORM/FRAMES/CONTENT"));
  flexHistoryList_->setAccessibleName(historyText(u"HISTORY_FORM/FRAMES/CONTENT"));
  fraParam_->setAccessibleName(historyText(u"HISTORY_FORM/FRAMES/PARAM"));
  chkKeepHistory_->setAccessibleName(historyText(u"HISTORY_FORM/CHECKBOX/KEEP_HISTORY"));
  txtMaxHistoryEntry_->setAccessibleName(historyText(u"HISTORY_FORM/LABELS/MAX_ENTRY"));
  cmdSaveHistoryParam_->setAccessibleName(historyText(u"HISTORY_FORM/BUTTONS/SAVE"));

  chkKeepHistory_->setChecked(gConfiguration.History.KEEP_HISTORY);
  txtMaxHistoryEntry_->setText(QString::number(gConfiguration.History.MAX_ENTRY));

  // Rebuilds the rows from the stored events, holding no more than the configured limit.
  model_.replay(core::gHistoryLists.events, gConfiguration.History.MAX_ENTRY);
  if (model_.rowCount() > 0) {
    // Row 0 becomes current so the keyboard has a starting row; an empty list keeps no current
    // index.
    flexHistoryList_->setCurrentIndex(model_.index(0, HistoryListModel::kLineColumn));
  }
  flexHistoryList_->setColumnWidth(HistoryListModel::kPictureColumn, kPictureColumnWidth);

  core::setHistoryWindowView(this);
  gConfiguration.AppState.blnHistoryFormLoaded = true;
  // Must come after the setText above, because that setText emits textChanged, which enables Save.
  cmdSaveHistoryParam_->setEnabled(false);
  // Records History as the shown panel, which ShowMenuAndLastChildForm reads to reopen this panel.
  gConfiguration.AppDisplay.gShownMainPanel = static_cast<int>(MainPanel::History);
  loaded_ = true;
}

void frmHistory::Form_Unload() {
  // A second unload, or one that follows a failed load, does nothing.
  if (!loaded_) {
    return;
  }
  loaded_ = false;
  gConfiguration.AppState.blnHistoryFormLoaded = false;
  core::setHistoryWindowView(nullptr);
}

void frmHistory::AddEntryInHistoryList(core::HistoryEventType type, const QString& ipAddress, const QDateTime& date,
                                       const QString& text, bool isNew) {
  // The date is formatted before it is stored; row 0 becomes current only when addEntry reports
  // true.
  if (model_.addEntry({type, ipAddress, core::fnctFormatDate(date), text, isNew}, gConfiguration.History.MAX_ENTRY)) {
    flexHistoryList_->setCurrentIndex(model_.index(0, HistoryListModel::kLineColumn));
  }
}

void frmHistory::showHistoryMenu(const QPoint& position) {
  // An empty list offers no menu, not even Clear.
  if (model_.rowCount() == 0) {
    return;
  }
  // A right click on a row makes that row current, while a click on empty space keeps the current
  // row.
  const QModelIndex under = flexHistoryList_->indexAt(position);
  if (under.isValid()) {
    flexHistoryList_->setCurrentIndex(under);
  }
  const QModelIndex current = flexHistoryList_->currentIndex();
  if (!current.isValid()) {
    return;
  }
  // Highlights the whole row the menu will act on.
  flexHistoryList_->selectRow(current.row());
  // The row is kept here so that the menu's actions use the row chosen when the menu opened, even
  // if the current row changes meanwhile.
  menuRow_ = model_.rowAt(current.row());
  const HistoryMenuLayout layout = fnctHistoryMenuLayout(menuRow_->type);
  mnuHistoryList_OpenFile_->setVisible(layout.openFile);
  mnuHistoryList_OpenFolder_->setVisible(layout.openFolder);
  // The separator goes with Open Folder, so Clear never sits under a lone divider.
  separator1_->setVisible(layout.openFolder);
  // The default action is the one QMenu draws in bold; it depends on the row's event type.
  switch (layout.defaultItem) {
    case HistoryMenuDefault::OpenFile:
      mnuHistoryList_->setDefaultAction(mnuHistoryList_OpenFile_);
      break;
    case HistoryMenuDefault::OpenFolder:
      mnuHistoryList_->setDefaultAction(mnuHistoryList_OpenFolder_);
      break;
    case HistoryMenuDefault::Clear:
      mnuHistoryList_->setDefaultAction(mnuHistoryList_Clear_);
      break;
  }
  // Without a pointer position (the menu key), the menu opens beside the current row.
  const QPoint at = under.isValid() ? position : flexHistoryList_->visualRect(current).center();
  mnuHistoryList_->popup(flexHistoryList_->viewport()->mapToGlobal(at));
}

void frmHistory::openEvent(const HistoryRow& row) {
  // An empty path means the event type has nothing to open, and then nothing happens.
  const QString path = fnctHistoryPathToOpen(row.type, row.text);
  if (!path.isEmpty()) {
    subShellOpen(path);
  }
}

void frmHistory::mnuHistoryList_OpenFolder_Click() {
  if (!menuRow_) {
    return;
  }
  const QString folder = fnctHistoryFolderToOpen(menuRow_->type, menuRow_->text);
  if (!folder.isEmpty()) {
    subShellOpen(folder);
  }
}

void frmHistory::mnuHistoryList_Clear_Click() {
  // The file is cleared first, and the rows are removed only on success, so after a failed write
  // the list still matches the file.
  const platform::WriteResult result = core::subClearHistory(appFile(QStringLiteral("history.xml")));
  if (!result.ok) {
    showCritical(fnctHistoryClearFailureText(result));
    return;
  }
  model_.clear();
  // After Clear, Open File and Open Folder do nothing until the menu is opened on a new row.
  menuRow_.reset();
}

void frmHistory::validateMaxHistoryEntry() {
  // A refused entry falls back to the stored limit: with MAX_ENTRY 50, typing "abc" puts "50" back
  // in the field.
  const std::optional<int> value = fnctParseMaxHistoryEntry(txtMaxHistoryEntry_->text());
  const QString text = QString::number(value.value_or(gConfiguration.History.MAX_ENTRY));
  // The text is rewritten only when it differs, because setText emits textChanged and so enables
  // Save.
  if (txtMaxHistoryEntry_->text() != text) {
    txtMaxHistoryEntry_->setText(text);
  }
}

bool frmHistory::eventFilter(QObject* watched, QEvent* event) {
  if (watched == flexHistoryList_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const QModelIndex current = flexHistoryList_->currentIndex();
    // Enter on a valid current row opens it and is consumed, so the view does not handle it too.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()) {
      openEvent(model_.rowAt(current.row()));
      return true;
    }
  }
  if (watched == txtMaxHistoryEntry_) {
    // Leaving the field by any means applies the same check as Enter and Save.
    if (event->type() == QEvent::FocusOut) {
      validateMaxHistoryEntry();
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        validateMaxHistoryEntry();
        // Focus moves to Save only when there is something to save; in both cases Enter is
        // consumed.
        if (cmdSaveHistoryParam_->isEnabled()) {
          cmdSaveHistoryParam_->setFocus(Qt::TabFocusReason);
        }
        return true;
      }
      if (key == Qt::Key_Escape) {
        // Escape puts the stored limit back and moves the focus to the check box.
        txtMaxHistoryEntry_->setText(QString::number(gConfiguration.History.MAX_ENTRY));
        chkKeepHistory_->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
  }
  // Every other event, and every other watched object, goes on to the base class.
  return ChildPanel::eventFilter(watched, event);
}

void frmHistory::cmdSaveHistoryParam_Click() {
  // The check of the field runs here too: a Save reached without leaving the field must
  // not store a limit the field would refuse.
  validateMaxHistoryEntry();
  const int maxEntry = fnctParseMaxHistoryEntry(txtMaxHistoryEntry_->text()).value_or(gConfiguration.History.MAX_ENTRY);
  const platform::WriteResult result =
      subSaveHistoryParam(chkKeepHistory_->isChecked(), maxEntry, appFile(QStringLiteral("config.xml")));
  // A limit of -1 leaves the rows as they are; any other value trims the list to that count before
  // the write result is checked.
  if (maxEntry != -1) {
    model_.trimTo(maxEntry);
  }
  if (!result.ok) {
    showCritical(fnctHistorySettingsFailureText(result));
    return;
  }
  // Save stays enabled after a failed write, so the user can try again.
  cmdSaveHistoryParam_->setEnabled(false);
}

}  // namespace orv::desktop
