// The erase and reverse-flash sector dialogs, opened through their prompt
// kinds: type list in first-seen order, selection by type, double click,
// the start address, refused record lengths, OK and Cancel, and the
// window's minimum size.

#include <QTimer>

#include "dialog_test_support.h"
#include "engine/core/app_settings.h"
#include "shell/ui/dialogs/shell_dialogs.h"

using dialogtest::Click;
using dialogtest::Control;

namespace {

// Six sectors under three type names. "CODEPLUG" rows sit between the "CODE" rows, so first-seen
// order differs from alphabetical order. The lowercase "code" tests exact name matching. Entry 1
// comes in with selected set to 1, which OK must overwrite. The partition and processor names
// check that those fields pass through untouched.
SectorList ThreeTypes() {
  SectorList list;
  list.sectors = {{0x00010000, 0x10000, "CODE", 0},    {0x00020000, 0x10000, "CODE", 1},
                  {0x00ABC000, 0x4000, "CODEPLUG", 0}, {0x00030000, 0x10000, "CODE", 0},
                  {0x00ABD000, 0x4000, "CODEPLUG", 0}, {0x00F00000, 0x1000, "code", 0}};
  list.magicKeyPartition = "ALWAYS";
  list.processorName = "HARROW";
  return list;
}

// The two dialogs use different control ids for the type combo and the sector list. name becomes
// the test-name suffix.
struct SectorDialogKind {
  const char* name;
  PromptKind kind;
  int typeListId;
  int sectorListId;
};

class SectorDialogTest : public ::testing::TestWithParam<SectorDialogKind> {
 protected:
  void SetUp() override {
    call.kind = GetParam().kind;
    // The erase data holds {given, chosen}. The reverse-flash data holds the given list, an empty
    // start address, record length 21 and chosen.
    if (call.kind == PROMPT_ERASE_SECTORS) {
      call.dialog = EraseSectorsDialogData{ThreeTypes(), ThreeTypes()};
    } else {
      call.dialog = ReverseFlashDialogData{ThreeTypes(), "", 21, ThreeTypes()};
    }
    dialog.reset(ShellDialogFor(call.kind, settings)(nullptr, call));
    dialog->show();
    types = Control<QComboBox>(*dialog, GetParam().typeListId);
    sectors = Control<QListWidget>(*dialog, GetParam().sectorListId);
  }

  SectorList Chosen() const {
    // Reads chosen from whichever of the two alternatives the call holds.
    if (auto* erase = std::get_if<EraseSectorsDialogData>(&call.dialog)) return erase->chosen;
    return std::get<ReverseFlashDialogData>(call.dialog).chosen;
  }
  // Rows are collected in ascending order, so the results compare exactly against sorted vectors.
  std::vector<int> SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < sectors->count(); ++row) {
      if (sectors->item(row)->isSelected()) rows.push_back(row);
    }
    return rows;
  }
  // setCurrentIndex does not emit activated, because Qt emits that signal only for user choices.
  // The signal is emitted here by hand so that the dialog's handler runs.
  void ChooseType(const QString& text) {
    const int index = types->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    types->setCurrentIndex(index);
    emit types->activated(index);
  }

  CAppSettings settings;
  PromptCall call;
  std::unique_ptr<QDialog> dialog;
  QComboBox* types = nullptr;
  QListWidget* sectors = nullptr;
};

// Each line reads "index - 0x<8 hex digits> (type)". No row starts selected, even though entry 1
// comes in with selected set to 1.
TEST_P(SectorDialogTest, ListsTypesInFirstSeenOrderAndOneLinePerSector) {
  QStringList typeTexts;
  for (int i = 0; i < types->count(); ++i) typeTexts << types->itemText(i);
  EXPECT_EQ(typeTexts, QStringList({"CODE", "CODEPLUG", "code"}));
  ASSERT_EQ(sectors->count(), 6);
  EXPECT_EQ(sectors->item(0)->text(), "0 - 0x00010000 (CODE)");
  EXPECT_EQ(sectors->item(2)->text(), "2 - 0x00ABC000 (CODEPLUG)");
  EXPECT_EQ(sectors->item(5)->text(), "5 - 0x00F00000 (code)");
  EXPECT_TRUE(SelectedRows().empty());
}

