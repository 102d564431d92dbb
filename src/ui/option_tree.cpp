#include "ui/option_tree.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>

#include <algorithm>

#include "app/resource_strings.h"
#include "ui/colour_contrast.h"
#include "ui/command_icons.h"
#include "ui/question.h"

namespace corvasta::ui {
namespace {

constexpr int plain_text_role = Qt::UserRole;
constexpr int image_role = Qt::UserRole + 1;

// Colours for the state images on a dark background: light outlines and marks on the
// tree's own dark fill, so every state stands out as in a high-contrast scheme.
QPalette high_contrast(const QPalette& tree) {
  QPalette colours = tree;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Window, Qt::white);
    colours.setColor(group, QPalette::Button, Qt::white);
    colours.setColor(group, QPalette::WindowText, Qt::white);
    colours.setColor(group, QPalette::Text, Qt::white);
    colours.setColor(group, QPalette::Base, tree.color(group, QPalette::Base));
  }
  return colours;
}

QSize indicator_size(const QWidget& tree, QStyle::PrimitiveElement element) {
  const QStyle* style = tree.style();
  if (element == QStyle::PE_IndicatorCheckBox)
    return {style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &tree),
            style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &tree)};
  return {style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &tree),
          style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, &tree)};
}

// The side of every image: one pixel wider on every side than the larger indicator.
int image_side(const QWidget& tree) {
  const QSize check = indicator_size(tree, QStyle::PE_IndicatorCheckBox);
  const QSize radio = indicator_size(tree, QStyle::PE_IndicatorRadioButton);
  return std::max({check.width(), check.height(), radio.width(), radio.height()}) + 2;
}

// One state image: the style's indicator centred in the image, on a transparent ground.
QIcon indicator_image(const QWidget& tree, QStyle::PrimitiveElement element, bool on, const QPalette& colours) {
  const QStyle* style = tree.style();
  const int side = image_side(tree);
  const QSize part = indicator_size(tree, element);
  const qreal ratio = tree.devicePixelRatioF();
  QPixmap image(QSize(side, side) * ratio);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QStyleOptionButton option;
  option.initFrom(&tree);
  option.rect = QRect(QPoint((side - part.width()) / 2, (side - part.height()) / 2), part);
  option.palette = colours;
  option.state = QStyle::State_Enabled | QStyle::State_Active | (on ? QStyle::State_On : QStyle::State_Off);
  style->drawPrimitive(element, &option, &painter, &tree);
  painter.end();
  // The same picture when the item is selected: the mark must not be tinted away.
  QIcon icon;
  icon.addPixmap(image, QIcon::Normal);
  icon.addPixmap(image, QIcon::Selected);
  return icon;
}

}  // namespace

OptionTree::OptionTree(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("Options"));
  setAccessibleName(QStringLiteral("Options"));
  setColumnCount(1);
  header()->hide();
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformRowHeights(true);
  setFrameShape(QFrame::StyledPanel);
  // The headings stay open, whatever key asks otherwise.
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { expandItem(item); });
  choose_images();
}

QTreeWidgetItem* OptionTree::add_heading(const QString& text) {
  auto* item = new QTreeWidgetItem(this);
  item->setData(0, plain_text_role, text);
  item->setData(0, image_role, heading_icon);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setIcon(0, m_images[heading_icon]);
  show_text(item);
  item->setExpanded(true);
  return item;
}

QTreeWidgetItem* OptionTree::add_option(int id, const QString& text, QTreeWidgetItem* heading, bool radio, bool on) {
  auto* item = new QTreeWidgetItem(heading);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
  item->setData(0, plain_text_role, text);
  m_items[id] = item;
  m_ids[item] = id;
  item->setData(0, image_role, radio ? radio_off : check_off);
  show_state(item, on);
  heading->setExpanded(true);
  return item;
}

QTreeWidgetItem* OptionTree::item_of(int id) const {
  const auto found = m_items.find(id);
  return found == m_items.end() ? nullptr : found->second;
}

int OptionTree::id_of(const QTreeWidgetItem* item) const {
  const auto found = m_ids.find(item);
  return found == m_ids.end() ? 0 : found->second;
}

bool OptionTree::is_option(const QTreeWidgetItem* item) const { return item != nullptr && m_ids.contains(item); }

OptionTree::Image OptionTree::image_of(const QTreeWidgetItem* item) const {
  return static_cast<Image>(item->data(0, image_role).toInt());
}

bool OptionTree::is_radio(const QTreeWidgetItem* item) const {
  const Image image = image_of(item);
  return image == radio_off || image == radio_on;
}

QString OptionTree::plain_text(const QTreeWidgetItem* item) const { return item->data(0, plain_text_role).toString(); }

bool OptionTree::state(int bit) const {
  const QTreeWidgetItem* item = item_of(bit + 1);
  if (item == nullptr) return false;
  const Image image = image_of(item);
  return image == check_on || image == radio_on;
}

