#pragma once
// The Options page: the option word of the settings (AppSettings::flags) as a tree of
// check boxes and radio buttons. Filled from the settings when first shown; Apply writes
// every item's bit back and tells the settings' observers, so the next command uses it;
// Reset puts the items (not the settings) back to their defaults. Choosing a syntax clears
// the regular-expression options and, for either POSIX syntax, turns on locale collation
// and "Disable Perl extensions". While a screen reader runs, each item's text ends in its
// state. UI thread only.

#include <QAccessible>

#include "ui/form_base.h"

class QPushButton;
class QTreeWidgetItem;

namespace corvasta::ui {

class OptionTree;

class OptionsPage : public FormBase, private QAccessible::ActivationObserver {
  Q_OBJECT

 public:
  explicit OptionsPage(QWidget* parent = nullptr);
  ~OptionsPage() override;

  OptionTree* tree() const { return m_tree; }
  QPushButton* apply_button() const { return m_apply; }
  QPushButton* reset_button() const { return m_reset; }

  void apply();
  void reset();
  // Whether the tree changed since it was filled or last applied.
  bool changed() const { return m_changed; }
  // Whether some item differs from its default.
  bool differs_from_defaults() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void fill();
  void syntax_chosen(int bit);
  void update_buttons();
  // A screen reader started or ended: the markers follow.
  void accessibilityActiveChanged(bool active) override;

  OptionTree* m_tree;
  QPushButton* m_apply;
  QPushButton* m_reset;
  bool m_filled = false;
  bool m_changed = false;
};

}  // namespace corvasta::ui
