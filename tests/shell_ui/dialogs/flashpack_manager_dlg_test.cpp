// The FlashPack Manager over the flashpack library stand-in: row texts,
// add, delete, Update Flash, status records as the second window, and the
// hand-over of queued messages to the main window when it closes.

#include <unistd.h>

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include <QFileDialog>
#include <QTimer>

#include "dialog_test_support.h"
#include "engine/core/app_settings.h"
#include "engine/core/device_event.h"
#include "engine/core/device_status_record.h"
#include "engine/core/error_record.h"
#include "engine/core/job_payloads.h"
#include "engine/core/job_request.h"
#include "engine/core/kernel_error_code.h"
#include "engine/core/prompt_request.h"
#include "lumbrapack/pack_manager.h"
#include "shell/ui/dialogs/flashpack_manager_dlg.h"

using dialogtest::Click;
using dialogtest::Control;

namespace {

constexpr DeviceNumber kDevice = 3;
constexpr DeviceNumber kOtherDevice = 128;
// kOtherDevice only has to differ from kDevice, so that its status records are not the dialog's
// own. The partition is 64 * 1024 = 65536 bytes, which the list's footer shows as "64 KB".
constexpr unsigned long kPartitionBytes = 64 * 1024;

// A pack whose record size (the whole pack file) is `bytes`.
std::vector<unsigned char> PackOfSize(lumbrapack::PackFileFields fields, std::size_t bytes) {
  // The header length is measured by building the pack with an empty payload, and the payload then
  // fills the rest, so the whole file is exactly `bytes` long. `bytes` must be at least that
  // header length.
  const std::size_t header = lumbrapack::BuildPackFile(fields, {}).size();
  return lumbrapack::BuildPackFile(fields, std::vector<unsigned char>(bytes - header, 0x33));
}

// A recording queue in place of a worker thread.
class ThreadQueue {
 public:
  // Registering this queue as the target's thread makes PostToTarget for that target land here.
  // The destructor sets kNoHandle so that later posts do not reach a queue that is gone.
  explicit ThreadQueue(std::int32_t target) : target_(target) { SetTargetThread(target, queue_.handle()); }
  ~ThreadQueue() { SetTargetThread(target_, platform::kNoHandle); }
  // Drains everything queued so far, oldest first.
  std::vector<platform::Message> Taken() {
    std::vector<platform::Message> all;
    while (auto m = queue_.queue().TryGet()) all.push_back(std::move(*m));
    return all;
  }

