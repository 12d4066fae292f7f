#include "editors/frm_config_main_list.h"

#include "core/configuration.h"
#include "core/language.h"
#include "desktop/desktop_utils.h"
#include "desktop/item_view_keyboard.h"
#include "editors/frm_config_cat_users.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::editors {
namespace {

using core::gConfiguration;

// One cell of the category list: the picture above its text, centred in the strip; the
// designed size, or more when the font needs it: the widest word of a name on one line,
// two lines under the picture.
constexpr QSize kItemSize(frmConfig_MainList::kStripWidth - 20, 54);

// The room above each picture: the first one stands clear of the strip's top edge.
constexpr int kGapAbovePicture = 6;

class CategoryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem below(option);
    below.rect.setTop(option.rect.top() + kGapAbovePicture);
    QStyledItemDelegate::paint(painter, below, index);
  }
};

// The smallest cell that shows every name whole, with a gap below the second line so that
// a name never touches the next picture.
QSize categoryItemSize(const QFontMetrics& metrics, const QStringList& names) {
  int widestWord = 0;
  for (const QString& name : names) {
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    }
  }
  return {widestWord + 12, std::max(kItemSize.height(), kGapAbovePicture + 24 + 2 * metrics.lineSpacing() + 16)};
}

// The desktop theme's picture of each category, with a picture of the widget style where
// the theme has none.
QIcon categoryIcon(const QWidget& panel, ConfigCategory category) {
  if (category == ConfigCategory::Users && !QIcon::hasThemeIcon(QStringLiteral("system-users"))) {
    // The list highlights only the text of the chosen category, so one picture serves.
    return QIcon(fnctAccountIcon(panel.palette(), 24).pixmap(24));
  }
  if (category == ConfigCategory::Boot && !QIcon::hasThemeIcon(QStringLiteral("system-run"))) {
    // The style's play picture is black, lost on a dark list: drawn in the list's text colour.
    QPixmap play(24, 24);
    play.fill(Qt::transparent);
    QPainter painter(&play);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(panel.palette().color(QPalette::Text));
    painter.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(20, 12), QPointF(7, 20)}));
    painter.end();
    return QIcon(play);
  }
  struct Picture {
    const char* themeName;
    QStyle::StandardPixmap fallback;
  };
  static constexpr Picture kPictures[kConfigCategoryCount] = {
      {"preferences-system", QStyle::SP_FileDialogDetailedView},
      {"text-html", QStyle::SP_FileIcon},
      {"system-run", QStyle::SP_MediaPlay},
      {"folder", QStyle::SP_DirIcon},
      {"network-wired", QStyle::SP_DriveNetIcon},
      {"system-users", QStyle::SP_DirHomeIcon},
      {"dialog-password", QStyle::SP_DialogApplyButton},
  };
  const Picture& picture = kPictures[static_cast<int>(category) - 1];
  return QIcon::fromTheme(QLatin1String(picture.themeName), panel.style()->standardIcon(picture.fallback));
}

}  // namespace

