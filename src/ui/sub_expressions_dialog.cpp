/*
 * Shows each captured text as one row labelled $0, $1 and so on, with line breaks escaped by
 * shown_text so every capture stays on a single row. The dialog's rectangle is read from
 * settings().registers_rect when it opens and written back in done, so its size and place carry
 * over between openings. The header does not stretch the contents column; instead each resize
 * schedules fit_contents_column, which gives that column whatever the viewport leaves after the
 * number column.
 */
#include "ui/sub_expressions_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/resource_strings.h"
#include "config/app_settings.h"
#include "ui/question.h"

namespace corvasta::ui {
namespace {
constexpr int contents_width = 200;
constexpr int number_padding = 20;
}  // namespace

QString SubExpressionsDialog::shown_text(const std::wstring& text) {
  std::wstring shown;
  shown.reserve(text.size());
  for (const wchar_t c : text) {
    if (c == L'\r')
      shown += L"\\r";
    else if (c == L'\n')
      shown += L"\\n";
    else
      shown += c;
  }
  return QString::fromStdWString(shown);
}

SubExpressionsDialog::SubExpressionsDialog(const std::vector<std::wstring>& texts, QWidget* parent)
    : QDialog(parent), list_(new QTreeWidget) {
  setObjectName(QStringLiteral("SubExpressions"));
  setWindowTitle(QStringLiteral("Sub-expressions"));
  setModal(true);
  setSizeGripEnabled(true);

  list_->setObjectName(QStringLiteral("SubExpressionList"));
  list_->setAccessibleName(windowTitle());
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setHeaderLabels({string_text(string_id::number_column), string_text(string_id::contents_column)});
  list_->header()->setStretchLastSection(false);
  // The number column is as wide as its header text plus number_padding pixels; the row labels
  // themselves are not measured.
  list_->header()->resizeSection(0, list_->fontMetrics().horizontalAdvance(string_text(string_id::number_column)) +
                                        number_padding);
  list_->header()->resizeSection(1, contents_width);
  for (std::size_t i = 0; i < texts.size(); ++i)
    new QTreeWidgetItem(list_, {QStringLiteral("$%1").arg(i), shown_text(texts[i])});
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);

  // A kept rectangle is used only when it has positive width and height. Otherwise the default is
  // the number column plus contents_width plus 60 pixels wide, so a 50-pixel number column gives
  // 310, and 260 high.
  const ScreenRect& kept = settings().registers_rect;
  if (kept.left < kept.right && kept.top < kept.bottom)
    setGeometry(kept.left, kept.top, kept.right - kept.left, kept.bottom - kept.top);
  else
    resize(list_->header()->sectionSize(0) + contents_width + 60, 260);
}

void SubExpressionsDialog::done(int result) {
  const QRect shown = geometry();
  // Right and bottom are stored one past the last pixel (left plus width), which is how the
  // constructor reads them back as right minus left.
  if (shown.isValid()) settings().registers_rect = {shown.left(), shown.top(), shown.left() + shown.width(),
                                                    shown.top() + shown.height()};
  QDialog::done(result);
}

void SubExpressionsDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  fit_contents_column();
}

void SubExpressionsDialog::fit_contents_column() {
  // The layout gives the list its new size after this event; measure it then.
  QTimer::singleShot(0, this, [this] {
    // Nothing is resized while the viewport is no wider than the number column.
    const int width = list_->viewport()->width() - list_->header()->sectionSize(0);
    if (width > 0) list_->header()->resizeSection(1, width);
  });
}

}  // namespace corvasta::ui