 private:
  std::int32_t target_;
  platform::RegisteredQueue queue_;
};

class FlashpackManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<unsigned char> erased(kPartitionBytes, 0xFF);
    // The manager starts from an all-0xFF partition image, and the three packs below are then
    // added to it.
    packs = std::make_shared<CPackManager>(erased.data(), kPartitionBytes);
    lumbrapack::PackFileFields german{lumbrapack::kLanguagePack, u"Deutsch \u00fc", {0x1A, 2, 3, 4}, 'R', {0x5E, 6, 0}};
    lumbrapack::PackFileFields font{lumbrapack::kFontPack, u"Latin", {1, 0, 0, 0}, 'A', {0, 0, 1}};
    // Type 7 has no name of its own, so its row shows the number "7".
    lumbrapack::PackFileFields odd{static_cast<lumbrapack::PackType>(7), u"Odd", {2, 10, 0, 0}, 'B', {1, 2, 3}};
    // The sizes sit around the kilobyte rounding: 1535 is shown as 1 KB, 1536 as 2 KB and 3000
    // (2.93 KB) as 3 KB.
    for (const auto& pack : {PackOfSize(german, 1535), PackOfSize(font, 1536), PackOfSize(odd, 3000)}) {
      ASSERT_EQ(packs->AddPack(pack.data(), static_cast<unsigned long>(pack.size())), lumbrapack::kPackOk);
    }
    // The dialog is built after the packs are added, so it has its rows at opening. The fixed
    // 700x400 size gives the column-width test a known viewport.
    dialog = std::make_unique<CFlashPackManagerDlg>(packs, kDevice, settings);
    dialog->resize(700, 400);
    dialog->show();
    list = Control<QTreeWidget>(*dialog, 1098);
  }

  QStringList Row(int row) const {
    QStringList texts;
    for (int c = 0; c < list->columnCount(); ++c) texts << list->topLevelItem(row)->text(c);
    return texts;
  }
  // The one job posted to the core thread.
  std::unique_ptr<CJobRequest> OneJob() {
    // Exactly one WM_QUEUE_JOB is expected. Anything else gives null, so the caller's ASSERT_NE
    // stops the test.
    auto all = core.Taken();
    EXPECT_EQ(all.size(), 1u);
    if (all.size() != 1 || all[0].number != WM_QUEUE_JOB) return nullptr;
    return all[0].Take<WM_QUEUE_JOB>();
  }
  void PostStatus(DeviceNumber device, std::int32_t event, bool withError) {
    // The error record is attached only when withError is set. The status goes to
    // PT_SECOND_WINDOW, which is the dialog while it is open.
    ErrorRecord error{device, EVENT_FLASH_DONE, FLASHPACKS_NOT_EXTRACTED, {}, {}};
    auto status = MakeDeviceStatusRecord(event, device, 1, 1, 100, withError ? &error : nullptr);
    ASSERT_TRUE(PostToTarget<WM_DEVICE_STATUS>(PT_SECOND_WINDOW, std::move(status)));
  }
  // Lets the dialog handle what was posted to it (a sentinel refresh comes
  // back through the same queue).
  void Deliver() { QCoreApplication::sendPostedEvents(dialog.get()); }

  CAppSettings settings;
  std::shared_ptr<CPackManager> packs;
  // The dialog is declared last, so it is destroyed first, while the queues it may post to are
  // still registered.
  ThreadQueue core{PT_CORE};
  ThreadQueue userIo{PT_USER_IO};
  dialogtest::MainWindowQueue mainWindow;
  std::unique_ptr<CFlashPackManagerDlg> dialog;
  QTreeWidget* list = nullptr;
};

TEST_F(FlashpackManagerTest, ShowsOneRowPerPackWithItsTexts) {
  ASSERT_EQ(list->topLevelItemCount(), 3);
  // Version bytes are printed as two-digit hex joined by dots (0x1A gives 1A, 2 gives 02). The
  // next column is the letter followed by its bytes in the same form.
  EXPECT_EQ(Row(0), QStringList({"Deutsch \u00fc", "Language", "1A.02.03.04", "R5E.06.00", "1 KB"}));
  EXPECT_EQ(Row(1), QStringList({"Latin", "Font", "01.00.00.00", "A00.00.01", "2 KB"}));
  EXPECT_EQ(Row(2), QStringList({"Odd", "7", "02.10.00.00", "B01.02.03", "3 KB"}));
  EXPECT_EQ(Control<QLabel>(*dialog, 1097)->text(), "64 KB");
  EXPECT_EQ(list->topLevelItem(0)->textAlignment(4) & Qt::AlignRight, Qt::AlignRight);
}

TEST_F(FlashpackManagerTest, ColumnsFillTheListsWidth) {
  int sum = 0;
  for (int c = 0; c < list->columnCount(); ++c) {
    // Each column is at least 50 pixels wide, and together they fill the viewport exactly, so the
    // list has no horizontal slack.
    EXPECT_GE(list->columnWidth(c), 50) << c;
    sum += list->columnWidth(c);
  }
  EXPECT_EQ(sum, list->viewport()->width());
}

TEST_F(FlashpackManagerTest, DeleteWithNothingSelectedLogsAndQueuesNothing) {
  // With no row selected, Delete (1091) tells the user-I/O thread twice: first a log line, then an
  // error prompt. Nothing reaches the core thread.
  Click(*dialog, 1091);
  auto toUser = userIo.Taken();
  ASSERT_EQ(toUser.size(), 2u);
  EXPECT_EQ(toUser[0].number, WM_LOG_LINE);
  EXPECT_EQ(*toUser[0].Take<WM_LOG_LINE>(), "Error> No flashpacks selected");
  EXPECT_EQ(toUser[1].number, WM_USER_PROMPT);
  EXPECT_EQ(toUser[1].Take<WM_USER_PROMPT>()->kind, PROMPT_ERROR);
  EXPECT_TRUE(core.Taken().empty());
}

