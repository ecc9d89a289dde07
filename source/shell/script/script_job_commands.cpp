// The script commands that queue a job for the core processing thread.

#include <memory>

#include "engine/core/app_settings.h"
#include "engine/core/job_request.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/core/prompt_kind_table.h"
#include "engine/core/run_event.h"
#include "engine/prompt/prompt_answer.h"
#include "engine/quillon_exception.h"
#include "shell/requests/job_building.h"
#include "shell/requests/sector_merge.h"
#include "shell/script/script_error.h"
#include "shell/script/script_interpreter.h"
#include "shell/script/script_numbers.h"
#include "shell/script/sector_ranges.h"
#include "shell/text/upper_case.h"

namespace {

// The S-record writer needs this many bytes of a record for the address
// and checksum before any data fits.
constexpr int kMinimumRecordLength = 6;

// The match ignores case, so "default" and "Default" both take the application value.
bool IsDefault(const std::string& token) { return UpperCase(token) == "DEFAULT"; }

// A first index at or past the end gives an empty list instead of an iterator beyond end().
std::vector<std::string> TokensFrom(const ScriptTokens& tokens, std::size_t first) {
  return first < tokens.size()
             ? std::vector<std::string>(tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.end())
             : std::vector<std::string>();
}

// Callers check this before their argument count, so in another mode the mode error is reported
// even when arguments are missing.
void RequireRs232(const char* text) {
  if (!Rs232Selected()) FailScript(text);
}

// A record length token: DEFAULT takes the application value; any other is
// read as a number and cut to 8 bits. Too short for any data is refused.
std::uint8_t RecordLength(const std::string& token, int defaultId) {
  // The mask applies to DEFAULT as well and comes before the minimum check: 260 becomes 4 and is
  // refused, while 262 becomes 6 and is accepted.
  const int length = IsDefault(token) ? GetAppSettings().GetAppInt(defaultId) & 0xFF
                                      : static_cast<int>(ScriptUnsignedNumber(token) & 0xFF);
  if (length < kMinimumRecordLength) FailScript("Error> record length " + std::to_string(length) + " is invalid");
  return static_cast<std::uint8_t>(length);
}

// The image name is stored as passed; callers decide whether shortcuts are expanded first.
std::unique_ptr<FileJobPayload> FilePayload(const std::string& fileName) {
  auto payload = std::make_unique<FileJobPayload>();
  payload->imageFileName = fileName;
  payload->options = *SettingsOptions();
  return payload;
}

}  // namespace

// Flag B is fixed at 1; flag A and the interactive flag follow the context, so a job from an
// interactive run can ask the user.
void CScriptInterpreter::QueueScriptJob(std::uint32_t jobCode, JobPayload payload, DeviceNumber device) {
  auto request =
      std::make_unique<CJobRequest>(jobCode, std::move(payload), 1, context_.SecondRequest(), context_.Interactive());
  request->device = device;
  QueueAcceptedJob(std::move(request));
}

// The fields set after construction override the constructor's 1s, leaving flag B, senderFlagA and
// interactive all 0.
void CScriptInterpreter::QueueQuietJob(std::uint32_t jobCode, JobPayload payload, DeviceNumber device) {
  auto request = std::make_unique<CJobRequest>(jobCode, std::move(payload), 0, 1, 1);
  request->senderFlagA = 0;
  request->interactive = 0;
  request->device = device;
  QueueAcceptedJob(std::move(request));
}

// Only an interactive run (Interactive() == 1) asks. A Yes turns the option on in the settings for
// later commands as well; any other answer fails the line.
void CScriptInterpreter::RequireAutoErase() {
  CAppSettings& settings = GetAppSettings();
  if (settings.GetIntParam(OPTION_AUTO_ERASE_FLASH) != 0) return;
  if (context_.Interactive() == 1 && context_.AskPrompt(PROMPT_ENABLE_AUTO_ERASE) == kAnswerYes) {
    settings.SetIntParam(OPTION_AUTO_ERASE_FLASH, 1);
    return;
  }
  FailScript("Error> Auto erase must be enabled to perform this operation");
}

