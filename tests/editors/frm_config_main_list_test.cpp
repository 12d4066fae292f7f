// The configuration panel host: the list of the seven categories and one category form
// at a time, placed where the main window puts it.

#include "editors/frm_config_main_list.h"
#include "desktop/child_panel.h"
#include "editors/frm_config_cat_users.h"
#include "editors_fixture.h"
#include "support/event_loop.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using namespace orv::editors;
using orv::core::gConfiguration;

// Size of the area that holds the panel. The geometry tests compute the form's rectangle from
// these numbers.
constexpr int kAreaWidth = 780;
constexpr int kAreaHeight = 480;

// Stands for the main window's panel area: the panel is placed as the main window places
// the configuration panel, its width kept and its height following.
class ConfigPanel : public EditorsTest {
 protected:
  // Both resize flags are set only after the first category is loaded. The resize test relies on
  // them being on when the area grows.
  void SetUp() override {
    EditorsTest::SetUp();
    area_ = std::make_unique<QWidget>();
    area_->resize(kAreaWidth, kAreaHeight);
    panel_ = new frmConfig_MainList(area_.get());
    panel_->blnRedimActivate = false;
    panel_->move(0, 0);
    panel_->resize(panel_->width(), kAreaHeight);
    // Loading "general" here means each test starts with a category form already shown.
    panel_->LoadConfigCatForm(QStringLiteral("general"));
    panel_->blnRedimActivate = true;
    panel_->blnEnableFormRedimY = true;
    area_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area_.get()));
  }

  QListWidget* list() const { return panel_->categoryList(); }

  // code is the category code counted from 1, so code 6 is row 5. The click lands in the middle of
  // that row inside the viewport, as a mouse click would.
  void clickCategory(int code) {
    QListWidgetItem* item = list()->item(code - 1);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, list()->visualItemRect(item).center());
  }

  std::unique_ptr<QWidget> area_;
  frmConfig_MainList* panel_ = nullptr;
};