// Shows a state without telling anyone.
void OptionTree::show_state(QTreeWidgetItem* item, bool on) {
  const Image image = is_radio(item) ? (on ? radio_on : radio_off) : (on ? check_on : check_off);
  item->setData(0, image_role, image);
  item->setIcon(0, m_images[image]);
  show_text(item);
}

void OptionTree::show_text(QTreeWidgetItem* item) {
  QString text = plain_text(item);
  if (m_markers && is_option(item))
    text += string_text(state(id_of(item) - 1) ? string_id::state_on_marker : string_id::state_off_marker);
  item->setText(0, text);
}

void OptionTree::change_state(QTreeWidgetItem* item, bool on) {
  const bool old_state = state(id_of(item) - 1);
  if (old_state == on) return;
  show_state(item, on);
  // A screen reader reads the current item again when the caret comes back to it.
  if (m_markers && item == currentItem()) {
    if (QTreeWidgetItem* above = itemAbove(item)) {
      setCurrentItem(above);
      setCurrentItem(item);
    }
  }
  emit state_changed(item, id_of(item), old_state, on);
}

void OptionTree::set_state(int id, bool on) {
  QTreeWidgetItem* item = item_of(id);
  if (item == nullptr) return;
  if (on && is_radio(item)) {
    // The radio items next to this one (up to the first item that is not a radio item)
    // are its choice.
    QTreeWidgetItem* heading = item->parent();
    const int index = heading->indexOfChild(item);
    for (const int step : {-1, 1}) {
      for (int other = index + step; other >= 0 && other < heading->childCount(); other += step) {
        QTreeWidgetItem* sibling = heading->child(other);
        if (!is_radio(sibling)) break;
        change_state(sibling, false);
      }
    }
  }
  change_state(item, on);
}

void OptionTree::toggle(QTreeWidgetItem* item) {
  if (!is_option(item)) return;
  const int id = id_of(item);
  if (!is_radio(item)) {
    set_state(id, !state(id - 1));
  } else if (!state(id - 1)) {
    set_state(id, true);
    emit radio_chosen(id - 1);
  }
}

void OptionTree::set_state_markers(bool on) {
  if (m_markers == on) return;
  m_markers = on;
  for (const auto& [id, item] : m_items) show_text(item);
}

// The image or the text of an option item: the places a click toggles. The empty part of
// the row to the right of the text is not one.
bool OptionTree::on_icon_or_label(const QTreeWidgetItem* item, QPoint position) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualItemRect(item);
  option.index = indexFromItem(item);
  option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  option.text = item->text(0);
  option.icon = item->icon(0);
  const QRect image = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
  const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int right = text.left() + fontMetrics().horizontalAdvance(option.text) + 2 * margin;
  return option.rect.contains(position) && position.x() >= image.left() && position.x() < right;
}

bool OptionTree::click_toggles(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const QPoint position = event->position().toPoint();
  QTreeWidgetItem* item = itemAt(position);
  if (!is_option(item) || !on_icon_or_label(item, position)) return false;
  setFocus(Qt::MouseFocusReason);
  toggle(item);
  setCurrentItem(item);
  event->accept();
  return true;
}

void OptionTree::mousePressEvent(QMouseEvent* event) {
  if (!click_toggles(event)) QTreeWidget::mousePressEvent(event);
}

// Each click of a double click toggles, as on a check box.
void OptionTree::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!click_toggles(event)) QTreeWidget::mouseDoubleClickEvent(event);
}

// Space toggles the current item and never reaches the incremental search.
void OptionTree::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  if (event->key() == Qt::Key_Space && held == Qt::NoModifier) {
    toggle(currentItem());
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void OptionTree::changeEvent(QEvent* event) {
  QTreeWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) choose_images();
}

void OptionTree::choose_images() {
  // The tree's own colours: its viewport hears of a new palette only after the tree.
  m_dark = is_dark_colour(palette().color(QPalette::Base));
  const QPalette colours = m_dark ? high_contrast(palette()) : palette();
  m_images[check_off] = indicator_image(*this, QStyle::PE_IndicatorCheckBox, false, colours);
  m_images[check_on] = indicator_image(*this, QStyle::PE_IndicatorCheckBox, true, colours);
  m_images[radio_off] = indicator_image(*this, QStyle::PE_IndicatorRadioButton, false, colours);
  m_images[radio_on] = indicator_image(*this, QStyle::PE_IndicatorRadioButton, true, colours);
  // The heading icon belongs to the light set only.
  m_images[heading_icon] = m_dark ? QIcon() : option_heading_icon();
  const int side = image_side(*this);
  setIconSize(QSize(side, side));
  for (int index = 0; index < topLevelItemCount(); ++index) {
    QTreeWidgetItem* heading = topLevelItem(index);
    heading->setIcon(0, m_images[heading_icon]);
    for (int child = 0; child < heading->childCount(); ++child)
      heading->child(child)->setIcon(0, m_images[image_of(heading->child(child))]);
  }
}

}  // namespace corvasta::ui
