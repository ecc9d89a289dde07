/*
 * A dialog that lists the flashpacks a CPackManager holds and shows its memory use. It turns Add,
 * Delete, drops and Update Flash into jobs queued to the core, all for the one device it was
 * opened for. It receives window messages through a GuiWindowTarget registered as the second
 * window. Status records for its device refresh the list and go on to the main window's grid, and
 * an error cancels the device. Once StopTarget has run (from done or the destructor), messages
 * still queued for the dialog are forwarded to the main window instead.
 */
#include "shell/ui/dialogs/flashpack_manager_dlg.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/core/app_settings.h"
#include "engine/core/device_event.h"
#include "engine/core/device_status_record.h"
#include "engine/core/job_payloads.h"
#include "engine/core/job_request.h"
#include "engine/core/kernel_error_text.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "lumbrapack/pack_manager.h"
#include "shell/app/expand_shortcut.h"
#include "shell/log/post_log_line.h"
#include "shell/prompt/file_filters.h"
#include "shell/ui/dialogs/app_file_dialog.h"
#include "shell/ui/main/window_target.h"

namespace {

constexpr const char* kAddFileTitle = "Add FlashPack File";
constexpr int kMinimumColumnWidth = 50;
constexpr int kNameUnits = 50;
constexpr int kMaxDroppedPath = 256;

struct FamilyName {
  std::uint32_t type;
  const char* text;
};
// Pack type numbers with a family name; any other type is shown as its number.
constexpr FamilyName kFamilies[] = {{1, "Language"}, {2, "Font"}, {3, "Theme"}};

QString FamilyText(std::uint32_t type) {
  for (const FamilyName& f : kFamilies) {
    if (f.type == type) return f.text;
  }
  return QString::number(static_cast<int>(type));
}

// Reads up to 50 big-endian UTF-16 units (100 bytes), stopping at the first zero unit: the bytes
// 0x00 0x41 give 'A'.
QString NameText(const std::uint8_t* bytes) {
  std::u16string units;
  for (int i = 0; i < kNameUnits; ++i) {
    const char16_t unit = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return QString::fromStdU16String(units);
}

CJobOptions OptionsWithSectors(const CAppSettings& settings) { return CJobOptions(settings); }

// flagA and interactive go to the request's constructor as given; senderFlagA is set to 0 for
// every job queued here.
void QueueJob(std::uint32_t code, JobPayload payload, DeviceNumber device, std::int32_t flagA = 0,
              std::int32_t interactive = 0) {
  auto request = std::make_unique<CJobRequest>(code, std::move(payload), 0, flagA, interactive);
  request->device = device;
  request->senderFlagA = 0;
  PostToTarget<WM_QUEUE_JOB>(PT_CORE, std::move(request));
}

}  // namespace

// Rounds to the nearest kilobyte: 1535 bytes give "1 KB", 1536 give "2 KB", and anything under 512
// gives "0 KB".
QString KilobyteText(unsigned long bytes) { return QString("%1 KB").arg((bytes + 512) / 1024); }

FlashpackRowTexts FlashpackRow(const lumbrapack::PackRecord& r) {
  const auto two = [](int v) { return QString("%1").arg(v, 2, 10, QChar('0')); };
  FlashpackRowTexts texts;
  texts.name = NameText(r.name);
  texts.family = FamilyText(r.type);
  // The first version byte is shown as two upper-case hex digits and the others as two decimal
  // digits, so {0x1A, 3, 4, 5} reads "1A.03.04.05"; toUpper runs before the decimal parts are
  // filled in.
  texts.version = QString("%1.%2.%3.%4")
                      .arg(r.version[0], 2, 16, QChar('0'))
                      .toUpper()
                      .arg(two(r.version[1]), two(r.version[2]), two(r.version[3]));
  // The build letter is followed by a hex byte and two decimal ones: 'R' with {0x2B, 7, 9} reads
  // "R2B.07.09".
  texts.build = QString("%1%2.%3.%4")
                    .arg(QChar(r.buildLetter))
                    .arg(QString("%1").arg(r.build[0], 2, 16, QChar('0')).toUpper())
                    .arg(two(r.build[1]), two(r.build[2]));
  texts.size = KilobyteText(r.size);
  return texts;
}

CFlashPackManagerDlg::CFlashPackManagerDlg(std::shared_ptr<CPackManager> packs, DeviceNumber device,
                                           CAppSettings& settings, QWidget* parent)
    : QDialog(parent), packs_(std::move(packs)), device_(device), settings_(settings) {
  setObjectName("flashpackManagerDialog");
  setWindowTitle("FlashPack Manager");
  setAcceptDrops(true);
  // The controls must exist before FillList, which writes into the list and the three memory
  // labels.
  BuildControls();
  FillList();
  target_ = std::make_unique<GuiWindowTarget>(this);
  // The target is created only after the list is filled; its handle becomes the second window that
  // messages for the dialog are posted to.
  SetSecondWindow(target_->Handle());
}

CFlashPackManagerDlg::~CFlashPackManagerDlg() { StopTarget(); }

void CFlashPackManagerDlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setObjectName("1098");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHeaderLabels({"Name", "Family", "Version", "Build", "Size"});
  // Column 4 is Size; its header and each row (see FillList) are right-aligned.
  list_->headerItem()->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
  // With last-section stretching off, FitColumns alone decides every column's width.
  list_->header()->setStretchLastSection(false);
  list_->setMinimumSize(460, 200);
  // The viewport's resize events are what make eventFilter refit the columns.
  list_->viewport()->installEventFilter(this);
  layout->addWidget(list_, 1);