TEST_F(ConfigPanel, ListsTheSevenCategoriesInTheirOrderWithTheirTexts) {
  const char16_t* names[] = {
      u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_GENERAL",       u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_HTML",
      u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_BOOT",          u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_LOCAL_PATHS",
      u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_IP_FILTERS",    u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_USERS",
      u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_IDENTIFICATION"};
  const char* keys[] = {"general", "html", "boot", "localpaths", "ipfilters", "users", "identification"};
  // Codes 1 to 7 map to rows 0 to 6. Each row carries its key under Qt::UserRole and has an icon.
  ASSERT_EQ(list()->count(), 7);
  for (int row = 0; row < 7; ++row) {
    EXPECT_EQ(list()->item(row)->text(), text(names[row]));
    EXPECT_EQ(list()->item(row)->data(Qt::UserRole).toString(), QLatin1String(keys[row]));
    EXPECT_FALSE(list()->item(row)->icon().isNull());
  }
  // Building this panel records main panel 4.
  EXPECT_EQ(gConfiguration.AppDisplay.gShownMainPanel, 4);
  EXPECT_EQ(panel_->objectName(), QStringLiteral("frmConfig_MainList"));
}

TEST_F(ConfigPanel, EachKeyShowsItsFormAndTheLaterCategoriesAnEmptyOne) {
  struct Case {
    const char* key;
    const char* form;
    int code;
  };
  // Keys match regardless of case, as "HTML", "LocalPaths" and "Users" show.
  const std::vector<Case> cases = {
      {"general", "frmConfig_CatGeneral", 1},
      {"HTML", "frmConfig_CatHtml", 2},
      {"boot", "frmConfig_CatBoot", 3},
      {"LocalPaths", "frmConfig_CatLocalPaths", 4},
      {"ipfilters", "frmConfig_CatIpFilters", 5},
      {"Users", "frmConfig_CatUsers", 6},
      {"identification", "frmConfig_CatIdentification", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QPointer<QWidget> previous = panel_->frmConfigCatForm();
    panel_->LoadConfigCatForm(QLatin1String(c.key));
    ASSERT_NE(panel_->frmConfigCatForm(), nullptr);
    // Loading a key destroys the previous form even for the same category: the first case reloads
    // the "general" form that SetUp showed.
    EXPECT_TRUE(previous.isNull());
    EXPECT_EQ(panel_->frmConfigCatForm()->objectName(), QLatin1String(c.form));
    // The recorded code and the list row follow the key; ipfilters gives code 5 and row 4.
    EXPECT_EQ(gConfiguration.AppDisplay.gShownConfigCategory, c.code);
    EXPECT_EQ(list()->currentRow(), c.code - 1);
    EXPECT_TRUE(panel_->frmConfigCatForm()->isVisible());
    processPendingEvents();
    saveArtifact(*area_, QStringLiteral("config-panel-") + QString::fromLatin1(c.key).toLower());
  }
  QWidget* shown = panel_->frmConfigCatForm();
  // An unknown key leaves the shown form in place.
  panel_->LoadConfigCatForm(QStringLiteral("nothing"));
  EXPECT_EQ(panel_->frmConfigCatForm(), shown);
}

TEST_F(ConfigPanel, TheCategoryFormStandsRightOfTheStripAndFillsTheRest) {
  QWidget* form = panel_->frmConfigCatForm();
  EXPECT_EQ(panel_->width(), frmConfig_MainList::kStripWidth);
  // With the 780 by 480 area, the form sits at x = kStripWidth and takes 780 - kStripWidth by 480.
  EXPECT_EQ(form->geometry(),
            QRect(frmConfig_MainList::kStripWidth, 0, kAreaWidth - frmConfig_MainList::kStripWidth, kAreaHeight));
  // The main window's resize: the panel's height follows, its width stays, and the panel
  // places the form in what the strip leaves.
  area_->resize(1000, 600);
  panel_->resize(panel_->width(), 600);
  EXPECT_EQ(panel_->width(), frmConfig_MainList::kStripWidth);
  // After the area grows to 1000 by 600, the form is 1000 - kStripWidth wide and 600 high.
  EXPECT_EQ(form->geometry(), QRect(frmConfig_MainList::kStripWidth, 0, 1000 - frmConfig_MainList::kStripWidth, 600));
}

TEST_F(ConfigPanel, ClickingTheShownCategoryKeepsItsEditsAndAnotherDropsThem) {
  clickCategory(6);
  auto* users = qobject_cast<frmConfig_CatUsers*>(panel_->frmConfigCatForm());
  ASSERT_NE(users, nullptr);
  auto* login = users->findChild<QLineEdit*>(QStringLiteral("txtLogin"));
  auto* password = users->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
  login->setFocus();
  QTest::keyClicks(login, QStringLiteral("dan"));
  password->setFocus();
  QTest::keyClicks(password, QStringLiteral("pw"));
  QTest::mouseClick(users->findChild<QPushButton*>(QStringLiteral("cmdAddUser")), Qt::LeftButton);
  // The form starts with no account, so after the add its work list holds exactly one.
  ASSERT_EQ(users->workLists().accounts().size(), 1u);

  // Clicking the shown category again keeps the same form and its unsaved account.
  clickCategory(6);
  EXPECT_EQ(panel_->frmConfigCatForm(), users);
  EXPECT_EQ(users->workLists().accounts().size(), 1u);

  // Going to another category and back builds a new Users form from gConfiguration. The unsaved
  // account is gone and Save is off.
  clickCategory(7);
  clickCategory(6);
  users = qobject_cast<frmConfig_CatUsers*>(panel_->frmConfigCatForm());
  ASSERT_NE(users, nullptr);
  EXPECT_TRUE(users->workLists().accounts().empty());
  EXPECT_FALSE(users->findChild<QPushButton*>(QStringLiteral("cmdSaveConfig"))->isEnabled());
}

TEST_F(ConfigPanel, TheKeyboardChoosesACategory) {
  list()->setFocus();
  list()->setCurrentRow(0);
  // Down from row 0 selects row 1, the HTML category with code 2.
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_EQ(gConfiguration.AppDisplay.gShownConfigCategory, 2);
  EXPECT_EQ(panel_->frmConfigCatForm()->objectName(), QStringLiteral("frmConfig_CatHtml"));
}

TEST_F(ConfigPanel, ASelectionMadeByAnAssistiveToolChoosesACategory) {
  // A selection made through the selection model, with no click or key, also loads the category in
  // row 6, code 7.
  list()->selectionModel()->select(list()->model()->index(6, 0), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(panel_->frmConfigCatForm()->objectName(), QStringLiteral("frmConfig_CatIdentification"));
}

TEST_F(ConfigPanel, ThePanelTakesItsCategoryFormWithIt) {
  panel_->LoadConfigCatForm(QStringLiteral("users"));
  QPointer<QWidget> form = panel_->frmConfigCatForm();
  delete panel_;
  // The form is a child of the panel, so deleting the panel deletes it too.
  EXPECT_TRUE(form.isNull());
}

TEST_F(ConfigPanel, TheProgramsMakerBuildsThisPanel) {
  orv::desktop::setChildPanelMaker(orv::desktop::MainPanel::Config,
                                   [](QWidget* parent) { return new frmConfig_MainList(parent); });
  std::unique_ptr<orv::desktop::ChildPanel> made(
      orv::desktop::createChildPanel(orv::desktop::MainPanel::Config, nullptr));
  // The maker is cleared right after use so later tests do not get it; made still holds the panel
  // it built.
  orv::desktop::setChildPanelMaker(orv::desktop::MainPanel::Config, {});
  made->LoadConfigCatForm(QStringLiteral("identification"));
  ASSERT_NE(made->frmConfigCatForm(), nullptr);
  // The category form's parent is the panel the maker built.
  EXPECT_EQ(made->frmConfigCatForm()->parentWidget(), made.get());
}

}  // namespace
