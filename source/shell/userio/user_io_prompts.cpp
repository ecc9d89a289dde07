// The prompts of WM_USER_PROMPT, one function per kind: each fills the call
// it is given from the request and the settings, runs it, and on OK writes
// what was chosen to the asker's record or the settings.

#include <array>
#include <optional>
#include <utility>
#include <variant>

#include "engine/core/app_settings.h"
#include "engine/core/job_payloads.h"
#include "engine/core/orvix_read_back_range.h"
#include "engine/core/prompt_kind_table.h"
#include "engine/core/prompt_request.h"
#include "engine/core/sector_list.h"
#include "engine/prompt/prompt_service.h"
#include "shell/config/decimal_text.h"
#include "shell/userio/error_report_address.h"
#include "shell/userio/user_io_thread.h"

namespace {

// The record that the asker handed for the kind's prompt, of the type that
// the kind's row names; null for none (or for a record of another type).
template <PromptKindCode Kind>
PromptAskerRecordOf<Kind> AskerRecordOf(const PromptRequest& request) {
  // The asker's record sits in a variant. get_if yields null when the variant holds another
  // alternative. The record is a pointer-like handle copied out, so callers write through it into
  // the asker's storage.
  const auto* record = std::get_if<PromptAskerRecordOf<Kind>>(&request.askerRecord);
  return record != nullptr ? *record : nullptr;
}

// std::get throws bad_variant_access if the dialog holds another type. Each caller reads only the
// type it stored in call->dialog before RunPrompt.
template <class Data>
const Data& DialogOf(const PromptCall& call) {
  return std::get<Data>(call.dialog);
}

}  // namespace

// Picks the Show function for request.kind from a fixed table and returns that function's answer.
// The static_assert fails the build if the table misses a kind or lists one twice.
int CUserIOThread::ShowPrompt(PromptRequest& request) {
  struct Shower {
    std::int32_t kind;
    int (CUserIOThread::*show)(PromptRequest&, std::shared_ptr<PromptCall>);
  };
  static constexpr auto kShowers = std::to_array<Shower>({
      {PROMPT_ERASE_SECTORS, &CUserIOThread::ShowEraseSectors},
      {PROMPT_REVERSE_FLASH_SECTORS, &CUserIOThread::ShowReverseFlashSectors},
      {PROMPT_FLASHPACK_MANAGER, &CUserIOThread::ShowFlashpackManager},
      {PROMPT_ORVIX_REVERSE_FLASH, &CUserIOThread::ShowOrvixReverseFlash},
      {PROMPT_OPTIONS, &CUserIOThread::ShowOptions},
      {PROMPT_ORVIX_OPTIONS, &CUserIOThread::ShowOrvixOptions},
      {PROMPT_ABOUT, &CUserIOThread::ShowAbout},
      {PROMPT_ERROR_REPORT, &CUserIOThread::ShowErrorReport},
      {PROMPT_ENABLE_AUTO_ERASE, &CUserIOThread::ShowEnableAutoErase},
      {PROMPT_ERROR, &CUserIOThread::ShowError},
      {PROMPT_RETRY_CANCEL, &CUserIOThread::ShowRetryCancel},
      {PROMPT_COMPLETE, &CUserIOThread::ShowComplete},
      {PROMPT_RERUN_SCRIPT, &CUserIOThread::ShowRerunScript},
  });
  static_assert(CoversEveryPromptKindOnce(kShowers), "one function for each prompt kind");

  // The call gets its kind and the thread's title as caption here, so each Show function only adds
  // its dialog, text or style. It is shared because RunPrompt hands it to the prompt service while
  // the prompt is open.
  auto call = std::make_shared<PromptCall>();
  call->kind = request.kind;
  call->caption = title_;
  // A request that names a device's pack set opens that device's FlashPack
  // Manager, whatever its kind.
  if (request.flashpackManager) return ShowFlashpackManager(request, std::move(call));
  // This is a linear search over the table, and the first matching row runs.
  for (const Shower& shower : kShowers) {
    if (shower.kind == request.kind) return (this->*shower.show)(request, std::move(call));
  }
  return 0;  // a number that is no prompt kind shows nothing
}

