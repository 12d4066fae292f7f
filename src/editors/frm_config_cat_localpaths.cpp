/*
 * Builds the local path exclusions form: a pattern list run by ConfigListEditor, plus two options
 * that choose how a typed pattern is built. Files and folders dropped on the list become new
 * entries, and a drop on the text box fills the box. Both kinds of drop reach eventFilter and go
 * through filterUrlDrop. Save rewrites colExclusions from the list texts inside saveCategory.
 */
#include "editors/frm_config_cat_localpaths.h"

#include "core/configuration.h"
#include "editors/config_form_parts.h"
#include "editors/config_list_editor.h"
#include "editors/exclusion_patterns.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace orv::editors {
namespace {

using core::gConfiguration;

// A round sign with a bar across: never served.
QIcon exclusionIcon(const QPalette& palette) {
  // Antialiased and drawn from the palette, so the circle and bar stay smooth at 16 pixels and
  // follow the theme.
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QRectF(2, 2, 12, 12));
  painter.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
  return QIcon(picture);
}

}  // namespace

frmConfig_CatLocalPaths::frmConfig_CatLocalPaths(QWidget* parent)
    : ConfigCategoryForm(ConfigCategory::LocalPaths, parent) {
  setObjectName(QStringLiteral("frmConfig_CatLocalPaths"));
  exclusions_ = makeConfigListFrame(
      this, {"fraConfigExclusionsList", "lvwExclusions", "txtExclusion", "cmdAddExclusion", "cmdRemoveExclusion"});
  fraExclusionMethod_ = named(new QGroupBox(this), "fraExclusionMethod");
  optLocalPathContains_ = named(new QRadioButton(fraExclusionMethod_), "optLocalPathContains");
  optLocalPathIs_ = named(new QRadioButton(fraExclusionMethod_), "optLocalPathIs");
  createSaveButton();

  stackInFrame(fraExclusionMethod_, {optLocalPathContains_, optLocalPathIs_});
  layOutForm({exclusions_.frame, fraExclusionMethod_}, exclusions_.frame);
  setTabChain({exclusions_.list, exclusions_.box, exclusions_.add, exclusions_.remove, optLocalPathContains_,
               optLocalPathIs_, cmdSaveConfig_});

  // Typed text goes through fnctTypedExclusion with the exact-path option read at the moment of
  // adding, so the option shapes only new entries. Edits go through fnctEditedExclusion, which is
  // not given the option.
  list_ = new ConfigListEditor(
      exclusions_, cmdSaveConfig_, exclusionIcon(palette()),
      [this](const QString& text) { return fnctTypedExclusion(text, optLocalPathIs_->isChecked()); },
      [](const QString& text) { return fnctEditedExclusion(text); });

  // DropOnly lets the list take drops while nothing can be dragged out of it. Drops arrive at the
  // viewport, so the filter is installed there.
  exclusions_.list->setAcceptDrops(true);
  exclusions_.list->setDragDropMode(QAbstractItemView::DropOnly);
  exclusions_.list->viewport()->installEventFilter(this);
  exclusions_.box->setAcceptDrops(true);
  // The line edit is watched directly, since it has no viewport.
  exclusions_.box->installEventFilter(this);

  Form_Load();
}

void frmConfig_CatLocalPaths::RefreshFormLang() {
  list_->refreshTexts(u"FRAMES/EXCLUSIONS_LIST");
  setFormTexts({{fraExclusionMethod_, u"FRAMES/EXCLUSIONS_METHOD"},
                {optLocalPathContains_, u"RADIO/LOCAL_PATH_CONTAINS"},
                {optLocalPathIs_, u"RADIO/LOCAL_PATH_IS"}});
}

void frmConfig_CatLocalPaths::loadValues() {
  // The method option is not part of the stored record, so each load resets it to "contains".
  optLocalPathContains_->setChecked(true);
  QStringList patterns;
  // Only the value of each stored exclusion is shown and edited.
  for (const auto& exclusion : gConfiguration.LocalPaths.colExclusions) {
    patterns.append(exclusion.value);
  }
  list_->fill(patterns);
}

void frmConfig_CatLocalPaths::lvwExclusions_Drop(const QList<QUrl>& urls) {
  // Each exclusion that fnctDroppedExclusions yields is appended, in the order given.
  for (const QString& exclusion : fnctDroppedExclusions(urls)) {
    list_->append(exclusion);
  }
}

void frmConfig_CatLocalPaths::txtExclusion_Drop(const QList<QUrl>& urls) {
  // When fnctDroppedExclusionText yields nothing, the box keeps its current text.
  if (const std::optional<QString> text = fnctDroppedExclusionText(urls)) {
    exclusions_.box->setText(*text);
  }
}

void frmConfig_CatLocalPaths::cmdSaveConfig_Click() {
  const QStringList patterns = list_->texts();
  // The stored list is cleared and refilled, so entries removed in the form disappear and the
  // stored order becomes the list order.
  saveCategory([&patterns](core::tConfiguration& record) {
    record.LocalPaths.colExclusions.clear();
    for (const QString& pattern : patterns) {
      record.LocalPaths.colExclusions.add(pattern);
    }
  });
}

bool frmConfig_CatLocalPaths::eventFilter(QObject* watched, QEvent* event) {
  // Events of other objects return false at once, without reaching
  // ConfigCategoryForm::eventFilter. For the two watched objects filterUrlDrop decides, and onList
  // picks which drop handler gets the addresses.
  const bool onList = watched == exclusions_.list->viewport();
  if (!onList && watched != exclusions_.box) {
    return false;
  }
  return filterUrlDrop(
      event, [this, onList](const QList<QUrl>& urls) { onList ? lvwExclusions_Drop(urls) : txtExclusion_Drop(urls); });
}

}  // namespace orv::editors
