/*
 * Builds and runs the HTML display category form: display check boxes, a thumbnail size box, a
 * list of stylesheets from the resources folder with at most one marked, and two build-method
 * options. loadValues fills the widgets from gConfiguration.HtmlDisplay. A click or activation in
 * the list moves the mark, which is tracked by lngMarkedXslIndex_ (counted from 1, 0 for none) and
 * by kMarkedRole on each item. Save gathers the widgets into HtmlFields and, when the stylesheet
 * or method differs from the record, checks the file with fnctXslFileProblem before storing
 * anything. It then stores through subSaveCategory and reloads the stylesheet document when the
 * store reports a change.
 */
#include "editors/frm_config_cat_html.h"

#include "content/server_transform.h"
#include "core/app_info.h"
#include "core/application_folder.h"
#include "core/configuration.h"
#include "desktop/item_view_keyboard.h"
#include "editors/config_category_save.h"
#include "editors/config_form_parts.h"
#include "editors/config_number_box.h"
#include "editors/html_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace orv::editors {
namespace {

using core::gConfiguration;

// Both the list and the Save check call this, so fnctXslFiles and fnctXslFileProblem look in the
// same folder.
QString resourcesFolder() {
  return core::applicationFile(QStringLiteral("resources")).path();
}

// Icon 1 (plain) and icon 2 (marked) of the list.
QIcon xslIcon(bool marked) {
  // Taken from the application style, so no image file is needed and the mark follows the current
  // theme.
  return QApplication::style()->standardIcon(marked ? QStyle::SP_DialogApplyButton : QStyle::SP_FileIcon);
}

// Qt::UserRole already holds the stylesheet key, so the mark flag sits in the next role.
constexpr int kMarkedRole = Qt::UserRole + 1;

}  // namespace

