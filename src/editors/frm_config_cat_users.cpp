/*
 * Builds the users category form, which edits a working copy, work_, taken from
 * gConfiguration.Users when the form is built and stored back only on Save through subStoreUsers.
 * The list shows one item per account, with the account id under kIdRole. Selecting one item shows
 * that account in the fields, and Add, Modify and Remove act on work_ through its fnct methods,
 * which return a refusal when they decline. After each accepted change the list is rebuilt from
 * work_, the fields are cleared, and Save is enabled and focused. The enabled state of the three
 * buttons records what the fields hold: Remove on means a shown account, and Add on means a new
 * one.
 */
#include "editors/frm_config_cat_users.h"

#include "core/configuration.h"
#include "core/language.h"
#include "core/server_paths.h"
#include "desktop/desktop_utils.h"
#include "desktop/item_view_keyboard.h"
#include "editors/config_form_parts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::editors {
namespace {

using core::gConfiguration;

constexpr int kIdRole = Qt::UserRole;

}  // namespace

// Draws a head and shoulders in a 16-unit space scaled to size. It is drawn once in the highlight
// colour and once in the highlighted-text colour for the Selected mode, so the figure stays
// visible on a selected row. The chord from 0 to 180 degrees (in sixteenths) keeps the upper half
// of the 12x14 ellipse, from y 8 down to its centre at 15.
QIcon fnctAccountIcon(const QPalette& palette, int size) {
  const auto draw = [size](const QColor& colour) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(5, 1, 6, 6));
    painter.drawChord(QRectF(2, 8, 12, 14), 0, 180 * 16);
    return picture;
  };
  QIcon icon(draw(palette.color(QPalette::Highlight)));
  icon.addPixmap(draw(palette.color(QPalette::HighlightedText)), QIcon::Selected);
  return icon;
}

