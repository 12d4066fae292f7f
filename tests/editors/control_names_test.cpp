// What a screen reader says first of a control is its name: in every category of the
// settings each text box and combo box is named by its label, never by the value it holds,
// and each scroll bar, the category's own and its lists', by what it scrolls.

#include "editors_fixture.h"

#include "editors/frm_config_main_list.h"
#include "support/event_loop.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gConfiguration;
using orv::editors::frmConfig_MainList;

QString accessibleText(QWidget* widget, QAccessible::Text kind) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible == nullptr ? QString() : accessible->text(kind);
}

// The fields a user types or chooses a value in; the line edit inside a combo box is the
// box's own.
QList<QWidget*> fields(const QWidget& form) {
  QList<QWidget*> found;
  for (QWidget* widget : form.findChildren<QWidget*>()) {
    const bool field = qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr ||
                       qobject_cast<QAbstractSpinBox*>(widget) != nullptr;
    if (field && qobject_cast<QComboBox*>(widget->parentWidget()) == nullptr &&
        qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) == nullptr) {
      found.append(widget);
    }
  }
  return found;
}

class ControlNames : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    app_.write(u"lang/english.xml"_s, englishFile());
    orv::core::gLanguagesList = orv::core::fnctGetLanguagesList(app_.file(u"lang/"_s));
    gConfiguration.Language.FILENAME = u"english.xml"_s;
    gConfiguration.IpFilters.colAddresses.add(u"192.168.0.10"_s);
  }

  void TearDown() override {
    orv::core::gLanguagesList = {};
    EditorsTest::TearDown();
  }
};

TEST_F(ControlNames, EveryFieldIsNamedByItsLabelAndEveryScrollBarByWhatItScrolls) {
  QWidget area;
  area.resize(520, 260);  // small enough that the frames and the strip scroll
  auto* panel = new frmConfig_MainList(&area);
  panel->resize(panel->width(), area.height());
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  for (const char* key : {"general", "html", "boot", "localpaths", "ipfilters", "users", "identification"}) {
    SCOPED_TRACE(key);
    panel->LoadConfigCatForm(QLatin1String(key));
    processPendingEvents();
    QWidget* form = panel->frmConfigCatForm();
    ASSERT_NE(form, nullptr);
    for (QWidget* field : fields(*form)) {
      const QString name = accessibleText(field, QAccessible::Name);
      const QString value = accessibleText(field, QAccessible::Value);
      EXPECT_FALSE(name.isEmpty()) << field->objectName().toStdString();
      EXPECT_NE(name, value) << field->objectName().toStdString() << " is named after its value";
    }
    for (QScrollBar* bar : area.findChildren<QScrollBar*>()) {
      if (bar->isVisibleTo(&area)) {
        EXPECT_FALSE(accessibleText(bar, QAccessible::Name).isEmpty())
            << "a scroll bar of " << bar->parentWidget()->parentWidget()->objectName().toStdString();
      }
    }
  }
  panel->LoadConfigCatForm(u"general"_s);
  processPendingEvents();
  auto* language = panel->frmConfigCatForm()->findChild<QComboBox*>(u"cboLangFiles"_s);
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(accessibleText(language, QAccessible::Name), u"Language"_s);
  EXPECT_EQ(accessibleText(language, QAccessible::Value), u"English"_s);
  EXPECT_EQ(language->view()->currentIndex().row(), language->currentIndex())
      << "the list's item is not the chosen one";
  auto* frames = panel->frmConfigCatForm()->findChild<QAbstractScrollArea*>(u"scrConfigFrames"_s);
  ASSERT_NE(frames, nullptr);
  EXPECT_TRUE(frames->verticalScrollBar()->isVisibleTo(&area)) << "the frames do not scroll";
  for (QScrollBar* bar : {frames->verticalScrollBar(), frames->horizontalScrollBar()}) {
    EXPECT_EQ(accessibleText(bar, QAccessible::Name), u"General"_s);
  }
}

}  // namespace