// Every child is created before createSaveButton, so cmdSaveConfig_ exists when the tab chain and
// the list handlers use it. Form_Load is called last, once every widget, helper and connection it
// may touch is in place.
frmConfig_CatHtml::frmConfig_CatHtml(QWidget* parent) : ConfigCategoryForm(ConfigCategory::Html, parent) {
  setObjectName(QStringLiteral("frmConfig_CatHtml"));
  fraHtmlDisplay_ = named(new QGroupBox(this), "fraHtmlDisplay");
  chkViewHiddenDiskItems_ = named(new QCheckBox(fraHtmlDisplay_), "chkViewHiddenDiskItems");
  chkAllowHtmlMiniatures_ = named(new QCheckBox(fraHtmlDisplay_), "chkAllowHtmlMiniatures");
  chkAllowHtmlMp3Tags_ = named(new QCheckBox(fraHtmlDisplay_), "chkAllowHtmlMp3Tags");
  chkHideExtensions_ = named(new QCheckBox(fraHtmlDisplay_), "chkHideExtensions");
  labMiniatureDimension_ = named(new QLabel(fraHtmlDisplay_), "labMiniatureDimension");
  txtMiniatureDimension_ = named(new QLineEdit(fraHtmlDisplay_), "txtMiniatureDimension");
  labMiniatureDimension_Unit_ = named(new QLabel(fraHtmlDisplay_), "labMiniatureDimension_Unit");
  fraXslFiles_ = named(new QGroupBox(this), "fraXslFiles");
  lvwXslFiles_ = named(new QListWidget(fraXslFiles_), "lvwXslFiles");
  fraBuildMethod_ = named(new QGroupBox(this), "fraBuildMethod");
  optByServer_ = named(new QRadioButton(fraBuildMethod_), "optByServer");
  optByClient_ = named(new QRadioButton(fraBuildMethod_), "optByClient");
  createSaveButton();

  // The buddy lets the label's mnemonic move the focus into the size box.
  labMiniatureDimension_->setBuddy(txtMiniatureDimension_);
  lvwXslFiles_->setViewMode(QListView::ListMode);
  desktop::useItemViewByKeyboard(*lvwXslFiles_);

  // The check boxes span four columns, and the size row puts label, box and unit in columns 0 to
  // 2. Column 3 stretches, so those three stay packed to the left.
  auto* display = new QGridLayout(fraHtmlDisplay_);
  display->addWidget(chkViewHiddenDiskItems_, 0, 0, 1, 4);
  display->addWidget(chkAllowHtmlMiniatures_, 1, 0, 1, 4);
  display->addWidget(chkAllowHtmlMp3Tags_, 2, 0, 1, 4);
  display->addWidget(chkHideExtensions_, 3, 0, 1, 4);
  display->addWidget(labMiniatureDimension_, 4, 0);
  display->addWidget(txtMiniatureDimension_, 4, 1);
  display->addWidget(labMiniatureDimension_Unit_, 4, 2);
  display->setColumnStretch(3, 1);

  stackInFrame(fraXslFiles_, {lvwXslFiles_});
  stackInFrame(fraBuildMethod_, {optByServer_, optByClient_});
  layOutForm({fraHtmlDisplay_, fraXslFiles_, fraBuildMethod_}, fraXslFiles_);
  setTabChain({chkViewHiddenDiskItems_, chkAllowHtmlMiniatures_, chkAllowHtmlMp3Tags_, chkHideExtensions_,
               txtMiniatureDimension_, lvwXslFiles_, optByServer_, optByClient_, cmdSaveConfig_});

  // Both lambdas read gConfiguration.HtmlDisplay when they are called, not when they are built, so
  // they follow a later Save. The first checks a typed text with
  // fnctCheckedMiniatureDimensionText. The second gives the stored MINATURE_DIMENSION as text.
  dimensionKeys_ = makeNumberBox(
      txtMiniatureDimension_, u"0000000",
      [](const QString& text) { return fnctCheckedMiniatureDimensionText(text, gConfiguration.HtmlDisplay); },
      [] { return QString::number(gConfiguration.HtmlDisplay.MINATURE_DIMENSION); });
  dimensionKeys_->setCheckOnEnter(true);
  dimensionKeys_->setEscapeFocus(chkViewHiddenDiskItems_);
  // Mouse presses and releases on a list arrive at its viewport, not at the list itself, so the
  // filter goes there; eventFilter uses it to keep the focus on Save after a click.
  lvwXslFiles_->viewport()->installEventFilter(this);

  // The list is left out here: lvwXslFiles_ItemClick enables Save itself once isXslClickMarking
  // accepts the click.
  offerSaveOnEdit({chkViewHiddenDiskItems_, chkAllowHtmlMiniatures_, chkAllowHtmlMp3Tags_, chkHideExtensions_,
                   optByServer_, optByClient_});
  // Activation covers the keyboard (Enter, Space) as well as a click.
  connect(lvwXslFiles_, &QListWidget::itemClicked, this, &frmConfig_CatHtml::lvwXslFiles_ItemClick);
  // On styles where one click also activates an item, the handler runs twice for it. The second
  // run sees lngMarkedXslIndex_ and the Save button already updated.
  connect(lvwXslFiles_, &QListWidget::itemActivated, this, &frmConfig_CatHtml::lvwXslFiles_ItemClick);

  Form_Load();
}

// The list has no caption of its own, so it takes the stylesheet frame's text as its accessible
// name, and that same name is handed to nameScrollBars.
void frmConfig_CatHtml::RefreshFormLang() {
  setFormTexts({{fraHtmlDisplay_, u"FRAMES/HTML_DISPLAY"},
                {fraXslFiles_, u"FRAMES/XSL_FILES"},
                {fraBuildMethod_, u"FRAMES/PAGE_BUILD_METHOD"},
                {chkViewHiddenDiskItems_, u"CHECKBOX/VIEW_HIDDEN_DISK_ITEMS"},
                {chkAllowHtmlMiniatures_, u"CHECKBOX/ALLOW_HTML_MINIATURES"},
                {chkAllowHtmlMp3Tags_, u"CHECKBOX/ALLOW_HTML_MP3_TAGS"},
                {chkHideExtensions_, u"CHECKBOX/HIDE_HTML_EXTENSIONS"},
                {optByServer_, u"RADIO/PAGE_BUILD_METHOD_SERVER"},
                {optByClient_, u"RADIO/PAGE_BUILD_METHOD_CLIENT"}});
  setFieldLabel(labMiniatureDimension_, u"LABELS/MINIATURE_DIMENSION");
  labMiniatureDimension_Unit_->setText(configText(u"LABELS/MINIATURE_DIMENSION_UNIT"));
  lvwXslFiles_->setAccessibleName(configText(u"FRAMES/XSL_FILES"));
  nameScrollBars(*lvwXslFiles_, lvwXslFiles_->accessibleName());
}

