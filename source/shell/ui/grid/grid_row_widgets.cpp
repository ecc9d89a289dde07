/*
 * Builds and shows the widgets of one device grid row. The constructor makes a label, counts, a
 * progress bar and two buttons as children of the view, each owned here through unique_ptr. Cells
 * lists them with their column, span and inset from kCellPlaces, for the view to put into its
 * layout. Show copies a DeviceRow's texts, button states, colours and tooltips onto them. The
 * static_asserts and the switch in WidgetOf tie kCellPlaces to the GridColumn enumeration.
 */
#include "shell/ui/grid/grid_row_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <array>
#include <initializer_list>

#include "engine/core/table_checks.h"

#include "shell/ui/progress/text_progress_ctrl.h"

namespace {

// The first pair colours a normal row, the second a row in error; the bar colour is the same in
// both.
const QColor kNormalBackground(Qt::white);
const QColor kNormalBar(0, 0, 139);
const QColor kErrorBackground(139, 0, 0);
const QColor kErrorText(Qt::white);

// The bar keeps a little off the row's edges; the buttons nearly fill it.
constexpr int kProgressInset = 3;
// The view gives a cell with an inset the height rowHeight - 2 * inset. With the default row of 26
// this makes the bar 20 high and the buttons 24.
constexpr int kButtonInset = 1;

std::unique_ptr<QLabel> MakeCentredLabel(QWidget* view, const QString& name) {
  auto label = std::make_unique<QLabel>(view);
  label->setAlignment(Qt::AlignCenter);
  label->setObjectName(name);
  return label;
}

std::unique_ptr<QPushButton> MakeRowButton(QWidget* view, const QString& text, const QString& name) {
  auto button = std::make_unique<QPushButton>(text, view);
  button->setObjectName(name);
  // Without auto-default a row button never becomes the default button that Enter would press.
  button->setAutoDefault(false);
  return button;
}

// Where each column's widget keeps from the row's edges, one row per column.
struct CellPlace {
  GridColumn column;
  int verticalInset;
};
constexpr auto kCellPlaces = std::to_array<CellPlace>({
    {GRID_COLUMN_LABEL, 0},
    {GRID_COLUMN_COUNTS, 0},
    {GRID_COLUMN_PROGRESS, kProgressInset},
    {GRID_COLUMN_RETRY, kButtonInset},
    {GRID_COLUMN_CANCEL, kButtonInset},
});
// Together these two checks make kCellPlaces[c] describe column c, so Cells yields the widgets
// left to right.
static_assert(kCellPlaces.size() == GRID_COLUMN_COUNT, "every column has exactly one cell");
static_assert(table_checks::RowsAtTheirCodes(kCellPlaces, [](const CellPlace& place) { return place.column; }),
              "the cells are in column order");

// The row's widget of a column. The switch has no default, so the
// compiler's switch check makes a column added without its widget fail to
// build.
QWidget* WidgetOf(const CGridRowWidgets& row, GridColumn column) {
  switch (column) {
    case GRID_COLUMN_LABEL: return row.Label();
    case GRID_COLUMN_COUNTS: return row.Counts();
    case GRID_COLUMN_PROGRESS: return row.Progress();
    case GRID_COLUMN_RETRY: return row.Retry();
    case GRID_COLUMN_CANCEL: return row.Cancel();
    // GRID_COLUMN_COUNT only counts the columns; it has no widget, and the function returns null
    // for it.
    case GRID_COLUMN_COUNT: break;
  }
  return nullptr;
}

}  // namespace

// Members are built in declaration order, so the widgets join the view as children in the Tab
// order the header gives.
CGridRowWidgets::CGridRowWidgets(QWidget* view, int index, int cancelId, int retryId)
    : label_(MakeCentredLabel(view, QString("rowLabel%1").arg(index))),
      counts_(MakeCentredLabel(view, QString("rowCounts%1").arg(index))),
      progress_(std::make_unique<CTextProgressCtrl>(view)),
      retry_(MakeRowButton(view, "Retry", QString("rowRetry%1").arg(index))),
      cancel_(MakeRowButton(view, "Cancel", QString("rowCancel%1").arg(index))),
      cancelId_(cancelId),
      retryId_(retryId) {
  // The object names carry the row index; for example, row 3's bar is named rowProgress3.
  progress_->setObjectName(QString("rowProgress%1").arg(index));
}

// The widgets go before the view that shows them, which then no longer
// counts them among its children.
CGridRowWidgets::~CGridRowWidgets() = default;

std::vector<GridCell> CGridRowWidgets::Cells(bool progressNarrowed) const {
  std::vector<GridCell> cells;
  for (const CellPlace& place : kCellPlaces) {
    // When the bar is not narrowed it spans 2 columns, progress and Retry; when it is narrowed it
    // spans 1 and leaves Retry its own column.
    const bool spansRetry = place.column == GRID_COLUMN_PROGRESS && !progressNarrowed;
    cells.push_back({WidgetOf(*this, place.column), place.column, spansRetry ? 2 : 1, place.verticalInset});
  }
  return cells;
}

void CGridRowWidgets::Show(const DeviceRow& row) {
  label_->setText(QString::fromStdString(row.label));
  counts_->setText(QString::fromStdString(row.counts));
  // Visibility and enabled state are set separately, so a shown Retry can still be greyed.
  retry_->setVisible(row.retryShown);
  retry_->setEnabled(row.retryEnabled);
  cancel_->setText(QString::fromStdString(row.cancelText));
  cancel_->setEnabled(row.cancelEnabled);

  ShowColours(row.errorColours);
  progress_->SetText(QString::fromStdString(row.progressText));
  // update() repaints the bar once, after its colours, text and position have all been set.
  progress_->SetPos(row.percent);
  progress_->update();

  // When the row sets no tooltips, the empty string clears any tip left over from an earlier Show.
  const QString tip = row.tooltipsSet ? QString::fromStdString(row.tooltip) : QString();
  for (QWidget* c : std::initializer_list<QWidget*>{progress_.get(), cancel_.get(), retry_.get()}) c->setToolTip(tip);
}

void CGridRowWidgets::ShowColours(bool errorColours) {
  // Only the background and text colours depend on the error state; the bar colour is set to the
  // same value either way.
  progress_->SetBarColour(kNormalBar);
  if (errorColours) {
    progress_->SetBgColour(kErrorBackground);
    progress_->SetTextColour(kErrorText);
    progress_->SetTextBkColour(kErrorText);
  } else {
    progress_->SetBgColour(kNormalBackground);
    progress_->SetTextColour(kNormalBar);
    progress_->SetTextBkColour(kNormalBackground);
  }
}
