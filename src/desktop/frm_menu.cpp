/*
 * Builds the tool bar form docked in the main window: a start/stop button, a separator, then one
 * checkable button for each of the four panels. Each button's toggled signal counts as a click and
 * goes to tlbMenu_ButtonClick. The exception is while setPressed changes a state under the
 * settingState_ guard, so the form can press and release buttons without running commands. A
 * start/stop click asks the main window to start or stop the server, then sets the button from the
 * configuration's server state. A panel click presses only that panel's button and has the main
 * window rebuild the panel. Captions come from the language record; when the record has no text
 * for a key, the key's last part is shown instead.
 */
#include "desktop/frm_menu.h"

#include "core/configuration.h"
#include "core/language.h"
#include "desktop/desktop_utils.h"
#include "desktop/frm_main.h"
#include "desktop/toolbar_pictures.h"

#include <QHBoxLayout>
#include <QToolBar>
#include <QToolButton>

namespace orv::desktop {
namespace {

using core::gConfiguration;

// One button of the tool bar: its slot in buttons_, its object name, the language keys of its
// caption and tip, and its picture. For the start/stop button the keys are the stopped ones;
// RefreshFormLang and SetStartStopButtonState swap in the started keys while the server runs.
struct ButtonDesign {
  int index;
  const char* objectName;
  const char16_t* caption;  // STARTED_... for button 1
  const char16_t* tip;
  ToolbarPicture picture;
};

// Listed in tool bar order. The constructor adds the separator just before the entry whose index
// is kShares, so the start/stop entry has to stay first to sit alone before it.
constexpr ButtonDesign kButtons[] = {
    {frmMenu::kStartStop, "tlbMenu_StartStop", u"TOP_MENU_FORM/TOOLBAR/STOPPED_SERVER_LABEL",
     u"TOP_MENU_FORM/TOOLBAR/STOPPED_SERVER_TIP", ToolbarPicture::ServerStopped},
    {frmMenu::kShares, "tlbMenu_Shares", u"TOP_MENU_FORM/TOOLBAR/SHARES_LABEL", u"TOP_MENU_FORM/TOOLBAR/SHARES_TIP",
     ToolbarPicture::Shares},
    {frmMenu::kUploads, "tlbMenu_Uploads", u"TOP_MENU_FORM/TOOLBAR/UPLOADS_LABEL", u"TOP_MENU_FORM/TOOLBAR/UPLOADS_TIP",
     ToolbarPicture::Uploads},
    {frmMenu::kHistory, "tlbMenu_History", u"TOP_MENU_FORM/TOOLBAR/HISTORY_LABEL", u"TOP_MENU_FORM/TOOLBAR/HISTORY_TIP",
     ToolbarPicture::History},
    {frmMenu::kConfig, "tlbMenu_Config", u"TOP_MENU_FORM/TOOLBAR/CONFIG_LABEL", u"TOP_MENU_FORM/TOOLBAR/CONFIG_TIP",
     ToolbarPicture::Config},
};

// A text of the record; a record without it (one not loaded) shows the key rather than an
// empty button.
QString toolbarText(const char16_t* name) {
  const QString text = core::gLanguage.text(name);
  if (!text.isEmpty()) {
    return text;
  }
  // For example "TOP_MENU_FORM/TOOLBAR/SHARES_LABEL" shows "SHARES_LABEL". A key without a slash
  // makes lastIndexOf return -1, so mid(0) keeps the whole key.
  const QStringView view(name);
  return view.mid(view.lastIndexOf(u'/') + 1).toString();
}

int buttonOf(MainPanel panel) {
  switch (panel) {
    case MainPanel::Shares:
      return frmMenu::kShares;
    case MainPanel::Uploads:
      return frmMenu::kUploads;
    case MainPanel::History:
      return frmMenu::kHistory;
    case MainPanel::Config:
      return frmMenu::kConfig;
  }
  // Reached only by a value outside the four named panels; such a value presses the Shares button.
  return frmMenu::kShares;
}

}  // namespace

frmMenu::frmMenu(QWidget* parent) : QWidget(parent), tlbMenu_(new QToolBar(this)) {
  setObjectName(QStringLiteral("frmMenu"));
  tlbMenu_->setObjectName(QStringLiteral("tlbMenu"));
  tlbMenu_->setMovable(false);
  tlbMenu_->setFloatable(false);
  tlbMenu_->setIconSize(QSize(32, 32));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tlbMenu_);

  for (const ButtonDesign& design : kButtons) {
    if (design.index == kShares) {
      tlbMenu_->addSeparator();  // button 2
    }
    auto* tool = new QToolButton(tlbMenu_);
    tool->setObjectName(QLatin1String(design.objectName));
    tool->setIcon(toolbarPicture(design.picture));
    tool->setIconSize(QSize(32, 32));
    tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tool->setAutoRaise(true);
    tool->setCheckable(true);
    tlbMenu_->addWidget(tool);
    // buttons_ is indexed by the design's index, not by its place in kButtons; button() accepts
    // only 1 to kConfig.
    buttons_[design.index] = tool;
    // Reached with Tab and pressed with Space, as any button.
    tool->setFocusPolicy(Qt::TabFocus);
    // A click, a key and an assistive tool's toggle all change the pressed state: each is
    // a click of the button, unless the form itself is setting the state.
    const int index = design.index;
    connect(tool, &QToolButton::toggled, this, [this, index] {
      if (!settingState_) {
        tlbMenu_ButtonClick(index);
      }
    });
  }

