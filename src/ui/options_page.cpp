/*
 * Builds the Options page around an OptionTree and two buttons. The tree stays empty until the
 * page is first shown, and fill then reads each row of option_rows() from the settings word. Any
 * state change in the tree, whether the user, Reset or a syntax choice caused it, raises
 * m_changed, and update_buttons then recomputes both buttons. Apply copies every non-heading row's
 * bit from the tree into the settings and clears m_changed. A radio choice from the user reaches
 * syntax_chosen, which drives further set_state calls on the tree.
 */
#include "ui/options_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <utility>

#include "config/app_settings.h"
#include "ui/option_table.h"
#include "ui/option_tree.h"
#include "ui/places.h"
#include "ui/question.h"

namespace corvasta::ui {
namespace {

// Picks out the rows that syntax_chosen clears whenever a syntax is chosen.
bool is_expression_option(const OptionRow& row) { return row.group == OptionGroup::expression_options; }

}  // namespace

OptionsPage::OptionsPage(QWidget* parent)
    : FormBase(parent), m_tree(new OptionTree), m_apply(new QPushButton(QStringLiteral("&Apply"))),
      m_reset(new QPushButton(QStringLiteral("&Reset"))) {
  setObjectName(QStringLiteral("optionsForm"));
  setWindowTitle(QStringLiteral("Options"));
  set_help_topic(this, QStringLiteral("UIOptions.htm"));
  setFocusProxy(m_tree);
  m_apply->setObjectName(QStringLiteral("Apply"));
  m_reset->setObjectName(QStringLiteral("Reset"));
  // Enter presses the button that has the focus, elsewhere on the page Apply.
  m_apply->setDefault(true);
  // With autoDefault on both buttons, Enter presses whichever of them has the focus; setDefault
  // makes Apply the one pressed otherwise.
  m_apply->setAutoDefault(true);
  m_reset->setAutoDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(scaled(7));
  buttons->addStretch();
  buttons->addWidget(m_apply);
  buttons->addWidget(m_reset);
  auto* root = new QVBoxLayout(this);
  root->setSpacing(scaled(7));
  root->setContentsMargins(scaled(7), scaled(7), scaled(7), scaled(7));
  root->addWidget(m_tree, 1);
  root->addLayout(buttons);
  setTabOrder(m_tree, m_apply);
  setTabOrder(m_apply, m_reset);

  connect(m_apply, &QPushButton::clicked, this, &OptionsPage::apply);
  connect(m_reset, &QPushButton::clicked, this, &OptionsPage::reset);
  // Every change counts, including those that reset and syntax_chosen make through set_state, so
  // pressing Reset on its own turns Apply on. Apply stays on even if the user flips an item back
  // by hand.
  connect(m_tree, &OptionTree::state_changed, this, [this] {
    m_changed = true;
    update_buttons();
  });
  // Only a radio item the user turns on sends this, so the set_state calls from reset and
  // syntax_chosen do not set off a second syntax change.
  connect(m_tree, &OptionTree::radio_chosen, this, &OptionsPage::syntax_chosen);
  // Before fill, m_changed and m_filled are both false, so both buttons start disabled.
  update_buttons();
  // Paired with the removal in the destructor, so the observer is never left registered after the
  // page is gone.
  QAccessible::installActivationObserver(this);
}

OptionsPage::~OptionsPage() { QAccessible::removeActivationObserver(this); }

void OptionsPage::accessibilityActiveChanged(bool active) { m_tree->set_state_markers(active); }

void OptionsPage::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  // The tree is built once, lazily; later shows keep it as the user left it, unapplied changes
  // included.
  if (!m_filled) fill();
}

