#pragma once
// The window's sinks for desktop tests (fake_sinks.h), a folder tree on disk, and a way to
// answer every question the program asks. Header only: each test program includes it.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "config/utf8_text.h"
#include "engine/undo/undo_store.h"
#include "files/command_sinks.h"
#include "fake_sinks.h"
#include "ui/question.h"
#include "ui/text_history.h"

namespace corvasta::test {

// Deletes the backups of every command the undo store holds, until it holds none, so the
// next test starts without history.
inline void empty_undo_store() {
  while (undo_store().undo_count() || undo_store().redo_count()) {
    FakeLog sink;
    FakeContext context;
    undo_store().DeleteUndoFiles();
  }
}

// Outside an Answers, a question a test did not expect is printed and answered with
// Cancel, so that no test ever waits on a box.
inline void install_fallback_answerer() {
  ui::set_answerer([](const ui::Question& question) {
    qWarning("unexpected question: %s: %s", qPrintable(question.caption), qPrintable(question.text));
    return QMessageBox::Cancel;
  });
}

// Answers every question with the next of the given buttons (the last one repeats) and
// records what was asked.
class Answers {
 public:
  explicit Answers(std::vector<QMessageBox::StandardButton> buttons = {QMessageBox::Ok})
      : m_buttons(std::move(buttons)) {
    ui::set_answerer([this](const ui::Question& question) {
      asked.push_back(question);
      const auto answer = m_buttons[std::min(m_next, m_buttons.size() - 1)];
      ++m_next;
      return answer;
    });
  }
  ~Answers() { install_fallback_answerer(); }
  Answers(const Answers&) = delete;
  Answers& operator=(const Answers&) = delete;
  std::vector<ui::Question> asked;

 private:
  std::vector<QMessageBox::StandardButton> m_buttons;
  std::size_t m_next = 0;
};

// The Replace page puts back the texts of the last run; each test starts without them.
inline void forget_text_history() { QFile::remove(ui::text_history_path()); }

// A temporary folder with helpers that take paths relative to it.
class TempTree {
 public:
  QString path(const QString& relative = {}) const {
    return relative.isEmpty() ? m_dir.path() : m_dir.path() + QLatin1Char('/') + relative;
  }
  std::wstring wide(const QString& relative = {}) const { return from_utf8(path(relative).toStdString()); }
  void folder(const QString& relative) const { QDir().mkpath(path(relative)); }
  void file(const QString& relative, const QByteArray& bytes) const {
    QFile out(path(relative));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(bytes);
  }
  QByteArray read(const QString& relative) const {
    QFile in(path(relative));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }
  bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
  // Removes everything inside, for the next test.
  void clear() const {
    QDir(path()).removeRecursively();
    QDir().mkpath(path());
  }

 private:
  QTemporaryDir m_dir;
};

// Runs a test object in a home folder of its own (settings, Documents and trash inside it),
// with every unexpected question answered by the fallback answerer.
template <class Test>
int run_in_own_home(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
  qputenv("XDG_STATE_HOME", (home.path() + "/.local/state").toUtf8());
  QDir().mkpath(home.path() + "/.local/share");
  QDir().mkpath(home.path() + "/Documents");
  QApplication application(argc, argv);
  install_fallback_answerer();
  Test test;
  return QTest::qExec(&test, argc, argv);
}

inline QString qt(const std::wstring& text) { return QString::fromStdString(to_utf8(text)); }

}  // namespace corvasta::test
