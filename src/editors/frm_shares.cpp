/*
 * The shares panel: a list of the configured shares beside an editor for one share, with its
 * server path, local path, the accounts it is restricted to and the kinds of files it shows.
 * Selecting a single share calls loadShare, which fills the editor while filling_ is set so that
 * the edit handlers ignore those changes. Edits and selections go to buttons_, which decides
 * whether Add, Modify and Remove are enabled, and applyButtons copies that to the buttons. Add,
 * Modify, Remove and folder drops change gConfiguration.Shared through helper functions, then the
 * list is refilled and the editor emptied. The context menu's view options write
 * gConfiguration.AppDisplay and rebuild the list.
 */
#include "editors/frm_shares.h"

#include "core/configuration.h"
#include "core/language.h"
#include "desktop/desktop_utils.h"
#include "desktop/frm_main.h"
#include "desktop/frm_menu.h"
#include "desktop/item_view_keyboard.h"
#include "desktop/message_box.h"
#include "editors/visible_check_delegate.h"
#include "net/usr_socket.h"
#include "platform/async_socket.h"
#include "server/server_engine.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orv::editors {
namespace {

using core::gConfiguration;
using core::gLanguage;

// Each list item keeps its key (a share's or an account's) under kKeyRole; share items also keep
// their picture number under kIconRole, 1-based into shareIcons_.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;

QString languageText(QStringView name) {
  return gLanguage.text(name);
}

// Runs a function on the events of one object; the function says whether it took the
// event.
class EventHook : public QObject {
 public:
  // The hook is a child of the watched object, so it is deleted with it and nobody has to keep a
  // pointer to it.
  EventHook(QObject* watched, std::function<bool(QEvent*)> handler) : QObject(watched), handler_(std::move(handler)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    static_cast<void>(watched);
    // Returning true stops the event before it reaches the watched object; false lets it through
    // unchanged.
    return handler_(event);
  }

 private:
  std::function<bool(QEvent*)> handler_;
};

// Takes the drags that carry addresses (files and folders from the file manager) and hands
// their drop to the function.
void acceptUrlDrops(QWidget* target, std::function<void(const QList<QUrl>&)> dropped) {
  target->setAcceptDrops(true);
  // The handler owns the moved function; the hook lives as long as target.
  new EventHook(target, [dropped = std::move(dropped)](QEvent* event) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // Drag-enter and drag-move events both derive from QDropEvent, so one cast serves both
        // cases.
        auto* drag = static_cast<QDropEvent*>(event);
        if (!drag->mimeData()->hasUrls()) {
          // A drag without addresses is left to the target's own handling, so for example plain
          // text can still be dropped into a line edit.
          return false;
        }
        // A copy action tells the source that nothing is to be moved away from it.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls()) {
          return false;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The drop is accepted before the function runs, so a message box opened by the function
        // does not leave the drag pending.
        dropped(drop->mimeData()->urls());
        return true;
      }
      default:
        return false;
    }
  });
}

// The folder of the share list with what distinguishes a restricted share (a padlock) and a
// missing folder (a red cross) painted on it.
std::array<QIcon, 3> makeShareIcons(const QStyle* style) {
  // The drawing coordinates below assume a 32 pixel picture; the list shows it at 32 in icon view
  // and scales it to 16 in list view.
  constexpr int kSize = 32;
  const QPixmap folder = style->standardIcon(QStyle::SP_DirIcon).pixmap(kSize, kSize);
  QPixmap restricted = folder;
  {
    QPainter painter(&restricted);
    painter.setRenderHint(QPainter::Antialiasing);
    // The padlock: a brown shackle, the upper half of an ellipse (Qt angles in sixteenths of a
    // degree, 0 to 180*16), then a yellow body below it.
    painter.setPen(QPen(QColor(0x60, 0x40, 0x10), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRect(17, 12, 10, 12), 0, 180 * 16);
    painter.setBrush(QColor(0xE0, 0xA0, 0x20));
    painter.drawRect(QRect(15, 18, 14, 11));
  }
  QPixmap missing = folder;
  {
    QPainter painter(&missing);
    painter.setRenderHint(QPainter::Antialiasing);
    // A thick red cross over the lower right quarter, from (14,14) to (29,29) and back across.
    painter.setPen(QPen(QColor(0xD0, 0x20, 0x20), 4));
    painter.drawLine(14, 14, 29, 29);
    painter.drawLine(29, 14, 14, 29);
  }
  // The order is fixed: index 0 plain, 1 restricted, 2 missing; FillSharesList uses the share's
  // picture number minus one.
  return {QIcon(folder), QIcon(restricted), QIcon(missing)};
}

// The group makes its actions exclusive, so exactly one choice of a submenu shows checked; the
// text is set later by RefreshFormLang.
QAction* checkableAction(QMenu* menu, QActionGroup* group, const char* name) {
  QAction* action = menu->addAction(QString());
  action->setObjectName(QLatin1String(name));
  action->setCheckable(true);
  group->addAction(action);
  return action;
}

}  // namespace