// Rebuilds the list on each call: each item shows its text, holds its key under Qt::UserRole and
// its mark under kMarkedRole. lngMarkedXslIndex_ is reset to 0 first, so it never points into the
// old list while the new one is read. Example: with three stylesheets and fnctMarkedXslIndex
// returning 2, only index 1 gets the marked icon.
void frmConfig_CatHtml::InitXslFilesListview() {
  lvwXslFiles_->clear();
  lngMarkedXslIndex_ = 0;
  const QList<XslFileItem> items = fnctXslFiles(resourcesFolder());
  lngMarkedXslIndex_ = fnctMarkedXslIndex(items, gConfiguration.HtmlDisplay.XSL_FILE);
  for (qsizetype index = 0; index < items.size(); ++index) {
    // index counts from 0 and lngMarkedXslIndex_ from 1, so a 0 from fnctMarkedXslIndex marks no
    // item.
    const bool marked = index + 1 == lngMarkedXslIndex_;
    auto* item = new QListWidgetItem(xslIcon(marked), items[index].text, lvwXslFiles_);
    item->setData(Qt::UserRole, items[index].key);
    item->setData(kMarkedRole, marked);
  }
}

// The list is rebuilt first, so the mark reflects the stored XSL_FILE. A PAGE_BUILD_METHOD of 2
// checks the server option and any other value checks the client one, matching the 2 or 1 that
// Save writes.
void frmConfig_CatHtml::loadValues() {
  InitXslFilesListview();
  const core::tConfHtmlDisplay& html = gConfiguration.HtmlDisplay;
  chkViewHiddenDiskItems_->setChecked(html.VIEW_HIDDEN_DISK_ITEMS);
  chkAllowHtmlMp3Tags_->setChecked(html.ALLOW_MP3_TAGS);
  chkAllowHtmlMiniatures_->setChecked(html.ALLOW_MINIATURES);
  chkHideExtensions_->setChecked(html.HIDE_EXTENSIONS);
  txtMiniatureDimension_->setText(QString::number(html.MINATURE_DIMENSION));
  (html.PAGE_BUILD_METHOD == 2 ? optByServer_ : optByClient_)->setChecked(true);
}

// A null item, or a click that isXslClickMarking rejects, changes nothing. That test is given the
// clicked key, the stored XSL_FILE, the current mark and whether Save is already on. Otherwise the
// old mark is cleared, the clicked item is marked and its index stored, and Save is enabled and
// focused.
void frmConfig_CatHtml::lvwXslFiles_ItemClick(QListWidgetItem* item) {
  if (item == nullptr || !isXslClickMarking(item->data(Qt::UserRole).toString(), gConfiguration.HtmlDisplay.XSL_FILE,
                                            lngMarkedXslIndex_, cmdSaveConfig_->isEnabled())) {
    return;
  }
  // With no mark, lngMarkedXslIndex_ - 1 is -1, which yields no item, so the clearing is skipped.
  if (QListWidgetItem* marked = lvwXslFiles_->item(lngMarkedXslIndex_ - 1)) {
    marked->setIcon(xslIcon(false));
    marked->setData(kMarkedRole, false);
  }
  item->setIcon(xslIcon(true));
  item->setData(kMarkedRole, true);
  // row() counts from 0; adding 1 keeps the from-1 convention, so row 0 stores 1.
  lngMarkedXslIndex_ = lvwXslFiles_->row(item) + 1;
  cmdSaveConfig_->setEnabled(true);
  cmdSaveConfig_->setFocus(Qt::OtherFocusReason);
}

