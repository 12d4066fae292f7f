/*
 * Tests the about box against a temporary application folder. The fixture copies the English
 * language file and derives an incomplete second language from it by text replacement. It adds a
 * help page and the icon, then points the global folder, language list and configuration at them.
 * Shell opens and message boxes go to recorders, so tests can click links, press keys or use
 * accessibility actions and then check which URLs would have opened or what was reported. Tests
 * open the box through show() and check its removal through boxGone(); TearDown closes any open
 * box and resets every global it set.
 */
#include "desktop/frm_about.h"

#include "core/configuration.h"
#include "core/language.h"
#include "desktop/about_box.h"
#include "desktop/desktop_utils.h"
#include "desktop/frm_main.h"
#include "desktop/message_box.h"

#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"
#include "support/ui_artifacts.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gConfiguration;
using orv::core::gLanguage;
using orv::desktop::frmAbout;

// Yields an empty array when the file can't be opened, so the SetUp assertion on the English file
// fails instead of writing an empty copy.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An application folder with the English file and a second, incomplete one, its help file,
// and every shell-open and message box recorded.
class AboutBox : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset first, so a language, file name or tray flag left by an earlier test cannot reach this
    // one.
    gConfiguration = {};
    const QByteArray english = readFile(QStringLiteral(ORV_SOURCE_DIR "/lang/english.xml"));
    ASSERT_FALSE(english.isEmpty());
    folder.write(u"lang/english.xml"_s, english);
    // The replacements give the values later tests expect: abbreviation tt in the update URL,
    // version 2.5, the labels Fersion: and Tronslation, and a false COMPLETE flag that adds
    // incomplete to the file title.
    folder.write(u"lang/testish.xml"_s,
                 QByteArray(english)
                     .replace("<LANGUAGE>English</LANGUAGE>", "<LANGUAGE>Testish</LANGUAGE>")
                     .replace("<ABBREVIATION>en</ABBREVIATION>", "<ABBREVIATION>tt</ABBREVIATION>")
                     .replace("<FILE_VERSION>1.0</FILE_VERSION>", "<FILE_VERSION>2.5</FILE_VERSION>")
                     .replace("<AUTHOR>Orvendale developers</AUTHOR>", "<AUTHOR>Tess Translator</AUTHOR>")
                     .replace("<EMAIL>translations@orvendale.example</EMAIL>", "<EMAIL>tess@testish.example</EMAIL>")
                     .replace("<COMPLETE>true</COMPLETE>", "<COMPLETE>false</COMPLETE>")
                     .replace("<VERSION>Version:</VERSION>", "<VERSION>Fersion:</VERSION>")
                     .replace("<TRANSLATION>Translation</TRANSLATION>", "<TRANSLATION>Tronslation</TRANSLATION>"));
    // The page only has to exist; AMissingHelpFileIsSaid deletes it to reach the message box path.
    folder.write(u"help/english.html"_s, "<html></html>");
    folder.write(u"resources/favicon.ico"_s, readFile(QStringLiteral(ORV_SOURCE_DIR "/resources/favicon.ico")));
    orv::core::gAppFolder = folder.path();
    orv::core::gLanguagesList = orv::core::fnctGetLanguagesList(folder.file(u"lang/"_s));
    useLanguage(u"english.xml"_s);
    // The opener records URLs instead of launching anything, and the answerer records texts and
    // always answers Ok, so no test waits on a real browser or a modal box.
    orv::desktop::setShellOpener([this](const QUrl& url) { opened.push_back(url); });
    orv::desktop::setMessageBoxAnswerer([this](const orv::desktop::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return orv::desktop::MessageAnswer::Ok;
    });
  }

  void TearDown() override {
    // Closes a box still open and lets the loop delete it before the hooks and globals are
    // cleared, so the next test's show() creates a fresh box.
    orv::desktop::closeAboutForm();
    processPendingEvents();
    orv::desktop::setShellOpener({});
    orv::desktop::setMessageBoxAnswerer({});
    gConfiguration = {};
    gLanguage = {};
    orv::core::gLanguagesList = {};
    orv::core::gAppFolder.clear();
  }

  // Sets both the configured file name and the loaded texts; the ASSERT inside this void helper
  // only returns from the helper, so a failed load still leaves the calling test running with its
  // failure recorded.
  void useLanguage(const QString& fileName) const {
    gConfiguration.Language.FILENAME = fileName;
    gLanguage = orv::core::fnctLoadLanguage(folder.file(u"lang/"_s + fileName));
    ASSERT_TRUE(gLanguage.blnLoaded);
  }

  // Parents the box to the fixture's owner and waits until it is the active window, which the
  // keyboard, Escape and focus checks rely on.
  frmAbout* show() {
    frmAbout* box = orv::desktop::showAboutForm(&owner);
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    return box;
  }

  // A wrong object name yields a readable placeholder instead of a null dereference, so it shows
  // up as a mismatch in the EXPECT_EQ output.
  static QString text(const frmAbout* box, const char* name) {
    const auto* label = box->findChild<QLabel*>(QLatin1String(name));
    return label == nullptr ? u"<missing %1>"_s.arg(QLatin1String(name)) : label->text();
  }

  // Reads a label text under ABOUT/LABELS of the loaded language, so expectations follow whichever
  // file useLanguage loaded.
  static QString about(const char16_t* key) { return gLanguage.text(u"ABOUT/LABELS/"_s + QString::fromUtf16(key)); }

  // Closed boxes are destroyed when the loop runs.
  static bool boxGone(const QPointer<frmAbout>& box) {
    processPendingEvents();
    // Gone means three things together: the widget deleted, no current box reported, and the tray
    // flag that showing sets cleared again.
    return box.isNull() && orv::desktop::aboutForm() == nullptr && !gConfiguration.AppState.blnAboutFromTray;
  }

  // Temporary application folder holding the language, help and icon files for one test.
  TempFolder folder;
  // Owner passed to showAboutForm by show() and by the second-command check.
  QWidget owner;
  // URLs handed to the shell opener, in call order.
  std::vector<QUrl> opened;
  // Texts of the message boxes requested, in call order.
  QStringList boxes;
};

