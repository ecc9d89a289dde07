// The grid in the window: rows from device changes and USB change records,
// status shown in the row widgets, drops, and the window growing and
// shrinking with its rows.
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <array>
#include <cstring>

#include "engine/core/device_event.h"
#include "engine/core/kernel_error_code.h"
#include "kovrin/usb_change_record.h"
#include "main_window_fixture.h"
#include "shell/ui/grid/device_grid_view.h"
#include "shell/ui/progress/text_progress_ctrl.h"

namespace maintest {
namespace {

// Returns the label texts in top-to-bottom display order rather than slot order, by sorting the
// (y, text) pairs of every slot that has a label.
std::vector<std::string> ShownLabels(CFlashDlg& w) {
  std::vector<std::pair<int, std::string>> rows;
  for (int i = 0; i < kGridRowCount; ++i) {
    // Slots without a label widget are skipped.
    if (QLabel* label = w.GridView()->Label(i)) rows.emplace_back(label->y(), label->text().toStdString());
  }
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> labels;
  for (auto& r : rows) labels.push_back(r.second);
  return labels;
}

TEST_F(MainWindowTest, RowsAppearSortedAndTheWindowGrowsAndShrinksWithThem) {
  Open();
  const int empty = window->height();
  Attach(9);
  Attach(2);
  // This attach carries lParam 0 instead of the 2 that Attach uses. Its row sorts after both USB
  // rows even though its wParam is the largest.
  PostToWindow(WM_DEVICE_ATTACHED, 128, 0);  // the Options dialog's COM2
  FlushWindow();
  EXPECT_EQ(ShownLabels(*window), (std::vector<std::string>{"USB2", "USB9", "COM2"}));
  const int rowHeight = window->GridView()->RowHeight();
  // Each row adds exactly one RowHeight: three rows give empty + 3 * rowHeight, and removing one
  // gives 2 * rowHeight.
  EXPECT_EQ(window->height(), empty + 3 * rowHeight);
  // A removal repeats the wParam and lParam of the attach it undoes, here 2 and 2 for Attach(2).
  PostToWindow(WM_DEVICE_REMOVED, 2, 2);
  FlushWindow();
  EXPECT_EQ(ShownLabels(*window), (std::vector<std::string>{"USB9", "COM2"}));
  EXPECT_EQ(window->height(), empty + 2 * rowHeight);
  // LogLines also consumes the lines it returns, so each line can be found only once per test.
  const auto lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "USB9> Device Attached"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "USB2> Device Removed"), lines.end());
}

// The kind and present bytes of the record, the wParam posted with it, and whether a row for port
// 5 should exist once it has been handled.
struct RecordCase {
  int kind;
  int present;
  std::size_t length;
  bool row;
};

class UsbChangeRecordsAtTheWindow : public MainWindowTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(UsbChangeRecordsAtTheWindow, OnlyPhoneInterfaceRecordsMakeRows) {
  const auto& c = GetParam();
  Open();
  // Attach(5) matches the record's port 5, so a removal case has an existing row to act on.
  if (c.present == 0) Attach(5);  // a removal needs a row to remove
  auto record = std::make_unique<kovrin::UsbChangeRecord>();
  // Zeroing first leaves every field that the case does not set at 0.
  std::memset(record.get(), 0, sizeof *record);
  std::memcpy(record->tag, kovrin::kUsbChangeTag, sizeof record->tag);
  record->port = 5;
  record->kind = static_cast<std::uint8_t>(c.kind);
  record->present = static_cast<std::uint8_t>(c.present);
  // The address is taken before the move. Moving the unique_ptr into the payload does not move the
  // record, so this lParam still points at it while the payload keeps it alive.
  const auto address = reinterpret_cast<platform::LParam>(record.get());
  platform::Message m(kovrin::WM_USB_DEVICE_EVENT, c.length, address);
  m.payload = platform::OwnedPayload(std::move(record));
  ASSERT_TRUE(platform::PostWindowMessage(window->Handle(), std::move(m)));
  FlushWindow();
  FlushWindow();  // the attach or remove the record leads to
  EXPECT_EQ(window->Grid().FindGridRow(5) >= 0, c.row);
}