  auto* lower = new QHBoxLayout;
  auto* memory = new QFormLayout;
  const auto figure = [this](const char* id) {
    auto* label = new QLabel(this);
    label->setObjectName(id);
    return label;
  };
  used_ = figure("1095");
  free_ = figure("1096");
  total_ = figure("1097");
  memory->addRow("Memory Used :", used_);
  memory->addRow("Memory Free :", free_);
  memory->addRow("Memory Total :", total_);
  lower->addLayout(memory);
  lower->addStretch(1);
  const auto button = [this, lower](const char* id, const char* text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(id);
    lower->addWidget(b, 0, Qt::AlignBottom);
    return b;
  };
  auto* add = button("1090", "&Add...");
  auto* remove = button("1091", "&Delete");
  auto* update = button("1", "&Update Flash");
  auto* cancel = button("2", "Cancel");
  // Update Flash is the default button, so Enter queues the update and closes the dialog.
  update->setDefault(true);
  layout->addLayout(lower);

  connect(add, &QPushButton::clicked, this, &CFlashPackManagerDlg::OnAdd);
  connect(remove, &QPushButton::clicked, this, &CFlashPackManagerDlg::OnDelete);
  connect(update, &QPushButton::clicked, this, &CFlashPackManagerDlg::OnUpdateFlash);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CFlashPackManagerDlg::FillList() {
  list_->clear();
  // Packs are numbered from 1; without a pack manager the list stays empty and every figure shows
  // "0 KB".
  const std::uint16_t count = packs_ ? packs_->m_packCount.load() : 0;
  for (std::uint16_t n = 1; n <= count; ++n) {
    lumbrapack::PackRecord record{};
    // A pack whose record cannot be read is left out, and the numbering of the remaining rows
    // keeps its gaps.
    if (packs_->PackInfo(n, &record) != lumbrapack::kPackOk) continue;
    const FlashpackRowTexts t = FlashpackRow(record);
    auto* row = new QTreeWidgetItem(list_, {t.name, t.family, t.version, t.build, t.size});
    // The pack number stored here is what OnDelete sends, so it does not depend on the row's
    // position.
    row->setData(0, Qt::UserRole, n);
    row->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
  }
  const unsigned long total = packs_ ? packs_->m_totalMemory.load() : 0;
  const unsigned long freeBytes = packs_ ? packs_->FreeMemory() : 0;
  // Used is total minus free, held at 0 when the free figure exceeds the total.
  used_->setText(KilobyteText(total >= freeBytes ? total - freeBytes : 0));
  free_->setText(KilobyteText(freeBytes));
  total_->setText(KilobyteText(total));
  FitColumns();
}

// Each column takes its automatic width, at least 50 pixels; the space left
// is shared out evenly, the remainder going to the last column.
void CFlashPackManagerDlg::FitColumns() {
  const int columns = list_->columnCount();
  int used = 0;
  for (int c = 0; c < columns; ++c) {
    list_->resizeColumnToContents(c);
    const int width = std::max(list_->columnWidth(c), kMinimumColumnWidth);
    list_->setColumnWidth(c, width);
    used += width;
  }
  const int left = list_->viewport()->width() - used;
  if (left <= 0) return;
  for (int c = 0; c < columns; ++c) {
    // Example: contents widths 120, 60, 45, 70, 40 become 120, 60, 50, 70, 50 (350 in all); a
    // 503-pixel viewport leaves 153, so each column gains 30 and the last 33.
    const int extra = left / columns + (c == columns - 1 ? left % columns : 0);
    list_->setColumnWidth(c, list_->columnWidth(c) + extra);
  }
}

bool CFlashPackManagerDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::Resize) FitColumns();
  // The base result is always returned, so the resize still reaches the viewport.
  return QDialog::eventFilter(watched, event);
}

void CFlashPackManagerDlg::AddFile(const QString& path) {
  auto payload = std::make_unique<FileJobPayload>();
  payload->imageFileName = path.toStdString();
  payload->options = OptionsWithSectors(settings_);
  // Each file gets a job of its own, queued with flagA and interactive set to 1.
  QueueJob(WM_FLASHPACK_ADD, JobPayload(std::move(payload)), device_, 1, 1);
}