TEST_F(FlashpackManagerTest, DeleteQueuesTheSelectedPackNumbersInListOrder) {
  // Rows are selected out of order, yet the job lists them in list order and numbered from 1: rows
  // 0 and 2 become {1, 3}.
  list->topLevelItem(2)->setSelected(true);
  list->topLevelItem(0)->setSelected(true);
  Click(*dialog, 1091);
  auto job = OneJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->jobCode, WM_FLASHPACK_REMOVE);
  EXPECT_EQ(job->device, kDevice);
  ASSERT_NE(job->payload.Get<FlashpackRemovePayload>(), nullptr);
  EXPECT_EQ(job->payload.Get<FlashpackRemovePayload>()->packIndices, (std::vector<std::uint16_t>{1, 3}));
}

TEST_F(FlashpackManagerTest, AddQueuesTheFileForTheDialogsDevice) {
  // AddFile takes the path directly, so no file chooser opens.
  dialog->AddFile("/data/packs/french.bin");
  auto job = OneJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->jobCode, WM_FLASHPACK_ADD);
  EXPECT_EQ(job->device, kDevice);
  EXPECT_EQ(job->interactive, 1);
  EXPECT_EQ(job->senderFlagA, 0);
  ASSERT_NE(job->payload.Get<FileJobPayload>(), nullptr);
  EXPECT_EQ(job->payload.Get<FileJobPayload>()->imageFileName, "/data/packs/french.bin");
}

TEST_F(FlashpackManagerTest, AddsFileDialogSaysWhatItIsForAndOffersFlashPacks) {
  QString title;
  QStringList filters;
  // Clicking Add runs the file chooser modally, so Click does not return until it closes. A 10 ms
  // timer finds the chooser as the active modal widget, reads its title and filters, and rejects
  // it, which lets Click return.
  auto* poll = new QTimer(dialog.get());
  QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (files == nullptr) return;
    poll->stop();
    title = files->windowTitle();
    filters = files->nameFilters();
    files->reject();
  });
  poll->start(10);
  dialogtest::Click(*dialog, 1090);
  poll->stop();
  EXPECT_EQ(title, "Add FlashPack File");
  EXPECT_EQ(filters, QStringList({"FlashPack files (*.s19)", "All Files (*)"}));
  EXPECT_TRUE(core.Taken().empty());  // cancelled: nothing queued
}

TEST_F(FlashpackManagerTest, ADroppedShortcutAddsTheFileItNamesAndOverlongPathsAreSkipped) {
  // The folder is named after the process id, so separate runs do not share it.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("packs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "french.bin") << "pack";
  std::filesystem::create_symlink(folder / "french.bin", folder / "link.bin");
  const std::string tooLong = "/" + std::string(256, 'x');
  // Only the symlink becomes a job, added under the file it points to. The 257-character path and
  // the non-local URL are skipped.
  dialog->OnFilesDropped({QUrl::fromLocalFile(QString::fromStdString((folder / "link.bin").string())),
                          QUrl::fromLocalFile(QString::fromStdString(tooLong)), QUrl("http://example.invalid/a.bin")});
  // canonical needs the file to exist, so the expected path is taken before the folder is removed.
  // The removal comes before the assertions so that a failure leaves nothing behind.
  const std::string target = std::filesystem::canonical(folder / "french.bin").string();
  auto job = OneJob();
  std::filesystem::remove_all(folder);
  ASSERT_NE(job, nullptr);
  ASSERT_NE(job->payload.Get<FileJobPayload>(), nullptr);
  EXPECT_EQ(job->payload.Get<FileJobPayload>()->imageFileName, target);
}