int CUserIOThread::ShowEraseSectors(PromptRequest& request, std::shared_ptr<PromptCall> call) {
  const SectorList given = settings_.GetSectorList();
  // The settings' sector list is given to the dialog twice. On OK the chosen list goes to the
  // asker's record. With any other answer, or no record, nothing is written, but the answer is
  // still returned.
  call->dialog = EraseSectorsDialogData{given, given, request.subject};
  const int result = RunPrompt(call);
  if (const auto record = AskerRecordOf<PROMPT_ERASE_SECTORS>(request); result == kAnswerOk && record != nullptr) {
    *record = DialogOf<EraseSectorsDialogData>(*call).chosen;
  }
  return result;
}

int CUserIOThread::ShowReverseFlashSectors(PromptRequest& request, std::shared_ptr<PromptCall> call) {
  const SectorList given = settings_.GetSectorList();
  call->dialog = ReverseFlashDialogData{given, "", 21, given};
  const int result = RunPrompt(call);
  const auto payload = AskerRecordOf<PROMPT_REVERSE_FLASH_SECTORS>(request);
  // Nothing reaches the payload unless the answer is OK and the asker gave a payload.
  if (result != kAnswerOk || payload == nullptr) return result;
  const auto& chosen = DialogOf<ReverseFlashDialogData>(*call);
  // The start address is kept in the dialog as typed text and parsed only here.
  payload->outputAddress = ParseAutoBase(chosen.startAddress);
  payload->recordLength = chosen.recordLength;
  // The job's list is the settings' list with the chosen sectors appended after its own. The
  // chosen magic key partition and processor name replace the settings' ones. The settings keep
  // their own list unchanged.
  SectorList list = given;
  list.sectors.insert(list.sectors.end(), chosen.chosen.sectors.begin(), chosen.chosen.sectors.end());
  list.magicKeyPartition = chosen.chosen.magicKeyPartition;
  list.processorName = chosen.chosen.processorName;
  payload->options.SetSectorList(list);
  return result;
}

int CUserIOThread::ShowFlashpackManager(PromptRequest& request, std::shared_ptr<PromptCall> call) {
  // The kind is set again because ShowPrompt sends any request with a pack set here, whatever kind
  // it came with.
  call->kind = PROMPT_FLASHPACK_MANAGER;
  if (request.flashpackManager) {
    // The dialog holds the share; the request keeps none while it is open.
    call->dialog =
        FlashpackManagerDialogData{std::move(request.flashpackManager->packs), request.flashpackManager->device};
  } else {
    // Without a pack set, the manager opens on default-constructed data.
    call->dialog = FlashpackManagerDialogData{};
  }
  return RunPrompt(std::move(call));
}

int CUserIOThread::ShowOrvixReverseFlash(PromptRequest& request, std::shared_ptr<PromptCall> call) {
  call->dialog = OrvixReverseFlashDialogData{};
  const int result = RunPrompt(call);
  if (const auto range = AskerRecordOf<PROMPT_ORVIX_REVERSE_FLASH>(request); result == kAnswerOk && range != nullptr) {
    const auto& chosen = DialogOf<OrvixReverseFlashDialogData>(*call);
    range->beginAddress = ParseAutoBase(chosen.beginAddress);
    range->endAddress = ParseAutoBase(chosen.endAddress);
    range->recordLength = chosen.recordLength;
  }
  return result;
}

int CUserIOThread::ShowOptions(PromptRequest&, std::shared_ptr<PromptCall> call) {
  // The dialog receives the settings' address and edits them itself. Only on OK are the results
  // applied, in this order: always-on-top, the configuration file, then the remote port.
  call->dialog = OptionsDialogData{&settings_};
  const int result = RunPrompt(std::move(call));
  if (result == kAnswerOk) {
    OnApplyAlwaysOnTop();
    WriteConfiguration();
    ListenOnRemotePort();
  }
  return result;
}