// The address and port are filled only when the listener has a socket handle and the local
// endpoint lookup returns 0; otherwise they keep their defaults and only the state is meaningful.
ListenerView listenerViewOf(const net::usrSocket& listener) {
  ListenerView view;
  view.state = static_cast<int>(listener.State());
  quint32 address = 0;
  int port = 0;
  if (listener.SocketHandle() != -1 && platform::socketLocalEndpoint(listener.SocketHandle(), &address, &port) == 0) {
    view.boundAddress = platform::inetDottedText(address);
    view.port = port;
  }
  return view;
}

// The maker captures the main window by reference, so that window must outlive every panel it
// makes.
desktop::ChildPanelMaker sharesPanelMaker(desktop::frmMain& mainWindow) {
  return [&mainWindow](QWidget* parent) {
    SharesWindowLinks links;
    // The listener is read at each call, so the panel always sees the server's current state
    // rather than the one at creation.
    links.listener = [&mainWindow] { return listenerViewOf(mainWindow.server().listener()); };
    links.showUsersConfig = [] {
      // The switch destroys this panel, whose button is still in its click: it runs from
      // the event loop once the click is over.
      QMetaObject::invokeMethod(
          qApp,
          [] {
            // The menu form may not exist; the panel switch below still happens without it.
            if (desktop::gMenuForm) {
              desktop::gMenuForm->setPanelButtonPressed(desktop::MainPanel::Config);
            }
            desktop::subShowChildForm(QStringLiteral("Config"), false, true, QStringLiteral("users"));
          },
          Qt::QueuedConnection);
    };
    return new frmShares(std::move(links), parent);
  };
}

// The order matters: the controls must exist before they are connected, named and filled, and the
// editor is reset last so the buttons start from the empty state.
frmShares::frmShares(SharesWindowLinks links, QWidget* parent) : ChildPanel(parent), links_(std::move(links)) {
  setObjectName(QStringLiteral("frmShares"));
  shareIcons_ = makeShareIcons(style());
  buildControls();
  connectControls();
  // Form_Load
  RefreshFormLang();
  FillUsersList();
  FillSharesList();
  ResetShareEditor();
  gConfiguration.AppDisplay.gShownMainPanel = static_cast<int>(desktop::MainPanel::Shares);
  // Only listener states 2 and 3 enable the web shares button; with no listener link the state
  // counts as 0 and the button stays disabled.
  const int state = links_.listener ? links_.listener().state : 0;
  cmdShowWebShares_->setEnabled(state == 2 || state == 3);
}

