/*
 * Asks for the begin address, end address and record length of a GPS chip reverse flash. The
 * constructor builds three fields showing zero addresses and the given length. accept() checks
 * every field before it copies any of them into values_, which the caller reads through Values()
 * once the dialog closes with OK. If a check fails, the dialog stays open and values_ keeps what
 * it held.
 */
#include "shell/ui/dialogs/orvix_reverse_flash_dlg.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shell/config/decimal_text.h"
#include "shell/ui/dialogs/dialog_input.h"

namespace {

constexpr const char* kZeroAddress = "0x00000000";

QLineEdit* MakeField(QWidget* parent, const char* id, const QString& text) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(id);
  return field;
}

}  // namespace

COrvixReverseFlashDlg::COrvixReverseFlashDlg(std::uint8_t recordLength, QWidget* parent) : QDialog(parent) {
  setObjectName("orvixReverseFlashDialog");
  setWindowTitle("GPS Chip Reverse Flash");
  // values_ holds the same defaults the fields start with until accept() replaces them.
  values_ = {kZeroAddress, kZeroAddress, recordLength};
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  begin_ = MakeField(this, "1065", kZeroAddress);
  end_ = MakeField(this, "1066", kZeroAddress);
  recordLength_ = MakeField(this, "1067", QString::number(recordLength));
  SetRecordLengthHint(*recordLength_);
  form->addRow("&Begin address:", begin_);
  form->addRow("&End address:", end_);
  form->addRow("&Record length:", recordLength_);
  layout->addLayout(form);
  AddOkCancelRow(*this, *layout);
  // The dialog is as wide as its title needs, so the title bar shows it whole.
  layout->addStrut(TitleBarWidth(*this));
  // With a fixed size constraint the user cannot resize the dialog; its size follows the layout,
  // strut included.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void COrvixReverseFlashDlg::accept() {
  // An address that is not a number would be read as 0.
  for (QLineEdit* address : {begin_, end_}) {
    // A refused address returns before the length is read, so the dialog stays open and nothing is
    // stored.
    if (!TakeAddress(*this, *address)) return;
  }
  // An empty optional means the length was refused; the dialog stays open as it does for an
  // address.
  const auto length = TakeRecordLength(*this, *recordLength_);
  if (!length) return;
  // Reached only after all three fields have passed, so values_ is never left half updated.
  values_.beginAddress = begin_->text().toStdString();
  values_.endAddress = end_->text().toStdString();
  values_.recordLength = *length;
  QDialog::accept();
}
