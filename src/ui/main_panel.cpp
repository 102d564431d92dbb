/*
 * Builds the right column as a vertical splitter with the upper tabbed pane above the lower one,
 * filling the frame with no margins. restore_height and store_height move the split position to
 * and from the upper pane height in settings().main_placement.
 */
#include "ui/main_panel.h"

#include <QVBoxLayout>

#include "config/app_settings.h"
#include "ui/splitter_pane.h"
#include "ui/tabbed_pane_btm.h"
#include "ui/tabbed_pane_top.h"

namespace corvasta::ui {

MainPanel::MainPanel(QWidget* parent)
    : QFrame(parent), splitter_(new SplitterPane(Qt::Vertical, this)) {
  setObjectName(QStringLiteral("MainPanel"));
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  upper_ = new TabbedPaneTop(splitter_);
  lower_ = new TabbedPaneBtm(splitter_);
  splitter_->addWidget(upper_);
  splitter_->addWidget(lower_);
  // The log keeps a few lines in view however the bar is dragged.
  splitter_->setCollapsible(1, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);
}

void MainPanel::restore_height() { splitter_->set_first_size(settings().main_placement.upper_pane_height); }

void MainPanel::store_height() const { settings().main_placement.upper_pane_height = splitter_->first_size(); }

}  // namespace corvasta::ui