TEST_F(AboutBox, ShowsTheLanguageTextsTheVersionsAndTheFileDetails) {
  const frmAbout* box = show();
  // Showing the box sets this flag; boxGone expects it cleared after closing.
  EXPECT_TRUE(gConfiguration.AppState.blnAboutFromTray);
  EXPECT_EQ(text(box, "labAppTitle"), u"Orvendale (personal web server)"_s);
  EXPECT_EQ(text(box, "labAppVersion_Label"), about(u"VERSION"));
  EXPECT_EQ(text(box, "labAppVersion_Value"), u"1.02 Public (beta), build Nov 02 2006 03:00 AM"_s);
  EXPECT_EQ(text(box, "labAppCreator_Label"), about(u"CREATOR"));
  EXPECT_EQ(text(box, "labAppCreator_Value"), u"The Orvendale developers <developers@orvendale.example>"_s);
  // A complete file shows only its language name in the parentheses.
  EXPECT_EQ(text(box, "labLangFileTitle"), about(u"TRANSLATION") + u" (English)"_s);
  EXPECT_EQ(text(box, "labLangFileVersion_Label"), about(u"VERSION"));
  EXPECT_EQ(text(box, "labLangFileVersion_Value"), u"1.0"_s);
  EXPECT_EQ(text(box, "labLangFileCreator_Label"), about(u"CREATOR"));
  EXPECT_EQ(text(box, "labLangFileCreator_Value"), u"Orvendale developers <translations@orvendale.example>"_s);
  EXPECT_EQ(text(box, "labWebSiteTitle"), about(u"WEB_SITE"));
  EXPECT_EQ(text(box, "labNewVersionChecker"), about(u"NEW_VERSION"));
  EXPECT_EQ(text(box, "labReportBugs"), about(u"REPORT_BUGS"));
  EXPECT_EQ(text(box, "labConsultWebSite"), about(u"CONSULT_WEB_SITE"));
  EXPECT_EQ(text(box, "labHelp"), about(u"APP_HELP"));
  EXPECT_EQ(text(box, "labInfosTitle"), about(u"INFORMATIONS"));
  EXPECT_EQ(text(box, "labXHTML10ValidTxt"), about(u"W3C_VALID"));
  EXPECT_FALSE(about(u"W3C_VALID").isEmpty());
  EXPECT_TRUE(box->windowFlags().testFlag(Qt::FramelessWindowHint));
  // Saves a picture of the open box as a test artifact.
  EXPECT_TRUE(saveUiArtifact(*orv::desktop::aboutForm(), u"about"_s));
}

