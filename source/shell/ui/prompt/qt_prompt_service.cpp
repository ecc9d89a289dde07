/*
 * Shows prompts asked from any thread on the GUI thread, and hands each answer once to its Done
 * callback. Begin answers at once after Shutdown, runs the prompt modally when called on the GUI
 * thread, and otherwise queues Show to the GUI thread. Show may wait until the parent window is
 * exposed, then runs a registered action or builds a message box, file dialog or registered
 * dialog. Each prompt stays in pending_ from Register until Finish or Shutdown, and its atomic
 * answered flag lets only the first of these call done.
 */
#include "shell/ui/prompt/qt_prompt_service.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <utility>

#include "engine/prompt/prompt_service.h"
#include "shell/prompt/file_filters.h"
#include "shell/ui/prompt/box_mnemonics.h"

// One prompt that has begun and is not yet answered.
struct CQtPromptService::Pending {
  // Key in pending_, counted up from 1 under the mutex, so pending_ iterates in the order the
  // prompts began.
  std::uint64_t id = 0;
  Done done;
  std::shared_ptr<PromptCall> call;  // kept alive until the answer
  // Whichever of Finish and Shutdown exchanges this first is the only one that calls done.
  std::atomic<bool> answered{false};
  QPointer<QWidget> widget;  // GUI thread only
};