// The table expects these outcomes. Kind 2 with present 1 makes a row at lengths 26 and 10 but not
// at 9. Kind 2 with present 0 removes the row at length 10 but leaves it at 9. Kinds 0, 1, 3 and 4
// make no row when present. A kind 3 removal leaves the row, and present 7 makes no row.
INSTANTIATE_TEST_SUITE_P(Kinds, UsbChangeRecordsAtTheWindow,
                         ::testing::Values(RecordCase{2, 1, 26, true}, RecordCase{2, 1, 10, true},
                                           RecordCase{2, 1, 9, false}, RecordCase{2, 0, 10, false},
                                           RecordCase{2, 0, 9, true}, RecordCase{0, 1, 26, false},
                                           RecordCase{1, 1, 26, false}, RecordCase{3, 1, 26, false},
                                           RecordCase{4, 1, 10, false}, RecordCase{3, 0, 10, true},
                                           RecordCase{2, 7, 26, false}));

TEST_F(MainWindowTest, TheRowShowsProgressThenCompleteAndErrorsWithRetry) {
  Open();
  Attach(3);
  const int row = window->Grid().FindGridRow(3);
  ASSERT_GE(row, 0);
  // The row's progress widget, which is checked directly. A new row reads "Ready" with counts
  // "(0/0)".
  CTextProgressCtrl* bar = window->GridView()->Progress(row);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Text(), "Ready");
  EXPECT_EQ(window->GridView()->Counts(row)->text(), "(0/0)");
  // Arguments: event, device 3, counts 1 and 2 (shown as "(1/2)"), and percent 40.
  ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(window->Handle(),
                                                            MakeDeviceStatusRecord(EVENT_FLASH_PROGRESS, 3, 1, 2, 40)));
  FlushWindow();
  // Progress may wait for the repaint tick.
  EXPECT_TRUE(PumpUntil([&] { return bar->Text() == "Flashing 40%"; }));
  EXPECT_EQ(bar->GetPos(), 40);
  EXPECT_EQ(window->GridView()->Counts(row)->text(), "(1/2)");
  // Cancel is enabled while a flash runs; the done record disables it.
  EXPECT_TRUE(window->GridView()->CancelButton(row)->isEnabled());
  ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(window->Handle(),
                                                            MakeDeviceStatusRecord(EVENT_FLASH_DONE, 3, 2, 2, 100)));
  FlushWindow();
  EXPECT_EQ(bar->Text(), "Complete");
  EXPECT_FALSE(window->GridView()->CancelButton(row)->isEnabled());
  auto error = MakeErrorRecord(3, EVENT_FLASH_FAILED, LINK_ERROR_MESSAGE_NOT_SUPPORTED, nullptr);
  ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(
      window->Handle(), MakeDeviceStatusRecord(EVENT_FLASH_FAILED, 3, 2, 2, 0, error.get())));
  FlushWindow();
  EXPECT_EQ(bar->Text(), "Error");
  EXPECT_TRUE(window->GridView()->RetryButton(row)->isVisible());
  // The failure's error record fills the bar's tooltip.
  EXPECT_FALSE(bar->toolTip().isEmpty());
  Drain(pre);
  // Clicking Retry posts WM_RETRY_DEVICE with the device index, 3, in wParam.
  window->GridView()->RetryButton(row)->click();
  auto posted = Drain(pre);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].number, WM_RETRY_DEVICE);
  EXPECT_EQ(posted[0].wParam, 3u);
}