TEST_F(AboutBox, AnIncompleteFileSaysSoInItsTitle) {
  useLanguage(u"testish.xml"_s);
  const frmAbout* box = show();
  // The false COMPLETE flag adds ", incomplete" after the language name inside the parentheses.
  EXPECT_EQ(text(box, "labLangFileTitle"), u"Tronslation (Testish, incomplete)"_s);
}

// After a language change the box shows the new file's details, not only its new texts.
TEST_F(AboutBox, ALanguageChangeRewritesTheTextsAndTheFileDetails) {
  // With no box open the call must return quietly.
  orv::desktop::RefreshAboutFormLang();  // no box open: nothing to do
  const frmAbout* box = show();
  useLanguage(u"testish.xml"_s);
  // The refresh must reload the file details (version 2.5, new author) as well as the label texts,
  // while the program's version value stays as it was.
  orv::desktop::RefreshAboutFormLang();
  EXPECT_EQ(text(box, "labLangFileTitle"), u"Tronslation (Testish, incomplete)"_s);
  EXPECT_EQ(text(box, "labAppVersion_Label"), u"Fersion:"_s);
  EXPECT_EQ(text(box, "labLangFileVersion_Label"), u"Fersion:"_s);
  EXPECT_EQ(text(box, "labLangFileVersion_Value"), u"2.5"_s);
  EXPECT_EQ(text(box, "labLangFileCreator_Value"), u"Tess Translator <tess@testish.example>"_s);
  EXPECT_EQ(text(box, "labAppVersion_Value"), u"1.02 Public (beta), build Nov 02 2006 03:00 AM"_s);

  QTest::mouseClick(box->findChild<QLabel*>(u"labNewVersionChecker"_s), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1U);
  // The update link now carries the new abbreviation, lang=tt in place of lang=en.
  EXPECT_EQ(opened[0].toString(), u"https://www.orvendale.example/update.php?lang=tt&version=102"_s);
}

TEST_F(AboutBox, LinksOpenThroughTheShell) {
  const frmAbout* box = show();
  struct Case {
    const char* control;
    QUrl url;
  };
  // Each clickable control and the one URL it must open; help becomes a local file URL inside the
  // temporary folder, and the creator values become mailto URLs.
  const std::vector<Case> cases = {
      {"labNewVersionChecker", QUrl(u"https://www.orvendale.example/update.php?lang=en&version=102"_s)},
      {"labReportBugs", QUrl(u"https://www.orvendale.example/contact.php?lang=en&version=102"_s)},
      {"labConsultWebSite", QUrl(u"https://www.orvendale.example/?lang=en"_s)},
      {"labHelp", QUrl::fromLocalFile(folder.file(u"help/english.html"_s))},
      {"labAppCreator_Value", QUrl(u"mailto:developers@orvendale.example"_s)},
      {"labLangFileCreator_Value", QUrl(u"mailto:translations@orvendale.example"_s)},
      {"picXHTML10Valid", QUrl(u"https://www.w3.org/"_s)},
      {"picCSSValid", QUrl(u"https://www.w3.org/"_s)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    opened.clear();
    auto* link = box->findChild<QLabel*>(QLatin1String(c.control));
    ASSERT_NE(link, nullptr);
    // Links are marked by a pointing-hand cursor and the palette's link colour.
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->foregroundRole(), QPalette::Link);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0], c.url);
    // The keyboard reaches every link.
    opened.clear();
    link->setFocus();
    // Return on a focused link must open the same URL as a click.
    QTest::keyClick(link, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0], c.url);
  }
  // No link raised a message box along the way.
  EXPECT_TRUE(boxes.isEmpty());

  // The credits: five links, each opened as it is written.
  auto* thanks = box->findChild<QLabel*>(u"labThanks"_s);
  ASSERT_NE(thanks, nullptr);
  QStringList addresses;
  // Collects each href value from the credits label's rich text.
  const QRegularExpression href(u"href=\"([^\"]+)\""_s);
  for (auto match = href.globalMatch(thanks->text()); match.hasNext();) {
    addresses << match.next().captured(1);
  }
  ASSERT_EQ(addresses.size(), 5);
  opened.clear();
  for (const QString& address : addresses) {
    // Emitting the label's own signal runs the handler a click on the anchor would, without
    // finding where the anchor is drawn.
    Q_EMIT thanks->linkActivated(address);
  }
  ASSERT_EQ(opened.size(), 5U);
  // The first address must come back unchanged as a URL, which shows it is opened as written.
  EXPECT_EQ(opened[0], QUrl(addresses[0]));
  EXPECT_TRUE(box->isVisible()) << "no link closes the box";
}