void OptionsPage::fill() {
  // Set first, so the update_buttons call at the end already counts the page as filled when it
  // asks whether Reset applies.
  m_filled = true;
  // The markers are there only for a screen reader, which reads the text, not the image.
  m_tree->set_state_markers(QAccessible::isActive());
  // Each row's bit picks its mask out of this word; bit 3, for example, tests 1u << 3 = 8.
  const std::uint32_t flags = settings().flags;
  QTreeWidgetItem* heading = nullptr;
  for (const OptionRow& row : option_rows()) {
    const QString text = string_text(row.text);
    if (row.kind == OptionKind::heading)
      heading = m_tree->add_heading(text);
    else
      m_tree->add_option(row.id(), text, heading, row.kind == OptionKind::radio, flags & (1u << row.bit));
  }
  // The first heading becomes the current item, so the keyboard starts at the top of the tree.
  m_tree->setCurrentItem(m_tree->topLevelItem(0));
  update_buttons();
}

void OptionsPage::apply() {
  // Before fill the tree has no items, so state() is false for every bit; applying then would
  // clear every option bit in the settings.
  if (!m_filled) return;
  std::uint32_t& flags = settings().flags;
  for (const OptionRow& row : option_rows()) {
    if (row.kind == OptionKind::heading) continue;
    const std::uint32_t bit = 1u << row.bit;
    // Sets or clears just this row's bit; a row with bit 4 uses mask 16 and leaves the other bits
    // alone.
    flags = m_tree->state(row.bit) ? flags | bit : flags & ~bit;
  }
  m_changed = false;
  update_buttons();
  // Observers are told only after the word holds every new bit and the buttons are up to date.
  settings().notify_changed();
}

void OptionsPage::reset() {
  // Only the tree changes here; each item whose state actually changes sends state_changed, which
  // marks the page changed, and the settings stay untouched until Apply.
  for (const OptionRow& row : option_rows())
    if (row.kind != OptionKind::heading) m_tree->set_state(row.id(), row.default_on);
}

bool OptionsPage::differs_from_defaults() const {
  // True as soon as any non-heading item's tree state differs from its row's default_on.
  return std::ranges::any_of(option_rows(), [this](const OptionRow& row) {
    return row.kind != OptionKind::heading && m_tree->state(row.bit) != row.default_on;
  });
}

// A new syntax starts from none of the expression options; the POSIX syntaxes want locale
// collation of ranges and no Perl extensions (under POSIX basic that same setting of the
// expression library also turns bounded repeats off).
void OptionsPage::syntax_chosen(int bit) {
  // Only radio bits 0, 1 and 2 are treated as syntax choices; any other radio choice leaves the
  // tree as it is.
  if (bit != 0 && bit != 1 && bit != 2) return;
  for (const OptionRow& row : option_rows())
    if (is_expression_option(row)) m_tree->set_state(row.id(), false);
  if (bit == 0) return;
  // Ids are bit + 1, and countr_zero turns a one-bit mask into its bit; a mask of 0x20 gives bit 5
  // and therefore id 6.
  for (const std::uint32_t option : {option_bit::collate_ranges, option_bit::no_perl_extensions})
    m_tree->set_state(std::countr_zero(option) + 1, true);
}

void OptionsPage::update_buttons() {
  // Apply follows m_changed alone, so it stays on until apply runs, even when the tree matches the
  // settings again.
  const bool apply_on = m_changed;
  // Before fill the tree is empty, so Reset is only offered once there are items to compare with
  // their defaults.
  const bool reset_on = m_filled && differs_from_defaults();
  // A button that goes off keeps no focus: the tree takes it, not the next pane.
  for (auto [button, on] : {std::pair{m_apply, apply_on}, std::pair{m_reset, reset_on}})
    if (!on && button->hasFocus()) m_tree->setFocus(Qt::OtherFocusReason);
  m_apply->setEnabled(apply_on);
  m_reset->setEnabled(reset_on);
}

void OptionsPage::keyPressEvent(QKeyEvent* event) {
  // Keypad Enter carries KeypadModifier, so that bit is masked out; Return or Enter held with any
  // other modifier goes to FormBase.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (m_apply->isEnabled()) m_apply->click();
    // Enter is consumed even while Apply is disabled, so it never reaches the parent.
    event->accept();
    return;
  }
  FormBase::keyPressEvent(event);
}

}  // namespace corvasta::ui