// The port of a running job is deselected in Options: the job runs on, and
// its row's Cancel still stops it (clicked, it reaches the pre-processing
// thread); the cancel's record tells in the tooltip what the flash left on
// the radio, and the row goes once its work has ended.
TEST_F(MainWindowTest, ARowsCancelWorksAfterItsPortWasDeselectedWhileItsJobRuns) {
  Open();
  // Index 127 with lParam 0 adds a port row the same way as the COM2 row in the first test.
  PostToWindow(WM_DEVICE_ATTACHED, 127, 0);  // the Options dialog's COM1
  FlushWindow();
  const int row = window->Grid().FindGridRow(127);
  ASSERT_GE(row, 0);
  ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(
      window->Handle(), MakeDeviceStatusRecord(EVENT_FLASH_PROGRESS, 127, 1, 1, 40)));
  FlushWindow();
  // The removal arrives while the job is running, and the row stays: its Cancel button is still
  // there and enabled below.
  PostToWindow(WM_DEVICE_REMOVED, 127, 0);  // deselected in Options
  FlushWindow();
  QPushButton* cancel = window->GridView()->CancelButton(row);
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->isEnabled());
  Drain(pre);
  cancel->click();
  FlushWindow();
  auto posted = Drain(pre);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].number, WM_CANCEL_DEVICE);
  EXPECT_EQ(posted[0].wParam, 127u);
  // The button is disabled after one press, so the cancel reaches the pre-processing queue only
  // once.
  EXPECT_FALSE(cancel->isEnabled());  // pressed once
  auto record = MakeDeviceStatusRecord(EVENT_FLASH_CANCELLED, 127, 1, 1, 0);
  record->leftBehind = "Flash cancelled: sector 8 was erased and only partly written";
  ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(window->Handle(), std::move(record)));
  FlushWindow();
  // The row goes only after the cancelled record. PumpUntil allows for removal happening after
  // this flush.
  EXPECT_TRUE(PumpUntil([&] { return window->Grid().FindGridRow(127) < 0; }));
}

// A cancelled flash's row says in its tooltip what the flash left behind.
TEST_F(MainWindowTest, ACancelledFlashsRowTellsWhatItLeftOnTheRadio) {
  Open();
  Attach(3);
  const int row = window->Grid().FindGridRow(3);
  ASSERT_GE(row, 0);
  // Both records are queued before a single flush and are handled in order, so the row ends
  // "Cancelled".
  ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(window->Handle(),
                                                            MakeDeviceStatusRecord(EVENT_FLASH_PROGRESS, 3, 1, 1, 40)));
  auto record = MakeDeviceStatusRecord(EVENT_FLASH_CANCELLED, 3, 1, 1, 0);
  record->leftBehind = "Flash cancelled: sector 8 was erased and only partly written";
  ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(window->Handle(), std::move(record)));
  FlushWindow();
  CTextProgressCtrl* bar = window->GridView()->Progress(row);
  EXPECT_TRUE(PumpUntil([&] { return bar->Text() == "Cancelled"; }));
  EXPECT_EQ(bar->toolTip().toStdString(), "Flash cancelled: sector 8 was erased and only partly written");
  // The Cancel button shows the same left-behind text as the bar.
  EXPECT_EQ(window->GridView()->CancelButton(row)->toolTip(), bar->toolTip());
}