void frmShares::buildControls() {
  // Returns the widget so that a name can be set in the same expression.
  const auto named = [](QWidget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
  };
  fraSharesList_ = new QGroupBox(this);
  named(fraSharesList_, "fraSharesList");
  lvwSharesList_ = new QListWidget(fraSharesList_);
  named(lvwSharesList_, "lvwSharesList");
  // Several shares can be selected at once for removal; the editor loads a share only when exactly
  // one is selected.
  lvwSharesList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The menu is shown by the customContextMenuRequested connection in connectControls.
  lvwSharesList_->setContextMenuPolicy(Qt::CustomContextMenu);
  lvwSharesList_->setResizeMode(QListView::Adjust);
  lvwSharesList_->setMovement(QListView::Static);
  lvwSharesList_->setWordWrap(true);
  desktop::useItemViewByKeyboard(*lvwSharesList_);
  cmdShowWebShares_ = new QPushButton(fraSharesList_);
  named(cmdShowWebShares_, "cmdShowWebShares");
  auto* listLayout = new QVBoxLayout(fraSharesList_);
  listLayout->addWidget(lvwSharesList_, 1);
  auto* webRow = new QHBoxLayout;
  webRow->addStretch(1);
  webRow->addWidget(cmdShowWebShares_);
  listLayout->addLayout(webRow);

  fraShareConfig_ = new QGroupBox(this);
  named(fraShareConfig_, "fraShareConfig");
  lblServerPath_ = new QLabel(fraShareConfig_);
  named(lblServerPath_, "lblServerPath");
  txtServerPath_ = new QLineEdit(fraShareConfig_);
  named(txtServerPath_, "txtServerPath");
  cmdGetValidServerPath_ = new QToolButton(fraShareConfig_);
  named(cmdGetValidServerPath_, "cmdGetValidServerPath");
  cmdGetValidServerPath_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  lblLocalPath_ = new QLabel(fraShareConfig_);
  named(lblLocalPath_, "lblLocalPath");
  txtLocalPath_ = new QLineEdit(fraShareConfig_);
  named(txtLocalPath_, "txtLocalPath");
  cmdSelectShareFolder_ = new QToolButton(fraShareConfig_);
  named(cmdSelectShareFolder_, "cmdSelectShareFolder");
  cmdSelectShareFolder_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  lblUsers_ = new QLabel(fraShareConfig_);
  named(lblUsers_, "lblUsers");
  lvwUsers_ = new QListWidget(fraShareConfig_);
  named(lvwUsers_, "lvwUsers");
  lvwUsers_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvwUsers_->setItemDelegate(new VisibleCheckDelegate(lvwUsers_));
  desktop::useItemViewByKeyboard(*lvwUsers_);
  cmdGoToUsersConfig_ = new QToolButton(fraShareConfig_);
  named(cmdGoToUsersConfig_, "cmdGoToUsersConfig");
  cmdGoToUsersConfig_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  // A label's keyboard accelerator moves the focus to its buddy field.
  lblServerPath_->setBuddy(txtServerPath_);
  lblLocalPath_->setBuddy(txtLocalPath_);
  lblUsers_->setBuddy(lvwUsers_);

  // The five kinds boxes are visited in this same order in every loop of the panel.
  chkShareFolder_ = new QCheckBox(fraShareConfig_);
  chkShareOther_ = new QCheckBox(fraShareConfig_);
  chkShareSound_ = new QCheckBox(fraShareConfig_);
  chkShareImage_ = new QCheckBox(fraShareConfig_);
  chkShareVideo_ = new QCheckBox(fraShareConfig_);
  named(chkShareFolder_, "chkShareFolder");
  named(chkShareOther_, "chkShareOther");
  named(chkShareSound_, "chkShareSound");
  named(chkShareImage_, "chkShareImage");
  named(chkShareVideo_, "chkShareVideo");
  cmdAddShare_ = new QPushButton(fraShareConfig_);
  cmdModifyShare_ = new QPushButton(fraShareConfig_);
  cmdRemoveShare_ = new QPushButton(fraShareConfig_);
  named(cmdAddShare_, "cmdAddShare");
  named(cmdModifyShare_, "cmdModifyShare");
  named(cmdRemoveShare_, "cmdRemoveShare");

  auto* grid = new QGridLayout(fraShareConfig_);
  grid->addWidget(lblServerPath_, 0, 0);
  grid->addWidget(txtServerPath_, 0, 1);
  grid->addWidget(cmdGetValidServerPath_, 0, 2);
  grid->addWidget(lblLocalPath_, 1, 0);
  grid->addWidget(txtLocalPath_, 1, 1);
  grid->addWidget(cmdSelectShareFolder_, 1, 2);
  grid->addWidget(lblUsers_, 2, 0, Qt::AlignTop);
  grid->addWidget(lvwUsers_, 2, 1);
  grid->addWidget(cmdGoToUsersConfig_, 2, 2, Qt::AlignTop);
  auto* kinds = new QVBoxLayout;
  for (QCheckBox* box : {chkShareFolder_, chkShareOther_, chkShareSound_, chkShareImage_, chkShareVideo_}) {
    kinds->addWidget(box);
  }
  grid->addLayout(kinds, 3, 1);
  auto* buttonsRow = new QHBoxLayout;
  buttonsRow->addStretch(1);
  buttonsRow->addWidget(cmdAddShare_);
  buttonsRow->addWidget(cmdModifyShare_);
  buttonsRow->addWidget(cmdRemoveShare_);
  // The Add, Modify and Remove row spans all three columns, pushed to the right by the stretch.
  grid->addLayout(buttonsRow, 4, 0, 1, 3);
  // The account list takes the spare height, and the path fields take the spare width.
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);

  auto* layout = new QHBoxLayout(this);
  // The share list gets three parts of the width and the editor two.
  layout->addWidget(fraSharesList_, 3);
  layout->addWidget(fraShareConfig_, 2);

  // The menu items get their texts from RefreshFormLang, which runs after this.
  mnuShareList_ = new QMenu(this);
  mnuShareList_->setObjectName(QStringLiteral("mnuShareList"));
  mnuShareList_OpenFolder_ = mnuShareList_->addAction(QString());
  mnuShareList_OpenFolder_->setObjectName(QStringLiteral("mnuShareList_OpenFolder"));
  separator1_ = mnuShareList_->addSeparator();
  separator1_->setObjectName(QStringLiteral("separator1"));
  mnuShareList_ShowBy_ = mnuShareList_->addMenu(QString());
  mnuShareList_ShowBy_->setObjectName(QStringLiteral("mnuShareList_ShowBy"));
  auto* showBy = new QActionGroup(this);
  mnuShareList_ShowBy_Icon_ = checkableAction(mnuShareList_ShowBy_, showBy, "mnuShareList_ShowBy_Icon");
  mnuShareList_ShowBy_List_ = checkableAction(mnuShareList_ShowBy_, showBy, "mnuShareList_ShowBy_List");
  mnuShareList_SortBy_ = mnuShareList_->addMenu(QString());
  mnuShareList_SortBy_->setObjectName(QStringLiteral("mnuShareList_SortBy"));
  auto* sortBy = new QActionGroup(this);
  mnuShareList_SortBy_Name_ = checkableAction(mnuShareList_SortBy_, sortBy, "mnuShareList_SortBy_Name");
  mnuShareList_SortBy_AddDate_ = checkableAction(mnuShareList_SortBy_, sortBy, "mnuShareList_SortBy_AddDate");
  mnuShareList_ItemsText_ = mnuShareList_->addMenu(QString());
  mnuShareList_ItemsText_->setObjectName(QStringLiteral("mnuShareList_ItemsText"));
  auto* itemsText = new QActionGroup(this);
  mnuShareList_ItemsText_FolderName_ =
      checkableAction(mnuShareList_ItemsText_, itemsText, "mnuShareList_ItemsText_FolderName");
  mnuShareList_ItemsText_ServerPath_ =
      checkableAction(mnuShareList_ItemsText_, itemsText, "mnuShareList_ItemsText_ServerPath");
  mnuShareList_ItemsText_LocalPath_ =
      checkableAction(mnuShareList_ItemsText_, itemsText, "mnuShareList_ItemsText_LocalPath");
  separator2_ = mnuShareList_->addSeparator();
  separator2_->setObjectName(QStringLiteral("separator2"));
  mnuShareList_Delete_ = mnuShareList_->addAction(QString());
  mnuShareList_Delete_->setObjectName(QStringLiteral("mnuShareList_Delete"));

  // Tab goes from the list through the editor from top to bottom, ending at the three edit
  // buttons.
  setTabOrder(lvwSharesList_, cmdShowWebShares_);
  setTabOrder(cmdShowWebShares_, txtServerPath_);
  setTabOrder(txtServerPath_, cmdGetValidServerPath_);
  setTabOrder(cmdGetValidServerPath_, txtLocalPath_);
  setTabOrder(txtLocalPath_, cmdSelectShareFolder_);
  setTabOrder(cmdSelectShareFolder_, lvwUsers_);
  setTabOrder(lvwUsers_, cmdGoToUsersConfig_);
  setTabOrder(cmdGoToUsersConfig_, chkShareFolder_);
  setTabOrder(chkShareFolder_, chkShareOther_);
  setTabOrder(chkShareOther_, chkShareSound_);
  setTabOrder(chkShareSound_, chkShareImage_);
  setTabOrder(chkShareImage_, chkShareVideo_);
  setTabOrder(chkShareVideo_, cmdAddShare_);
  setTabOrder(cmdAddShare_, cmdModifyShare_);
  setTabOrder(cmdModifyShare_, cmdRemoveShare_);
}

