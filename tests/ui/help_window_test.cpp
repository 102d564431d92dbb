// The help window: every topic the program opens has its page, every link of the manual
// leads somewhere, and the pages are found beside an installed program as well as from the
// build tree.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <utility>

#include "ui/help_window.h"
#include "ui/question.h"

using corvasta::ui::find_help_folder;
using corvasta::ui::HelpWindow;

namespace {

// The manual is read straight from the source tree's help folder, so these tests check the pages
// that get installed and not a copy.
const QString source_help = QStringLiteral(CORVASTA_TEST_SOURCE_DIR "/help");

// An unreadable or missing file gives an empty string, so a later contains() check fails with its
// own message instead of the test stopping here.
QString read_text(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class HelpWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // One data row per topic the program opens, and each row is named after its topic, so a failure
  // names the page.
  void every_topic_shows_its_own_page_data() {
    QTest::addColumn<QString>("topic");
    for (const char* topic : {"Welcome.htm", "UIFolder.htm", "UIReplace.htm", "UIOptions.htm", "UILog.htm",
                              "UITest.htm", "UIPreview.htm", "UIHistory.htm", "index.htm"})
      QTest::newRow(topic) << QString::fromLatin1(topic);
  }
  // A page only passes if the browser ends up on that very file, the page has a title and its
  // plain text runs past 500 characters, so a blank or stub page fails.
  void every_topic_shows_its_own_page() {
    QFETCH(QString, topic);
    HelpWindow window(source_help);
    window.show_topic(topic);
    QCOMPARE(window.browser().source().fileName(), topic);
    QVERIFY(!window.browser().documentTitle().isEmpty());
    QVERIFY(window.browser().toPlainText().size() > 500);
  }

  void no_topic_or_an_unknown_one_shows_the_contents() {
    HelpWindow window(source_help);
    window.show_topic(QString());
    QCOMPARE(window.browser().source().fileName(), QStringLiteral("index.htm"));
    // Showing a real page first means the later check proves that an unknown topic moves back to
    // the contents, not that the browser simply stayed there.
    window.show_topic(QStringLiteral("UIFolder.htm"));
    window.show_topic(QStringLiteral("NoSuchPage.htm"));
    QCOMPARE(window.browser().source().fileName(), QStringLiteral("index.htm"));
  }

  // Scans every .htm page in html, and each one must carry a title element.
  void every_link_leads_to_a_page_and_anchor() {
    const QDir pages(source_help + QStringLiteral("/html"));
    // The capture takes everything between the quotes after href=, anchors included.
    const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    int links = 0;
    for (const QString& name : pages.entryList({QStringLiteral("*.htm")})) {
      const QString text = read_text(pages.filePath(name));
      QVERIFY2(text.contains(QStringLiteral("<title>")), qPrintable(name));
      for (auto match = link.globalMatch(text); match.hasNext();) {
        const QString target = match.next().captured(1);
        // Anything starting with "http" is skipped, https included, because web addresses are not
        // checked.
        if (target.startsWith(QStringLiteral("http"))) continue;
        // "UILog.htm#top" gives the file "UILog.htm" and the anchor "top"; "#top" gives an empty
        // file, and then the anchor is looked up in the page being scanned.
        const QString file = target.section(u'#', 0, 0);
        const QString anchor = target.section(u'#', 1);
        const QString page = file.isEmpty() ? name : file;
        QVERIFY2(pages.exists(page), qPrintable(name + QStringLiteral(" links to missing ") + target));
        // An anchor only counts when its target page holds name="anchor" exactly, so an anchor
        // written only as an id attribute fails here.
        if (!anchor.isEmpty())
          QVERIFY2(read_text(pages.filePath(page)).contains(QStringLiteral("name=\"%1\"").arg(anchor)),
                   qPrintable(name + QStringLiteral(" links to missing anchor ") + target));
        ++links;
      }
    }
    // Requiring at least one link stops the test from passing when no page or no href was found.
    QVERIFY(links > 0);
  }

  void following_a_link_and_going_back() {
    HelpWindow window(source_help);
    window.show_topic(QString());
    window.browser().setSource(QUrl(QStringLiteral("UILog.htm")));
    QCOMPARE(window.browser().source().fileName(), QStringLiteral("UILog.htm"));
    // One navigation from the contents must leave a step to go back to, and going back returns to
    // index.htm.
    QVERIFY(window.browser().isBackwardAvailable());
    window.browser().backward();
    QCOMPARE(window.browser().source().fileName(), QStringLiteral("index.htm"));
  }

  // From the keyboard: a link to a page of the manual opens it here; a web address goes to
  // the browser, and with none to start, a message box names the address.
  void links_to_pages_open_here_web_addresses_outside() {
    // A two-page manual is built in a temporary folder, with the web link placed before the page
    // link, so the first Tab reaches the web address and the second reaches UILog.htm.
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("html")));
    for (const auto& [name, body] :
         {std::pair{"index.htm", "<a href=\"http://127.0.0.1:9/x\">web</a> <a href=\"UILog.htm\">log</a>"},
          std::pair{"UILog.htm", "the log"}}) {
      QFile page(folder.filePath(QStringLiteral("html/") + QLatin1String(name)));
      QVERIFY(page.open(QIODevice::WriteOnly));
      page.write(QByteArray("<html><head><title>t</title></head><body>") + body + "</body></html>");
    }
    // With PATH pointing nowhere and BROWSER unset, the test expects no web browser to start, and
    // that failure is what brings up the message.
    qputenv("PATH", "/nonexistent");
    qunsetenv("BROWSER");
    QStringList asked;
    // Each question's text is recorded and answered with Ok, so no real dialog blocks the test,
    // and exactly one question is expected.
    corvasta::ui::set_answerer([&](const corvasta::ui::Question& question) {
      asked << question.text;
      return QMessageBox::Ok;
    });
    HelpWindow window(folder.path());
    window.show_topic(QString());
    window.show();
    // Key clicks reach the links only once the window is shown and exposed and the browser holds
    // focus.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.browser().setFocus();
    QTest::keyClick(&window.browser(), Qt::Key_Tab);
    QTest::keyClick(&window.browser(), Qt::Key_Return);
    // Activating the web link must not navigate, so the browser stays on index.htm.
    QCOMPARE(window.browser().source().fileName(), QStringLiteral("index.htm"));
    QCOMPARE(asked, QStringList{QStringLiteral("No web browser could be started to open this address:\n"
                                               "http://127.0.0.1:9/x")});
    QTest::keyClick(&window.browser(), Qt::Key_Tab);
    QTest::keyClick(&window.browser(), Qt::Key_Return);
    QCOMPARE(window.browser().source().fileName(), QStringLiteral("UILog.htm"));
    // The default answerer is put back for whatever runs after this test.
    corvasta::ui::set_answerer(nullptr);
  }

  // An empty index.htm is enough here; given the bin folder, the lookup must return
  // share/corvasta/help, compared as canonical paths so that a temporary folder reached through a
  // symbolic link still matches.
  void pages_are_found_beside_an_installed_program() {
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/corvasta/help/html")));
    QFile page(prefix.filePath(QStringLiteral("share/corvasta/help/html/index.htm")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    QCOMPARE(find_help_folder(prefix.filePath(QStringLiteral("bin"))),
             QDir(prefix.filePath(QStringLiteral("share/corvasta/help"))).canonicalPath());
  }

  // From a folder with no installed layout around it, the lookup must still find the source pages.
  void a_program_in_its_build_tree_finds_the_source_pages() {
    QTemporaryDir elsewhere;
    const QString found = find_help_folder(elsewhere.path());
    QVERIFY(QFile::exists(found + QStringLiteral("/html/Welcome.htm")));
  }
};

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