// Only mouse presses and releases on the list viewport are handled here, and they are always
// passed on (false) so the list still selects and emits itemClicked. Every other event goes to
// ConfigCategoryForm::eventFilter.
bool frmConfig_CatHtml::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvwXslFiles_->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
    // The click is handled first; the focus then stays on Save.
    if (event->type() == QEvent::MouseButtonRelease && cmdSaveConfig_->isEnabled()) {
      // Queued, so the focus move runs after the release has been fully handled, including the
      // click handler. A direct call here would be followed by the list's own handling of that
      // release.
      QMetaObject::invokeMethod(
          this, [this] { cmdSaveConfig_->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
    return false;
  }
  return ConfigCategoryForm::eventFilter(watched, event);
}

// runCheck runs before anything is read, so the size box's text is checked even if the box still
// has the focus.
void frmConfig_CatHtml::cmdSaveConfig_Click() {
  dimensionKeys_->runCheck();
  HtmlFields fields;
  fields.viewHiddenDiskItems = chkViewHiddenDiskItems_->isChecked();
  fields.allowMiniatures = chkAllowHtmlMiniatures_->isChecked();
  fields.allowMp3Tags = chkAllowHtmlMp3Tags_->isChecked();
  fields.hideExtensions = chkHideExtensions_->isChecked();
  fields.miniatureDimension = txtMiniatureDimension_->text();
  // With no mark the key stays empty, and the check below falls back to the stored XSL_FILE.
  if (const QListWidgetItem* marked = lvwXslFiles_->item(lngMarkedXslIndex_ - 1)) {
    fields.markedXslKey = marked->data(Qt::UserRole).toString();
  }
  // 2 for the server and 1 for the client, the same codes that loadValues reads.
  fields.pageBuildMethod = optByServer_->isChecked() ? 2 : 1;

  // A stylesheet that does not load would leave every page empty: refuse it before
  // anything is stored, so the pages go on with the one they have.
  const core::tConfHtmlDisplay& stored = gConfiguration.HtmlDisplay;
  const QString xslFile = fields.markedXslKey.isEmpty() ? stored.XSL_FILE : fields.markedXslKey;
  // Case is ignored, so a key differing only in case is no change. Example: stored "a.xsl" and
  // marked "A.XSL" with the same method skips fnctXslFileProblem.
  const bool stylesheetChanges = xslFile.compare(stored.XSL_FILE, Qt::CaseInsensitive) != 0;
  const bool methodChanges = fields.pageBuildMethod != stored.PAGE_BUILD_METHOD;
  // The file is checked only when the stylesheet or the method would change, so an unchanged setup
  // is saved without this check.
  if (stylesheetChanges || methodChanges) {
    const QString problem = fnctXslFileProblem(resourcesFolder(), xslFile);
    if (!problem.isEmpty()) {
      showConfigError(fnctXslRefusedText(xslFile, problem));
      // Nothing has been stored yet; the focus returns to the list so another stylesheet can be
      // marked.
      lvwXslFiles_->setFocus(Qt::OtherFocusReason);
      return;
    }
  }

  HtmlSaveEffects effects;
  // subSaveCategory hands the record to the lambda, which fills effects through subStoreHtml.
  // effects is read only when written is true.
  const bool written =
      subSaveCategory([&](core::tConfiguration& record) { effects = subStoreHtml(fields, record.HtmlDisplay); });
  if (!written) {
    return;
  }
  // The reload follows what subStoreHtml reports as changed, not the comparison made above.
  if (effects.stylesheetChanged || effects.methodChanged) {
    content::subReloadXslStylesheetDocument();
  }
  // Save is turned off only after a successful write; after a failure it stays on and the same
  // values can be saved again.
  cmdSaveConfig_->setEnabled(false);
}

}  // namespace orv::editors