// Rows share their columns: every widget lies in its column, within the
// view, at least as wide as it wants to be, and the rows line up whatever
// their texts and whether Retry shows. The widgets go with their row.
TEST_F(MainWindowTest, RowsLineUpInTheirColumnsAndTheirWidgetsGoWithThem) {
  Open();
  Attach(2);
  Attach(7);
  // Device 7 fails so that its Retry button shows, while device 2 stays idle, which gives one row
  // of each layout.
  auto error = MakeErrorRecord(7, EVENT_FLASH_FAILED, LINK_ERROR_MESSAGE_NOT_SUPPORTED, nullptr);
  ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(
      window->Handle(), MakeDeviceStatusRecord(EVENT_FLASH_FAILED, 7, 1, 1, 0, error.get())));
  FlushWindow();
  CDeviceGridView* view = window->GridView();
  const int idle = window->Grid().FindGridRow(2);
  const int failed = window->Grid().FindGridRow(7);
  ASSERT_TRUE(view->RetryButton(failed)->isVisible());
  ASSERT_FALSE(view->RetryButton(idle)->isVisible());
  for (int row : {idle, failed}) {
    // position is the row's display slot, not its grid index, and each slot is RowHeight tall.
    const int top = window->Grid().Row(row).position * view->RowHeight();
    // The label is centred in its row to within one pixel.
    EXPECT_NEAR(view->Label(row)->geometry().center().y(), top + view->RowHeight() / 2, 1);
    // The columns run left to right as label, counts, progress and Cancel; Cancel stays inside the
    // view and the row.
    EXPECT_LE(view->Label(row)->geometry().right(), view->Counts(row)->geometry().left());
    EXPECT_LE(view->Counts(row)->geometry().right(), view->Progress(row)->geometry().left());
    EXPECT_LT(view->Progress(row)->geometry().right(), view->CancelButton(row)->geometry().left());
    EXPECT_LE(view->CancelButton(row)->geometry().right(), view->width());
    EXPECT_GE(view->CancelButton(row)->width(), view->CancelButton(row)->sizeHint().width());
    EXPECT_LE(view->CancelButton(row)->geometry().bottom(), top + view->RowHeight());
  }
  EXPECT_LT(view->Progress(failed)->geometry().right(), view->RetryButton(failed)->geometry().left());
  EXPECT_LT(view->RetryButton(failed)->geometry().right(), view->CancelButton(failed)->geometry().left());
  EXPECT_GE(view->RetryButton(failed)->width(), view->RetryButton(failed)->sizeHint().width());
  // The bars share a left edge, but the failed row's bar is narrower because Retry sits between it
  // and Cancel. Cancel keeps the same x and width in both rows.
  EXPECT_EQ(view->Progress(idle)->x(), view->Progress(failed)->x());
  EXPECT_GT(view->Progress(idle)->width(), view->Progress(failed)->width());
  EXPECT_EQ(view->CancelButton(idle)->x(), view->CancelButton(failed)->x());
  EXPECT_EQ(view->CancelButton(idle)->width(), view->CancelButton(failed)->width());

  // Each QPointer becomes null when its widget is deleted, which is what the check after the
  // removal relies on.
  const QPointer<QWidget> idleWidgets[] = {view->Label(idle), view->Counts(idle), view->Progress(idle),
                                           view->RetryButton(idle), view->CancelButton(idle)};
  PostToWindow(WM_DEVICE_REMOVED, 2, 2);
  FlushWindow();
  for (const QPointer<QWidget>& widget : idleWidgets) EXPECT_TRUE(widget.isNull());
  // After the idle row is removed, the failed row moves up into the first slot.
  EXPECT_NEAR(view->Label(failed)->geometry().center().y(), view->RowHeight() / 2, 1);
  EXPECT_EQ(view->CancelButton(failed)->geometry().top(), view->RetryButton(failed)->geometry().top());
}

TEST_F(MainWindowTest, ASmartphoneTheLibraryDoesNotListShowsAsUnsupported) {
  Open();
  // wParam 4 with lParam 3 is an attach that produces a row looked up as 151, not as 4.
  PostToWindow(WM_DEVICE_ATTACHED, 4, 3);
  FlushWindow();
  const int row = window->Grid().FindGridRow(151);
  ASSERT_GE(row, 0);
  EXPECT_EQ(window->Grid().Row(row).state, GRID_ROW_UNSUPPORTED);
  EXPECT_EQ(window->GridView()->Label(row)->text(), "Ralix");
  EXPECT_EQ(window->GridView()->Progress(row)->Text(), "UNSUPPORTED");
  PostToWindow(WM_DEVICE_REMOVED, 4, 3);
  FlushWindow();
  EXPECT_LT(window->Grid().FindGridRow(151), 0);
  // Both log lines name the port as USB4.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Unsupported Smartphone> Device Attached on USB4",
                                                  "Unsupported Smartphone> Device Removed on USB4"}));
}

TEST_F(MainWindowTest, WhileMinimisedRowsWaitForTheRestore) {
  Open();
  window->showMinimized();
  // The streamed text explains the failure on platforms that refuse to minimise the window.
  ASSERT_TRUE(PumpUntil([&] { return window->isMinimized(); }, 5s)) << "the platform cannot minimise";
  Attach(6);
  // While minimised, the attach adds no row to the view; the row appears after the window is
  // restored.
  EXPECT_EQ(window->GridView()->RowCount(), 0);
  window->showNormal();
  EXPECT_TRUE(PumpUntil([&] { return window->GridView()->RowCount() == 1; }));
}

