/*
 * Builds the tray icon's menu and the main window's application menu from two tables, each row
 * naming an action's object name, a caption key under the language's SYSTEM_MENU section and the
 * frmMain member it calls. Tray actions are found again by object name, while window menu actions
 * carry their SystemMenuCommand in a dynamic property, which systemMenuItem matches. Both menus
 * enable view my shares only while the server runs: the tray menu through refreshTrayMenu, the
 * window menu each time it opens. It also picks the tray icon and tip for the server's state, and
 * bounds the main window's size by its screen.
 */
#include "desktop/main_menus.h"

#include "core/app_info.h"
#include "core/configuration.h"
#include "core/language.h"
#include "desktop/frm_main.h"
#include "desktop/screen_fit.h"
#include "desktop/usr_systray.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>

namespace orv::desktop {
namespace {

// A row with a null captionKey is a separator: it has no command either, and refreshTrayMenu skips
// it.
struct TrayItem {
  const char* objectName;
  const char16_t* captionKey;  // nullptr: a separator; u"" the fixed "Debug"
  void (frmMain::*command)();
};

// The rows' order is the menu's order; the object names must differ, since findChild returns the
// first action with a name.
constexpr TrayItem kTrayItems[] = {
    {"mnuTrayIcon_StartStopServer", u"START_SERVER", &frmMain::mnuTrayIcon_StartStopServer_Click},
    {"mnuTrayIcon_separator1", nullptr, nullptr},
    {"mnuTrayIcon_ViewMyShares", u"VIEW_MY_SHARES", &frmMain::mnuSystemMenu_ShowMyShares},
    {"mnuTrayIcon_AboutApp", u"ABOUT_APP", &frmMain::mnuSystemMenu_AboutApp},
    {"mnuTrayIcon_Help", u"HELP", &frmMain::mnuSystemMenu_Help},
    {"mnuTrayIcon_VerifNewVersion", u"VERIF_NEW_VERSION", &frmMain::mnuSystemMenu_VerifNewVersion},
    {"mnuTrayIcon_WebSite", u"WEB_SITE", &frmMain::mnuSystemMenu_WebSite},
    {"mnuTrayIcon_Debug", u"", &frmMain::mnuSystemMenu_ShowDebugForm},
    {"mnuTrayIcon_separator2", nullptr, nullptr},
    {"mnuTrayIcon_ExitApp", u"EXIT_APP", &frmMain::mnuTrayIcon_ExitApp_Click},
};

struct WindowItem {
  SystemMenuCommand id;
  const char* objectName;
  const char16_t* captionKey;  // u"" the fixed "Debug"
  void (frmMain::*command)();
};

// The Debug row is skipped unless subBuildSystemMenu is asked for it, so only five items may
// exist.
constexpr WindowItem kWindowItems[] = {
    {SystemMenuCommand::ViewMyShares, "mnuSystemMenu_ShowMyShares", u"VIEW_MY_SHARES",
     &frmMain::mnuSystemMenu_ShowMyShares},
    {SystemMenuCommand::AboutApp, "mnuSystemMenu_AboutApp", u"ABOUT_APP", &frmMain::mnuSystemMenu_AboutApp},
    {SystemMenuCommand::Help, "mnuSystemMenu_Help", u"HELP", &frmMain::mnuSystemMenu_Help},
    {SystemMenuCommand::VerifNewVersion, "mnuSystemMenu_VerifNewVersion", u"VERIF_NEW_VERSION",
     &frmMain::mnuSystemMenu_VerifNewVersion},
    {SystemMenuCommand::WebSite, "mnuSystemMenu_WebSite", u"WEB_SITE", &frmMain::mnuSystemMenu_WebSite},
    {SystemMenuCommand::Debug, "mnuSystemMenu_ShowDebugForm", u"", &frmMain::mnuSystemMenu_ShowDebugForm},
};

constexpr char kWindowMenuName[] = "mnuSystemMenu";
// Holds the command as an int, so lookups do not depend on an item's caption or position.
constexpr char kCommandProperty[] = "systemMenuCommand";

QString captionOf(const char16_t* key) {
  const QStringView view(key);
  // An empty key gives the fixed, untranslated "Debug"; any other key goes through the language
  // lookup.
  return view.isEmpty() ? QStringLiteral("Debug") : systemMenuText(view);
}

void setCaption(QAction* action, const QString& caption) {
  // Captions come from a language file: an "&" there is a letter, not a mnemonic.
  action->setText(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

}  // namespace

// ---- The tray icon ----

QString systemMenuText(QStringView key) {
  // For example, the key STOPPED_SERVER reads SYSTEM_MENU/STOPPED_SERVER; a missing entry returns
  // the key itself, so no caption is ever blank.
  const QString text = core::gLanguage.text(QString(QStringLiteral("SYSTEM_MENU/") + key.toString()));
  return text.isEmpty() ? key.toString() : text;
}

// Three cases: stopped, running with uploads, and running idle; the debug suffix goes into the
// title in each of them.
SystrayState fnctSystrayState(bool serverStarted, const server::tUploadsInProgressTotals& totals, bool debugMode) {
  QString title = core::applicationTitle();
  if (debugMode) {
    title += QStringLiteral(" [debug mode]");
  }
  if (!serverStarted) {
    return {kTrayIconServerStopped, title + QStringLiteral(" - ") + systemMenuText(u"STOPPED_SERVER")};
  }
  const QString running = title + QStringLiteral(" - ") + systemMenuText(u"STARTED_SERVER");
  // The upload totals are added as a second line only when at least one upload is counted.
  if (totals.nbUploads != 0) {
    // A tip's lines are broken with a line feed on this desktop.
    return {kTrayIconUploading, running + QLatin1Char('\n') + server::fnctSystrayTooltipText(totals)};
  }
  return {kTrayIconServerRunning, running};
}

QString fnctViewMySharesAddress(const QString& listenerAddress, int port) {
  // A port of zero or below gives an empty string: there is no address to open.
  if (port <= 0) {
    return {};
  }
  const QString address = listenerAddress.isEmpty() || listenerAddress == QLatin1String("0.0.0.0")
                              ? QStringLiteral("127.0.0.1")
                              : listenerAddress;
  return QStringLiteral("http://") + address + QLatin1Char(':') + QString::number(port) + QLatin1Char('/');
}

// ---- The tray menu ----

QMenu* buildTrayMenu(frmMain& window) {
  auto* menu = new QMenu(&window);
  menu->setObjectName(QStringLiteral("mnuTrayIcon"));
  for (const TrayItem& item : kTrayItems) {
    // A separator also gets its object name, but no connection is made for it.
    QAction* action = item.captionKey == nullptr ? menu->addSeparator() : menu->addAction(QString());
    action->setObjectName(QLatin1String(item.objectName));
    if (item.command != nullptr) {
      // The member pointer is copied into the lambda; with the window as context, the connection
      // ends when the window is destroyed.
      const auto command = item.command;
      QObject::connect(action, &QAction::triggered, &window, [&window, command] { (window.*command)(); });
    }
  }
  // Drawn in bold: the command the icon is there for.
  menu->setDefaultAction(menu->findChild<QAction*>(QStringLiteral("mnuTrayIcon_StartStopServer")));
  // The menu starts as for a stopped server: Start server as the caption and view my shares
  // disabled.
  refreshTrayMenu(*menu, false);
  return menu;
}

void refreshTrayMenu(QMenu& menu, bool serverStarted) {
  for (const TrayItem& item : kTrayItems) {
    if (item.captionKey == nullptr) {
      continue;
    }
    auto* action = menu.findChild<QAction*>(QLatin1String(item.objectName));
    if (action == nullptr) {
      continue;
    }
    const QStringView key(item.captionKey);
    // Only this action's caption changes with the server state; its object name stays the same, so
    // later refreshes still find it.
    if (key == u"START_SERVER") {
      setCaption(action, systemMenuText(serverStarted ? u"STOP_SERVER" : u"START_SERVER"));
    } else {
      setCaption(action, captionOf(item.captionKey));
    }
    if (key == u"VIEW_MY_SHARES") {
      action->setEnabled(serverStarted);
    }
  }
}

// ---- The window menu ----

QMenu* windowMenu(QMenuBar& bar) {
  // Found by object name, so every call returns the same single menu.
  if (auto* menu = bar.findChild<QMenu*>(QLatin1String(kWindowMenuName))) {
    return menu;
  }
  auto* menu = new QMenu(QLatin1Char('&') + core::applicationTitle(), &bar);
  menu->setObjectName(QLatin1String(kWindowMenuName));
  bar.addMenu(menu);
  // Each opening shows view my shares as the server is now, whatever the last start or
  // stop said.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
    for (QAction* action : menu->actions()) {
      if (action->property(kCommandProperty).toInt() == static_cast<int>(SystemMenuCommand::ViewMyShares)) {
        // Reads the shared server flag at each opening, rather than keeping the state set at the
        // last start or stop.
        action->setEnabled(core::gConfiguration.AppState.blnServerStarted);
      }
    }
  });
  return menu;
}

void subResetSystemMenu(frmMain& window) {
  QMenu* menu = windowMenu(*window.menuBar());
  // The menu owns its items: clearing it deletes them.
  menu->clear();
}

void subBuildSystemMenu(frmMain& window, bool withDebugItem) {
  // Cleared first, so that a rebuild, for example after a language change, never adds a second set
  // of items.
  subResetSystemMenu(window);
  QMenu* menu = windowMenu(*window.menuBar());
  for (const WindowItem& item : kWindowItems) {
    if (item.id == SystemMenuCommand::Debug && !withDebugItem) {
      continue;
    }
    auto* action = new QAction(menu);
    action->setObjectName(QLatin1String(item.objectName));
    action->setProperty(kCommandProperty, static_cast<int>(item.id));
    setCaption(action, captionOf(item.captionKey));
    const auto command = item.command;
    QObject::connect(action, &QAction::triggered, &window, [&window, command] { (window.*command)(); });
    menu->addAction(action);
  }
  // Once built, view my shares follows the shared server flag.
  subSetSystemMenuItemState(window, core::gConfiguration.AppState.blnServerStarted, SystemMenuCommand::ViewMyShares);
}

// Returns the first action whose property matches; nullptr when no such action is in the menu, as
// for Debug when it was left out.
QAction* systemMenuItem(frmMain& window, SystemMenuCommand id) {
  for (QAction* action : windowMenu(*window.menuBar())->actions()) {
    if (action->property(kCommandProperty).toInt() == static_cast<int>(id)) {
      return action;
    }
  }
  return nullptr;
}

void subSetSystemMenuItemState(frmMain& window, bool enabled, SystemMenuCommand id) {
  if (QAction* action = systemMenuItem(window, id)) {
    action->setEnabled(enabled);
  }
}

// Example: with a minimum of 800x600 and 1024x500 of room, the minimum becomes 800x500.
void subSubClassMainForm(frmMain& window, int minimumWidth, int minimumHeight) {
  // A design size larger than a small screen's room would push the frame off the screen.
  const QSize room = windowRoomOnScreen(window);
  if (room.isValid()) {
    minimumWidth = std::min(minimumWidth, room.width());
    minimumHeight = std::min(minimumHeight, room.height());
  }
  window.setMinimumSize(minimumWidth, minimumHeight);
  // The screen as it is now: the whole of it, as a maximised window takes it.
  const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QSize size = screen->size();
    // Taking the larger value on each side keeps the maximum from ever falling below the minimum
    // just set.
    window.setMaximumSize(std::max(size.width(), minimumWidth), std::max(size.height(), minimumHeight));
  }
}

// Restores Qt's defaults: no minimum size and QWIDGETSIZE_MAX as the maximum on both sides.
void subUnSubClassMainForm(frmMain& window) {
  window.setMinimumSize(0, 0);
  window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

}  // namespace orv::desktop