void CFlashPackManagerDlg::OnAdd() {
  CAppFileDialog files(CAppFileDialog::Mode::Open, "s19", {}, kFlashpackFileFilter, this);
  files.setWindowTitle(kAddFileTitle);
  // Only a result of 1 adds the chosen path.
  if (files.DoModal() == 1) AddFile(files.GetPathName());
}

void CFlashPackManagerDlg::OnDelete() {
  std::vector<std::uint16_t> numbers;
  for (int row = 0; row < list_->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    // Pack numbers are collected in row order from every selected row.
    if (item->isSelected()) numbers.push_back(static_cast<std::uint16_t>(item->data(0, Qt::UserRole).toUInt()));
  }
  // With nothing selected, an error line and the error prompt are posted and no job is queued.
  if (numbers.empty()) {
    PostLogLine("Error> No flashpacks selected");
    PostErrorPrompt();
    return;
  }
  auto payload = std::make_unique<FlashpackRemovePayload>();
  payload->packIndices = std::move(numbers);
  payload->options = OptionsWithSectors(settings_);
  QueueJob(WM_FLASHPACK_REMOVE, JobPayload(std::move(payload)), device_);
}

void CFlashPackManagerDlg::OnUpdateFlash() {
  QueueJob(WM_FLASHPACK_UPDATE_FLASH, JobPayload(std::make_unique<CJobOptions>(OptionsWithSectors(settings_))),
           device_);
  // Closing through accept runs done, which stops the message target.
  accept();
}

bool CFlashPackManagerDlg::event(QEvent* event) {
  if (event->type() != WindowMessageEvent::EventType()) return QDialog::event(event);
  platform::Message& message = static_cast<WindowMessageEvent*>(event)->message();
  // After StopTarget, messages addressed to the dialog go on to the main window unhandled.
  if (forwarding_) {
    PostToTarget(PT_MAIN_WINDOW, std::move(message));
  } else {
    OnMessage(message);
  }
  // Window messages are consumed here and never reach QDialog::event.
  return true;
}

void CFlashPackManagerDlg::OnMessage(platform::Message& message) {
  switch (message.number) {
    case WM_DEVICE_STATUS: OnDeviceStatus(message.Take<WM_DEVICE_STATUS>()); break;
    case WM_FLASHPACK_REFRESH: FillList(); break;
    default: break;
  }
}

void CFlashPackManagerDlg::OnDeviceStatus(std::unique_ptr<DeviceStatusRecord> status) {
  if (!status) return;
  // An error on this dialog's device cancels it in the core, resets its grid row and logs the
  // reason; that record does not reach the grid.
  if (status->device == device_ && status->error) {
    PostToTarget<WM_CANCEL_DEVICE>(PT_CORE, static_cast<platform::WParam>(device_));
    PostToTarget<WM_RESET_DEVICE_ROW>(PT_MAIN_WINDOW, static_cast<platform::WParam>(device_));
    PostLogLine("Error> " + GetErrorReason(status->error.get()));
    PostErrorPrompt();
    return;
  }
  // Only adds and removes on this device refresh the list; every other record is passed to the
  // grid unchanged, and ownership moves with it.
  if (status->device == device_ &&
      (status->eventCode == EVENT_STATUS_FLASHPACK_ADDED || status->eventCode == EVENT_STATUS_FLASHPACKS_REMOVED)) {
    FillList();
  }
  PostToTarget<WM_GRID_STATUS>(PT_MAIN_WINDOW, std::move(status));
}

void CFlashPackManagerDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CFlashPackManagerDlg::dropEvent(QDropEvent* event) {
  OnFilesDropped(event->mimeData()->urls());
  event->acceptProposedAction();
}

void CFlashPackManagerDlg::OnFilesDropped(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    const QString path = url.toLocalFile();
    // Non-local URLs give an empty path and are skipped, as are paths longer than 256 characters.
    if (path.isEmpty() || path.size() > kMaxDroppedPath) continue;
    AddFile(QString::fromStdString(ExpandShortcut(path.toStdString())));
  }
}

// The second window ends with the dialog: posts from now on fail, and what
// is still queued for it goes on to the main window.
void CFlashPackManagerDlg::StopTarget() {
  // Returns early once the target is gone, so done and the destructor may both call it.
  if (!target_) return;
  ClearSecondWindow();
  target_->Close();
  target_.reset();
  // Forwarding is set before the flush, so the messages delivered now go through event to the main
  // window rather than to OnMessage.
  forwarding_ = true;
  QCoreApplication::sendPostedEvents(this, WindowMessageEvent::EventType());
}

void CFlashPackManagerDlg::done(int result) {
  // Accept and Cancel both end here, so the target stops however the dialog closes.
  StopTarget();
  QDialog::done(result);
}