void frmShares::connectControls() {
  connect(lvwSharesList_, &QListWidget::itemSelectionChanged, this, &frmShares::lvwSharesList_SelectionChanged);
  connect(lvwSharesList_, &QListWidget::itemClicked, this, &frmShares::lvwSharesList_ItemClick);
  connect(lvwSharesList_, &QListWidget::itemDoubleClicked, this, &frmShares::openSelectedFolder);
  connect(lvwSharesList_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { showShareListMenu(lvwSharesList_->viewport()->mapToGlobal(at)); });
  // Item views receive drags on their viewport, so the hook is put there rather than on the list
  // itself.
  acceptUrlDrops(lvwSharesList_->viewport(), [this](const QList<QUrl>& urls) { lvwSharesList_OLEDragDrop(urls); });
  acceptUrlDrops(txtLocalPath_, [this](const QList<QUrl>& urls) { txtLocalPath_OLEDragDrop(urls); });
  // The Delete key removes the selected shares as the Remove button would; taking the event keeps
  // the list from handling it as well.
  new EventHook(lvwSharesList_, [this](QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
      cmdRemoveShare_Click();
      return true;
    }
    return false;
  });

  // Server path edits are reported apart from the other edits, since buttons_ has a separate entry
  // for them.
  connect(txtServerPath_, &QLineEdit::textChanged, this, &frmShares::txtServerPath_Change);
  connect(txtLocalPath_, &QLineEdit::textChanged, this, &frmShares::UpdateShareButtonsOnEdit);
  for (QCheckBox* box : {chkShareFolder_, chkShareOther_, chkShareSound_, chkShareImage_, chkShareVideo_}) {
    connect(box, &QCheckBox::toggled, this, &frmShares::UpdateShareButtonsOnEdit);
  }
  // Enter in a path field moves the focus to Modify, or to Add when Modify is disabled.
  connect(txtServerPath_, &QLineEdit::returnPressed, this, &frmShares::FocusDefaultShareButton);
  connect(txtLocalPath_, &QLineEdit::returnPressed, this, &frmShares::FocusDefaultShareButton);

  connect(lvwUsers_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { lvwUsers_ItemClick(lvwUsers_->row(item)); });
  // Space ticks or unticks the current account. The items are not user-checkable (see
  // refreshUsersList), so ticks change only through lvwUsers_ItemClick and users_.
  new EventHook(lvwUsers_, [this](QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        lvwUsers_->currentRow() >= 0) {
      lvwUsers_ItemClick(lvwUsers_->currentRow());
      return true;
    }
    return false;
  });

  connect(cmdGetValidServerPath_, &QToolButton::clicked, this, &frmShares::cmdGetValidServerPath_Click);
  connect(cmdSelectShareFolder_, &QToolButton::clicked, this, &frmShares::cmdSelectShareFolder_Click);
  connect(cmdGoToUsersConfig_, &QToolButton::clicked, this, &frmShares::cmdGoToUsersConfig_Click);
  connect(cmdAddShare_, &QPushButton::clicked, this, &frmShares::cmdAddShare_Click);
  connect(cmdModifyShare_, &QPushButton::clicked, this, &frmShares::cmdModifyShare_Click);
  connect(cmdRemoveShare_, &QPushButton::clicked, this, &frmShares::cmdRemoveShare_Click);
  connect(cmdShowWebShares_, &QPushButton::clicked, this, &frmShares::cmdShowWebShares_Click);

  core::tConfAppDisplay& display = gConfiguration.AppDisplay;
  connect(mnuShareList_OpenFolder_, &QAction::triggered, this, &frmShares::openSelectedFolder);
  connect(mnuShareList_Delete_, &QAction::triggered, this, &frmShares::cmdRemoveShare_Click);
  // Each menu choice stores a reference to a field of the global display record, which outlives
  // the panel, together with the value it writes there.
  const auto option = [this](QAction* action, int& field, int value) {
    connect(action, &QAction::triggered, this, [this, &field, value] { setDisplayOption(field, value); });
  };
  option(mnuShareList_ShowBy_Icon_, display.SHARES_LIST_SHOW_BY, 1);
  option(mnuShareList_ShowBy_List_, display.SHARES_LIST_SHOW_BY, 2);
  option(mnuShareList_SortBy_Name_, display.SHARES_LIST_SORT_BY, 1);
  option(mnuShareList_SortBy_AddDate_, display.SHARES_LIST_SORT_BY, 2);
  option(mnuShareList_ItemsText_FolderName_, display.SHARES_LIST_ITEMS_TEXT, 1);
  // For the items text, the local path choice is 2 and the server path choice 3, the same values
  // FillSharesList checks.
  option(mnuShareList_ItemsText_LocalPath_, display.SHARES_LIST_ITEMS_TEXT, 2);
  option(mnuShareList_ItemsText_ServerPath_, display.SHARES_LIST_ITEMS_TEXT, 3);
}

