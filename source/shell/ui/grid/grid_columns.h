#pragma once
// The columns of the device status grid, left to right, and how they share
// the grid's width: every column gets its stretch's share of the width, but
// never less than its minimum nor less than its widgets' natural size. All
// rows lie in the same columns, so they line up whatever their texts.
// A new column is a line here, its widget in CGridRowWidgets and its cell
// in CGridRowWidgets::Cells.

#include <array>

enum GridColumn : int {
  GRID_COLUMN_LABEL,
  GRID_COLUMN_COUNTS,
  GRID_COLUMN_PROGRESS,
  GRID_COLUMN_RETRY,  // the progress bar spans it while Retry is hidden
  GRID_COLUMN_CANCEL,
  GRID_COLUMN_COUNT,
};

struct GridColumnSpec {
  int stretch;
  int minimumWidth;
};

inline constexpr std::array<GridColumnSpec, GRID_COLUMN_COUNT> kGridColumns{{
    {17, 0},   // label
    {15, 0},   // counts
    {34, 60},  // progress
    {17, 0},   // retry
    {17, 0},   // cancel
}};
