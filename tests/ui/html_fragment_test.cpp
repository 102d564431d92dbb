// What Paste HTML takes from a clipboard HTML entry: the Windows header's offsets, checked
// against the entry's bounds, and the Linux entry with or without fragment comments.

#include <QTest>

#include <string>

#include "ui/html_fragment.h"

using corvasta::ui::clipboard_html_text;
using corvasta::ui::html_fragment_text;

namespace {

// A Windows "HTML Format" entry whose offsets point at the fragment, as browsers write it.
std::string windows_entry(const std::string& before, const std::string& fragment, const std::string& after) {
  // Every number is padded to ten digits, so this template is as long as the real header, 105
  // bytes, which is where the HTML starts. With before "<html>" and fragment "<u>u</u>", start is
  // 111, end is 119 and EndHTML is 126.
  const std::string header_shape = "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n"
                                   "StartFragment:0000000000\r\nEndFragment:0000000000\r\n";
  const std::size_t start = header_shape.size() + before.size();
  const std::size_t end = start + fragment.size();
  // 200 bytes hold the 105-character header and its terminating null.
  char header[200];
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                header_shape.size(), end + after.size(), start, end);
  return header + before + fragment + after;
}

}  // namespace

class HtmlFragmentTest : public QObject {
  Q_OBJECT

 private slots:
  void windows_header_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("expected");
    const std::string browser = windows_entry("<html><body><!--StartFragment-->", "<b>caf\xC3\xA9</b>",
                                              "<!--EndFragment--></body></html>");
    QTest::newRow("browser entry") << QByteArray::fromStdString(browser) << QStringLiteral("<b>caf\u00E9</b>");
    // "StartFragment:  19\n" is itself 19 bytes, so the offset lands on "<i>" even with spaces
    // before the digits.
    QTest::newRow("spaces before the numbers")
        << QByteArray("StartFragment:  19\n<i>x</i>") << QStringLiteral("<i>x</i>");
    QTest::newRow("no EndFragment: up to the first null")
        << QByteArray("StartFragment:18\r\n<p>a</p>\0rest", 31) << QStringLiteral("<p>a</p>");
    QTest::newRow("no header: whole entry") << QByteArray("<p>&amp;</p>") << QStringLiteral("<p>&amp;</p>");
    QTest::newRow("end before start") << QByteArray("StartFragment:30\nEndFragment:20\n") << QString();
    QTest::newRow("end past the data") << QByteArray("StartFragment:5\nEndFragment:99999\n") << QString();
    QTest::newRow("negative start") << QByteArray("StartFragment:-5\nEndFragment:10\n") << QString();
    // The header is 32 bytes and the data ends at 37, but \xC3 followed by \x28 is not valid
    // UTF-8, so the result must be empty.
    QTest::newRow("not UTF-8") << QByteArray("StartFragment:32\nEndFragment:37\n<b>\xC3\x28") << QString();
  }
  void windows_header() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, expected);
    // An expected QString() stands for an empty result, since a null QString and an empty one
    // compare equal.
    QCOMPARE(QString::fromStdWString(html_fragment_text(entry.toStdString())), expected);
  }

  void linux_entry_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fragment comments")
        << QByteArray("<meta charset='utf-8'><html><body>\n<!--StartFragment--><b>word</b><!--EndFragment-->\n")
        << QStringLiteral("<b>word</b>");
    QTest::newRow("plain markup") << QByteArray("<meta charset='utf-8'><b>word</b>")
                                  << QStringLiteral("<meta charset='utf-8'><b>word</b>");
    // Without a closing comment the whole entry is kept, the start comment included.
    QTest::newRow("only a start comment") << QByteArray("<!--StartFragment--><i>x</i>")
                                          << QStringLiteral("<!--StartFragment--><i>x</i>");
    // FF FE marks little-endian UTF-16: 2 bytes of mark and 8 characters of 2 bytes each make the
    // 18 bytes, and the explicit length keeps the embedded nulls.
    QTest::newRow("UTF-16 with byte-order mark") << QByteArray("\xFF\xFE<\0b\0>\0\xE9\0<\0/\0b\0>\0", 18)
                                                 << QStringLiteral("<b>\u00E9</b>");
    // The Linux path also accepts an entry in the Windows header form.
    QTest::newRow("Windows header form")
        << QByteArray::fromStdString(windows_entry("<html>", "<u>u</u>", "</html>")) << QStringLiteral("<u>u</u>");
    QTest::newRow("not UTF-8") << QByteArray("<b>\xFF</b>") << QString();
  }
  void linux_entry() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdWString(clipboard_html_text(entry.toStdString())), expected);
  }
};

QTEST_MAIN(HtmlFragmentTest)
#include "html_fragment_test.moc"