TEST_F(MainWindowTest, DroppedFilesGoToThePreProcessingThread) {
  Open();
  // A non-local URL is refused, returns false and posts nothing: the Drain below sees only one
  // message.
  EXPECT_FALSE(window->OnFilesDropped({QUrl("http://example.invalid/a.s19")}));
  // Two local files produce one message, with the paths in drop order.
  EXPECT_TRUE(window->OnFilesDropped({QUrl::fromLocalFile("/tmp/a.s19"), QUrl::fromLocalFile("/tmp/b.bin")}));
  auto posted = Drain(pre);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].number, WM_FILES_DROPPED);
  auto paths = posted[0].Take<WM_FILES_DROPPED>();
  ASSERT_TRUE(paths);
  EXPECT_EQ(*paths, (std::vector<std::string>{"/tmp/a.s19", "/tmp/b.bin"}));
}

TEST_F(MainWindowTest, StatusForTheFlashpackManagerGoesThereWhileItIsOpen) {
  Open();
  Attach(3);
  platform::RegisteredQueue second(platform::TargetKind::Window);
  // While a second window is set, device status records are forwarded to that window's queue.
  SetSecondWindow(second.handle());
  ASSERT_TRUE(platform::PostWindowMessage<WM_DEVICE_STATUS>(window->Handle(),
                                                            MakeDeviceStatusRecord(EVENT_FLASH_PROGRESS, 3, 1, 1, 40)));
  FlushWindow();
  // The second window is cleared before its queue is read; the forwarded record is already queued
  // by then.
  ClearSecondWindow();
  auto m = second.queue().TryGet();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->number, WM_DEVICE_STATUS);
  auto record = m->Take<WM_DEVICE_STATUS>();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->percent, 40);
  // The forwarded record does not reach the main grid: the row stays "Ready".
  EXPECT_EQ(window->Grid().Row(window->Grid().FindGridRow(3)).progressText, "Ready");
}

}  // namespace
}  // namespace maintest

#include <QMenuBar>
#include "shell/custom_menu/custom_menu_store.h"

namespace maintest {
namespace {

// Returns the menu-bar titles in bar order, with their '&' mnemonics.
std::vector<std::string> MenuTitles(CFlashDlg& w) {
  std::vector<std::string> titles;
  for (QAction* a : w.menuBar()->actions()) titles.push_back(a->text().toStdString());
  return titles;
}

TEST_F(MainWindowTest, TheCustomMenuComesBeforeHelpAndGoesWithItsItems) {
  Open();
  CustomMenu items(2);
  items[0].label = "Read serial";
  items[0].flags = 0xE;
  items[1].label = "Calder only";
  items[1].flags = 0x4;
  // Publishing alone changes nothing; the menu is rebuilt only when WM_REBUILD_CUSTOM_MENU is
  // handled.
  PublishCustomMenu(items);
  PostToWindow(WM_REBUILD_CUSTOM_MENU);
  FlushWindow();
  EXPECT_EQ(MenuTitles(*window),
            (std::vector<std::string>{"&File", "&Radio", "&GPS Chip", "&Smartphone", "&Tools", "&Custom", "&Help"}));
  // The items get consecutive ids in list order: the second item, "Calder only", is 32854 and the
  // first is 32853.
  ASSERT_NE(window->CommandAction(32854), nullptr);
  EXPECT_EQ(window->CommandAction(32854)->text(), "Calder only");
  Drain(pre);
  // Triggering the first item posts WM_CUSTOM_MENU_ITEM with its index, 0, in wParam.
  window->CommandAction(32853)->trigger();
  auto posted = Drain(pre);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].number, WM_CUSTOM_MENU_ITEM);
  EXPECT_EQ(posted[0].wParam, 0u);
  // An empty list removes the Custom menu and its actions once the rebuild is handled.
  PublishCustomMenu({});
  PostToWindow(WM_REBUILD_CUSTOM_MENU);
  FlushWindow();
  EXPECT_EQ(MenuTitles(*window),
            (std::vector<std::string>{"&File", "&Radio", "&GPS Chip", "&Smartphone", "&Tools", "&Help"}));
  EXPECT_EQ(window->CommandAction(32853), nullptr);
}

}  // namespace
}  // namespace maintest
