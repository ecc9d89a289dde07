// The GPS-chip options and read-back dialogs through their prompt kinds.

#include <QButtonGroup>
#include <QRadioButton>

#include "dialog_test_support.h"
#include "engine/core/app_settings.h"
#include "shell/ui/dialogs/shell_dialogs.h"

using dialogtest::Click;
using dialogtest::Control;

namespace {

// Fixture for the chip options dialog: it builds the dialog for a PromptCall and then reads back
// the data alternative that the dialog writes into that call.
class OrvixOptionsDialogTest : public ::testing::Test {
 protected:
  // The kind is set first so that ShellDialogFor picks the options factory. The factory gets a
  // null parent and the call itself, so the dialog reads and writes call.dialog directly. show()
  // is needed so that the later isVisible checks can tell a refusal from a close.
  void Open(OrvixOptionsDialogData given) {
    call.kind = PROMPT_ORVIX_OPTIONS;
    call.dialog = given;
    dialog.reset(ShellDialogFor(call.kind, settings)(nullptr, call));
    dialog->show();
  }
  // std::get throws std::bad_variant_access if call.dialog no longer holds the options
  // alternative.
  const OrvixOptionsDialogData& Data() const { return std::get<OrvixOptionsDialogData>(call.dialog); }

  CAppSettings settings;
  PromptCall call;
  std::unique_ptr<QDialog> dialog;
};

TEST_F(OrvixOptionsDialogTest, ChipSelectionOffGreysTheLocationUntilChecked) {
  // The fields are {enableChipSelection, chipSelect, chipOffset, programmingOption}, as the checks
  // in the OK test show. Here chip selection is off, index 3 shows "CSN3", the offset reads "4096"
  // and option 1 checks radio 1063.
  Open({0, 3, 4096, 1});
  auto* select = Control<QComboBox>(*dialog, 1060);
  auto* offset = Control<QLineEdit>(*dialog, 1061);
  EXPECT_FALSE(select->isEnabled());
  EXPECT_FALSE(offset->isEnabled());
  EXPECT_EQ(select->currentText(), "CSN3");
  EXPECT_EQ(offset->text(), "4096");
  EXPECT_TRUE(Control<QRadioButton>(*dialog, 1063)->isChecked());
  // Control 1059 toggles chip selection: one click enables both fields, and a second click greys
  // them again.
  Click(*dialog, 1059);
  EXPECT_TRUE(select->isEnabled());
  EXPECT_TRUE(offset->isEnabled());
  Click(*dialog, 1059);
  EXPECT_FALSE(select->isEnabled());
}

TEST_F(OrvixOptionsDialogTest, ChipSelectionOnOpensUsable) {
  // With chip selection on (1), both fields open enabled, and option 0 checks radio 1062.
  Open({1, 0, 0, 0});
  EXPECT_TRUE(Control<QComboBox>(*dialog, 1060)->isEnabled());
  EXPECT_TRUE(Control<QLineEdit>(*dialog, 1061)->isEnabled());
  EXPECT_TRUE(Control<QRadioButton>(*dialog, 1062)->isChecked());
}

TEST_F(OrvixOptionsDialogTest, OkHandsOverTheChosenValues) {
  // Starts from all zeros, so each value checked below comes from the clicks and edits. Radio 1064
  // maps to option 2, and a negative decimal offset is parsed as given.
  Open({0, 0, 0, 0});
  Click(*dialog, 1059);
  Control<QComboBox>(*dialog, 1060)->setCurrentIndex(7);
  Control<QLineEdit>(*dialog, 1061)->setText("-65536");
  Click(*dialog, 1064);
  Click(*dialog, 1);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Data().enableChipSelection, 1);
  EXPECT_EQ(Data().chipSelect, 7);
  EXPECT_EQ(Data().chipOffset, -65536);
  EXPECT_EQ(Data().programmingOption, 2);
}

TEST_F(OrvixOptionsDialogTest, OkKeepsValuesThatFitNoEntry) {
  // Index 12 has no combo entry, so the combo shows -1. Option -1 checks none of the three radios.
  // OK then hands both values back unchanged instead of resetting them.
  Open({1, 12, 5, -1});
  EXPECT_EQ(Control<QComboBox>(*dialog, 1060)->currentIndex(), -1);
  for (int id : {1062, 1063, 1064}) EXPECT_FALSE(Control<QRadioButton>(*dialog, id)->isChecked()) << id;
  Click(*dialog, 1);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Data().chipSelect, 12);
  EXPECT_EQ(Data().programmingOption, -1);
}

TEST_F(OrvixOptionsDialogTest, RefusesAnOffsetThatIsNoIntegerAndCancelKeepsTheGivenValues) {
  // The offset takes decimal integers only, so "0x10" is refused, unlike the reverse-flash address
  // fields. The dialog stays open behind the refusal box.
  Open({1, 2, 10, 0});
  Control<QLineEdit>(*dialog, 1061)->setText("0x10");
  Click(*dialog, 1);
  EXPECT_TRUE(dialog->isVisible());
  QMessageBox* box = dialogtest::RefusalBox(*dialog);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Please enter an integer.");
  box->accept();
  // Clicking radio 1063 and then Cancel leaves the given offset 10 and option 0. Neither the typed
  // text nor the radio reaches the data without OK.
  Click(*dialog, 1063);
  Click(*dialog, 2);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(Data().chipOffset, 10);
  EXPECT_EQ(Data().programmingOption, 0);
}