  // RefreshFormLang reads the start/stop button's pressed state, which is still released here, so
  // it sets the stopped captions. SetStartStopButtonState then sets the state, picture and
  // captions that match the server.
  RefreshFormLang();
  SetStartStopButtonState();
  // The designed height: the main window places the panel below it.
  setFixedHeight(sizeHint().height());
}

QToolButton* frmMenu::button(int index) const {
  return index >= 1 && index <= kConfig ? buttons_[index] : nullptr;
}

void frmMenu::setPressed(int index, bool pressed) {
  // The previous value is restored rather than cleared, so a call nested inside another guarded
  // change leaves the outer guard on. setChecked emits toggled only when the state really changes,
  // and the guard keeps that toggle from running tlbMenu_ButtonClick.
  const bool saved = settingState_;
  settingState_ = true;
  buttons_[index]->setChecked(pressed);
  settingState_ = saved;
}

void frmMenu::RefreshFormLang() {
  // A screen reader announces the tool bar by this name before its buttons.
  const QString name = core::gLanguage.text(u"TOP_MENU_FORM/TOOLBAR/NAME");
  setAccessibleName(name);
  tlbMenu_->setAccessibleName(name);
  tlbMenu_->setWindowTitle(name);
  for (const ButtonDesign& design : kButtons) {
    const char16_t* caption = design.caption;
    const char16_t* tip = design.tip;
    // A pressed start/stop button stands for a running server, as SetStartStopButtonState sets it,
    // so the started keys are used.
    if (design.index == kStartStop && buttons_[kStartStop]->isChecked()) {
      caption = u"TOP_MENU_FORM/TOOLBAR/STARTED_SERVER_LABEL";
      tip = u"TOP_MENU_FORM/TOOLBAR/STARTED_SERVER_TIP";
    }
    QToolButton* tool = buttons_[design.index];
    const QString text = toolbarText(caption);
    tool->setText(fnctControlText(text));
    tool->setToolTip(toolbarText(tip));
    tool->setAccessibleName(text);
    tool->setAccessibleDescription(tool->toolTip());
  }
}

void frmMenu::SetStartStopButtonState() {
  const bool running = gConfiguration.AppState.blnServerStarted;
  QToolButton* startStop = buttons_[kStartStop];
  // Through setPressed, so bringing the button in line with the server never counts as a click.
  setPressed(kStartStop, running);
  startStop->setIcon(toolbarPicture(running ? ToolbarPicture::ServerRunning : ToolbarPicture::ServerStopped));
  const QString text = toolbarText(running ? u"TOP_MENU_FORM/TOOLBAR/STARTED_SERVER_LABEL"
                                           : u"TOP_MENU_FORM/TOOLBAR/STOPPED_SERVER_LABEL");
  startStop->setText(fnctControlText(text));
  startStop->setToolTip(
      toolbarText(running ? u"TOP_MENU_FORM/TOOLBAR/STARTED_SERVER_TIP" : u"TOP_MENU_FORM/TOOLBAR/STOPPED_SERVER_TIP"));
  startStop->setAccessibleName(text);
  startStop->setAccessibleDescription(startStop->toolTip());

  // The shares panel's button that opens the server's own pages works only while it runs.
  const frmMain* window = gMainForm;
  // Acts only while the main window is shown, the shown panel number is 1 and a panel exists;
  // otherwise no panel is searched.
  if (window != nullptr && window->isVisible() && gConfiguration.AppDisplay.gShownMainPanel == 1 &&
      !gCurrentChildForm.isNull()) {
    if (auto* showWebShares = gCurrentChildForm->findChild<QWidget*>(QStringLiteral("cmdShowWebShares"))) {
      showWebShares->setEnabled(running);
    }
  }
}

void frmMenu::setPanelButtonPressed(std::optional<MainPanel> panel) {
  // No panel gives 0, which no button has, so every panel button is released.
  const int pressed = panel ? buttonOf(*panel) : 0;
  for (const int index : {kShares, kUploads, kHistory, kConfig}) {
    setPressed(index, index == pressed);
  }
}

void frmMenu::tlbMenu_ButtonClick(int index) {
  switch (index) {
    case kStartStop:
      if (gMainForm != nullptr) {
        // The click has already toggled the button. SetStartStopButtonState then puts the pressed
        // state back on what the configuration says, so a start that failed leaves the button
        // released.
        gMainForm->StartStopServer(true);
      }
      SetStartStopButtonState();
      return;
    case kShares:
      // Pressing first also presses again a button whose own click just released it, so the shown
      // panel's button stays down. The panel is then rebuilt even when it was already the one
      // shown.
      setPanelButtonPressed(MainPanel::Shares);
      subShowChildForm(QStringLiteral("Shares"), true, true, QString());
      return;
    case kUploads:
      setPanelButtonPressed(MainPanel::Uploads);
      subShowChildForm(QStringLiteral("Uploads"), true, true, QString());
      return;
    case kHistory:
      setPanelButtonPressed(MainPanel::History);
      subShowChildForm(QStringLiteral("History"), true, true, QString());
      return;
    case kConfig:
      // Chosen from the tool bar, the configuration always opens on its first category.
      setPanelButtonPressed(MainPanel::Config);
      // followWidth is false: the configuration panel keeps its own width and follows only the
      // height of the client area.
      subShowChildForm(QStringLiteral("Config"), false, true, QStringLiteral("general"));
      return;
    // Any index outside the five buttons does nothing.
    default:
      return;
  }
}

}  // namespace orv::desktop
