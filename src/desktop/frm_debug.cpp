/*
 * The debug window: a list of daemon events shown through DebugLogModel, three switches that write
 * the APP, HTTP and SKT debug flags of the advanced parameters, a Clear button with a matching
 * context menu, and a grid of counters and tuning values below. Each showing runs Form_Load, which
 * sizes and centres the window, reads the switches from the configuration, shows the counters and
 * starts the timer that refreshes them. Closing or destroying runs Form_Unload, which stops the
 * timer, clears blnDebugFormLoaded and empties the event log. The loaded_ flag makes each of the
 * two run once per showing, whatever the number of show or close events. The Clear controls follow
 * the log's changed signal.
 */
#include "desktop/frm_debug.h"

#include "core/configuration.h"
#include "core/debug_log.h"
#include "desktop/debug_log_model.h"
#include "desktop/frm_debug_values.h"
#include "desktop/item_view_keyboard.h"
#include "desktop/screen_fit.h"
#include "desktop/wrapping_row.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::desktop {
namespace {

// The client area at first, 9420 x 5910 twips.
constexpr int kDesignWidth = 628;
constexpr int kDesignHeight = 394;
// The values frame keeps this fixed height; the events frame has stretch 1 and takes all the
// height that is left.
constexpr int kValuesFrameHeight = 140;

QCheckBox* makeSwitch(const QString& objectName, const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(objectName);
  return box;
}

}  // namespace

frmDebug::frmDebug(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmDebug"));
  setWindowTitle(QStringLiteral(" /!\\ DEBUG /!\\"));
  resize(kDesignWidth, kDesignHeight);

  fraEvents_ = new QGroupBox(QStringLiteral("Daemon events"), this);
  fraEvents_->setObjectName(QStringLiteral("fraEvents"));
  eventListModel_ = new DebugLogModel(this);
  flexDebugEvList_ = new QListView(fraEvents_);
  flexDebugEvList_->setObjectName(QStringLiteral("flexDebugEvList"));
  flexDebugEvList_->setAccessibleName(QStringLiteral("Daemon events"));
  flexDebugEvList_->setModel(eventListModel_);
  flexDebugEvList_->setUniformItemSizes(true);
  flexDebugEvList_->setSelectionMode(QAbstractItemView::NoSelection);
  flexDebugEvList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  flexDebugEvList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  flexDebugEvList_->setTextElideMode(Qt::ElideRight);
  QPalette dark = flexDebugEvList_->palette();
  dark.setColor(QPalette::Base, QColor(0x40, 0x40, 0x40));
  flexDebugEvList_->setPalette(dark);
  flexDebugEvList_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Keyboard use of the list goes through useItemViewByKeyboard, which sets it up on the view
  // passed to it.
  useItemViewByKeyboard(*flexDebugEvList_);

  chkShowAppEv_ = makeSwitch(QStringLiteral("chkShowAppEv"), QStringLiteral("Show &application events"), fraEvents_);
  chkShowHttpEv_ =
      makeSwitch(QStringLiteral("chkShowHttpEv"), QStringLiteral("Show &http protocol events"), fraEvents_);
  chkShowSktEv_ =
      makeSwitch(QStringLiteral("chkShowSktEv"), QStringLiteral("Show internal &socket events"), fraEvents_);
  cmdClearDebug_ = new QPushButton(QStringLiteral("&Clear events"), fraEvents_);
  cmdClearDebug_->setObjectName(QStringLiteral("cmdClearDebug"));
  // Starts disabled: followLog, called on the log's changed signal, is the only place that enables
  // it.
  cmdClearDebug_->setEnabled(false);

  // On a narrow screen the switches and Clear go on over more lines, in reach, and the
  // list above them gives up the height.
  auto* switches = new WrappingRowLayout;
  switches->addWidget(chkShowAppEv_);
  switches->addWidget(chkShowHttpEv_);
  switches->addWidget(chkShowSktEv_);
  switches->addWidget(cmdClearDebug_);
  auto* events = new QVBoxLayout(fraEvents_);
  events->addWidget(flexDebugEvList_, 1);
  events->addLayout(switches);

  fraDataInfo_ = new QGroupBox(QStringLiteral("Advanced configuration parameters"), this);
  fraDataInfo_->setObjectName(QStringLiteral("fraDataInfo"));
  fraDataInfo_->setFixedHeight(kValuesFrameHeight);
  flexDebugValues_ = new DebugValuesGrid(fraDataInfo_);
  auto* values = new QVBoxLayout(fraDataInfo_);
  values->addWidget(flexDebugValues_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fraEvents_, 1);
  layout->addWidget(fraDataInfo_);

  // Tab goes from the list through the three switches and Clear, and then into the values grid.
  setTabOrder(flexDebugEvList_, chkShowAppEv_);
  setTabOrder(chkShowAppEv_, chkShowHttpEv_);
  setTabOrder(chkShowHttpEv_, chkShowSktEv_);
  setTabOrder(chkShowSktEv_, cmdClearDebug_);
  setTabOrder(cmdClearDebug_, flexDebugValues_);

  mnuDebugEvList_ = new QMenu(this);
  mnuDebugEvList_->setObjectName(QStringLiteral("mnuDebugEvList"));
  mnuDebugEvList_Clear_ = mnuDebugEvList_->addAction(QStringLiteral("Clear events"));
  mnuDebugEvList_Clear_->setObjectName(QStringLiteral("mnuDebugEvList_Clear"));
  mnuDebugEvList_->setDefaultAction(mnuDebugEvList_Clear_);

  Timer1_ = new QTimer(this);
  Timer1_->setObjectName(QStringLiteral("Timer1"));
  // Created stopped: Form_Load starts it and Form_Unload stops it, so the counters refresh only
  // while the window is loaded.
  Timer1_->setInterval(kCounterIntervalMs);

  // The switches are the tuning parameters themselves, kept for the rest of the run.
  connect(chkShowAppEv_, &QCheckBox::toggled, this,
          [](bool on) { core::gConfiguration.AdvancedParameters.APP_DEBUG = on; });
  connect(chkShowHttpEv_, &QCheckBox::toggled, this,
          [](bool on) { core::gConfiguration.AdvancedParameters.HTTP_DEBUG = on; });
  connect(chkShowSktEv_, &QCheckBox::toggled, this,
          [](bool on) { core::gConfiguration.AdvancedParameters.SKT_DEBUG = on; });
  connect(cmdClearDebug_, &QPushButton::clicked, this, &frmDebug::cmdClearDebug_Click);
  connect(mnuDebugEvList_Clear_, &QAction::triggered, this, &frmDebug::cmdClearDebug_Click);
  connect(flexDebugEvList_, &QWidget::customContextMenuRequested, this, &frmDebug::showEventListMenu);
  connect(Timer1_, &QTimer::timeout, this, &frmDebug::Timer1_Timer);
  // Every change of the log re-checks whether there is anything to clear.
  connect(&core::debugEventLog(), &core::DebugEventLog::changed, this, &frmDebug::followLog);
}

