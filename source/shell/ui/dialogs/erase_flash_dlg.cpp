/*
 * Erase dialog built on the shared sector dialog base. It is titled after the image when one is
 * named. Before it accepts, it asks for confirmation whenever a BOOT row is among the selected
 * sectors.
 */
#include "shell/ui/dialogs/erase_flash_dlg.h"

#include <QMessageBox>
#include <QPushButton>

#include "shell/ui/prompt/box_mnemonics.h"

namespace {

constexpr const char* kBootQuestion =
    "Erase the BOOT sector?\nThe radio does not start again until a boot loader is flashed into it.";

}  // namespace

// Forwards an empty image name, which TitleFor turns into the plain "Erase Flash" title.
CEraseFlashDlg::CEraseFlashDlg(SectorList sectors, QWidget* parent) : CEraseFlashDlg(std::move(sectors), {}, parent) {}

CEraseFlashDlg::CEraseFlashDlg(SectorList sectors, const QString& image, QWidget* parent)
    : CSectorDlgBase(TitleFor(image), "1029", "1028", std::move(sectors), parent) {
  setObjectName("eraseFlashDialog");
  FinishLayout();
}

bool CEraseFlashDlg::BootSectorChosen() const {
  const std::vector<SectorEntry>& sectors = Sectors().sectors;
  // Row n is taken to show sector n, so the rows must keep the sector list's order; the name match
  // ignores case, so "Boot" counts too.
  for (std::size_t row = 0; row < sectors.size(); ++row) {
    const bool boot = QString::fromStdString(sectors[row].name).compare("BOOT", Qt::CaseInsensitive) == 0;
    if (boot && IsRowSelected(static_cast<int>(row))) return true;
  }
  return false;
}

bool CEraseFlashDlg::TakeFields() {
  if (!BootSectorChosen()) return true;
  QMessageBox question(QMessageBox::Warning, windowTitle(), kBootQuestion, QMessageBox::NoButton, this);
  question.setObjectName("bootSectorQuestion");
  QPushButton* erase = question.addButton("&Erase BOOT Sector", QMessageBox::AcceptRole);
  QPushButton* keep = question.addButton("Cancel", QMessageBox::RejectRole);
  GiveButtonsMnemonics(question);
  // Cancel is both the default and the escape button, so Enter or Esc keeps the sector; only a
  // click on the Erase button returns true.
  question.setDefaultButton(keep);
  question.setEscapeButton(keep);
  question.exec();
  return question.clickedButton() == erase;
}

QString CEraseFlashDlg::TitleFor(const QString& image) {
  return image.isEmpty() ? QString("Erase Flash") : QString("Erase Flash - %1").arg(image);
}
