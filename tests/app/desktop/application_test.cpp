// Start-up and exit of the desktop program: settings read and written, the first-run help
// page, the tip, the command line, and a settings file that cannot be read.
#include <QAction>
#include <QDir>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "app/command_line.h"
#include "app/desktop/instance_server.h"
#include "app/desktop/application.h"
#include "config/app_settings.h"
#include "config/settings_file.h"
#include "files/folder_source.h"
#include "ui/command_ids.h"
#include "ui/fake_sinks.h"
#include "ui/command_table.h"
#include "ui/editable_combo.h"
#include "ui/form_replace.h"
#include "ui/main_frame.h"
#include "ui/main_panel.h"
#include "ui/question.h"
#include "ui/replace_commands.h"
#include "ui/rich_text_field.h"
#include "ui/screen_fit.h"
#include "ui/service_hooks.h"
#include "ui/splitter_pane.h"
#include "ui/status_bar.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"

using namespace corvasta;

namespace {

// Reads a whole file so that its bytes can be compared; a missing or unreadable file gives an
// empty array.
QByteArray file_bytes(const std::wstring& path) {
  QFile file(QString::fromStdWString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY here returns from this helper only, but the failure is still recorded for the
// running test.
void write_file(const std::wstring& path, const QByteArray& bytes) {
  QFile file(QString::fromStdWString(path));
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Counts settings_changed calls; the command-line test expects exactly one after an encoding
// change and no more for skipped test files.
class CountingObserver : public SettingsObserver {
 public:
  void settings_changed() override { ++calls; }
  int calls = 0;
};

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private:
  // XDG_CONFIG_HOME points here, so every settings file these tests write stays inside this
  // temporary folder.
  QTemporaryDir config_home_;
  // Every question the program asks is kept here, so a test can check that nothing was asked, or
  // exactly what was.
  QList<ui::Question> asked_;
  // The answerer returns this for every question; a test sets it before the start that will ask.
  QMessageBox::StandardButton answer_ = QMessageBox::Ok;
  QStringList help_topics_;
  int startup_tips_ = 0;
  // The paths passed to the load_test_file hook, in the order they were loaded.
  QStringList loaded_test_files_;

  // The Test pane installs its own hook when the window is made; this one takes its place.
  void record_test_files() {
    // The hook must be put back after a window is made, because the window's Test pane replaces
    // it.
    ui::service_hooks().load_test_file = [this](const std::wstring& path, const std::wstring&) {
      loaded_test_files_ << QString::fromStdWString(path);
    };
  }

 private slots:
  // The environment is set before any Application exists, so the settings and the undo journal
  // resolve inside the temporary folder.
  void initTestCase() {
    QVERIFY(config_home_.isValid());
    qputenv("XDG_CONFIG_HOME", config_home_.path().toUtf8());
    qputenv("XDG_STATE_HOME", (config_home_.path() + "/state").toUtf8());  // the undo journal
    // Placements are kept as stored: the test screen is larger than any of them.
    ui::set_screen_area_for_tests(QRect(0, 0, 4000, 3000));
    ui::set_answerer([this](const ui::Question& question) {
      asked_ << question;
      return answer_;
    });
  }

  // Everything recorded is cleared and the hooks are reinstalled before each test, since the last
  // test's window may have replaced them.
  void init() {
    asked_.clear();
    help_topics_.clear();
    loaded_test_files_.clear();
    startup_tips_ = 0;
    ui::service_hooks().open_help = [this](const QString& topic) { help_topics_ << topic; };
    // Only start-up showings count; a bool adds 1 when true and 0 when false.
    ui::service_hooks().show_tip = [this](bool at_startup) { startup_tips_ += at_startup; };
    record_test_files();
  }


  void settings_survive_a_restart() {
    CommandLine command_line;
    // Each test uses its own file name, so each first start is a first run.
    command_line.config_file = L"restart.xml";
    {
      Application first(command_line);
      QVERIFY(first.start());
      // A first run opens the Welcome page once and shows the start-up tip once.
      QCOMPARE(help_topics_, QStringList{"Welcome.htm"});  // the first run
      QCOMPARE(startup_tips_, 1);
      ui::MainFrame* frame = first.frame();
      QVERIFY(QTest::qWaitForWindowExposed(frame));
      frame->setGeometry(30, 40, 820, 610);
      frame->client_splitter()->setSizes({250, 560});
      frame->main_panel()->splitter()->setSizes({280, 280});
      // The same commands the menus run: toggle the font bar, raise the font scale from 100 to 120
      // and switch to a fixed-pitch font.
      frame->execute(ui::command_id::font_toolbar);
      frame->execute(ui::command_id::increase_font);
      frame->execute(ui::command_id::fixed_pitch_font);
      QTest::qWait(20);
      QVERIFY(frame->close());
      // finish writes the settings; the second start must read them back.
      first.finish();
    }
    // Nothing of what follows may come from memory.
    settings().main_placement = {};
    settings().font_scale = 100;
    settings().monospaced = false;
    settings().control_bars = 7;
    help_topics_.clear();

    Application second(command_line);
    QVERIFY(second.start());
    ui::MainFrame* frame = second.frame();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QCOMPARE(frame->geometry(), QRect(30, 40, 820, 610));
    // QTRY waits because the splitter sizes are applied only after the window is laid out.
    QTRY_COMPARE(frame->client_splitter()->first_size(), 250);
    QCOMPARE(frame->main_panel()->splitter()->first_size(), 280);
    QVERIFY(frame->font_bar()->isHidden());
    QVERIFY(!frame->standard_bar()->isHidden());
    QCOMPARE(settings().font_scale, 120);
    QVERIFY(settings().monospaced);
    // The file records that the Welcome page was shown, so a second run opens no help.
    QVERIFY(help_topics_.isEmpty());  // the welcome page only once
    QVERIFY(asked_.isEmpty());
    frame->close();
    second.finish();
  }

  // The current folder and the Replace page's values, once a command has checked them, are
  // there at the next start.
  void folder_and_replace_page_survive_a_restart() {
    QTemporaryDir folder;
    CommandLine command_line;
    command_line.config_file = L"replace-page.xml";
    {
      Application first(command_line);
      QVERIFY(first.start());
      auto* form = first.frame()->findChild<ui::FormReplace*>();
      QVERIFY(QTest::qWaitForWindowExposed(first.frame()));
      // The folder must be selected through the shared folder source for it to be saved as the
      // current folder.
      QVERIFY(the_folder_source()->select_folder(folder.path().toStdWString()));
      form->option_box(ui::FormReplace::match_case)->setChecked(true);
      form->search_field()->setPlainText(QStringLiteral("colour"));
      form->include_combo()->setEditText(QStringLiteral("*.md"));
      first.frame()->update_commands();
      // Replace All checks and stores the values; no folder is ticked, so no files are touched.
      form->commands().replace_all();  // checks the values; no folder is ticked, so no files
      QVERIFY(form->valid());
      first.frame()->close();
      first.finish();
    }
    // Clearing these in memory forces the checks below to read them from the file.
    settings().folder.clear();
    settings().modes = 0;
    settings().include_filter.clear();
    settings().include_history.clear();

    Application second(command_line);
    QVERIFY(second.start());
    QCOMPARE(QString::fromStdWString(the_folder_source()->current_path()), folder.path());
    auto* form = second.frame()->findChild<ui::FormReplace*>();
    QVERIFY(QTest::qWaitForWindowExposed(second.frame()));
    QVERIFY(form->option_box(ui::FormReplace::match_case)->isChecked());
    QCOMPARE(form->include_combo()->currentText(), QStringLiteral("*.md"));
    second.frame()->close();
    second.finish();
  }

  // "Open With Corvasta" on a folder in a file manager starts the program with the folder
  // alone as its argument; it is the current folder of the tree once the window is up.
  void folder_given_alone_is_selected_at_start() {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("My Texts/drafts"));
    QVERIFY(QDir().mkpath(folder));
    // The path goes through join_arguments and parse_command_line, so the blank in "My Texts" is
    // quoted and read back as one value.
    CommandLine command_line = parse_command_line(join_arguments({folder.toStdWString()}));
    command_line.config_file = L"open-with.xml";
    Application application(command_line);
    QVERIFY(application.start());
    QCOMPARE(QString::fromStdWString(the_folder_source()->current_path()), folder);
    QVERIFY(asked_.isEmpty());
    application.frame()->close();
  }

  void unreadable_settings_ask_and_are_never_overwritten() {
    const std::wstring path = settings_file_path(L"broken.xml");
    // The mismatched tags make the XML unreadable.
    const QByteArray broken = "<?xml version=\"1.0\"?>\n<Corvasta><Placement></Options>";
    write_file(path, broken);
    CommandLine command_line;
    command_line.config_file = L"broken.xml";

    // Answering Cancel to the warning makes start fail, and no window is made.
    answer_ = QMessageBox::Cancel;
    {
      Application cancelled(command_line);
      QVERIFY(!cancelled.start());
      QVERIFY(!cancelled.frame());
    }
    QCOMPARE(asked_.size(), 1);
    // Exactly one warning, with Ok and Cancel, is asked before the start gives up.
    QCOMPARE(asked_[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(asked_[0].icon, QMessageBox::Warning);
    QCOMPARE(asked_[0].caption, QStringLiteral("Corvasta"));
    QVERIFY(!asked_[0].text.isEmpty());

    answer_ = QMessageBox::Ok;
    Application going_on(command_line);
    QVERIFY(going_on.start());
    QVERIFY(going_on.frame()->isVisible());
    // A changed setting that would be written if saving were allowed; the file's bytes must still
    // match what was written.
    settings().font_scale = 160;
    going_on.frame()->close();
    going_on.finish();
    QCOMPARE(file_bytes(path), broken);
  }

  // A window that has run nothing asks nothing about the history's backups, even when the
  // history holds runs of corvasta-cli: started with -f on the run's folder it shows that
  // folder in the tree and the status bar, and Space ticks it; a hand-over ends at once.
  void history_of_others_asks_nothing_at_start_or_hand_over() {
    QTemporaryDir disk;
    const QString data = disk.filePath(QStringLiteral("data")), other = disk.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(other));
    write_file((data + QStringLiteral("/a.txt")).toStdWString(), "colour\n");
    QProcess cli;
    // The command-line program runs first, so the history holds a run by another program on data.
    cli.start(QStringLiteral(CORVASTA_TEST_BINARY_DIR "/src/cli/corvasta-cli"),
              {QStringLiteral("-s"), QStringLiteral("colour"), QStringLiteral("-r"), QStringLiteral("hue"), data});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);

    CommandLine command_line = parse_command_line(join_arguments({L"-f", data.toStdWString()}));
    command_line.config_file = L"history-of-others.xml";
    Application application(command_line);
    QTemporaryDir runtime;  // the hand-over's socket, this test's own
    // The runtime folder is set before the server is built, so its socket lies in this test's
    // temporary folder.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // The server passes each command line handed over by a second instance to apply_command_line.
    desktop::InstanceServer server([&application](const CommandLine& handed) { application.apply_command_line(handed); });
    QVERIFY(application.start());
    ui::MainFrame* frame = application.frame();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    QVERIFY(asked_.isEmpty());
    QCOMPARE(QString::fromStdWString(the_folder_source()->current_path()), data);
    QTRY_COMPARE(frame->status()->message_pane()->text(), data);
    ui::FilesysExplorer* tree = frame->findChild<ui::FolderPane*>()->tree();
    QTest::keyClick(frame, Qt::Key_0, Qt::ControlModifier);
    // Space on the tree must tick exactly the current folder, data.
    QTest::keyClick(tree, Qt::Key_Space);
    std::vector<std::wstring> ticked;
    the_folder_source()->checked_paths(ticked);
    QCOMPARE(ticked, std::vector<std::wstring>{data.toStdWString()});

    QProcess second;
    // A second program started with -s hands its command line over and exits with 0; its folder
    // then becomes the current one here.
    second.start(QStringLiteral(CORVASTA_TEST_BINARY_DIR "/src/corvasta"), {QStringLiteral("-s"), QStringLiteral("-f"), other});
    // Polling keeps the event loop running, so the server can take the hand-over while the second
    // program waits.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(QString::fromStdWString(the_folder_source()->current_path()), other);
    QVERIFY(asked_.isEmpty());
    QVERIFY(frame->close());
    application.finish();
  }

  void command_line_sets_encoding_folder_and_test_file() {
    QTemporaryDir files;
    const QString fits = files.filePath("fits.txt");
    const QString too_large = files.filePath("too-large.txt");
    // A file of exactly the maximum size is loaded, while one byte more is skipped.
    write_file(fits.toStdWString(), QByteArray(Application::max_test_file_size, 'a'));
    write_file(too_large.toStdWString(), QByteArray(Application::max_test_file_size + 1, 'a'));

    Application application(CommandLine{.config_file = L"command-line.xml", .test_file = {}, .folder = {}, .encoding = {}});
    QVERIFY(application.start());
    // start made the window, whose Test pane replaced the hook, so the recorder is put back.
    record_test_files();
    CountingObserver observer;
    test::FakeFolders folders;
    CommandLine given;
    given.test_file = fits.toStdWString();
    given.folder = L"/srv/texts";
    given.encoding = L"UTF-16";
    // One command line sets the encoding, the folder and the test file together.
    application.apply_command_line(given);
    QCOMPARE(settings().encoding, std::wstring(L"UTF-16"));
    QCOMPARE(observer.calls, 1);
    QCOMPARE(folders.selected, std::vector<std::wstring>{L"/srv/texts"});
    QCOMPARE(loaded_test_files_, QStringList{fits});

    // A file that is too large and a file that does not exist are both passed over without asking
    // anything.
    for (const QString& skipped : {too_large, files.filePath("missing.txt")}) {
      CommandLine only_test_file;
      only_test_file.test_file = skipped.toStdWString();
      application.apply_command_line(only_test_file);
    }
    // Neither skipped file was loaded, and no settings change was announced.
    QCOMPARE(loaded_test_files_, QStringList{fits});
    QCOMPARE(observer.calls, 1);
    QVERIFY(asked_.isEmpty());
    application.frame()->close();
  }
};

QTEST_MAIN(ApplicationTest)
#include "application_test.moc"