TEST_P(SectorDialogTest, ChoosingATypeSelectsExactlyItsSectors) {
  // Row 0 is selected before the type is chosen. Choosing CODEPLUG replaces the selection with
  // rows 2 and 4 instead of adding to it.
  sectors->item(0)->setSelected(true);
  ChooseType("CODEPLUG");
  EXPECT_EQ(SelectedRows(), (std::vector<int>{2, 4}));
  ChooseType("code");  // the type name is compared exactly
  EXPECT_EQ(SelectedRows(), (std::vector<int>{5}));
}

TEST_P(SectorDialogTest, DoubleClickSelectsEveryLine) {
  // A double click on a single line selects all six lines.
  QTest::mouseDClick(sectors->viewport(), Qt::LeftButton, {}, sectors->visualItemRect(sectors->item(1)).center());
  EXPECT_EQ(SelectedRows().size(), 6u);
}

TEST_P(SectorDialogTest, FocusOnTheSectorListClearsTheTypeChoice) {
  ChooseType("CODE");
  // A FocusIn sent straight to the list resets the combo to -1, so no type stays shown over a
  // selection made by hand.
  QFocusEvent focusIn(QEvent::FocusIn);
  QApplication::sendEvent(sectors, &focusIn);
  EXPECT_EQ(types->currentIndex(), -1);
}