TEST_F(AboutBox, AMissingHelpFileIsSaid) {
  // Without the help page, Help opens nothing and reports through a message box whose text ends
  // with the missing path in parentheses.
  QFile::remove(folder.file(u"help/english.html"_s));
  const frmAbout* box = show();
  QTest::mouseClick(box->findChild<QLabel*>(u"labHelp"_s), Qt::LeftButton);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].endsWith(u" ("_s + folder.file(u"help/english.html"_s) + u')'));
}

TEST_F(AboutBox, EscapeClosesItOnlyWhenItHasTheFocus) {
  QPointer<frmAbout> box = show();
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // Escape delivered to another window must not reach the box.
  QTest::keyClick(&other, Qt::Key_Escape);
  processPendingEvents();
  ASSERT_FALSE(box.isNull());
  EXPECT_TRUE(box->isVisible());

  // A second call returns the box already open instead of creating another.
  EXPECT_EQ(orv::desktop::showAboutForm(&owner), box.data()) << "a second command only brings it forward";
  ASSERT_TRUE(QTest::qWaitForWindowActive(box));
  // Escape with a link of the box focused still closes it.
  QTest::keyClick(box->findChild<QLabel*>(u"labHelp"_s), Qt::Key_Escape);  // a link of the box has the focus
  EXPECT_TRUE(boxGone(box));
}

