/*
 * Helpers that build the shared OK / Cancel row and read a dialog's number and address fields.
 * Each Take function parses the field's trimmed text. On failure it goes through Refuse to
 * RefuseField, which opens a warning box that does not block and puts the focus back on the field
 * with its text selected. The caller then only returns, and the dialog stays open.
 * TakeRecordLength is TakeInteger bounded by the S-record writer's shortest and longest read-back
 * record lengths.
 */
#include "shell/ui/dialogs/dialog_input.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <climits>

#include "engine/images/file_save_workers.h"
#include "shell/config/decimal_text.h"
#include "shell/ui/prompt/box_mnemonics.h"

QString IntegerRangeText(long long low, long long high) {
  return QString("Please enter an integer between %1 and %2.").arg(low).arg(high);
}

// The digits are padded to eight and upper-cased before the prefix is added, so 0x1F00 gives
// "0x00001F00" with a lower-case x.
QString HexAddress(unsigned int address) { return "0x" + QString("%1").arg(address, 8, 16, QChar('0')).toUpper(); }

void AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, const QString& okText) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = new QPushButton(okText, &dialog);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", &dialog);
  cancel->setObjectName("2");
  row->addWidget(ok);
  row->addWidget(cancel);
  layout.addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

int TitleBarWidth(const QWidget& window) {
  // A fixed allowance in pixels for the bar's icon and buttons, added to the width of the title
  // drawn in bold.
  constexpr int kIconAndButtons = 160;
  QFont bold = window.font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + kIconAndButtons;
}

void RefuseField(QDialog& dialog, QLineEdit& field, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, dialog.windowTitle(), text, QMessageBox::Ok, &dialog);
  box->setObjectName("inputRefused");
  GiveButtonsMnemonics(*box);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // open() shows the box without a nested event loop, so the caller returns at once;
  // WA_DeleteOnClose frees the box once it is dismissed.
  box->open();
  field.setFocus();
  field.selectAll();
}

namespace {

void Refuse(QDialog& dialog, QLineEdit& field, const QString& text) { RefuseField(dialog, field, text); }

}  // namespace

std::optional<long long> TakeInteger(QDialog& dialog, QLineEdit& field, long long low, long long high) {
  bool ok = false;
  // Base 10 only, after trimming: " 12 " gives 12, while "0x10" and an empty field fail.
  const long long value = field.text().trimmed().toLongLong(&ok, 10);
  // Only a range that spans all of int gets the plain message; any narrower range, such as a
  // record length's, is named in the refusal.
  const bool anyInt = low <= INT_MIN && high >= INT_MAX;
  if (!ok || value < low || value > high) {
    Refuse(dialog, field, anyInt ? QString(kEnterIntegerText) : IntegerRangeText(low, high));
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint8_t> TakeRecordLength(QDialog& dialog, QLineEdit& field) {
  const auto length = TakeInteger(dialog, field, ShortestReadBackRecordLength(), LongestReadBackRecordLength());
  if (!length) return std::nullopt;
  // The cast keeps the value unchanged only while the longest record length fits in a byte.
  return static_cast<std::uint8_t>(*length);
}

void SetRecordLengthHint(QLineEdit& field) {
  field.setToolTip(QString("%1 to %2 bytes per S-record line: address, data and checksum")
                       .arg(ShortestReadBackRecordLength())
                       .arg(LongestReadBackRecordLength()));
}

std::optional<long long> TakeBoundedInteger(QDialog& dialog, QLineEdit& field, long long low, long long high) {
  bool ok = false;
  const long long value = field.text().trimmed().toLongLong(&ok, 10);
  if (!ok) {
    Refuse(dialog, field, kEnterIntegerText);
    return std::nullopt;
  }
  if (value < low || value > high) {
    Refuse(dialog, field, IntegerRangeText(low, high));
    return std::nullopt;
  }
  return value;
}

bool TakeAddress(QDialog& dialog, QLineEdit& field) {
  // Only whether the text parses is reported; the parsed address is not kept.
  if (ParseAddressText(field.text().toStdString())) return true;
  Refuse(dialog, field, kEnterAddressText);
  return false;
}