void CScriptInterpreter::OnFlash(const ScriptTokens& tokens) {
  if (tokens.size() < 2) FailScript("Error> FLASH command missing filename");
  // The file name goes through ExpandShortcut, unlike ORVIX_FLASH, which uses the token as given.
  QueueScriptJob(WM_FLASH, FilePayload(context_.ExpandShortcut(tokens[1])), DeviceByProtocol());
}

void CScriptInterpreter::OnErase(const ScriptTokens& tokens) {
  if (tokens.size() < 2) FailScript("Error> ERASE command missing sector info");
  // Starts from the settings' sector list, but ParseSectorRanges clears every flag first, so only
  // the sectors named on this line are erased.
  SectorList selection = GetAppSettings().GetSectorList();
  ParseSectorRanges(TokensFrom(tokens, 1), selection.sectors);
  QueueScriptJob(WM_ERASE, CopySettingsOptions(selection), DeviceByProtocol());
}

void CScriptInterpreter::OnReverseFlash(const ScriptTokens& tokens) {
  // Token layout: [1] output file, [2] output address or DEFAULT, [3] record length, [4] onward
  // sector specs.
  if (tokens.size() < 5) FailScript("Error> REVERSE_FLASH command incomplete");
  SectorList selection = GetAppSettings().GetSectorList();
  ParseSectorRanges(TokensFrom(tokens, 4), selection.sectors);
  std::uint32_t outputAddress = 0;
  // DEFAULT takes the address of the lowest-indexed selected sector; with specs "3-5", output
  // starts at sector 3's address.
  if (IsDefault(tokens[2])) {
    const SectorEntry* first = nullptr;
    for (const auto& sector : selection.sectors) {
      if (sector.selected) {
        first = &sector;
        break;
      }
    }
    // Reached when the specs select nothing, for example a name that matches no sector.
    if (!first) FailScript("Error> no sectors selected for reverse flashing");
    outputAddress = first->address;
  } else {
    outputAddress = ScriptUnsignedNumber(tokens[2]);
  }
  const std::uint8_t recordLength = RecordLength(tokens[3], APP_INT_REVERSE_FLASH_RECORD_LENGTH);
  RegionListPtr regions = MakeRegionList();
  MergeSelectedSectors(*regions, selection);
  auto payload = std::make_unique<ReadBackPayload>();
  payload->outputAddress = outputAddress;
  // Reading starts at the first merged region, or 0 when there is none.
  payload->readBaseAddress = regions->Empty() ? 0 : (*regions)[0].address;
  payload->recordLength = recordLength;
  payload->outputFileName = tokens[1];
  payload->regions = std::move(regions);
  // The options are built from this line's selection, so the job carries these sectors and not
  // those in the settings.
  payload->options = *CopySettingsOptions(selection);
  QueueScriptJob(WM_REVERSE_FLASH, std::move(payload), DeviceByProtocol());
}

void CScriptInterpreter::OnOrvixFlash(const ScriptTokens& tokens) {
  RequireRs232("Error> Orvix Flash is only available in RS232 mode");
  if (tokens.size() < 2) FailScript("Error> ORVIX_FLASH command missing filename");
  QueueScriptJob(WM_ORVIX_FLASH, FilePayload(tokens[1]), SelectedSerialDevice());
}

void CScriptInterpreter::OnOrvixErase(const ScriptTokens&) {
  RequireRs232("Error> Orvix Erase is only available in RS232 mode");
  QueueScriptJob(WM_ORVIX_ERASE, SettingsOptions(), SelectedSerialDevice());
}

void CScriptInterpreter::OnOrvixReverseFlash(const ScriptTokens& tokens) {
  RequireRs232("Error> Orvix Reverse Flash is only available in RS232 mode");
  // Token layout: [1] output file, [2] begin, [3] end (inclusive), [4] record length; the record
  // length is checked before the addresses.
  if (tokens.size() < 5) FailScript("Error> ORVIX_REVERSE_FLASH command incomplete");
  const std::uint8_t recordLength = RecordLength(tokens[4], APP_INT_ORVIX_RECORD_LENGTH);
  const std::uint32_t begin = ScriptUnsignedNumber(tokens[2]);
  const std::uint32_t end = ScriptUnsignedNumber(tokens[3]);
  if (end < begin) FailScript("Error> ORVIX_REVERSE_FLASH end address is below its begin address");
  RegionListPtr regions = MakeRegionList();
  // The end is inclusive: begin 0x1000 and end 0x1FFF give a length of 0x1000.
  regions->Add(begin, end - begin + 1);
  auto payload = std::make_unique<ReadBackPayload>();
  payload->outputAddress = begin;
  payload->readBaseAddress = begin;
  // The end address also travels in the payload's reserved field.
  payload->reserved = end;
  payload->recordLength = recordLength;
  payload->outputFileName = tokens[1];
  payload->regions = std::move(regions);
  payload->options = *SettingsOptions();
  QueueScriptJob(WM_ORVIX_REVERSE_FLASH, std::move(payload), SelectedSerialDevice());
}