frmConfig_MainList::frmConfig_MainList(QWidget* parent) : ChildPanel(parent) {
  setObjectName(QStringLiteral("frmConfig_MainList"));
  txtConfig_Outline_ = new QFrame(this);
  txtConfig_Outline_->setObjectName(QStringLiteral("txtConfig_Outline"));
  txtConfig_Outline_->setFrameShape(QFrame::StyledPanel);
  txtConfig_Outline_->setFrameShadow(QFrame::Sunken);
  lvwConfig_ = new QListWidget(txtConfig_Outline_);
  lvwConfig_->setObjectName(QStringLiteral("lvwConfig"));
  lvwConfig_->setViewMode(QListView::IconMode);
  lvwConfig_->setFlow(QListView::TopToBottom);
  lvwConfig_->setWrapping(false);
  lvwConfig_->setMovement(QListView::Static);
  lvwConfig_->setResizeMode(QListView::Adjust);
  lvwConfig_->setIconSize(QSize(24, 24));
  lvwConfig_->setWordWrap(true);
  lvwConfig_->setFrameShape(QFrame::NoFrame);
  lvwConfig_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lvwConfig_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  lvwConfig_->setGridSize(kItemSize);
  lvwConfig_->setItemDelegate(new CategoryDelegate(lvwConfig_));
  lvwConfig_->viewport()->installEventFilter(this);
  desktop::useItemViewByKeyboard(*lvwConfig_);

  auto* outline = new QVBoxLayout(txtConfig_Outline_);
  outline->setContentsMargins(2, 2, 2, 2);
  outline->addWidget(lvwConfig_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(txtConfig_Outline_);

  resize(kStripWidth, height());
  setMinimumWidth(kStripWidth);

  lvwConfig_->setSelectionMode(QAbstractItemView::SingleSelection);
  // A click, the arrow keys and an assistive tool's selection all choose a category.
  connect(lvwConfig_, &QListWidget::currentRowChanged, this, &frmConfig_MainList::lvwConfig_ItemClick);
  connect(lvwConfig_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> selected = lvwConfig_->selectedItems();
    if (!selected.isEmpty()) {
      lvwConfig_ItemClick(lvwConfig_->row(selected.first()));
    }
  });
  Form_Load();
}

frmConfig_MainList::~frmConfig_MainList() {
  Form_Unload();
}

void frmConfig_MainList::Form_Load() {
  InitConfigCatsListview();
  gConfiguration.AppDisplay.gShownMainPanel = static_cast<int>(desktop::MainPanel::Config);
}

void frmConfig_MainList::Form_Unload() {
  delete frmConfigCatForm_.data();
  frmConfigCatForm_.clear();
}

void frmConfig_MainList::InitConfigCatsListview() {
  const QSignalBlocker blocker(lvwConfig_);
  lvwConfig_->setAccessibleName(core::gLanguage.text(u"TOP_MENU_FORM/TOOLBAR/CONFIG_LABEL"));
  nameScrollBars(*lvwConfig_, lvwConfig_->accessibleName());
  lvwConfig_->clear();
  QStringList names;
  for (int code = 1; code <= kConfigCategoryCount; ++code) {
    names << core::gLanguage.text(configCategoryTextName(static_cast<ConfigCategory>(code)));
  }
  // Larger text or longer names widen the strip rather than cut the names, beside the
  // scroll bar that a screen too small for every category shows.
  itemSize_ = categoryItemSize(lvwConfig_->fontMetrics(), names);
  const int scrollBar = lvwConfig_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lvwConfig_);
  stripWidth_ = kStripWidth + std::max(0, itemSize_.width() + scrollBar - kItemSize.width());
  for (int code = 1; code <= kConfigCategoryCount; ++code) {
    const auto category = static_cast<ConfigCategory>(code);
    auto* item = new QListWidgetItem(categoryIcon(*this, category), names.at(code - 1), lvwConfig_);
    item->setData(Qt::UserRole, configCategoryKey(category));
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
  }
  fitCellsToList();
  allCategoriesHeight_ = kConfigCategoryCount * itemSize_.height() + 2 * lvwConfig_->frameWidth();
  setMinimumWidth(stripWidth_);
  resize(stripWidth_, height());
  selectShownCategory();
}

QSize frmConfig_MainList::minimumSizeHint() const {
  const QMargins outline = txtConfig_Outline_->contentsMargins() + txtConfig_Outline_->layout()->contentsMargins();
  const QMargins strip = layout()->contentsMargins();
  return {stripWidth_, allCategoriesHeight_ + outline.top() + outline.bottom() + strip.top() + strip.bottom()};
}

// Each cell as wide as the list shows, with a scroll bar or without: the names stay centred
// in the strip and whole. Items made afresh (the texts of a new language) take the cell too,
// even where the list's own size did not change: without it each shrinks to its text.
void frmConfig_MainList::fitCellsToList() {
  const QSize cell(std::max(itemSize_.width(), lvwConfig_->viewport()->width()), itemSize_.height());
  if (lvwConfig_->gridSize() != cell) {
    lvwConfig_->setGridSize(cell);
  }
  for (int row = 0; row < lvwConfig_->count(); ++row) {
    if (lvwConfig_->item(row)->sizeHint() != cell) {
      lvwConfig_->item(row)->setSizeHint(cell);
    }
  }
}