void frmShares::RefreshFormLang() {
  // Each label names its field's keyboard accelerator: a "&" of the text is a character.
  const auto labelled = [](QLabel* label, QStringView name) {
    // A " :" is appended after the language text before the control text is made.
    label->setText(desktop::fnctControlText(languageText(name) + QStringLiteral(" :")));
  };
  fraSharesList_->setTitle(desktop::fnctControlText(languageText(u"SHARES_FORM/FRAMES/LIST")));
  fraShareConfig_->setTitle(desktop::fnctControlText(languageText(u"SHARES_FORM/FRAMES/CONFIG")));
  labelled(lblServerPath_, u"SHARES_FORM/LABELS/SERVER_PATH");
  labelled(lblLocalPath_, u"SHARES_FORM/LABELS/LOCAL_PATH");
  labelled(lblUsers_, u"SHARES_FORM/LABELS/USERS");
  chkShareFolder_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/CHECKBOX/SHOW_FOLDER")));
  chkShareOther_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/CHECKBOX/SHOW_OTHER")));
  chkShareSound_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/CHECKBOX/SHOW_SOUND")));
  chkShareImage_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/CHECKBOX/SHOW_IMAGE")));
  chkShareVideo_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/CHECKBOX/SHOW_VIDEO")));
  cmdAddShare_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/BUTTONS/ADD")));
  cmdModifyShare_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/BUTTONS/MODIFY")));
  cmdRemoveShare_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/BUTTONS/REMOVE")));
  cmdShowWebShares_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/BUTTONS/SHOW_WEBSHARES")));
  mnuShareList_ShowBy_->setTitle(desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/SHOW_BY")));
  mnuShareList_ShowBy_Icon_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/SHOW_BY_ICON")));
  mnuShareList_ShowBy_List_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/SHOW_BY_LIST")));
  mnuShareList_SortBy_->setTitle(desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/SORT_BY")));
  mnuShareList_SortBy_Name_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/SORT_BY_NAME")));
  mnuShareList_SortBy_AddDate_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/SORT_BY_DATE_ADD")));
  mnuShareList_ItemsText_->setTitle(desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/ITEMS_TEXT")));
  mnuShareList_ItemsText_FolderName_->setText(
      desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/ITEMS_TEXT_FOLDER_NAME")));
  mnuShareList_ItemsText_LocalPath_->setText(
      desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/ITEMS_TEXT_LOCAL_PATH")));
  mnuShareList_ItemsText_ServerPath_->setText(
      desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/ITEMS_TEXT_SERVER_PATH")));
  mnuShareList_OpenFolder_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/OPEN_FOLDER")));
  mnuShareList_Delete_->setText(desktop::fnctControlText(languageText(u"SHARES_FORM/MENUS/DELETE_SHARE")));

  // The boxes and lists are named by their labels; the buttons without a caption by what
  // they lead to.
  lvwSharesList_->setAccessibleName(languageText(u"SHARES_FORM/FRAMES/LIST"));
  txtServerPath_->setAccessibleName(languageText(u"SHARES_FORM/LABELS/SERVER_PATH"));
  txtLocalPath_->setAccessibleName(languageText(u"SHARES_FORM/LABELS/LOCAL_PATH"));
  lvwUsers_->setAccessibleName(languageText(u"SHARES_FORM/LABELS/USERS"));
  // An icon button is told by what it does, not by the field beside it.
  cmdGetValidServerPath_->setAccessibleName(languageText(u"SHARES_FORM/TOOLTIPS/PROPOSE_SERVER_PATH"));
  cmdGetValidServerPath_->setToolTip(languageText(u"SHARES_FORM/TOOLTIPS/PROPOSE_SERVER_PATH"));
  cmdSelectShareFolder_->setAccessibleName(languageText(u"MSGBOX/INSTRUCTIONS/SELECT_FOLDER_TO_SHARE"));
  cmdSelectShareFolder_->setToolTip(languageText(u"MSGBOX/INSTRUCTIONS/SELECT_FOLDER_TO_SHARE"));
  cmdGoToUsersConfig_->setAccessibleName(languageText(u"SHARES_FORM/TOOLTIPS/GO_TO_USERS"));
  cmdGoToUsersConfig_->setToolTip(languageText(u"SHARES_FORM/TOOLTIPS/GO_TO_USERS"));
}

void frmShares::FillUsersList() {
  // The check list is built from the accounts of the configuration record.
  users_.fill(gConfiguration.Users);
  refreshUsersList();
}

void frmShares::refreshUsersList() {
  // The list is rebuilt only when the number of accounts changed; otherwise the items are updated
  // in place, so the current row and the scroll position survive a tick.
  const bool rebuild = lvwUsers_->count() != users_.items().size();
  if (rebuild) {
    lvwUsers_->clear();
  }
  for (qsizetype i = 0; i < users_.items().size(); ++i) {
    const UsersCheckList::Item& entry = users_.items().at(i);
    QListWidgetItem* item = rebuild ? new QListWidgetItem(entry.text, lvwUsers_) : lvwUsers_->item(static_cast<int>(i));
    item->setData(kKeyRole, entry.key);
    // Without ItemIsUserCheckable a click does not toggle the box by itself; the tick shown always
    // comes from users_.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(entry.ticked ? Qt::Checked : Qt::Unchecked);
  }
}

void frmShares::FillSharesList() {
  const core::tConfAppDisplay& display = gConfiguration.AppDisplay;
  // Any sort value other than 1 shows as sorting by date added in the menu.
  const bool sortByName = display.SHARES_LIST_SORT_BY == 1;
  mnuShareList_SortBy_Name_->setChecked(sortByName);
  mnuShareList_SortBy_AddDate_->setChecked(!sortByName);
  mnuShareList_ItemsText_FolderName_->setChecked(display.SHARES_LIST_ITEMS_TEXT == 1);
  mnuShareList_ItemsText_LocalPath_->setChecked(display.SHARES_LIST_ITEMS_TEXT == 2);
  mnuShareList_ItemsText_ServerPath_->setChecked(display.SHARES_LIST_ITEMS_TEXT == 3);
  {
    // Signals are blocked so that clearing and filling the list does not run
    // lvwSharesList_SelectionChanged; callers that need an empty editor call ResetShareEditor
    // themselves.
    const QSignalBlocker blocker(lvwSharesList_);
    lvwSharesList_->clear();
    for (const ShareListItem& share : fnctShareListItems(gConfiguration.Shared, display)) {
      // The share's picture number, 1 to 3, picks its picture: for example 2 gives index 1, the
      // padlock.
      auto* item = new QListWidgetItem(shareIcons_.at(static_cast<std::size_t>(share.icon) - 1), share.text);
      item->setData(kKeyRole, share.key);
      item->setData(kIconRole, static_cast<int>(share.icon));
      item->setToolTip(share.text);
      // The padlock and the red cross, in words.
      item->setData(Qt::AccessibleDescriptionRole, fnctShareIconDescription(share.icon));
      lvwSharesList_->addItem(item);
    }
  }
  // A show-by value of 1 means icons; any other value gives the list view.
  const bool icons = display.SHARES_LIST_SHOW_BY == 1;
  lvwSharesList_->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
  lvwSharesList_->setIconSize(icons ? QSize(32, 32) : QSize(16, 16));
  // An empty size removes the grid in list view, so rows take the height of their text.
  lvwSharesList_->setGridSize(icons ? QSize(110, 72) : QSize());
  lvwSharesList_->setFlow(icons ? QListView::LeftToRight : QListView::TopToBottom);
  lvwSharesList_->setWrapping(icons);
  mnuShareList_ShowBy_Icon_->setChecked(icons);
  mnuShareList_ShowBy_List_->setChecked(!icons);
}

void frmShares::ResetShareEditor() {
  // filling_ is set while the fields are changed, so the textChanged and toggled handlers do not
  // report these changes as edits.
  filling_ = true;
  txtServerPath_->clear();
  txtLocalPath_->clear();
  for (QCheckBox* box : {chkShareFolder_, chkShareOther_, chkShareSound_, chkShareImage_, chkShareVideo_}) {
    // An empty editor starts with every kind of file shown.
    box->setChecked(true);
  }
  users_.untickAll();
  refreshUsersList();
  filling_ = false;
  // buttons_ is reset only after filling_ is cleared, and applyButtons then brings the buttons in
  // line with it.
  buttons_.reset();
  applyButtons();
}

void frmShares::applyButtons() {
  cmdAddShare_->setEnabled(buttons_.add());
  cmdModifyShare_->setEnabled(buttons_.modify());
  cmdRemoveShare_->setEnabled(buttons_.remove());
}

ShareEditorInput frmShares::editorInput() const {
  ShareEditorInput input;
  input.serverPath = txtServerPath_->text();
  input.localPath = txtLocalPath_->text();
  // The accounts come from users_, not from the list items, since users_ holds the ticks.
  input.users = users_.checkedUsers();
  input.folder = chkShareFolder_->isChecked();
  input.other = chkShareOther_->isChecked();
  input.sound = chkShareSound_->isChecked();
  input.image = chkShareImage_->isChecked();
  input.video = chkShareVideo_->isChecked();
  return input;
}

void frmShares::loadShare(const QString& key) {
  // A key of no share leaves the editor and the buttons as they were.
  const std::optional<ShareEditorInput> input = fnctEditorInputOf(gConfiguration.Shared, key);
  if (!input) {
    return;
  }
  filling_ = true;
  // The root share keeps its restriction in RootShare; other shares in the restricted map, where
  // value() gives an empty default for a missing key.
  const core::ShareEntry* root = key == QLatin1String(core::kRootShareId) ? &gConfiguration.Shared.RootShare : nullptr;
  users_.tickFromShare(root ? root->restricted : gConfiguration.Shared.restricted.value(key), input->users);
  refreshUsersList();
  txtServerPath_->setText(input->serverPath);
  txtLocalPath_->setText(input->localPath);
  chkShareFolder_->setChecked(input->folder);
  chkShareOther_->setChecked(input->other);
  chkShareSound_->setChecked(input->sound);
  chkShareImage_->setChecked(input->image);
  chkShareVideo_->setChecked(input->video);
  filling_ = false;
  // buttons_ records the loaded key, which cmdModifyShare_Click later passes on as the share to
  // change.
  buttons_.loaded(key);
  applyButtons();
}

void frmShares::showRefusal(const ShareRefusal& refusal) {
  desktop::showMessageBox(
      {languageText(refusal.textName), {}, desktop::MessageIcon::Critical, desktop::MessageButtons::Ok});
  // The focus moves to the field at fault; refusals about other fields leave the focus where it
  // was.
  if (refusal.field == EditorField::ServerPath) {
    txtServerPath_->setFocus();
  } else if (refusal.field == EditorField::LocalPath) {
    txtLocalPath_->setFocus();
  }
}

// The keys come back in the list's row order, not in the order the items were selected.
QStringList frmShares::selectedKeys() const {
  QStringList keys;
  for (int row = 0; row < lvwSharesList_->count(); ++row) {
    const QListWidgetItem* item = lvwSharesList_->item(row);
    if (item->isSelected()) {
      keys.append(item->data(kKeyRole).toString());
    }
  }
  return keys;
}

// ---- The share list ----

void frmShares::lvwSharesList_SelectionChanged() {
  // The helper's result is used as the number of selected items: 0 empties the editor, 1 loads the
  // share.
  const int selected = desktop::isListViewItemSelected(*lvwSharesList_);
  if (selected == 0) {
    ResetShareEditor();
    return;
  }
  if (selected == 1) {
    const QStringList keys = selectedKeys();
    // A selection change that ends on the share already loaded keeps the editor and its unsaved
    // edits.
    if (keys.first() != buttons_.loadedKey()) {
      loadShare(keys.first());
    }
  }
  // With two or more shares selected, the editor keeps the fields of the share loaded last; only
  // the buttons follow the count.
  buttons_.selectionChanged(selected);
  applyButtons();
}

void frmShares::lvwSharesList_ItemClick(QListWidgetItem* item) {
  // Unlike a selection change, a click on the one selected share reloads it, which drops its
  // unsaved edits.
  if (item != nullptr && item->isSelected() && desktop::isListViewItemSelected(*lvwSharesList_) == 1) {
    loadShare(item->data(kKeyRole).toString());
  }
}

void frmShares::openSelectedFolder() {
  const QListWidgetItem* current = lvwSharesList_->currentItem();
  // Only the current item counts, and only when it is selected; with several selected, the other
  // folders are not opened.
  if (current == nullptr || !current->isSelected()) {
    return;
  }
  const QString key = current->data(kKeyRole).toString();
  const core::tShares& shares = gConfiguration.Shared;
  // The root share's folder comes from RootShare; a key missing from the map gives an empty path.
  desktop::subShellOpen(key == QLatin1String(core::kRootShareId) ? shares.RootShare.localPath
                                                                 : shares.localPath.value(key));
}

void frmShares::showShareListMenu(const QPoint& globalPosition) {
  // With nothing selected, the open, delete and separator items are hidden and only the view
  // submenus remain.
  const bool any = desktop::isListViewItemSelected(*lvwSharesList_) > 0;
  for (QAction* action : {mnuShareList_OpenFolder_, separator1_, separator2_, mnuShareList_Delete_}) {
    action->setVisible(any);
  }
  mnuShareList_->setDefaultAction(any ? mnuShareList_OpenFolder_ : nullptr);
  mnuShareList_->popup(globalPosition);
}

void frmShares::setDisplayOption(int& option, int value) {
  // Choosing the value already set neither marks the configuration modified nor rebuilds the list.
  if (option == value) {
    return;
  }
  option = value;
  // Only the modified flag is set here; the record is not written.
  gConfiguration.AppState.blnConfigModified = true;
  FillSharesList();
}

void frmShares::lvwSharesList_OLEDragDrop(const QList<QUrl>& urls) {
  const DropPlan plan = planFolderDrop(urls);
  // A drop with no folders to add asks nothing.
  if (plan.folders.isEmpty()) {
    return;
  }
  if (desktop::showMessageBox({plan.question, {}, desktop::MessageIcon::Question, desktop::MessageButtons::YesNo}) !=
      desktop::MessageAnswer::Yes) {
    return;
  }
  // The window is brought to the front before the folders are added and the list rebuilt.
  desktop::subSetForegroundWindow(window());
  // The list is rebuilt only when at least one share was added.
  if (!addDroppedFolders(gConfiguration.Shared, plan.folders).keys.isEmpty()) {
    FillSharesList();
  }
}

// ---- The editor ----

void frmShares::txtLocalPath_OLEDragDrop(const QList<QUrl>& urls) {
  // Without a usable text the field keeps what it had.
  if (const std::optional<QString> text = fnctDroppedLocalPathText(urls)) {
    txtLocalPath_->setText(*text);
  }
}

void frmShares::txtServerPath_Change() {
  // Changes made by loadShare or ResetShareEditor are not edits.
  if (filling_) {
    return;
  }
  buttons_.serverPathEdited();
  applyButtons();
}

void frmShares::UpdateShareButtonsOnEdit() {
  if (filling_) {
    return;
  }
  buttons_.otherEdited();
  applyButtons();
}

void frmShares::FocusDefaultShareButton() {
  if (cmdModifyShare_->isEnabled()) {
    cmdModifyShare_->setFocus();
  } else if (cmdAddShare_->isEnabled()) {
    cmdAddShare_->setFocus();
  }
}

void frmShares::lvwUsers_ItemClick(int index) {
  // The number of accounts does not change, so refreshUsersList updates the items in place and the
  // current row stays.
  users_.toggle(index);
  refreshUsersList();
  buttons_.otherEdited();
  applyButtons();
  // After a tick the focus goes to the button that would apply it, Modify before Add.
  if (cmdModifyShare_->isEnabled()) {
    cmdModifyShare_->setFocus();
  } else if (cmdAddShare_->isEnabled()) {
    cmdAddShare_->setFocus();
  }
}

void frmShares::cmdGetValidServerPath_Click() {
  // The proposal is made from the current text and the existing shares, and replaces the text; the
  // change reaches txtServerPath_Change like any edit.
  txtServerPath_->setText(fnctProposeServerPath(txtServerPath_->text(), gConfiguration.Shared));
}

void frmShares::cmdSelectShareFolder_Click() {
  const QString folder = desktop::fnctBrowseForFolder(languageText(u"MSGBOX/INSTRUCTIONS/SELECT_FOLDER_TO_SHARE"));
  // An empty result leaves the field as it was.
  if (!folder.isEmpty()) {
    txtLocalPath_->setText(fnctShownLocalPath(folder));
  }
}

void frmShares::cmdAddShare_Click() {
  showEditOutcome(cmdAddShare(gConfiguration.Shared, editorInput()));
}

void frmShares::showEditOutcome(const ShareEditOutcome& outcome) {
  // The server path may be rewritten even when the edit is then refused.
  if (outcome.serverPathText) {
    txtServerPath_->setText(*outcome.serverPathText);
  }
  if (outcome.refusal) {
    showRefusal(*outcome.refusal);
    return;
  }
  // An outcome that is neither refused nor a change leaves the list and the editor as they were.
  if (outcome.changed) {
    FillSharesList();
    ResetShareEditor();
  }
}

void frmShares::cmdModifyShare_Click() {
  // Modify needs a loaded share; when buttons_ does not allow it, nothing runs.
  if (!buttons_.modify()) {
    return;
  }
  showEditOutcome(cmdModifyShare(gConfiguration.Shared, buttons_.loadedKey(), editorInput()));
}

void frmShares::cmdRemoveShare_Click() {
  const QListWidgetItem* current = lvwSharesList_->currentItem();
  // Whether the current item is selected is passed along with the selected keys to the removal
  // plan.
  const RemovalPlan plan =
      planShareRemoval(gConfiguration.Shared, selectedKeys(), current != nullptr && current->isSelected());
  if (plan.refusal) {
    showRefusal(*plan.refusal);
    return;
  }
  // A plan with no keys and no refusal does nothing and asks nothing.
  if (plan.keys.isEmpty()) {
    return;
  }
  if (desktop::showMessageBox({plan.question, {}, desktop::MessageIcon::Question, desktop::MessageButtons::YesNo}) !=
      desktop::MessageAnswer::Yes) {
    return;
  }
  // The list is rebuilt and the editor emptied only when the removal reports a change.
  if (removeShares(gConfiguration.Shared, plan.keys)) {
    FillSharesList();
    ResetShareEditor();
  }
}

void frmShares::cmdGoToUsersConfig_Click() {
  // The link may be empty; the button then does nothing.
  if (links_.showUsersConfig) {
    links_.showUsersConfig();
  }
}

void frmShares::cmdShowWebShares_Click() {
  // Without a listener link there is no address to open.
  if (!links_.listener) {
    return;
  }
  const ListenerView listener = links_.listener();
  desktop::subShellOpen(fnctWebSharesAddress(listener.boundAddress, listener.port));
}

}  // namespace orv::editors