TEST_F(FlashpackManagerTest, UpdateFlashQueuesTheJobAndCloses) {
  // Button 1 is Update Flash. It queues the job, accepts the dialog and hides it.
  Click(*dialog, 1);
  auto job = OneJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->jobCode, WM_FLASHPACK_UPDATE_FLASH);
  EXPECT_EQ(job->device, kDevice);
  EXPECT_NE(job->payload.Get<CJobOptions>(), nullptr);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(FlashpackManagerTest, AnErrorOfItsDeviceStopsTheDeviceAndShowsTheErrorBox) {
  // An error record for the dialog's own device goes three ways: WM_CANCEL_DEVICE with the device
  // in wParam to the core thread, a row reset to the main window, and an "Error> " log line plus a
  // prompt to the user.
  PostStatus(kDevice, EVENT_FLASH_DONE, true);
  Deliver();
  auto toCore = core.Taken();
  ASSERT_EQ(toCore.size(), 1u);
  EXPECT_EQ(toCore[0].number, WM_CANCEL_DEVICE);
  EXPECT_EQ(toCore[0].wParam, static_cast<platform::WParam>(kDevice));
  using Posted = dialogtest::MainWindowQueue::Posted;
  EXPECT_EQ(mainWindow.Taken(), (std::vector<Posted>{{WM_RESET_DEVICE_ROW, kDevice, 0}}));
  auto toUser = userIo.Taken();
  ASSERT_EQ(toUser.size(), 2u);
  EXPECT_EQ(toUser[0].Take<WM_LOG_LINE>()->rfind("Error> ", 0), 0u);
  EXPECT_EQ(toUser[1].number, WM_USER_PROMPT);
}

TEST_F(FlashpackManagerTest, OtherRecordsGoOnToTheGridAndAddedPacksRefreshTheList) {
  PostStatus(kOtherDevice, EVENT_FLASH_DONE, true);
  // The pack is added to the manager before its status record is posted, because the refresh that
  // record triggers reads the manager again.
  const auto more = lumbrapack::BuildPackFile({lumbrapack::kThemePack, u"Night", {1, 0, 0, 0}, 'A', {0, 0, 0}}, {});
  ASSERT_EQ(packs->AddPack(more.data(), static_cast<unsigned long>(more.size())), lumbrapack::kPackOk);
  PostStatus(kDevice, EVENT_STATUS_FLASHPACK_ADDED, false);
  Deliver();
  const auto posted = mainWindow.Taken();
  // Both records reach the grid. The added-pack record also makes the list gain the fourth row.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id, WM_GRID_STATUS);
  EXPECT_EQ(posted[1].id, WM_GRID_STATUS);
  EXPECT_TRUE(core.Taken().empty());
  ASSERT_EQ(list->topLevelItemCount(), 4);
  EXPECT_EQ(list->topLevelItem(3)->text(1), "Theme");
}

TEST_F(FlashpackManagerTest, MessagesQueuedAtClosingGoOnToTheMainWindow) {
  // Both messages stay queued and are not delivered. Cancel (button 2) hands them to the main
  // window in posting order, and afterwards posting to PT_SECOND_WINDOW returns 0.
  PostStatus(kOtherDevice, EVENT_BOOTLOAD_DONE, false);
  ASSERT_TRUE(PostToTarget<WM_FLASHPACK_REFRESH>(PT_SECOND_WINDOW));
  Click(*dialog, 2);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  const auto posted = mainWindow.Taken();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id, WM_DEVICE_STATUS);
  EXPECT_EQ(posted[1].id, WM_FLASHPACK_REFRESH);
  EXPECT_EQ(PostToTarget<WM_FLASHPACK_REFRESH>(PT_SECOND_WINDOW), 0);
}

TEST(FlashpackSizeTest, RoundsToTheNearestKilobyte) {
  // Bytes are rounded to the nearest kilobyte with halves going up: 511 gives 0, 512 gives 1, 1535
  // gives 1 and 1536 gives 2.
  EXPECT_EQ(KilobyteText(0), "0 KB");
  EXPECT_EQ(KilobyteText(511), "0 KB");
  EXPECT_EQ(KilobyteText(512), "1 KB");
  EXPECT_EQ(KilobyteText(1535), "1 KB");
  EXPECT_EQ(KilobyteText(1536), "2 KB");
}

}  // namespace