TEST_P(SectorDialogTest, OkSetsTheSelectedFlagsOfTheChosenLines) {
  // OK writes 1 on rows 2 and 4 and 0 on every other row, including entry 1, which came in as 1.
  // The list's other fields come back unchanged.
  ChooseType("CODEPLUG");
  Click(*dialog, 1);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  const SectorList chosen = Chosen();
  ASSERT_EQ(chosen.sectors.size(), 6u);
  std::vector<std::uint32_t> flags;
  for (const SectorEntry& s : chosen.sectors) flags.push_back(s.selected);
  EXPECT_EQ(flags, (std::vector<std::uint32_t>{0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(chosen.magicKeyPartition, "ALWAYS");
  EXPECT_EQ(chosen.processorName, "HARROW");
}

TEST_P(SectorDialogTest, OkWithNothingSelectedClearsEveryFlag) {
  // OK with no selection is still accepted, and it clears all six flags.
  Click(*dialog, 1);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  for (const SectorEntry& s : Chosen().sectors) EXPECT_EQ(s.selected, 0u);
}

TEST_P(SectorDialogTest, CancelLeavesTheAskersSelection) {
  // After Cancel, chosen still equals the original list, including entry 1's flag of 1, although
  // CODEPLUG had been chosen.
  ChooseType("CODEPLUG");
  Click(*dialog, 2);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(Chosen(), ThreeTypes());
}

TEST_P(SectorDialogTest, GrowsWithTheWindowButNeverBelowItsOpeningSize) {
  // The minimum size equals the opening size.
  const QSize opening = dialog->size();
  EXPECT_EQ(dialog->minimumSize(), opening);
  const int listHeight = sectors->height();
  auto* ok = Control<QPushButton>(*dialog, 1);
  // The OK button's offset from the bottom-right corner is measured so the test can check that the
  // button stays anchored there.
  const QPoint okFromCorner = QPoint(dialog->width(), dialog->height()) - ok->geometry().topLeft();
  dialog->resize(opening + QSize(200, 150));
  // Lets the layout apply the resize before the sizes are read.
  QApplication::processEvents();
  EXPECT_GT(sectors->height(), listHeight);
  EXPECT_EQ(QPoint(dialog->width(), dialog->height()) - ok->geometry().topLeft(), okFromCorner);
  // QWidget::resize clamps to minimumSize, so a smaller request leaves the opening size.
  dialog->resize(opening - QSize(100, 100));
  EXPECT_EQ(dialog->size(), opening);
}

// The name lambda gives the instances the suffixes "Erase" and "Reverse".
INSTANTIATE_TEST_SUITE_P(Kinds, SectorDialogTest,
                         ::testing::Values(SectorDialogKind{"Erase", PROMPT_ERASE_SECTORS, 1029, 1028},
                                           SectorDialogKind{"Reverse", PROMPT_REVERSE_FLASH_SECTORS, 1052, 1053}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the reverse-flash dialog's own fields ---------------------------------

class ReverseFlashDialogTest : public ::testing::Test {
 protected:
  // The settings hold 32 while the data holds 21. The field shows 32, so the stored setting wins
  // at opening.
  void SetUp() override {
    settings.SetAppInt(APP_INT_REVERSE_FLASH_RECORD_LENGTH, 32);
    call.kind = PROMPT_REVERSE_FLASH_SECTORS;
    call.dialog = ReverseFlashDialogData{ThreeTypes(), "", 21, ThreeTypes()};
    dialog.reset(ShellDialogFor(call.kind, settings)(nullptr, call));
    dialog->show();
    types = Control<QComboBox>(*dialog, 1052);
    sectors = Control<QListWidget>(*dialog, 1053);
    start = Control<QLineEdit>(*dialog, 1055);
    length = Control<QLineEdit>(*dialog, 1056);
  }
  const ReverseFlashDialogData& Data() const { return std::get<ReverseFlashDialogData>(call.dialog); }

  CAppSettings settings;
  PromptCall call;
  std::unique_ptr<QDialog> dialog;
  QComboBox* types = nullptr;
  QListWidget* sectors = nullptr;
  QLineEdit* start = nullptr;
  QLineEdit* length = nullptr;
};

TEST_F(ReverseFlashDialogTest, OpensWithTheStoredRecordLengthAndNoStartAddress) {
  EXPECT_EQ(length->text(), "32");
  EXPECT_EQ(start->text(), "");
  EXPECT_EQ(dialog->windowTitle(), "Reverse Flash");
}

TEST_F(ReverseFlashDialogTest, StartAddressFollowsTheFirstSelectedSector) {
  // Choosing CODEPLUG selects rows 2 and 4, and the start field takes the address of the first
  // one, 0x00ABC000.
  const int codeplug = types->findText("CODEPLUG");
  types->setCurrentIndex(codeplug);
  emit types->activated(codeplug);
  EXPECT_EQ(start->text(), "0x00ABC000");
  sectors->clearSelection();  // nothing selected: the address stays
  EXPECT_EQ(start->text(), "0x00ABC000");
  // After the clear, row 3 is the only selected row, so its address replaces the old one.
  sectors->item(3)->setSelected(true);
  EXPECT_EQ(start->text(), "0x00030000");
  // A double click selects every line, so row 0's 0x00010000 becomes the start address.
  QTest::mouseDClick(sectors->viewport(), Qt::LeftButton, {}, sectors->visualItemRect(sectors->item(4)).center());
  EXPECT_EQ(start->text(), "0x00010000");
}

TEST_F(ReverseFlashDialogTest, TheShortestWritableRecordLengthIsTaken) {
  // 6 is the lower bound: four address bytes, one data byte and one checksum.
  length->setText("6");
  Click(*dialog, 1);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Data().recordLength, 6);
}

TEST_F(ReverseFlashDialogTest, OkHandsOverTheAddressTextAndRecordLength) {
  sectors->item(1)->setSelected(true);
  // Text typed over the address filled in from row 1 (0x00020000) is handed over as typed, short
  // form included.
  start->setText("0x20000");
  length->setText("255");
  Click(*dialog, 1);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Data().startAddress, "0x20000");
  EXPECT_EQ(Data().recordLength, 255);
  EXPECT_EQ(Data().chosen.sectors[1].selected, 1u);
}

// The file's S3 records need room for four address bytes, a data byte and
// the checksum: a shorter record length could not be written.
TEST_F(ReverseFlashDialogTest, RefusesRecordLengthsTheWriterCannotWrite) {
  // The cases cover values below 6, above 255, a negative number, letters and an empty field. Each
  // gets the same message, and the data keeps 21 and an empty start address.
  EXPECT_EQ(length->toolTip(), "6 to 255 bytes per S-record line: address, data and checksum");
  for (const char* text : {"0", "4", "5", "300", "256", "-1", "abc", ""}) {
    SCOPED_TRACE(text);
    length->setText(text);
    Click(*dialog, 1);
    EXPECT_TRUE(dialog->isVisible());
    QMessageBox* box = dialogtest::RefusalBox(*dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Please enter an integer between 6 and 255.");
    box->accept();
  }
  EXPECT_EQ(Data().recordLength, 21);
  EXPECT_EQ(Data().startAddress, "");
}

// Flash Software asks once per image of the update with auto erase off; the
// title tells the dialogs apart.
TEST(EraseFlashTitle, NamesTheImageWhoseFlashAsks) {
  // The third field of the erase data names the image. The title gets " - <image>" only when the
  // name is non-empty. The title is checked without showing the dialog.
  CAppSettings settings;
  for (const auto& [image, title] : {std::pair<std::string, QString>{"cp.s19", "Erase Flash - cp.s19"},
                                     std::pair<std::string, QString>{"", "Erase Flash"}}) {
    PromptCall call;
    call.kind = PROMPT_ERASE_SECTORS;
    call.dialog = EraseSectorsDialogData{ThreeTypes(), ThreeTypes(), image};
    std::unique_ptr<QDialog> dialog(ShellDialogFor(call.kind, settings)(nullptr, call));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), title);
  }
}

// ---- a BOOT sector is erased only when the user says so -------------------

class EraseBootSectorTest : public ::testing::Test {
 protected:
  // BOOT is row 0 and CODE is row 1. The given and chosen lists start out the same.
  void SetUp() override {
    SectorList list;
    list.sectors = {{0x00000000, 0x8000, "BOOT", 0}, {0x00010000, 0x10000, "CODE", 0}};
    call.kind = PROMPT_ERASE_SECTORS;
    call.dialog = EraseSectorsDialogData{list, list};
    dialog.reset(ShellDialogFor(call.kind, settings)(nullptr, call));
    dialog->show();
    sectors = Control<QListWidget>(*dialog, 1028);
  }
  // Presses OK; the BOOT question, when it comes, is answered with the
  // button of that text (its text, its default and the buttons are noted).
  void PressOkAnswering(const QString& answer) {
    // If OK raises the BOOT question, the question's modal loop runs inside Click, so only a timer
    // firing from that loop can answer it. The timer is parented to the dialog, so it is deleted
    // with the dialog.
    auto* poll = new QTimer(dialog.get());
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Other modal windows, and the time before the question appears, are skipped. Only the box
      // named "bootSectorQuestion" is answered.
      if (box == nullptr || box->objectName() != "bootSectorQuestion") return;
      poll->stop();
      // The text, the buttons and the default are recorded before the answer is clicked.
      question = box->text();
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      if (box->defaultButton() != nullptr) defaultButton = box->defaultButton()->text();
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == answer) b->click();
      }
    });
    poll->start(10);
    Click(*dialog, 1);
    // Stops the poll when no question came, as when only CODE was selected.
    poll->stop();
  }

  CAppSettings settings;
  PromptCall call;
  std::unique_ptr<QDialog> dialog;
  QListWidget* sectors = nullptr;
  QString question;
  QStringList buttons;
  QString defaultButton;
};