int CUserIOThread::ShowOrvixOptions(PromptRequest&, std::shared_ptr<PromptCall> call) {
  // The four values are copied into the dialog, so Cancel leaves the settings untouched. OK copies
  // them back and writes the configuration.
  call->dialog = OrvixOptionsDialogData{
      settings_.GetIntParam(OPTION_ORVIX_ENABLE_CHIP_SELECTION), settings_.GetIntParam(OPTION_ORVIX_CHIP_SELECT),
      settings_.GetIntParam(OPTION_ORVIX_CHIP_OFFSET), settings_.GetIntParam(OPTION_ORVIX_PROGRAMMING_OPTION)};
  const int result = RunPrompt(call);
  if (result == kAnswerOk) {
    const auto& chosen = DialogOf<OrvixOptionsDialogData>(*call);
    settings_.SetIntParam(OPTION_ORVIX_ENABLE_CHIP_SELECTION, chosen.enableChipSelection);
    settings_.SetIntParam(OPTION_ORVIX_CHIP_SELECT, chosen.chipSelect);
    settings_.SetIntParam(OPTION_ORVIX_CHIP_OFFSET, chosen.chipOffset);
    settings_.SetIntParam(OPTION_ORVIX_PROGRAMMING_OPTION, chosen.programmingOption);
    WriteConfiguration();
  }
  return result;
}

int CUserIOThread::ShowAbout(PromptRequest&, std::shared_ptr<PromptCall> call) {
  call->dialog = AboutDialogData{};
  return RunPrompt(std::move(call));
}

int CUserIOThread::ShowErrorReport(PromptRequest&, std::shared_ptr<PromptCall> call) {
  call->text = ErrorReportAddress(std::nullopt);
  call->dialog = ErrorReportData{};
  // The dialog's answer is discarded, so this kind always answers 0.
  RunPrompt(std::move(call));
  return 0;
}

int CUserIOThread::ShowEnableAutoErase(PromptRequest&, std::shared_ptr<PromptCall> call) {
  return RunBox(std::move(call), PromptTextOf(PROMPT_ENABLE_AUTO_ERASE), kStyleYesNo | kIconQuestion);
}

int CUserIOThread::ShowError(PromptRequest& request, std::shared_ptr<PromptCall> call) {
  // A request's own text takes priority. Otherwise TakeErrorBoxText gives the text held for a
  // deferred error box, if there is one, else the log's last error line.
  std::string text = request.boxText.empty() ? TakeErrorBoxText() : request.boxText;
  return RunBox(std::move(call), std::move(text), kStyleOk | kIconStop);
}

int CUserIOThread::ShowRetryCancel(PromptRequest&, std::shared_ptr<PromptCall> call) {
  // Retry/Cancel boxes never carry request text; they always take the held text or the log's last
  // error.
  return RunBox(std::move(call), TakeErrorBoxText(), kStyleRetryCancel | kIconStop);
}

int CUserIOThread::ShowComplete(PromptRequest&, std::shared_ptr<PromptCall> call) {
  // The fixed texts of these kinds come from the prompt kind table.
  return RunBox(std::move(call), PromptTextOf(PROMPT_COMPLETE), kStyleOk | kIconInformation);
}

int CUserIOThread::ShowRerunScript(PromptRequest&, std::shared_ptr<PromptCall> call) {
  return RunBox(std::move(call), PromptTextOf(PROMPT_RERUN_SCRIPT), kStyleYesNo | kIconInformation);
}

// Shared by the box kinds: it sets the text and the button and icon style on the call ShowPrompt
// built. It leaves the dialog as created and returns the prompt's answer.
int CUserIOThread::RunBox(std::shared_ptr<PromptCall> call, std::string text, std::uint32_t style) {
  call->text = std::move(text);
  call->style = style;
  return RunPrompt(std::move(call));
}
