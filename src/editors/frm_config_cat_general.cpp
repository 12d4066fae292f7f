/*
 * Builds the general settings form and saves it. The constructor creates and lays out the
 * controls, hands the port and cache-size boxes to NumberBoxKeys, and filters the three list boxes
 * itself, normalizing them on focus loss and restoring them from gConfiguration on Escape.
 * loadValues fills everything from gConfiguration. cmdSaveConfig_Click rechecks every box, may
 * refuse the domains choice or the language, applies a new language to every open window, and
 * writes the remaining values through subSaveCategory. Once the write succeeds, it restarts a
 * running server on a port change and trims the thumbnail cache on a size change.
 */
#include "editors/frm_config_cat_general.h"

#include "content/thumbnail_cache.h"
#include "content/xsl_stylesheets.h"
#include "core/app_info.h"
#include "core/configuration.h"
#include "core/language.h"
#include "desktop/desktop_utils.h"
#include "desktop/frm_about.h"
#include "desktop/frm_main.h"
#include "desktop/frm_menu.h"
#include "desktop/main_menus.h"
#include "desktop/startup.h"
#include "editors/config_category_save.h"
#include "editors/config_form_parts.h"
#include "editors/config_number_box.h"
#include "editors/frm_config_main_list.h"
#include "editors/general_settings.h"
#include "editors/labelled_combo_box.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace orv::editors {
namespace {

using core::gConfiguration;

// One tracer for the whole program, kept in a function-local static; an empty function makes trace
// do nothing.
std::function<void(const QString&)>& languageRefreshTracer() {
  static std::function<void(const QString&)> tracer;
  return tracer;
}

void trace(const char* step) {
  if (languageRefreshTracer()) {
    languageRefreshTracer()(QLatin1String(step));
  }
}

// The focus only moves to an enabled control, since a disabled one cannot take it.
void refuse(const QString& text, QWidget* focus) {
  showConfigError(text);
  if (focus != nullptr && focus->isEnabled()) {
    focus->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace

void frmConfig_CatGeneral::setLanguageRefreshTracer(std::function<void(const QString& step)> tracer) {
  languageRefreshTracer() = std::move(tracer);
}

frmConfig_CatGeneral::frmConfig_CatGeneral(QWidget* parent) : ConfigCategoryForm(ConfigCategory::General, parent) {
  setObjectName(QStringLiteral("frmConfig_CatGeneral"));
  fraGeneral_ = named(new QGroupBox(this), "fraGeneral");
  lblLocalPort_ = named(new QLabel(fraGeneral_), "lblLocalPort");
  txtLocalPort_ = named(new QLineEdit(fraGeneral_), "txtLocalPort");
  lblLang_ = named(new QLabel(fraGeneral_), "lblLang");
  cboLangFiles_ = named(new LabelledComboBox(fraGeneral_), "cboLangFiles");
  labMiniaturesCacheSizeMax_ = named(new QLabel(fraGeneral_), "labMiniaturesCacheSizeMax");
  txtMiniaturesCacheSizeMax_ = named(new QLineEdit(fraGeneral_), "txtMiniaturesCacheSizeMax");
  labMiniaturesCacheSizeMax_Unit_ = named(new QLabel(fraGeneral_), "labMiniaturesCacheSizeMax_Unit");
  fraClientApplications_ = named(new QGroupBox(this), "fraClientApplications");
  labAudioPlayers_ = named(new QLabel(fraClientApplications_), "labAudioPlayers");
  txtAudioPlayers_ = named(new QLineEdit(fraClientApplications_), "txtAudioPlayers");
  labBannedClients_ = named(new QLabel(fraClientApplications_), "labBannedClients");
  txtBannedClients_ = named(new QLineEdit(fraClientApplications_), "txtBannedClients");
  fraDomains_ = named(new QGroupBox(this), "fraDomains");
  chkAllowOnlyDomains_ = named(new QCheckBox(fraDomains_), "chkAllowOnlyDomains");
  lblDomainsList_ = named(new QLabel(fraDomains_), "lblDomainsList");
  txtDomainsList_ = named(new QLineEdit(fraDomains_), "txtDomainsList");
  chkShowTransfersToolTips_ = named(new QCheckBox(this), "chkShowTransfersToolTips");
  chkShowTransfersListsInfos_ = named(new QCheckBox(this), "chkShowTransfersListsInfos");
  chkEnableCompression_ = named(new QCheckBox(this), "chkEnableCompression");
  createSaveButton();

  lblLocalPort_->setBuddy(txtLocalPort_);
  lblLang_->setBuddy(cboLangFiles_);
  labMiniaturesCacheSizeMax_->setBuddy(txtMiniaturesCacheSizeMax_);
  labAudioPlayers_->setBuddy(txtAudioPlayers_);
  labBannedClients_->setBuddy(txtBannedClients_);
  lblDomainsList_->setBuddy(txtDomainsList_);

  auto* general = new QGridLayout(fraGeneral_);
  general->addWidget(lblLocalPort_, 0, 0);
  general->addWidget(txtLocalPort_, 0, 1);
  general->addWidget(lblLang_, 1, 0);
  general->addWidget(cboLangFiles_, 1, 1, 1, 2);
  general->addWidget(labMiniaturesCacheSizeMax_, 2, 0);
  general->addWidget(txtMiniaturesCacheSizeMax_, 2, 1);
  general->addWidget(labMiniaturesCacheSizeMax_Unit_, 2, 2);
  // The stretch on the empty column 3 keeps columns 0 to 2 at their natural width on the left.
  general->setColumnStretch(3, 1);

  auto* clients = new QGridLayout(fraClientApplications_);
  clients->addWidget(labAudioPlayers_, 0, 0);
  clients->addWidget(txtAudioPlayers_, 0, 1);
  clients->addWidget(labBannedClients_, 1, 0);
  clients->addWidget(txtBannedClients_, 1, 1);
  clients->setColumnStretch(1, 1);

  auto* domains = new QGridLayout(fraDomains_);
  domains->addWidget(chkAllowOnlyDomains_, 0, 0, 1, 2);
  domains->addWidget(lblDomainsList_, 1, 0);
  domains->addWidget(txtDomainsList_, 1, 1);
  domains->setColumnStretch(1, 1);

  layOutForm({fraGeneral_, fraClientApplications_, fraDomains_, chkShowTransfersToolTips_, chkShowTransfersListsInfos_,
              chkEnableCompression_});
  setTabChain({txtLocalPort_, cboLangFiles_, txtMiniaturesCacheSizeMax_, txtAudioPlayers_, txtBannedClients_,
               chkAllowOnlyDomains_, txtDomainsList_, chkShowTransfersToolTips_, chkShowTransfersListsInfos_,
               chkEnableCompression_, cmdSaveConfig_});

  // The stored value itself comes back at Escape, not a rounded one: a Save after Escape
  // keeps the bytes. Escape then goes to the first switch, as in the list boxes.
  constexpr QStringView widest = u"0000000000000";
  // The first function gives the text the port box keeps after its check, the second the stored
  // port as Escape restores it; both read gConfiguration when called, so they follow a later Save.
  portKeys_ = makeNumberBox(
      txtLocalPort_, widest,
      [](const QString& text) { return fnctCheckedLocalPortText(text, gConfiguration.Protocol); },
      [] { return gConfiguration.Protocol.LOCAL_PORT; });
  cacheKeys_ = makeNumberBox(
      txtMiniaturesCacheSizeMax_, widest,
      [](const QString& text) { return fnctCheckedCacheSizeText(text, gConfiguration.Other.MINATURE_CACHE_SIZE_MAX); },
      [] { return fnctCacheSizeExactText(gConfiguration.Other.MINATURE_CACHE_SIZE_MAX); });
  for (NumberBoxKeys* keys : {portKeys_, cacheKeys_}) {
    keys->setEscapeFocus(chkShowTransfersToolTips_);
  }
  // These three boxes get their focus-out and key handling from this form's eventFilter rather
  // than from a NumberBoxKeys.
  for (QLineEdit* list : {txtAudioPlayers_, txtBannedClients_, txtDomainsList_}) {
    list->installEventFilter(this);
  }
  offerSaveOnEdit({txtAudioPlayers_, txtBannedClients_, txtDomainsList_, chkShowTransfersToolTips_,
                   chkShowTransfersListsInfos_, chkEnableCompression_});
  // activated fires only on a user choice, so filling the combo in loadValues does not offer Save.
  connect(cboLangFiles_, &QComboBox::activated, this, &frmConfig_CatGeneral::enableSave);
  // The domains list is only usable while only-domains is on; loadValues sets the same pairing.
  connect(chkAllowOnlyDomains_, &QCheckBox::toggled, this, [this](bool checked) {
    lblDomainsList_->setEnabled(checked);
    txtDomainsList_->setEnabled(checked);
    enableSave();
  });

  Form_Load();
}

void frmConfig_CatGeneral::RefreshFormLang() {
  setFormTexts({{fraGeneral_, u"FRAMES/GENERAL"},
                {fraClientApplications_, u"FRAMES/CLIENT_APPLICATIONS"},
                {fraDomains_, u"FRAMES/DOMAINS"},
                {chkAllowOnlyDomains_, u"CHECKBOX/ALLOW_ONLY_DOMAINS"},
                {chkShowTransfersToolTips_, u"CHECKBOX/SHOW_TRANSFERS_TOOL_TIPS"},
                {chkShowTransfersListsInfos_, u"CHECKBOX/SHOW_TRANSFERS_LIST_INFOS"},
                {chkEnableCompression_, u"CHECKBOX/ENABLE_COMPRESSION"}});
  // These labels go through setFieldLabel rather than setFormTexts; the unit label gets its plain
  // text below.
  const std::pair<QLabel*, const char16_t*> labels[] = {
      {lblLocalPort_, u"LABELS/LOCAL_PORT"},
      {lblLang_, u"LABELS/LANGUAGE"},
      {labMiniaturesCacheSizeMax_, u"LABELS/MINIATURE_CACHE_SIZE_MAX"},
      {labAudioPlayers_, u"LABELS/AUDIO_PLAYERS"},
      {labBannedClients_, u"LABELS/BANNED_CLIENTS"},
      {lblDomainsList_, u"LABELS/DOMAINS_LIST"},
  };
  for (const auto& [label, name] : labels) {
    setFieldLabel(label, name);
  }
  labMiniaturesCacheSizeMax_Unit_->setText(configText(u"LABELS/MINIATURE_CACHE_SIZE_MAX_UNIT"));
}

void frmConfig_CatGeneral::loadValues() {
  const core::tLanguagesList& languages = core::gLanguagesList;
  // The language collection is read from position 1 to its count, so combo row i is position i +
  // 1; cmdSaveConfig_Click reads colFileName at currentIndex() + 1 for the same reason.
  for (qsizetype position = 1; position <= languages.colLanguage.count(); ++position) {
    cboLangFiles_->addItem(languages.colLanguage.at(position));
  }
  const QString& fileName = gConfiguration.Language.FILENAME;
  // With no language file stored, the first entry is chosen, or none (-1) when the list is empty;
  // otherwise fnctLanguageIndex finds the stored file's row.
  cboLangFiles_->setCurrentIndex(fileName.isEmpty() ? (cboLangFiles_->count() > 0 ? 0 : -1)
                                                    : fnctLanguageIndex(languages, fileName));
  txtAudioPlayers_->setText(fnctArrayToListText(gConfiguration.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS));
  txtBannedClients_->setText(fnctArrayToListText(gConfiguration.AppsNameManagement.BANNED_CLIENTS_KEYWORDS));
  txtLocalPort_->setText(gConfiguration.Protocol.LOCAL_PORT);
  txtDomainsList_->setText(fnctArrayToListText(gConfiguration.Protocol.DOMAINS_LIST));
  chkShowTransfersToolTips_->setChecked(gConfiguration.AppDisplay.SHOW_TRANSFERS_TOOL_TIPS);
  chkShowTransfersListsInfos_->setChecked(gConfiguration.AppDisplay.SHOW_TRANSFERS_LISTS_INFOS);
  chkAllowOnlyDomains_->setChecked(gConfiguration.Protocol.ALLOW_ONLY_DOMAINS);
  txtMiniaturesCacheSizeMax_->setText(fnctCacheSizeShownText(gConfiguration.Other.MINATURE_CACHE_SIZE_MAX));
  lblDomainsList_->setEnabled(gConfiguration.Protocol.ALLOW_ONLY_DOMAINS);
  txtDomainsList_->setEnabled(gConfiguration.Protocol.ALLOW_ONLY_DOMAINS);
  // Without zlib, the compression box is disabled and unchecked whatever is stored, and Save keeps
  // compression off as well.
  const bool zlib = gConfiguration.AppState.blnZlibAvailable;
  chkEnableCompression_->setEnabled(zlib);
  chkEnableCompression_->setChecked(zlib && gConfiguration.Protocol.ENABLE_COMPRESSION);
}

void frmConfig_CatGeneral::normalizeList(QLineEdit* box) {
  const QString normalized = fnctNormalizeListText(box->text());
  if (normalized != box->text()) {
    box->setText(normalized);
  }
}

bool frmConfig_CatGeneral::eventFilter(QObject* watched, QEvent* event) {
  // The list boxes; the number boxes' keys are their NumberBoxKeys'.
  auto* box = qobject_cast<QLineEdit*>(watched);
  // Anything but the three list boxes goes to the base form's filter.
  if (box == nullptr || (box != txtAudioPlayers_ && box != txtBannedClients_ && box != txtDomainsList_)) {
    return ConfigCategoryForm::eventFilter(watched, event);
  }
  if (event->type() == QEvent::FocusOut) {
    normalizeList(box);
    // Not consumed: the box still gets its focus-out after normalizing.
    return false;
  }
  if (event->type() != QEvent::KeyPress) {
    return false;
  }
  const int key = static_cast<QKeyEvent*>(event)->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter)) {
    if (cmdSaveConfig_->isEnabled()) {
      cmdSaveConfig_->setFocus(Qt::TabFocusReason);
    }
    // Enter is consumed either way; with Save disabled, the focus simply stays in the box.
    return true;
  }
  if (key == Qt::Key_Escape) {
    // Each box maps to its own stored list; the last branch is reached only by txtDomainsList_,
    // given the check above.
    const QStringList* stored = box == txtAudioPlayers_    ? &gConfiguration.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS
                                : box == txtBannedClients_ ? &gConfiguration.AppsNameManagement.BANNED_CLIENTS_KEYWORDS
                                                           : &gConfiguration.Protocol.DOMAINS_LIST;
    box->setText(fnctArrayToListText(*stored));
    chkShowTransfersToolTips_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

void frmConfig_CatGeneral::refreshOpenWindowsLanguage() {
  RefreshFormLang();
  trace("general");
  desktop::RefreshAboutFormLang();
  trace("about");
  if (desktop::gMenuForm) {
    desktop::gMenuForm->RefreshFormLang();
  }
  trace("menu");
  if (desktop::gMainForm != nullptr) {
    desktop::gMainForm->RefreshFormLang();
  }
  trace("main");
  // The categories list is rebuilt only when the current child form is a frmConfig_MainList.
  if (auto* panel = qobject_cast<frmConfig_MainList*>(desktop::gCurrentChildForm.data())) {
    panel->InitConfigCatsListview();
  }
  trace("categories");
  if (desktop::gMainForm != nullptr) {
    // The window menu is reset and rebuilt from scratch so its entries take the new texts.
    desktop::subResetSystemMenu(*desktop::gMainForm);
    desktop::subBuildSystemMenu(*desktop::gMainForm, true);
  }
  trace("window menu");
  // The size group names of the pages come from the language.
  gConfiguration.AppState.objXslGroupDocument = std::make_shared<const xml::Document>(content::getXslGroupStylesheet());
  trace("group stylesheet");
  // The about form gets the font charset last, after its texts were refreshed at the start.
  desktop::subApplyFontCharset(desktop::aboutForm());
}

void frmConfig_CatGeneral::restartServer() {
  // Nothing restarts without a main window or while the server is stopped.
  if (desktop::gMainForm == nullptr || !gConfiguration.AppState.blnServerStarted) {
    return;
  }
  // The stop closes every connection; the start on the new port says why it failed, so a
  // port that cannot be taken does not leave the server stopped without a word.
  desktop::gMainForm->StartStopServer(false);
  desktop::gMainForm->StartStopServer(true);
  // The menu's start/stop button is brought in line with the server's state after the restart,
  // which may have failed.
  if (desktop::gMenuForm) {
    desktop::gMenuForm->SetStartStopButtonState();
  }
}

void frmConfig_CatGeneral::cmdSaveConfig_Click() {
  // A box that still has the focus has not run its check yet.
  portKeys_->runCheck();
  cacheKeys_->runCheck();
  for (QLineEdit* list : {txtAudioPlayers_, txtBannedClients_, txtDomainsList_}) {
    normalizeList(list);
  }
  // The domains check runs after normalizing, so it judges the normalized text, and before
  // anything is stored.
  if (isDomainsChoiceRefused(chkAllowOnlyDomains_->isChecked(), txtDomainsList_->text())) {
    refuse(QLatin1String(kEmptyDomainsListText), txtDomainsList_);
    return;
  }

  // The language first: a refusal ends Save with nothing stored.
  core::tLanguage loaded;
  // Gets the chosen row, the stored FILENAME and a target for the loaded language; only the
  // Changed case uses what was loaded.
  switch (fnctChooseLanguage(core::gLanguagesList, cboLangFiles_->currentIndex(), gConfiguration.Language.FILENAME,
                             &loaded)) {
    case LanguageChoice::OutOfDate:
      refuse(QLatin1String(desktop::kLanguageFileOutOfDate), cboLangFiles_);
      return;
    case LanguageChoice::NotLoaded:
      refuse(core::gLanguage.text(u"MSGBOX/ERRORS/INVALID_LANG_FILE"), cboLangFiles_);
      return;
    case LanguageChoice::Changed: {
      // FILENAME and gLanguage are replaced before the refresh so every window reads the new
      // texts; this takes effect in memory even if the write below fails.
      const QString fileName = core::gLanguagesList.colFileName.at(cboLangFiles_->currentIndex() + 1);
      gConfiguration.Language.FILENAME = fileName;
      gConfiguration.Language.strLanguageFilePath = core::gAppFolder + QStringLiteral("/lang/") + fileName;
      core::gLanguage = std::move(loaded);
      refreshOpenWindowsLanguage();
      break;
    }
    case LanguageChoice::Unchanged:
      break;
  }

  // Both changes are judged against gConfiguration as it stands before the write below.
  const bool portChanged = isLocalPortChanged(txtLocalPort_->text(), gConfiguration.Protocol);
  const QString port = fnctLocalPortToStore(txtLocalPort_->text(), gConfiguration.Protocol);
  const int cacheBytes =
      fnctCacheSizeBytesToStore(txtMiniaturesCacheSizeMax_->text(), gConfiguration.Other.MINATURE_CACHE_SIZE_MAX);
  const bool cacheChanged = cacheBytes != gConfiguration.Other.MINATURE_CACHE_SIZE_MAX;
  const bool tooltips = chkShowTransfersToolTips_->isChecked();
  const bool listInfos = chkShowTransfersListsInfos_->isChecked();
  // Compression is never stored as on without zlib, even if the box were checked.
  const bool compression = chkEnableCompression_->isChecked() && gConfiguration.AppState.blnZlibAvailable;
  const bool onlyDomains = chkAllowOnlyDomains_->isChecked();
  const QStringList audioPlayers = fnctListTextToArray(txtAudioPlayers_->text());
  const QStringList bannedClients = fnctListTextToArray(txtBannedClients_->text());
  const QStringList domains = fnctListTextToArray(txtDomainsList_->text());
  // All values are read from the controls before the write, and the lambda only copies them into
  // the record.
  const bool written = subSaveCategory([&](core::tConfiguration& record) {
    record.Protocol.LOCAL_PORT = port;
    record.AppDisplay.SHOW_TRANSFERS_TOOL_TIPS = tooltips;
    record.AppDisplay.SHOW_TRANSFERS_LISTS_INFOS = listInfos;
    record.Protocol.ENABLE_COMPRESSION = compression;
    record.Protocol.ALLOW_ONLY_DOMAINS = onlyDomains;
    record.Other.MINATURE_CACHE_SIZE_MAX = cacheBytes;
    record.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS = audioPlayers;
    record.AppsNameManagement.BANNED_CLIENTS_KEYWORDS = bannedClients;
    record.Protocol.DOMAINS_LIST = domains;
  });
  if (!written) {
    return;
  }
  // The port box shows the text that was stored, which may differ from the typed one.
  txtLocalPort_->setText(port);
  if (portChanged) {
    // The server and the cache are touched only after a successful write and only when their value
    // changed.
    restartServer();
  }
  if (cacheChanged) {
    content::subTrimMiniaturesCache();
  }
  cmdSaveConfig_->setEnabled(false);
}

}  // namespace orv::editors