bool frmConfig_MainList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvwConfig_->viewport() && event->type() == QEvent::Resize) {
    fitCellsToList();
    // Once the list has handled its new size itself.
    QMetaObject::invokeMethod(this, &frmConfig_MainList::keepChosenCategoryInSight, Qt::QueuedConnection);
  }
  return ChildPanel::eventFilter(watched, event);
}

void frmConfig_MainList::selectShownCategory() {
  if (frmConfigCatForm_.isNull()) {
    return;
  }
  const QSignalBlocker blocker(lvwConfig_);
  lvwConfig_->setCurrentRow(static_cast<int>(frmConfigCatForm_->category()) - 1);
  keepChosenCategoryInSight();
}

// Scrolling lays out first the cells that changed size with the list, so that the scroll
// bar's range and position match them.
void frmConfig_MainList::keepChosenCategoryInSight() {
  QListWidgetItem* chosen = lvwConfig_->currentItem();
  if (chosen == nullptr) {
    return;
  }
  lvwConfig_->scrollToItem(chosen);
}

void frmConfig_MainList::LoadConfigCatForm(const QString& categoryKey) {
  const std::optional<ConfigCategory> category = configCategoryOfKey(categoryKey);
  if (!category) {
    return;
  }
  Form_Unload();
  QWidget* area = parentWidget() != nullptr ? parentWidget() : this;
  frmConfigCatForm_ = createConfigCategoryForm(*category, area);
  desktop::subApplyFontCharset(frmConfigCatForm_);
  placeCategoryForm();
  frmConfigCatForm_->show();
  selectShownCategory();
}

QWidget* frmConfig_MainList::frmConfigCatForm() const {
  return frmConfigCatForm_.data();
}

void frmConfig_MainList::lvwConfig_ItemClick(int row) {
  // The category already shown keeps its form and its unsaved edits.
  if (row < 0 || (!frmConfigCatForm_.isNull() && static_cast<int>(frmConfigCatForm_->category()) == row + 1)) {
    return;
  }
  LoadConfigCatForm(configCategoryKey(static_cast<ConfigCategory>(row + 1)));
}

void frmConfig_MainList::placeCategoryForm() {
  if (frmConfigCatForm_.isNull()) {
    return;
  }
  if (frmConfigCatForm_->parentWidget() == this) {
    frmConfigCatForm_->setGeometry(stripWidth_, 0, std::max(0, width() - stripWidth_), height());
    return;
  }
  const QRect strip = geometry();
  const int left = strip.right() + 1;
  frmConfigCatForm_->setGeometry(left, strip.top(), std::max(0, parentWidget()->width() - left), strip.height());
}

void frmConfig_MainList::resizeEvent(QResizeEvent* event) {
  ChildPanel::resizeEvent(event);
  placeCategoryForm();
}

void frmConfig_MainList::moveEvent(QMoveEvent* event) {
  ChildPanel::moveEvent(event);
  placeCategoryForm();
}

void frmConfig_MainList::showEvent(QShowEvent* event) {
  ChildPanel::showEvent(event);
  // Scrolled while the list had no size of its own yet: shown from its start, scrolled only
  // as far as the chosen category needs. A window brought back keeps the user's scrolling.
  if (!event->spontaneous()) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          lvwConfig_->scrollToTop();
          keepChosenCategoryInSight();
        },
        Qt::QueuedConnection);
  }
  if (!frmConfigCatForm_.isNull()) {
    frmConfigCatForm_->show();
  }
}

void frmConfig_MainList::hideEvent(QHideEvent* event) {
  ChildPanel::hideEvent(event);
  if (!frmConfigCatForm_.isNull() && frmConfigCatForm_->parentWidget() != this) {
    frmConfigCatForm_->hide();
  }
}

}  // namespace orv::editors
