/*
 * Extends the sector dialog base for a reverse flash with an S19 start address and a record
 * length. The base's selection hooks put the chosen sector's address into the start field.
 * TakeFields copies the record length and the start text into the members the caller reads, and it
 * returns false, leaving both unchanged, when the length is refused.
 */
#include "shell/ui/dialogs/reverse_flash_dlg.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shell/ui/dialogs/dialog_input.h"

CReverseFlashDlg::CReverseFlashDlg(SectorList sectors, std::uint8_t recordLength, QWidget* parent)
    : CSectorDlgBase("Reverse Flash", "1052", "1053", std::move(sectors), parent), recordLength_(recordLength) {
  setObjectName("reverseFlashDialog");
  auto* form = new QFormLayout;
  startAddress_ = new QLineEdit(this);
  startAddress_->setObjectName("1055");
  recordLengthField_ = new QLineEdit(QString::number(recordLength), this);
  recordLengthField_->setObjectName("1056");
  SetRecordLengthHint(*recordLengthField_);
  form->addRow("S19 Start &Address", startAddress_);
  form->addRow("&Record length:", recordLengthField_);
  FieldsLayout()->addLayout(form);
  FinishLayout();
}

void CReverseFlashDlg::ShowAddressOf(int sector) {
  // An index below zero, such as -1, or one past the end of the list leaves the field as it was;
  // an empty list is handled the same way.
  if (sector < 0 || static_cast<std::size_t>(sector) >= Sectors().sectors.size()) return;
  startAddress_->setText(HexAddress(Sectors().sectors[static_cast<std::size_t>(sector)].address));
}

void CReverseFlashDlg::OnTypeChosenDone() { ShowAddressOf(FirstSelected()); }
// Selecting all shows the address of sector 0, the first in the list.
void CReverseFlashDlg::OnAllSelected() { ShowAddressOf(0); }
void CReverseFlashDlg::OnSelectionChanged() { ShowAddressOf(FirstSelected()); }

bool CReverseFlashDlg::TakeFields() {
  const auto length = TakeRecordLength(*this, *recordLengthField_);
  if (!length) return false;
  // The stored length changes only after the check passes; the start text is taken as typed,
  // without a check here.
  recordLength_ = *length;
  startAddressText_ = startAddress_->text().toStdString();
  return true;
}
