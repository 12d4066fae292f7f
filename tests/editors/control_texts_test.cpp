// A "&" in a text of the language shows as "&" on buttons, check boxes, radio buttons,
// frames and menu items, and a screen reader reads it as "&": it never becomes the mark of
// a keyboard accelerator that eats the character.

#include "editors_fixture.h"

#include "desktop/desktop_utils.h"
#include "desktop/frm_history.h"
#include "editors/config_categories.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>

#include <memory>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gLanguage;

// Empty when Qt gives the widget no accessible interface.
QString accessibleName(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible == nullptr ? QString() : accessible->text(QAccessible::Name);
}

// Uses the EditorsTest fixture with nothing added.
class ControlTexts : public EditorsTest {};

TEST_F(ControlTexts, AnAmpersandIsKeptAsOneCharacter) {
  // Each "&" is doubled so that Qt shows it as a literal character: "R&&D &" becomes "R&&&&D &&".
  // An empty string stays empty.
  EXPECT_EQ(orv::desktop::fnctControlText(u"Save & close"_s), u"Save && close"_s);
  EXPECT_EQ(orv::desktop::fnctControlText(u"R&&D &"_s), u"R&&&&D &&"_s);
  EXPECT_EQ(orv::desktop::fnctControlText(QString()), QString());
}

TEST_F(ControlTexts, TheHistoryAndACategoryShowTheAmpersandOfTheirTexts) {
  // Puts a "&" into the language texts of the history panel and the boot category before those
  // forms are built.
  gLanguage.setText(u"HISTORY_FORM/CHECKBOX/KEEP_HISTORY", u"Keep & reload"_s);
  gLanguage.setText(u"HISTORY_FORM/BUTTONS/SAVE", u"Save & apply"_s);
  gLanguage.setText(u"HISTORY_FORM/FRAMES/PARAM", u"Size & time"_s);
  gLanguage.setText(u"HISTORY_FORM/MENUS/CLEAR_LIST", u"Clear & forget"_s);
  gLanguage.setText(u"CONFIG_FORM/CHECKBOX/TRAY_START", u"Tray & quiet"_s);
  gLanguage.setText(u"CONFIG_FORM/FRAMES/BOOT", u"Start & stop"_s);

  orv::desktop::frmHistory history;
  history.show();
  auto* keep = history.findChild<QCheckBox*>(u"chkKeepHistory"_s);
  auto* save = history.findChild<QPushButton*>(u"cmdSaveHistoryParam"_s);
  auto* frame = history.findChild<QGroupBox*>(u"fraParam"_s);
  auto* clear = history.findChild<QAction*>(u"mnuHistoryList_Clear"_s);
  // All four must exist before their texts are read.
  ASSERT_TRUE(keep && save && frame && clear);
  EXPECT_EQ(keep->text(), u"Keep && reload"_s);
  EXPECT_EQ(save->text(), u"Save && apply"_s);
  EXPECT_EQ(frame->title(), u"Size && time"_s);
  EXPECT_EQ(clear->text(), u"Clear && forget"_s);
  // The accessible name keeps a single "&", while the control's own text holds the doubled form.
  EXPECT_EQ(accessibleName(keep), u"Keep & reload"_s);
  EXPECT_EQ(accessibleName(save), u"Save & apply"_s);
  saveArtifact(history, u"ampersand-history"_s);

  // The form is made without a parent, so the unique_ptr owns it and deletes it at the end of the
  // test.
  std::unique_ptr<QWidget> boot(orv::editors::createConfigCategoryForm(orv::editors::ConfigCategory::Boot, nullptr));
  boot->show();
  auto* tray = boot->findChild<QCheckBox*>(u"chkStartTray"_s);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->text(), u"Tray && quiet"_s);
  EXPECT_EQ(accessibleName(tray), u"Tray & quiet"_s);
  auto* bootFrame = boot->findChild<QGroupBox*>(u"fraBoot"_s);
  ASSERT_NE(bootFrame, nullptr);
  EXPECT_EQ(bootFrame->title(), u"Start && stop"_s);
  saveArtifact(*boot, u"ampersand-boot"_s);
}

}  // namespace
