#pragma once
// The tree of the Options tab: headings at the root, always expanded, with check box and
// radio items under them. An item's image shows its state; radio items under one heading
// form one choice. A click on an item's image or text, or Space on the current item,
// toggles it. Items are known by id (the option's bit + 1). UI thread only.
//
// The state images are drawn by the Qt style: with the tree's own colours on a light
// background, with high-contrast colours when the background is dark (its red, green and
// blue sum to less than 300). They are drawn again whenever the colours or the style change.

#include <QIcon>
#include <QTreeWidget>

#include <array>
#include <map>

namespace corvasta::ui {

class OptionTree : public QTreeWidget {
  Q_OBJECT

 public:
  enum Image { check_off, check_on, radio_off, radio_on, heading_icon, image_count };

  explicit OptionTree(QWidget* parent = nullptr);

  // A heading at the root, expanded.
  QTreeWidgetItem* add_heading(const QString& text);
  // A check box or radio item after the heading's last child.
  QTreeWidgetItem* add_option(int id, const QString& text, QTreeWidgetItem* heading, bool radio, bool on);

  // State of the item of a bit (false when there is none).
  bool state(int bit) const;
  // Sets the item with that id. A radio item turned on turns off the radio items next to it
  // under its heading; one turned off changes only itself. Tells state_changed for every
  // item whose state changes.
  void set_state(int id, bool on);
  // What a click or Space does: a check box flips; a radio item that is off is turned on
  // (radio_chosen follows); one that is on stays on.
  void toggle(QTreeWidgetItem* item);

  QTreeWidgetItem* item_of(int id) const;
  // The id of an item; 0 for a heading or null.
  int id_of(const QTreeWidgetItem* item) const;
  // The text as given, without a state marker.
  QString plain_text(const QTreeWidgetItem* item) const;
  Image image_of(const QTreeWidgetItem* item) const;

  // While on, every item's text ends in " [On]" or " [Off]", for a screen reader.
  void set_state_markers(bool on);
  bool state_markers() const { return m_markers; }

  bool dark_background() const { return m_dark; }
  // The image set in use; the heading icon is null on a dark background.
  const std::array<QIcon, image_count>& images() const { return m_images; }

 signals:
  // After every change of an item's state, whoever made it.
  void state_changed(QTreeWidgetItem* item, int id, bool old_state, bool new_state);
  // After the user turned a radio item on; carries its bit.
  void radio_chosen(int bit);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool is_option(const QTreeWidgetItem* item) const;
  bool is_radio(const QTreeWidgetItem* item) const;
  bool on_icon_or_label(const QTreeWidgetItem* item, QPoint position) const;
  bool click_toggles(QMouseEvent* event);
  void show_state(QTreeWidgetItem* item, bool on);
  void change_state(QTreeWidgetItem* item, bool on);
  void show_text(QTreeWidgetItem* item);
  void choose_images();

  std::map<int, QTreeWidgetItem*> m_items;
  std::map<const QTreeWidgetItem*, int> m_ids;
  std::array<QIcon, image_count> m_images;
  bool m_dark = false;
  bool m_markers = false;
};

}  // namespace corvasta::ui
