#include "shell/ui/grid/grid_row_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <initializer_list>

#include "shell/ui/progress/text_progress_ctrl.h"

namespace {

const QColor kNormalBackground(Qt::white);
const QColor kNormalBar(0, 0, 139);
const QColor kErrorBackground(139, 0, 0);
const QColor kErrorText(Qt::white);

// The bar keeps a little off the row's edges; the buttons nearly fill it.
constexpr int kProgressInset = 3;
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
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CGridRowWidgets::CGridRowWidgets(QWidget* view, int index, int cancelId, int retryId)
    : label_(MakeCentredLabel(view, QString("rowLabel%1").arg(index))),
      counts_(MakeCentredLabel(view, QString("rowCounts%1").arg(index))),
      progress_(std::make_unique<CTextProgressCtrl>(view)),
      retry_(MakeRowButton(view, "Retry", QString("rowRetry%1").arg(index))),
      cancel_(MakeRowButton(view, "Cancel", QString("rowCancel%1").arg(index))),
      cancelId_(cancelId),
      retryId_(retryId) {
  progress_->setObjectName(QString("rowProgress%1").arg(index));
}

// The widgets go before the view that shows them, which then no longer
// counts them among its children.
CGridRowWidgets::~CGridRowWidgets() = default;

std::vector<GridCell> CGridRowWidgets::Cells(bool progressNarrowed) const {
  return {
      {label_.get(), GRID_COLUMN_LABEL, 1, 0},
      {counts_.get(), GRID_COLUMN_COUNTS, 1, 0},
      {progress_.get(), GRID_COLUMN_PROGRESS, progressNarrowed ? 1 : 2, kProgressInset},
      {retry_.get(), GRID_COLUMN_RETRY, 1, kButtonInset},
      {cancel_.get(), GRID_COLUMN_CANCEL, 1, kButtonInset},
  };
}

void CGridRowWidgets::Show(const DeviceRow& row) {
  label_->setText(QString::fromStdString(row.label));
  counts_->setText(QString::fromStdString(row.counts));
  retry_->setVisible(row.retryShown);
  retry_->setEnabled(row.retryEnabled);
  cancel_->setText(QString::fromStdString(row.cancelText));
  cancel_->setEnabled(row.cancelEnabled);

  ShowColours(row.errorColours);
  progress_->SetText(QString::fromStdString(row.progressText));
  progress_->SetPos(row.percent);
  progress_->update();

  const QString tip = row.tooltipsSet ? QString::fromStdString(row.tooltip) : QString();
  for (QWidget* c : std::initializer_list<QWidget*>{progress_.get(), cancel_.get(), retry_.get()}) c->setToolTip(tip);
}

void CGridRowWidgets::ShowColours(bool errorColours) {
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