// Fixture for the GPS-chip read-back dialog, which opens from default-constructed data.
class OrvixReverseFlashDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record length is stored in the settings before the dialog is built, so the 37 shown in
    // the field comes from there. The data's own default is 21, as the refusal tests check.
    settings.SetAppInt(APP_INT_ORVIX_RECORD_LENGTH, 37);
    call.kind = PROMPT_ORVIX_REVERSE_FLASH;
    call.dialog = OrvixReverseFlashDialogData{};
    dialog.reset(ShellDialogFor(call.kind, settings)(nullptr, call));
    dialog->show();
  }
  const OrvixReverseFlashDialogData& Data() const { return std::get<OrvixReverseFlashDialogData>(call.dialog); }

  CAppSettings settings;
  PromptCall call;
  std::unique_ptr<QDialog> dialog;
};

TEST_F(OrvixReverseFlashDialogTest, OpensWithZeroAddressesAndTheStoredRecordLength) {
  // Each address field opens as "0x" followed by eight zero digits.
  EXPECT_EQ(Control<QLineEdit>(*dialog, 1065)->text(), "0x00000000");
  EXPECT_EQ(Control<QLineEdit>(*dialog, 1066)->text(), "0x00000000");
  EXPECT_EQ(Control<QLineEdit>(*dialog, 1067)->text(), "37");
}

TEST_F(OrvixReverseFlashDialogTest, OkHandsOverTheAddressesAsTyped) {
  // A hex and a decimal address are both accepted, and both are handed over as the typed text, not
  // as numbers. The record length is parsed to an int.
  Control<QLineEdit>(*dialog, 1065)->setText("0x1000");
  Control<QLineEdit>(*dialog, 1066)->setText("65535");
  Control<QLineEdit>(*dialog, 1067)->setText("6");
  Click(*dialog, 1);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Data().beginAddress, "0x1000");
  EXPECT_EQ(Data().endAddress, "65535");
  EXPECT_EQ(Data().recordLength, 6);
}

// The read-back is written as S3 records, as the radio's: a record length
// without room for the address, a data byte and the checksum is refused
// with the range the writer takes.
TEST_F(OrvixReverseFlashDialogTest, RefusesARecordLengthTheWriterCannotWrite) {
  // A valid begin address is typed first, so only the record length can cause the refusal.
  Control<QLineEdit>(*dialog, 1065)->setText("0x1000");
  // 0 and 5 both lie below the lower bound of 6. Each is refused in turn, and its box is dismissed
  // before the next try.
  for (const char* text : {"0", "5"}) {
    SCOPED_TRACE(text);
    Control<QLineEdit>(*dialog, 1067)->setText(text);
    Click(*dialog, 1);
    EXPECT_TRUE(dialog->isVisible());
    QMessageBox* box = dialogtest::RefusalBox(*dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Please enter an integer between 6 and 255.");
    box->accept();
  }
  // Nothing was accepted, so the data keeps its default record length of 21.
  EXPECT_EQ(Data().recordLength, 21);
}

TEST_F(OrvixReverseFlashDialogTest, RefusesARecordLengthAboveAByte) {
  Control<QLineEdit>(*dialog, 1065)->setText("0x1000");
  // 256 is one above the upper bound of 255.
  Control<QLineEdit>(*dialog, 1067)->setText("256");
  Click(*dialog, 1);
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_NE(dialogtest::RefusalBox(*dialog), nullptr);
  dialogtest::RefusalBox(*dialog)->accept();
  Click(*dialog, 2);
  // After the refusal, Cancel drops the typed "0x1000": the begin address stays empty.
  EXPECT_EQ(Data().beginAddress, "");
  EXPECT_EQ(Data().recordLength, 21);
}

TEST_F(OrvixReverseFlashDialogTest, TheTitleNamesTheGpsChip) {
  EXPECT_EQ(dialog->windowTitle(), "GPS Chip Reverse Flash");
}

// field is the control id of the address edit that gets text.
struct BadAddressCase {
  int field;
  const char* text;
};

// Inherits the fixture's SetUp, so each case starts from a fresh dialog.
class OrvixReverseFlashBadAddress : public OrvixReverseFlashDialogTest,
                                    public ::testing::WithParamInterface<BadAddressCase> {};

// "zzz" would be read back from address 0: the dialog stays open instead.
TEST_P(OrvixReverseFlashBadAddress, IsRefusedWithTheFieldSelected) {
  auto* field = Control<QLineEdit>(*dialog, GetParam().field);
  field->setText(GetParam().text);
  Click(*dialog, 1);
  EXPECT_TRUE(dialog->isVisible());
  QMessageBox* box = dialogtest::RefusalBox(*dialog);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Please enter an address: a number, hexadecimal after 0x.");
  // The whole text of the bad field is selected, so typing replaces it.
  EXPECT_EQ(field->selectedText(), field->text());
  box->accept();
  // Cancel after the refusal writes nothing, even when the bad text was in the begin field.
  Click(*dialog, 2);
  EXPECT_EQ(Data().beginAddress, "");
}

// The cases are letters, an empty begin field, a non-hex digit after "0x", and an embedded space.
// All are refused with the same message.
INSTANTIATE_TEST_SUITE_P(Texts, OrvixReverseFlashBadAddress,
                         ::testing::Values(BadAddressCase{1065, "zzz"}, BadAddressCase{1066, "zzz"},
                                           BadAddressCase{1065, ""}, BadAddressCase{1066, "0x12G4"},
                                           BadAddressCase{1065, "100 00"}));

}  // namespace
