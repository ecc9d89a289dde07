#include "shell/ui/grid/device_grid_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>

#include "shell/ui/grid/grid_row_widgets.h"
#include "shell/ui/progress/text_progress_ctrl.h"

namespace {

constexpr int kEmptyLineRows = 2;
// Room between neighbouring columns and right of the last one.
constexpr int kColumnGap = 3;
constexpr int kRightMargin = 2;

}  // namespace

CDeviceGridView::CDeviceGridView(QWidget* parent) : QWidget(parent) {
  setObjectName("deviceGrid");
  layout_ = new QGridLayout(this);
  layout_->setContentsMargins(0, 0, kRightMargin, 0);
  layout_->setHorizontalSpacing(kColumnGap);
  layout_->setVerticalSpacing(0);
  for (int c = 0; c < GRID_COLUMN_COUNT; ++c) {
    layout_->setColumnStretch(c, kGridColumns[c].stretch);
    layout_->setColumnMinimumWidth(c, kGridColumns[c].minimumWidth);
  }
  // Over the rows' place while there are none, outside their columns.
  emptyLine_ = new QLabel(this);
  emptyLine_->setObjectName("emptyGridLine");
  emptyLine_->setAlignment(Qt::AlignCenter);
  emptyLine_->setWordWrap(true);
  emptyLine_->hide();
  ResizeToRows();
}

CDeviceGridView::~CDeviceGridView() = default;

void CDeviceGridView::SetEmptyText(const QString& text) {
  emptyLine_->setText(text);
  ResizeToRows();
}

QLabel* CDeviceGridView::EmptyLine() const { return emptyLine_->isVisibleTo(this) ? emptyLine_ : nullptr; }

void CDeviceGridView::PlaceEmptyLine() { emptyLine_->setGeometry(4, 0, std::max(0, width() - 8), height()); }

void CDeviceGridView::Clear() {
  for (PlacedRow& row : rows_) row = PlacedRow{};
  ResizeToRows();
}

int CDeviceGridView::RowCount() const {
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [](const PlacedRow& row) { return row.widgets != nullptr; }));
}

void CDeviceGridView::SetRowMetrics(int minimumWidth, int rowHeight) {
  setMinimumWidth(minimumWidth);
  rowHeight_ = rowHeight;
  for (PlacedRow& row : rows_) {
    if (row.widgets) PlaceRow(row, row.position, row.progressNarrowed);
  }
  ResizeToRows();
}

// With no rows and a reason to say, the view keeps two rows' height for it,
// room for the line wrapped once in the narrowest window.
void CDeviceGridView::ResizeToRows() {
  const int rows = RowCount();
  const bool showEmptyLine = rows == 0 && !emptyLine_->text().isEmpty();
  emptyLine_->setVisible(showEmptyLine);
  setFixedHeight(std::max(rows, showEmptyLine ? kEmptyLineRows : 0) * rowHeight_);
  // Every line of a row is one row high, whatever its widgets want.
  for (int line = 0; line < kGridRowCount; ++line) layout_->setRowMinimumHeight(line, line < rows ? rowHeight_ : 0);
  PlaceEmptyLine();
}

// The rows' layout stretches them with the view; the line follows by hand.
void CDeviceGridView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceEmptyLine();
}

void CDeviceGridView::Sync(const DeviceGrid& grid, const std::set<int>& dirtyRows) {
  bool countChanged = false;
  for (int i = 0; i < kGridRowCount; ++i) {
    const DeviceRow& row = grid.Row(i);
    PlacedRow& placed = rows_[i];
    if (!row.HasControls()) {
      if (placed.widgets) {
        placed = PlacedRow{};
        countChanged = true;
      }
      continue;
    }
    if (placed.widgets && placed.widgets->CancelId() != row.cancelId) {
      // Another row took this slot since the last look.
      placed = PlacedRow{};
    }
    if (!placed.widgets) {
      CreateRow(i, row);
      countChanged = true;
    }
  }
  if (countChanged) ResizeToRows();
  for (int i = 0; i < kGridRowCount; ++i) {
    if (rows_[i].widgets && (countChanged || dirtyRows.count(i))) ShowRow(rows_[i], grid.Row(i));
  }
  // The rows stand in their places as soon as the grid has changed.
  layout_->activate();
}

void CDeviceGridView::CreateRow(int index, const DeviceRow& row) {
  PlacedRow& placed = rows_[index];
  placed.widgets = std::make_unique<CGridRowWidgets>(this, index, row.cancelId, row.retryId);
  const CGridRowWidgets& widgets = *placed.widgets;
  connect(widgets.Cancel(), &QPushButton::clicked, this, [this, id = row.cancelId] { emit RowButtonClicked(id); });
  connect(widgets.Retry(), &QPushButton::clicked, this, [this, id = row.retryId] { emit RowButtonClicked(id); });
  PlaceRow(placed, row.position, row.progressNarrowed);
  for (const GridCell& cell : placed.widgets->Cells(row.progressNarrowed)) cell.widget->show();
}

// Puts the row's widgets on its line of the layout, each in its columns.
void CDeviceGridView::PlaceRow(PlacedRow& placed, int position, bool progressNarrowed) {
  for (const GridCell& cell : placed.widgets->Cells(progressNarrowed)) {
    layout_->removeWidget(cell.widget);
    if (cell.verticalInset > 0) {
      cell.widget->setFixedHeight(rowHeight_ - 2 * cell.verticalInset);
      layout_->addWidget(cell.widget, position, cell.column, 1, cell.span, Qt::AlignVCenter);
    } else {
      layout_->addWidget(cell.widget, position, cell.column, 1, cell.span);
    }
  }
  placed.position = position;
  placed.progressNarrowed = progressNarrowed;
}

void CDeviceGridView::ShowRow(PlacedRow& placed, const DeviceRow& row) {
  if (placed.position != row.position || placed.progressNarrowed != row.progressNarrowed) {
    PlaceRow(placed, row.position, row.progressNarrowed);
  }
  placed.widgets->Show(row);
}

CTextProgressCtrl* CDeviceGridView::Progress(int row) const {
  return rows_[row].widgets ? rows_[row].widgets->Progress() : nullptr;
}
QPushButton* CDeviceGridView::CancelButton(int row) const {
  return rows_[row].widgets ? rows_[row].widgets->Cancel() : nullptr;
}
QPushButton* CDeviceGridView::RetryButton(int row) const {
  return rows_[row].widgets ? rows_[row].widgets->Retry() : nullptr;
}
QLabel* CDeviceGridView::Label(int row) const { return rows_[row].widgets ? rows_[row].widgets->Label() : nullptr; }
QLabel* CDeviceGridView::Counts(int row) const { return rows_[row].widgets ? rows_[row].widgets->Counts() : nullptr; }