// work_ is copied from gConfiguration.Users in the initializer, before any widget exists.
frmConfig_CatUsers::frmConfig_CatUsers(QWidget* parent)
    : ConfigCategoryForm(ConfigCategory::Users, parent), work_(gConfiguration.Users) {
  setObjectName(QStringLiteral("frmConfig_CatUsers"));
  fraConfigUsersList_ = named(new QGroupBox(this), "fraConfigUsersList");
  lvwUsers_ = named(new QListWidget(fraConfigUsersList_), "lvwUsers");
  labLogin_ = named(new QLabel(fraConfigUsersList_), "labLogin");
  txtLogin_ = named(new QLineEdit(fraConfigUsersList_), "txtLogin");
  labPassword_ = named(new QLabel(fraConfigUsersList_), "labPassword");
  txtPassword_ = named(new QLineEdit(fraConfigUsersList_), "txtPassword");
  chkPageIcon_ = named(new QCheckBox(fraConfigUsersList_), "chkPageIcon");
  txtPageIcon_ = named(new QLineEdit(fraConfigUsersList_), "txtPageIcon");
  cmdSelectPageIcon_ = named(new QPushButton(QStringLiteral("..."), fraConfigUsersList_), "cmdSelectPageIcon");
  chkUrlIcon_ = named(new QCheckBox(fraConfigUsersList_), "chkUrlIcon");
  txtUrlIcon_ = named(new QLineEdit(fraConfigUsersList_), "txtUrlIcon");
  cmdSelectUrlIcon_ = named(new QPushButton(QStringLiteral("..."), fraConfigUsersList_), "cmdSelectUrlIcon");
  cmdAddUser_ = named(new QPushButton(fraConfigUsersList_), "cmdAddUser");
  cmdModifyUser_ = named(new QPushButton(fraConfigUsersList_), "cmdModifyUser");
  cmdRemoveUser_ = named(new QPushButton(fraConfigUsersList_), "cmdRemoveUser");
  createSaveButton();

  lvwUsers_->setViewMode(QListView::ListMode);
  lvwUsers_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvwUsers_->setIconSize(QSize(16, 16));
  desktop::useItemViewByKeyboard(*lvwUsers_);
  txtPassword_->setEchoMode(QLineEdit::Password);
  labLogin_->setBuddy(txtLogin_);
  labPassword_->setBuddy(txtPassword_);
  for (QPushButton* picker : {cmdSelectPageIcon_, cmdSelectUrlIcon_}) {
    // Each picker is fixed to the width of four dots plus 16 pixels, so it stays narrow beside its
    // box.
    picker->setFixedWidth(picker->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
  }
  // Both icon boxes take drops and are watched, so a dropped file can set an icon; the list is
  // watched for the Delete key.
  for (QLineEdit* box : {txtPageIcon_, txtUrlIcon_}) {
    box->setAcceptDrops(true);
    box->installEventFilter(this);
  }
  lvwUsers_->installEventFilter(this);

  auto* fieldsGrid = new QGridLayout;
  fieldsGrid->addWidget(labLogin_, 0, 0);
  fieldsGrid->addWidget(txtLogin_, 0, 1, 1, 2);
  fieldsGrid->addWidget(labPassword_, 1, 0);
  fieldsGrid->addWidget(txtPassword_, 1, 1, 1, 2);
  fieldsGrid->addWidget(chkPageIcon_, 2, 0, 1, 3);
  fieldsGrid->addWidget(txtPageIcon_, 3, 0, 1, 2);
  fieldsGrid->addWidget(cmdSelectPageIcon_, 3, 2);
  fieldsGrid->addWidget(chkUrlIcon_, 4, 0, 1, 3);
  fieldsGrid->addWidget(txtUrlIcon_, 5, 0, 1, 2);
  fieldsGrid->addWidget(cmdSelectUrlIcon_, 5, 2);
  fieldsGrid->setColumnStretch(1, 1);

  auto* accountButtons = new QHBoxLayout;
  accountButtons->addStretch(1);
  accountButtons->addWidget(cmdAddUser_);
  accountButtons->addWidget(cmdModifyUser_);
  accountButtons->addWidget(cmdRemoveUser_);

  auto* fieldsColumn = new QVBoxLayout;
  fieldsColumn->addLayout(fieldsGrid);
  fieldsColumn->addStretch(1);
  fieldsColumn->addLayout(accountButtons);

  auto* frameLayout = new QHBoxLayout(fraConfigUsersList_);
  // The list and the fields share the frame's width in the ratio 2 to 3.
  frameLayout->addWidget(lvwUsers_, 2);
  frameLayout->addLayout(fieldsColumn, 3);

  layOutForm({fraConfigUsersList_}, fraConfigUsersList_);
  setTabChain({lvwUsers_, txtLogin_, txtPassword_, chkPageIcon_, txtPageIcon_, cmdSelectPageIcon_, chkUrlIcon_,
               txtUrlIcon_, cmdSelectUrlIcon_, cmdAddUser_, cmdModifyUser_, cmdRemoveUser_, cmdSaveConfig_});

  // Clicking the one item already selected emits no selection change, so itemClicked also runs the
  // handler, which loads that account into the fields again.
  connect(lvwUsers_, &QListWidget::itemSelectionChanged, this, &frmConfig_CatUsers::lvwUsers_SelectionChanged);
  connect(lvwUsers_, &QListWidget::itemClicked, this, &frmConfig_CatUsers::lvwUsers_SelectionChanged);
  // Every change of a text counts, typed or set by an assistive tool; the procedures that set
  // the texts themselves put the buttons right afterwards.
  connect(txtLogin_, &QLineEdit::textChanged, this, &frmConfig_CatUsers::txtLogin_Change);
  // Edits to the password or icon boxes keep the current mode and only recompute which buttons
  // apply.
  for (QLineEdit* box : {txtPassword_, txtPageIcon_, txtUrlIcon_}) {
    connect(box, &QLineEdit::textChanged, this, &frmConfig_CatUsers::RefreshUserButtons);
  }
  // Enter in any text box moves the focus to whichever of Add or Modify is on.
  for (QLineEdit* box : {txtLogin_, txtPassword_, txtPageIcon_, txtUrlIcon_}) {
    connect(box, &QLineEdit::returnPressed, this, &frmConfig_CatUsers::FocusAddOrModify);
  }
  // Connected in this order, so the icon box is enabled before the buttons are recomputed.
  for (QCheckBox* box : {chkPageIcon_, chkUrlIcon_}) {
    connect(box, &QCheckBox::toggled, this, &frmConfig_CatUsers::chkIcon_Toggled);
    connect(box, &QCheckBox::toggled, this, &frmConfig_CatUsers::RefreshUserButtons);
  }
  connect(cmdAddUser_, &QPushButton::clicked, this, &frmConfig_CatUsers::cmdAddUser_Click);
  connect(cmdModifyUser_, &QPushButton::clicked, this, &frmConfig_CatUsers::cmdModifyUser_Click);
  connect(cmdRemoveUser_, &QPushButton::clicked, this, &frmConfig_CatUsers::cmdRemoveUser_Click);
  connect(cmdSelectPageIcon_, &QPushButton::clicked, this, &frmConfig_CatUsers::cmdSelectPageIcon_Click);
  connect(cmdSelectUrlIcon_, &QPushButton::clicked, this, &frmConfig_CatUsers::cmdSelectUrlIcon_Click);

  Form_Load();
}

void frmConfig_CatUsers::RefreshFormLang() {
  setFormTexts({{fraConfigUsersList_, u"FRAMES/USERS"},
                {cmdAddUser_, u"BUTTONS/ADD"},
                {cmdModifyUser_, u"BUTTONS/MODIFY"},
                {cmdRemoveUser_, u"BUTTONS/REMOVE"},
                {chkPageIcon_, u"CHECKBOX/PAGES_ICON"},
                {chkUrlIcon_, u"CHECKBOX/URLS_ICON"}});
  setFieldLabel(labLogin_, u"LABELS/LOGIN");
  setFieldLabel(labPassword_, u"LABELS/PASSWORD");
  lvwUsers_->setAccessibleName(configText(u"FRAMES/USERS"));
  nameScrollBars(*lvwUsers_, lvwUsers_->accessibleName());
  // The box of the file is named apart from the check box above it.
  txtPageIcon_->setAccessibleName(configText(u"LABELS/ICON_FILE").arg(configText(u"CHECKBOX/PAGES_ICON")));
  txtUrlIcon_->setAccessibleName(configText(u"LABELS/ICON_FILE").arg(configText(u"CHECKBOX/URLS_ICON")));
  cmdSelectPageIcon_->setAccessibleName(configText(u"CHECKBOX/PAGES_ICON") + QStringLiteral(" ..."));
  cmdSelectUrlIcon_->setAccessibleName(configText(u"CHECKBOX/URLS_ICON") + QStringLiteral(" ..."));
}

// The rebuilt list has no selection, so the three account buttons are simply turned off. The icon
// boxes follow their check boxes.
void frmConfig_CatUsers::loadValues() {
  InitUsersListview();
  chkIcon_Toggled();
  cmdAddUser_->setEnabled(false);
  cmdModifyUser_->setEnabled(false);
  cmdRemoveUser_->setEnabled(false);
}

void frmConfig_CatUsers::InitUsersListview() {
  // Signals are blocked so that clear() does not fire itemSelectionChanged and run ClearUserFields
  // or showAccount midway. Callers set the fields and buttons themselves afterwards.
  const QSignalBlocker blocker(lvwUsers_);
  const QIcon icon = fnctAccountIcon(palette());
  lvwUsers_->clear();
  for (const core::UserAccount& account : work_.accounts()) {
    auto* item = new QListWidgetItem(icon, account.login, lvwUsers_);
    item->setData(kIdRole, account.id);
  }
}

// Callers use it only as zero or non-zero.
int frmConfig_CatUsers::selectedCount() const {
  return desktop::isListViewItemSelected(*lvwUsers_);
}

// An unknown id changes nothing. Setting the texts fires textChanged, which runs txtLogin_Change
// and RefreshUserButtons along the way. The three setEnabled calls at the end then set the
// shown-account state: Remove on, Add and Modify off.
void frmConfig_CatUsers::showAccount(const QString& id) {
  const core::UserAccount* account = work_.find(id);
  if (account == nullptr) {
    return;
  }
  shownId_ = account->id;
  txtLogin_->setText(account->login);
  txtPassword_->setText(account->password);
  chkPageIcon_->setChecked(!account->pagesicon.isEmpty());
  txtPageIcon_->setText(account->pagesicon);
  chkUrlIcon_->setChecked(!account->urlsicon.isEmpty());
  txtUrlIcon_->setText(account->urlsicon);
  cmdAddUser_->setEnabled(false);
  cmdModifyUser_->setEnabled(false);
  cmdRemoveUser_->setEnabled(true);
}

void frmConfig_CatUsers::lvwUsers_SelectionChanged() {
  const QList<QListWidgetItem*> selected = lvwUsers_->selectedItems();
  if (selected.isEmpty()) {
    ClearUserFields();
  } else if (selected.size() == 1) {
    showAccount(selected.first()->data(kIdRole).toString());
  } else {
    // Several accounts: Remove acts on them all, Modify on none.
    cmdAddUser_->setEnabled(false);
    cmdModifyUser_->setEnabled(false);
    cmdRemoveUser_->setEnabled(true);
  }
}

// With Remove on, an account is shown, and Modify turns on only while exactly one item is selected
// and it is the account in shownId_. Otherwise the fields describe a new account, so only Add is
// on. Example: with account X shown and selected, editing its password turns Modify on.
void frmConfig_CatUsers::RefreshUserButtons() {
  if (cmdRemoveUser_->isEnabled()) {
    const QList<QListWidgetItem*> selected = lvwUsers_->selectedItems();
    cmdModifyUser_->setEnabled(selected.size() == 1 && selected.first()->data(kIdRole).toString() == shownId_);
  } else {
    cmdAddUser_->setEnabled(true);
    cmdModifyUser_->setEnabled(false);
    cmdRemoveUser_->setEnabled(false);
  }
}

// The check boxes are left as they are. Clearing the texts fires textChanged, and the final
// setEnabled calls override what those handlers set, leaving all three buttons off.
void frmConfig_CatUsers::ClearUserFields() {
  shownId_.clear();
  txtLogin_->clear();
  txtPassword_->clear();
  txtPageIcon_->clear();
  txtUrlIcon_->clear();
  cmdAddUser_->setEnabled(false);
  cmdModifyUser_->setEnabled(false);
  cmdRemoveUser_->setEnabled(false);
}

// Add is tried first; when neither button is on, the focus stays where it is.
void frmConfig_CatUsers::FocusAddOrModify() {
  if (cmdAddUser_->isEnabled()) {
    cmdAddUser_->setFocus(Qt::TabFocusReason);
  } else if (cmdModifyUser_->isEnabled()) {
    cmdModifyUser_->setFocus(Qt::TabFocusReason);
  }
}

// Each icon box and its picker follow their check box. The texts are kept, so fields() can return
// an icon text while its check box is off.
void frmConfig_CatUsers::chkIcon_Toggled() {
  txtPageIcon_->setEnabled(chkPageIcon_->isChecked());
  cmdSelectPageIcon_->setEnabled(chkPageIcon_->isChecked());
  txtUrlIcon_->setEnabled(chkUrlIcon_->isChecked());
  cmdSelectUrlIcon_->setEnabled(chkUrlIcon_->isChecked());
}

// Turning Remove off sends later RefreshUserButtons calls down the new-account branch, so editing
// the login of a shown account offers Add, not Modify.
void frmConfig_CatUsers::txtLogin_Change() {
  // A login being typed is a new account.
  cmdAddUser_->setEnabled(true);
  cmdModifyUser_->setEnabled(false);
  cmdRemoveUser_->setEnabled(false);
}

// Read at the moment of Add or Modify. The icon texts are passed even when their check box is off,
// together with the check states.
UserFields frmConfig_CatUsers::fields() const {
  return {txtLogin_->text(),    txtPassword_->text(),     chkPageIcon_->isChecked(),
          txtPageIcon_->text(), chkUrlIcon_->isChecked(), txtUrlIcon_->text()};
}

// An empty text shows no message and only moves the focus. Any field other than Login, Password or
// PageIcon falls through to the URL icon box.
void frmConfig_CatUsers::showRefusal(const UserRefusal& refusal) {
  if (!refusal.text.isEmpty()) {
    showConfigError(refusal.text);
  }
  QLineEdit* field = refusal.field == UserField::Login      ? txtLogin_
                     : refusal.field == UserField::Password ? txtPassword_
                     : refusal.field == UserField::PageIcon ? txtPageIcon_
                                                            : txtUrlIcon_;
  field->setFocus(Qt::OtherFocusReason);
}

// The rebuild leaves no selection, so ClearUserFields follows to drop shownId_ and keep the fields
// from describing a vanished item.
void frmConfig_CatUsers::afterListChange() {
  InitUsersListview();
  ClearUserFields();
  cmdSaveConfig_->setEnabled(true);
  cmdSaveConfig_->setFocus(Qt::OtherFocusReason);
}

void frmConfig_CatUsers::cmdAddUser_Click() {
  // On a refusal the list is not rebuilt, and the focus goes to the field named in it.
  if (const std::optional<UserRefusal> refused = work_.fnctAddUser(fields(), fnctResourcesFolder())) {
    showRefusal(*refused);
    return;
  }
  afterListChange();
}

void frmConfig_CatUsers::cmdModifyUser_Click() {
  // Modify targets shownId_, the account last shown, not the current selection.
  if (const std::optional<UserRefusal> refused = work_.fnctModifyUser(shownId_, fields(), fnctResourcesFolder())) {
    showRefusal(*refused);
    return;
  }
  afterListChange();
}

void frmConfig_CatUsers::cmdRemoveUser_Click() {
  // The Delete key reaches this method through eventFilter whatever the button's state, so an
  // empty list or an empty selection is checked here.
  if (lvwUsers_->count() == 0 || selectedCount() == 0) {
    return;
  }
  QStringList ids;
  for (const QListWidgetItem* item : lvwUsers_->selectedItems()) {
    ids.append(item->data(kIdRole).toString());
  }
  // The live share store: a login named by any share stays.
  if (const std::optional<QString> refused =
          work_.fnctRemoveUsers(ids, core::getUsersUsedByShares(gConfiguration.Shared))) {
    showConfigError(*refused);
    return;
  }
  // The same end state as afterListChange, with the fields cleared after Save takes the focus.
  InitUsersListview();
  cmdSaveConfig_->setEnabled(true);
  cmdSaveConfig_->setFocus(Qt::OtherFocusReason);
  ClearUserFields();
}

void frmConfig_CatUsers::cmdSaveConfig_Click() {
  // this is captured so that the lambda writes the working copy, work_, into the record's Users.
  saveCategory([this](core::tConfiguration& record) { work_.subStoreUsers(record.Users); });
}

// A name fills the box and refreshes the buttons explicitly; textChanged does this as well when
// the text differs. No name with notInResources shows the error, and no name otherwise leaves
// everything as it is.
void frmConfig_CatUsers::acceptIconChoice(QLineEdit* box, const IconChoice& choice) {
  if (choice.name) {
    box->setText(*choice.name);
    RefreshUserButtons();
  } else if (choice.notInResources) {
    showConfigError(core::gLanguage.text(u"MSGBOX/ERRORS/FILE_NOT_IN_RES_DIR"));
  }
}

// The dialog opens in the resources folder, and the chosen file is then judged by fnctPickedIcon
// against that folder.
void frmConfig_CatUsers::selectIcon(QLineEdit* box, const QString& filterName, const QString& filterPattern) {
  QString folder = fnctResourcesFolder();
  const QString file = desktop::fnctOpenFileDialog(this, QString(), filterName, filterPattern, folder);
  acceptIconChoice(box, fnctPickedIcon(file, fnctResourcesFolder()));
}

void frmConfig_CatUsers::cmdSelectPageIcon_Click() {
  selectIcon(txtPageIcon_, QStringLiteral("Image 48x48"), QStringLiteral("*.bmp;*.jpg;*.jpeg;*.png;"));
}

void frmConfig_CatUsers::cmdSelectUrlIcon_Click() {
  selectIcon(txtUrlIcon_, QStringLiteral("Icon 16x16"), QStringLiteral("*.ico;"));
}

// Delete on the list removes the selected accounts and is consumed. For the icon boxes,
// filterUrlDrop handles drops and routes the result through acceptIconChoice, as for the picker.
// For any other object, including non-line-edits for which qobject_cast yields null, the filter
// returns false without calling the base filter.
bool frmConfig_CatUsers::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvwUsers_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    cmdRemoveUser_Click();
    return true;
  }
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (box != txtPageIcon_ && box != txtUrlIcon_) {
    return false;
  }
  return filterUrlDrop(event, [this, box](const QList<QUrl>& urls) {
    acceptIconChoice(box, fnctDroppedIcon(urls, fnctResourcesFolder()));
  });
}

}  // namespace orv::editors