frmDebug::~frmDebug() {
  // A window destroyed without a close event still resets blnDebugFormLoaded and empties the log;
  // after a close, loaded_ is already false and this call does nothing.
  Form_Unload();
}

void frmDebug::showEvent(QShowEvent* event) {
  // showEvent also arrives when the window is restored or shown again; loaded_ turns every call
  // after the first of a showing into nothing.
  Form_Load();
  QWidget::showEvent(event);
}

void frmDebug::closeEvent(QCloseEvent* event) {
  Form_Unload();
  QWidget::closeEvent(event);
}

void frmDebug::Form_Load() {
  if (loaded_) {
    return;
  }
  loaded_ = true;
  // Wide enough for the switches on one line where the screen has room, and never larger
  // than the screen's room: the frame lies wholly on the screen.
  resize(std::max(width(), sizeHint().width()), height());
  if (const QScreen* shownOn = screen()) {
    move(shownOn->availableGeometry().center() - rect().center());
  }
  keepWindowOnScreen(*this);
  const core::tAdvancedParameters& parameters = core::gConfiguration.AdvancedParameters;
  // setChecked emits toggled only when the state changes, and the handler then writes back the
  // value the configuration already holds.
  chkShowAppEv_->setChecked(parameters.APP_DEBUG);
  chkShowHttpEv_->setChecked(parameters.HTTP_DEBUG);
  chkShowSktEv_->setChecked(parameters.SKT_DEBUG);
  // Fills the counters at once instead of leaving them blank until the first timer tick.
  Timer1_Timer();
  flexDebugValues_->RefreshDebugValuesGrid();
  Timer1_->start();
  core::gConfiguration.AppState.blnDebugFormLoaded = true;
}

void frmDebug::Form_Unload() {
  if (!loaded_) {
    return;
  }
  loaded_ = false;
  Timer1_->stop();
  core::gConfiguration.AppState.blnDebugFormLoaded = false;
  // The log is emptied on unload, so the next showing starts with an empty list.
  core::debugEventLog().clear();
}

void frmDebug::Timer1_Timer() {
  flexDebugValues_->refreshCounters();
}

void frmDebug::cmdClearDebug_Click() {
  core::debugEventLog().clear();
}

void frmDebug::followLog() {
  // Enabled exactly while the log holds at least one event.
  cmdClearDebug_->setEnabled(core::debugEventLog().count() > 0);
}

void frmDebug::showEventListMenu(const QPoint& position) {
  // The menu item's state is worked out at each opening, apart from the button's state.
  mnuDebugEvList_Clear_->setEnabled(core::debugEventLog().count() > 0);
  // The list is a scroll area, so its context-menu position arrives in viewport coordinates and is
  // mapped from the viewport.
  mnuDebugEvList_->popup(flexDebugEvList_->viewport()->mapToGlobal(position));
}

// The display text of each model row, top to bottom; an empty list when the model has no rows.
QStringList frmDebug::shownLines() const {
  QStringList lines;
  for (int row = 0; row < eventListModel_->rowCount(); ++row) {
    lines << eventListModel_->index(row).data().toString();
  }
  return lines;
}

}  // namespace orv::desktop
