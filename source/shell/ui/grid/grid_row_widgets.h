#pragma once
// The widgets of one grid row: a centred label, the item counts, the text
// progress bar, Retry and Cancel (or Close). The row owns them; they are
// children of the grid view for showing only, and go with the row.

#include <QString>
#include <memory>
#include <vector>

#include "shell/grid/grid_row.h"
#include "shell/ui/grid/grid_columns.h"

class QLabel;
class QPushButton;
class QWidget;
class CTextProgressCtrl;

// Where a widget sits in its row: its first column, how many columns it
// spans, and how far it keeps from the row's top and bottom edges.
struct GridCell {
  QWidget* widget;
  GridColumn column;
  int span;
  int verticalInset;
};

class CGridRowWidgets {
 public:
  // The widgets of grid row `index`, children of `view`, for the row's
  // Cancel and Retry command ids.
  CGridRowWidgets(QWidget* view, int index, int cancelId, int retryId);
  ~CGridRowWidgets();
  CGridRowWidgets(const CGridRowWidgets&) = delete;
  CGridRowWidgets& operator=(const CGridRowWidgets&) = delete;

  // Shows the row's texts, colours, buttons and tooltips.
  void Show(const DeviceRow& row);
  // The widgets and their places; the progress bar gives Retry's column
  // up while Retry is hidden.
  std::vector<GridCell> Cells(bool progressNarrowed) const;

  int CancelId() const { return cancelId_; }
  int RetryId() const { return retryId_; }
  QLabel* Label() const { return label_.get(); }
  QLabel* Counts() const { return counts_.get(); }
  CTextProgressCtrl* Progress() const { return progress_.get(); }
  QPushButton* Retry() const { return retry_.get(); }
  QPushButton* Cancel() const { return cancel_.get(); }

 private:
  void ShowColours(bool errorColours);

  // Declared in their Tab order: Retry stands left of Cancel.
  std::unique_ptr<QLabel> label_;
  std::unique_ptr<QLabel> counts_;
  std::unique_ptr<CTextProgressCtrl> progress_;
  std::unique_ptr<QPushButton> retry_;
  std::unique_ptr<QPushButton> cancel_;
  int cancelId_;
  int retryId_;
};