TEST_F(EraseBootSectorTest, ListsTheTypeOfEachSector) {
  EXPECT_EQ(sectors->item(0)->text(), "0 - 0x00000000 (BOOT)");
  EXPECT_EQ(sectors->item(1)->text(), "1 - 0x00010000 (CODE)");
}

TEST_F(EraseBootSectorTest, CancelOfTheQuestionKeepsTheDialogOpenAndErasesNothing) {
  sectors->item(0)->setSelected(true);
  // Cancel in the question leaves the dialog open, and its result is still Rejected. The BOOT flag
  // stays 0 because chosen is not written.
  PressOkAnswering("&Cancel");
  EXPECT_TRUE(question.startsWith("Erase the BOOT sector?"));
  EXPECT_EQ(defaultButton, "&Cancel");
  EXPECT_EQ(buttons, QStringList({"&Erase BOOT Sector", "&Cancel"}));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(std::get<EraseSectorsDialogData>(call.dialog).chosen.sectors[0].selected, 0u);
}

TEST_F(EraseBootSectorTest, ItsEraseButtonChoosesTheBootSector) {
  sectors->item(0)->setSelected(true);
  // The erase answer accepts the dialog, and the BOOT row's flag becomes 1.
  PressOkAnswering("&Erase BOOT Sector");
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(std::get<EraseSectorsDialogData>(call.dialog).chosen.sectors[0].selected, 1u);
}

TEST_F(EraseBootSectorTest, OtherSectorsAskNothing) {
  // Only CODE is selected, so OK accepts at once, and the poll never finds a question to answer.
  sectors->item(1)->setSelected(true);
  PressOkAnswering("&Cancel");
  EXPECT_TRUE(question.isEmpty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

}  // namespace