TEST_F(AboutBox, ClicksOnTheBackgroundOrTheLogoCloseIt) {
  QPointer<frmAbout> box = show();
  // A left click on a text label and a right click on the background leave the box open; only a
  // left click on the background at (4, 4) or on the logo closes it.
  QTest::mouseClick(box->findChild<QLabel*>(u"labAppVersion_Value"_s), Qt::LeftButton);
  QTest::mouseClick(box.data(), Qt::RightButton, Qt::NoModifier, QPoint(4, 4));
  processPendingEvents();
  ASSERT_FALSE(box.isNull()) << "a text or another button closes nothing";
  QTest::mouseClick(box.data(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  EXPECT_TRUE(boxGone(box));

  box = show();
  QTest::mouseClick(box->findChild<QLabel*>(u"picAppLogo"_s), Qt::LeftButton);
  EXPECT_TRUE(boxGone(box));

  box = show();
  // This is the call the tray's double click makes.
  orv::desktop::closeAboutForm();  // the tray's double click
  EXPECT_TRUE(boxGone(box));
}

TEST_F(AboutBox, TheMainWindowShowsIt) {
  gLanguage = {};
  useLanguage(u"english.xml"_s);
  // Built on the temporary folder; its own showAboutForm parents the box to the main window
  // instead of to owner.
  orv::desktop::frmMain window(folder.path(), QString());
  window.showAboutForm();
  QPointer<frmAbout> box = orv::desktop::aboutForm();
  ASSERT_FALSE(box.isNull());
  EXPECT_EQ(box->parentWidget(), &window);
  EXPECT_TRUE(box->isVisible());
  box->close();
  EXPECT_TRUE(boxGone(box));
}

// Under a dark palette the page is dark with light text, as the rest of the desktop: no
// white page with a dark button on it.
TEST_F(AboutBox, TheBoxFollowsADarkPalette) {
  const QPalette saved = QApplication::palette();
  // The QPalette(button, window) constructor derives the other roles from these two dark greys;
  // Base and the text roles are then set explicitly.
  QPalette dark(QColor(0x3a, 0x3a, 0x3a), QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
  dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
  QApplication::setPalette(dark);
  frmAbout* box = show();
  const QImage page = box->grab().toImage();
  // Samples a pixel 4 px in from the right edge at mid-height; a lightness under 64 of 255 counts
  // as a dark page.
  EXPECT_LT(QColor(page.pixel(page.width() - 4, page.height() / 2)).lightness(), 64) << "a light page";
  auto* version = box->findChild<QLabel*>(u"labAppVersion_Value"_s);
  ASSERT_NE(version, nullptr);
  // Text lightness above 192 of 255 counts as light.
  EXPECT_GT(version->palette().color(version->foregroundRole()).lightness(), 192) << "dark text";
  saveUiArtifact(*box, u"about-dark-palette"_s);
  box->close();
  // Restores the application palette so the tests after this one see the usual colours.
  QApplication::setPalette(saved);
}

// What a screen reader finds: a named dialog, its links as links that open, a Close button.
TEST_F(AboutBox, AScreenReaderFindsANamedDialogWithLinksAndACloseButton) {
  QPointer<frmAbout> box = show();
  QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(box.data());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->role(), QAccessible::Dialog);
  EXPECT_EQ(dialog->text(QAccessible::Name), u"About Orvendale"_s);
  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(box->findChild<QLabel*>(u"labConsultWebSite"_s));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->role(), QAccessible::Link);
  EXPECT_EQ(link->text(QAccessible::Name), about(u"CONSULT_WEB_SITE"));
  ASSERT_NE(link->actionInterface(), nullptr);
  // The accessible press action must go through the same shell opener as a click.
  link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_TRUE(opened[0].toString().contains(u"?lang="_s)) << opened[0].toString().toStdString();
  // A plain label stays plain text.
  QAccessibleInterface* title = QAccessible::queryAccessibleInterface(box->findChild<QLabel*>(u"labWebSiteTitle"_s));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->role(), QAccessible::StaticText);
  // Nothing of the box is a frame without a name: the rules under the titles are drawn.
  for (int i = 0; i < dialog->childCount(); ++i) {
    const QAccessibleInterface* child = dialog->child(i);
    ASSERT_NE(child, nullptr);
    if (child->text(QAccessible::Name).isEmpty()) {
      EXPECT_NE(child->role(), QAccessible::Border) << i;
      EXPECT_NE(child->role(), QAccessible::Pane) << i;
    }
  }

  auto* close = box->findChild<QPushButton*>(u"cmdClose"_s);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), u"Close"_s);
  // The Close button must clear the box as every other closing path does.
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_TRUE(boxGone(box));
}

}  // namespace

// The icon is read through the application folder, opened for reading only once it shows a
// regular file: a pipe given its name leaves the logo empty and never stalls the window.
TEST_F(AboutBox, ShowsTheProgramsIconButNeverOpensAPipeInItsPlace) {
  // A missing label reads as an empty logo, so the last check fails only through the pixmap.
  const auto logoOf = [](const frmAbout* box) {
    const auto* label = box->findChild<QLabel*>(u"picAppLogo"_s);
    return label == nullptr ? QPixmap() : label->pixmap();
  };
  EXPECT_FALSE(logoOf(show()).isNull());
  orv::desktop::closeAboutForm();
  processPendingEvents();
  const QString icon = folder.file(u"resources/favicon.ico"_s);
  ASSERT_TRUE(QFile::remove(icon));
  // Replaces the icon with a FIFO of the same name; opening a FIFO for reading blocks until a
  // writer appears, so the box has to check the file type before opening it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(icon).constData(), 0600), 0);
  EXPECT_TRUE(logoOf(show()).isNull());
}