namespace {

QString FromText(const std::string& text) {
  // Boxes break lines with CR LF; Qt wants LF alone.
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QMessageBox::Icon IconOfStyle(std::uint32_t style) {
  // Only the icon bits of the style choose the icon; an unlisted value shows no icon.
  switch (style & kIconMask) {
    case kIconStop: return QMessageBox::Critical;
    case kIconQuestion: return QMessageBox::Question;
    case kIconExclamation: return QMessageBox::Warning;
    case kIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

QStringList FiltersOf(const std::string& filter) {
  QStringList filters;
  for (const std::string& f : ToolkitNameFilters(filter)) filters << QString::fromStdString(f);
  return filters;
}

// The box's standard buttons in the order of their style ("OK, Cancel").
QList<QAbstractButton*> OrderedButtons(const QMessageBox& box) {
  // The fixed order in which custom texts rename buttons: a Yes/No/Cancel style gives Yes, No,
  // Cancel, so firstButton renames Yes.
  static constexpr QMessageBox::StandardButton kOrder[] = {QMessageBox::Ok,     QMessageBox::Abort, QMessageBox::Retry,
                                                           QMessageBox::Ignore, QMessageBox::Yes,   QMessageBox::No,
                                                           QMessageBox::Cancel};
  QList<QAbstractButton*> buttons;
  for (const QMessageBox::StandardButton which : kOrder) {
    if (QAbstractButton* b = box.button(which)) buttons << b;
  }
  return buttons;
}

// How long a prompt waits at most for the main window to come on the screen.
constexpr int kParentWaitMs = 5000;

// Compares with the thread of the application object, so one must exist.
bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

}  // namespace

CQtPromptService::CQtPromptService(QObject* parent) : QObject(parent) {}

CQtPromptService::~CQtPromptService() { Shutdown(kAnswerAbort); }

void CQtPromptService::SetParentWindow(QWidget* window) {
  parentWindow_ = window;
  // A null window means prompts never wait; otherwise they wait unless the native window already
  // exists and is exposed.
  parentReady_ = window == nullptr || (window->windowHandle() != nullptr && window->windowHandle()->isExposed());
  if (window == nullptr) return;
  // Watching the widget catches its Show event, after which its native window handle exists to be
  // watched.
  window->installEventFilter(this);
  WatchParentWindowHandle();
}

void CQtPromptService::WatchParentWindowHandle() {
  if (QWindow* handle = parentWindow_ ? parentWindow_->windowHandle() : nullptr) {
    // Runs again on each Show; removing before installing keeps a single registration on the
    // handle.
    handle->removeEventFilter(this);
    handle->installEventFilter(this);
  }
}

bool CQtPromptService::eventFilter(QObject* watched, QEvent* event) {
  if (!parentReady_ && parentWindow_) {
    // The native window exists once the widget is shown; it is exposed
    // once the window manager has mapped it in its place.
    if (watched == parentWindow_.data() && event->type() == QEvent::Show) WatchParentWindowHandle();
    QWindow* handle = parentWindow_->windowHandle();
    // Only an Expose that leaves the handle exposed releases the prompts.
    if (handle != nullptr && watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
      ShowPromptsWaitingForParent();
    }
  }
  // The base filter returns false, so the window still gets its Show and Expose events.
  return QObject::eventFilter(watched, event);
}

void CQtPromptService::ShowPromptsWaitingForParent() {
  // Also reached from the timeout; a later Expose then finds parentReady_ true and does nothing.
  parentReady_ = true;
  // Opened after the window's own handling of the event, in its place.
  for (auto& show : std::exchange(waitingForParent_, {})) QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

void CQtPromptService::RegisterDialog(PromptKind kind, DialogFactory factory) {
  std::lock_guard lock(mutex_);
  // A later registration for the same kind replaces the earlier one.
  dialogs_[kind] = std::move(factory);
}

void CQtPromptService::RegisterAction(PromptKind kind, Action action) {
  std::lock_guard lock(mutex_);
  actions_[kind] = std::move(action);
}

int CQtPromptService::AnswerOfButton(int standardButton) {
  switch (standardButton) {
    case QMessageBox::Ok: return kAnswerOk;
    case QMessageBox::Cancel: return kAnswerCancel;
    case QMessageBox::Abort: return kAnswerAbort;
    case QMessageBox::Retry: return kAnswerRetry;
    case QMessageBox::Ignore: return 5;
    case QMessageBox::Yes: return kAnswerYes;
    case QMessageBox::No: return kAnswerNo;
    // NoButton, which is what a null clicked button gives, and any unlisted button answer Cancel.
    default: return kAnswerCancel;
  }
}

int CQtPromptService::ButtonsOfStyle(std::uint32_t style) {
  // Only the button bits count; an unknown combination gives OK alone.
  switch (style & kStyleButtonsMask) {
    case kStyleOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case kStyleAbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case kStyleYesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case kStyleYesNo: return QMessageBox::Yes | QMessageBox::No;
    case kStyleRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

std::shared_ptr<CQtPromptService::Pending> CQtPromptService::Register(Done done) {
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  std::lock_guard lock(mutex_);
  pending->id = ++nextId_;
  pending_[pending->id] = pending;
  return pending;
}

void CQtPromptService::Finish(const std::shared_ptr<Pending>& pending, int answer) {
  // A finished signal that comes after Shutdown already answered the prompt stops here.
  if (pending->answered.exchange(true)) return;
  {
    std::lock_guard lock(mutex_);
    pending_.erase(pending->id);
  }
  // done runs after the lock is released, so it may begin another prompt.
  pending->done(answer);
}

void CQtPromptService::Begin(std::shared_ptr<PromptCall> call, Done done) {
  {
    std::lock_guard lock(mutex_);
    // After Shutdown, each new prompt is answered at once. This done runs while the mutex is held,
    // so it must not call back into the service.
    if (shutdownAnswer_) {
      const int answer = *shutdownAnswer_;
      done(answer);
      return;
    }
  }
  auto pending = Register(std::move(done));
  // The call is held until the answer because dialogs write their choice into it.
  pending->call = call;
  if (OnGuiThread()) {
    // The asker is the GUI thread itself: the prompt runs modally here.
    Show(call, pending, true);
    return;
  }
  // Queued to the service's thread, so Begin returns at once and the asker learns the answer
  // through done.
  QMetaObject::invokeMethod(
      this, [this, call, pending] { Show(call, pending, false); }, Qt::QueuedConnection);
}

void CQtPromptService::Show(const std::shared_ptr<PromptCall>& call, const std::shared_ptr<Pending>& pending,
                            bool modalHere) {
  if (pending->answered) return;  // answered by a shutdown before it could open
  if (!modalHere && parentWindow_ && !parentReady_) {
    // A window that never comes on the screen does not hold a question up
    // for good: it opens all the same after a while.
    if (waitingForParent_.empty()) QTimer::singleShot(kParentWaitMs, this, [this] { ShowPromptsWaitingForParent(); });
    waitingForParent_.push_back([this, call, pending] { Show(call, pending, false); });
    return;
  }
  Action action;
  {
    std::lock_guard lock(mutex_);
    // The action is copied out so it runs without the mutex held.
    if (auto it = actions_.find(call->kind); it != actions_.end()) action = it->second;
  }
  if (action) {
    int answer = kAnswerCancel;
    try {
      // Runs synchronously on the GUI thread; a throwing action answers Abort.
      answer = action(*call);
    } catch (...) {
      answer = kAnswerAbort;
    }
    Finish(pending, answer);
    return;
  }
  bool isBox = false;
  QWidget* widget = MakeWidget(call, isBox);
  if (widget == nullptr) {
    Finish(pending, kAnswerCancel);  // a dialog kind with no dialog registered
    return;
  }
  pending->widget = widget;
  // MakeWidget returns only a box, a file dialog or a factory's QDialog, so the cast holds.
  auto* dialog = static_cast<QDialog*>(widget);
  // Qt deletes the dialog once it closes; this is how the service disposes of what it opened.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this, dialog, pending, isBox](int result) {
    int answer = result;
    if (isBox) {
      auto* box = static_cast<QMessageBox*>(dialog);
      // A box answers by its clicked button. Other dialogs pass their result code through, with
      // Rejected turned into Cancel.
      answer = AnswerOfButton(box->standardButton(box->clickedButton()));
    } else if (result == QDialog::Rejected) {
      answer = kAnswerCancel;
    }
    Finish(pending, answer);
  });
  if (modalHere) {
    // exec runs a nested event loop until the dialog finishes; open returns at once and the
    // finished signal answers later.
    dialog->exec();
  } else {
    dialog->open();
  }
}

QWidget* CQtPromptService::ParentForNewPrompt() {
  // A prompt that opens while another is shown (the FlashPack Manager's
  // error box) goes over that one, so the user sees it at once.
  std::lock_guard lock(mutex_);
  // Ids rise, so walking pending_ in reverse finds the newest prompt that is still visible.
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
    QWidget* open = it->second->widget.data();
    if (open != nullptr && open->isVisible()) return open;
  }
  return parentWindow_.data();
}

QWidget* CQtPromptService::MakeWidget(const std::shared_ptr<PromptCall>& call, bool& isBox) {
  // Boxes and file dialogs are built here. Any other kind needs a registered factory, else null,
  // which Show answers with Cancel.
  isBox = call->IsMessageBox();
  if (isBox) return MakeBox(*call);
  if (std::holds_alternative<FileOpenDialogData>(call->dialog)) return MakeFileDialog(*call);
  DialogFactory factory;
  {
    std::lock_guard lock(mutex_);
    if (auto it = dialogs_.find(call->kind); it != dialogs_.end()) factory = it->second;
  }
  return factory ? factory(ParentForNewPrompt(), *call) : nullptr;
}

QMessageBox* CQtPromptService::MakeBox(const PromptCall& call) {
  auto* box =
      new QMessageBox(IconOfStyle(call.style), QString::fromStdString(call.caption), FromText(call.text),
                      static_cast<QMessageBox::StandardButtons>(ButtonsOfStyle(call.style)), ParentForNewPrompt());
  box->setObjectName(QStringLiteral("promptBox"));
  const QList<QAbstractButton*> buttons = OrderedButtons(*box);
  // Renaming comes before GiveButtonsMnemonics, so the custom texts get mnemonics too.
  if (!call.firstButton.empty() && !buttons.isEmpty()) buttons[0]->setText(QString::fromStdString(call.firstButton));
  if (!call.secondButton.empty() && buttons.size() > 1) buttons[1]->setText(QString::fromStdString(call.secondButton));
  GiveButtonsMnemonics(*box);
  if ((call.style & kStyleDefaultButton2) != 0 && buttons.size() > 1) {
    // With the default-button-2 style, the second ordered button becomes default and focused, for
    // example No in a Yes/No box.
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons[1]));
    buttons[1]->setFocus();
  }
  return box;
}

QDialog* CQtPromptService::MakeFileDialog(PromptCall& call) {
  auto* dialog = new QFileDialog(ParentForNewPrompt(), QString::fromStdString(call.text));
  dialog->setObjectName(QStringLiteral("promptFileDialog"));
  if (call.kind == kFileSavePrompt) {
    // A new name may be typed; the asker puts its own overwrite question.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
  }
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setNameFilters(FiltersOf(std::get<FileOpenDialogData>(call.dialog).filter));
  // Points into the call's variant, which the Pending keeps alive until the answer.
  auto* data = &std::get<FileOpenDialogData>(call.dialog);
  connect(dialog, &QFileDialog::fileSelected, dialog,
          [data](const QString& file) { data->chosenPath = file.toStdString(); });
  return dialog;
}

void CQtPromptService::Shutdown(int answer) {
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending;
  {
    std::lock_guard lock(mutex_);
    shutdownAnswer_ = answer;
    // The swap leaves pending_ empty, so ParentForNewPrompt and later Finish calls see no open
    // prompts.
    pending.swap(pending_);
  }
  for (auto& [id, p] : pending) {
    // Prompts already answered are skipped; the rest get done at once, before their boxes close.
    if (p->answered.exchange(true)) continue;
    p->done(answer);
    // The open box goes as well (on the GUI thread).
    const auto closeWidget = [p] {
      // The guarded pointer is null if the dialog is already gone; the Finish from its finished
      // signal returns early because answered is set.
      if (p->widget) p->widget->close();
    };
    if (OnGuiThread()) {
      closeWidget();
    } else {
      // From another thread, the close is queued to the GUI thread, where widgets must be touched.
      QMetaObject::invokeMethod(this, closeWidget, Qt::QueuedConnection);
    }
  }
}
