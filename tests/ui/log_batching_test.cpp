// While a command runs in the window, the Log page gathers what is written and lays it out
// at the run context's next pump; the page must then hold exactly what a page written
// piece by piece holds: the same text, in the same order, in the same colours.
#include <QTest>
#include <QTextBlock>

#include <memory>

#include "ui/log_page.h"
#include "ui/rich_text_field.h"
#include "ui/run_context.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;

namespace {

struct Piece {
  const wchar_t* text;
  int colour;
  bool line_break;
};

// A report's pieces: lines in every colour, a line built from several pieces, an empty
// line, a piece with its own line break inside.
const Piece report[] = {
    {L"=== BEGIN REPLACE COMMAND ===", log_normal, true},
    {L"/srv/a.txt: 2 replacements made", log_normal, true},
    {L"/srv/b.txt: ", log_normal, false},
    {L"Permission denied", log_error, true},
    {L"", log_normal, true},
    {L"/srv/c.txt: the extended attribute user.x could not be kept", log_warning, true},
    {L"\nCommand interrupted!", log_warning, true},
    {L"tail without a break", log_error, false},
};

// The page's text, each stretch of one colour written as "[colour]text".
QString coloured_text(LogPage& page) {
  QString out;
  for (QTextBlock block = page.text_field().document()->begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextFragment piece = fragment.fragment();
      out += QStringLiteral("[%1]%2").arg(piece.charFormat().foreground().color().name(), piece.text());
    }
    out += QLatin1Char('\n');
  }
  return out;
}

}  // namespace

class LogBatchingTest : public QObject {
  Q_OBJECT

 private slots:
  void batched_lines_keep_their_order_and_colours() {
    // Written piece by piece, with no run context.
    QString unbatched;
    {
      LogPage page;
      for (const Piece& piece : report) page.Write(piece.text, piece.colour, piece.line_break);
      unbatched = coloured_text(page);
    }

    QWidget window;
    RunContext context(&window);
    LogPage page;
    context.SetBusy(true);
    for (std::size_t i = 0; i < std::size(report); ++i) {
      page.Write(report[i].text, report[i].colour, report[i].line_break);
      // Nothing shows until the next pump; a pump in the middle lays out what came before.
      if (i == 0) QVERIFY(page.text_field().document()->isEmpty());
      if (i == 3) emit context.about_to_pump();
    }
    QVERIFY(page.text_field().toPlainText().endsWith(QStringLiteral("Permission denied\n")));
    context.SetBusy(false);  // the end of the command lays out the rest
    QCOMPARE(coloured_text(page), unbatched);
    QVERIFY(page.is_modified());

    // After the command, lines appear at once again.
    page.Write(L"=== END REPLACE COMMAND ===", log_normal, true);
    QVERIFY(page.text_field().toPlainText().endsWith(QStringLiteral("=== END REPLACE COMMAND ===\n")));
  }
};

QTEST_MAIN(LogBatchingTest)
#include "log_batching_test.moc"
