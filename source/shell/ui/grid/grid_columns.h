#pragma once
// The columns of the device status grid, left to right, and how they share
// the grid's width: every column gets its stretch's share of the width, but
// never less than its minimum nor less than its widgets' natural size. All
// rows lie in the same columns, so they line up whatever their texts.
// A new column is an enumerator and a row here, its widget in
// CGridRowWidgets and its case in CGridRowWidgets::WidgetOf; the checks
// below and in CGridRowWidgets make a missing or misplaced row or cell a
// compile error.

#include <array>

#include "engine/core/table_checks.h"

enum GridColumn : int {
  GRID_COLUMN_LABEL,
  GRID_COLUMN_COUNTS,
  GRID_COLUMN_PROGRESS,
  GRID_COLUMN_RETRY,  // the progress bar spans it while Retry is hidden
  GRID_COLUMN_CANCEL,
  GRID_COLUMN_COUNT,
};

struct GridColumnSpec {
  GridColumn column;
  int stretch;
  int minimumWidth;
};

inline constexpr auto kGridColumns = std::to_array<GridColumnSpec>({
    {GRID_COLUMN_LABEL, 17, 0},
    {GRID_COLUMN_COUNTS, 15, 0},
    {GRID_COLUMN_PROGRESS, 34, 60},
    {GRID_COLUMN_RETRY, 17, 0},
    {GRID_COLUMN_CANCEL, 17, 0},
});

static_assert(kGridColumns.size() == GRID_COLUMN_COUNT, "every column has exactly one row");
static_assert(table_checks::RowsAtTheirCodes(kGridColumns, [](const GridColumnSpec& spec) { return spec.column; }),
              "the rows are in column order");