void CScriptInterpreter::OnProgramMagicKey(const ScriptTokens&) {
  QueueScriptJob(WM_PROGRAM_MAGIC_KEY, SettingsOptions(), DeviceByProtocol());
}

void CScriptInterpreter::OnCommCheck(const ScriptTokens&) {
  QueueScriptJob(WM_COMM_CHECK, SettingsOptions(), DeviceByProtocol());
}

void CScriptInterpreter::OnResetTarget(const ScriptTokens&) {
  QueueScriptJob(WM_RESET_TARGET, SettingsOptions(), DeviceByProtocol());
}

void CScriptInterpreter::OnTerminateApp(const ScriptTokens&) {
  // Posted straight to the core thread rather than through QueueAcceptedJob, and marked
  // device-independent.
  auto request = std::make_unique<CJobRequest>(WM_SHUTDOWN, JobPayload(), 0, 1, 1);
  request->device = DEVICE_INDEPENDENT;
  PostToTarget<WM_QUEUE_JOB>(PT_CORE, std::move(request));
}

void CScriptInterpreter::OnDumpRam(const ScriptTokens& tokens) {
  // Only data-rate option 0 passes, which the message names as 115200 bps.
  if (!Rs232Selected() || GetAppSettings().GetIntParam(OPTION_DATA_RATE) != 0) {
    FailScript("Error> Ram dumps must be done using RS232 at 115200bps");
  }
  if (tokens.size() < 2) FailScript("Error> DUMP_RAM command incomplete");
  auto payload = std::make_unique<RamDumpPayload>();
  payload->outputFileName = tokens[1];
  payload->regions = MakeRegionList();
  payload->options = *SettingsOptions();
  QueueScriptJob(WM_RAM_DUMP, std::move(payload), SelectedSerialDevice());
}

// Every exception is caught here, including the script error from RequireAutoErase. A LineFailed
// event is posted instead, so the script goes on to its next line and no failure line is placed.
void CScriptInterpreter::OnFlashpackExtract(const ScriptTokens&) {
  try {
    RequireAutoErase();
    QueueQuietJob(WM_FLASHPACK_EXTRACT, SettingsOptions(), DeviceByProtocol());
  } catch (...) {
    PostRunEvent(RunEvent{RunEventKind::LineFailed});
  }
}

void CScriptInterpreter::OnFlashpackAdd(const ScriptTokens& tokens) {
  if (tokens.size() < 2) FailScript("Error> FLASHPACK_ADD command missing filename");
  // Like FLASH, the file name goes through ExpandShortcut.
  QueueQuietJob(WM_FLASHPACK_ADD, FilePayload(context_.ExpandShortcut(tokens[1])), DeviceByProtocol());
}

void CScriptInterpreter::OnFlashpackDelete(const ScriptTokens& tokens) {
  if (tokens.size() < 2) FailScript("Error> FLASHPACK_DELETE command missing flashpack number");
  auto payload = std::make_unique<FlashpackRemovePayload>();
  // Each token after the word is one pack number, read as signed and cut to 16 bits, so -1 becomes
  // 65535.
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    payload->packIndices.push_back(static_cast<std::uint16_t>(ScriptSignedNumber(tokens[i])));
  }
  payload->options = *SettingsOptions();
  QueueQuietJob(WM_FLASHPACK_REMOVE, std::move(payload), DeviceByProtocol());
}

// Quiet like the other pack jobs: it never asks the user.
void CScriptInterpreter::OnFlashpackUpdateFlash(const ScriptTokens&) {
  QueueQuietJob(WM_FLASHPACK_UPDATE_FLASH, SettingsOptions(), DeviceByProtocol());
}
