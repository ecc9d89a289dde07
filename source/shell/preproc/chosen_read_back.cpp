// The user's own Reverse Flash from the menu: the whole flash or chosen
// sectors, into a file the user names (never over a file without asking).

#include <algorithm>

#include "engine/core/app_settings.h"
#include "engine/core/job_payloads.h"
#include "engine/core/messages.h"
#include "engine/core/prompt_kind_table.h"
#include "engine/quillon_exception.h"
#include "shell/log/post_log_line.h"
#include "shell/preproc/preprocessing_thread.h"
#include "shell/requests/job_building.h"
#include "shell/requests/sector_merge.h"

namespace {

constexpr const char* kWholeFlashQuestion = "Read the whole flash, or choose the sectors to read?";
const QuestionButtons kWholeOrChosenButtons{"Read &Whole Flash", "&Choose Sectors", false};
constexpr const char* kNoSectorsLine = "Error> no sectors selected for reverse flashing";
constexpr const char* kNoProductLine = "Error> No product is selected";
constexpr const char* kDefaultFileName = "rev_flash.s19";

// True when at least one sector is marked; an empty list gives false.
bool AnySelected(const SectorList& selection) {
  return std::any_of(selection.sectors.begin(), selection.sectors.end(),
                     [](const SectorEntry& sector) { return sector.selected != 0; });
}

}  // namespace

// The dialog's answer lists the settings' sectors followed by the dialog's
// own copy of them with the user's choice: the second half is the choice.
SectorList ChosenReadBackSectors(const SectorList& answered) {
  SectorList chosen = answered;
  // With an odd count the extra entry stays in the kept half: 5 entries drop 2 and keep 3.
  const auto half = static_cast<std::ptrdiff_t>(answered.sectors.size() / 2);
  chosen.sectors.erase(chosen.sectors.begin(), chosen.sectors.begin() + half);
  return chosen;
}

std::optional<ChosenReadBack> CPreProcessingThread::AskWhatToRead() {
  SectorList selection = SettingsSectorSelection();
  // An empty selection from the settings is logged as no product being selected, and the throw
  // ends in the caller's error prompt.
  if (selection.sectors.empty()) {
    PostLogLine(kNoProductLine);
    throw QUILLON_ERROR;
  }
  const int whole = services_.dialogs->AskYesNoCancel(kWholeFlashQuestion, kWholeOrChosenButtons);
  // Yes reads the whole flash: every sector is marked, and the output starts at the first sector's
  // address, which the empty check above ensures exists.
  if (whole == kAnswerYes) {
    for (SectorEntry& sector : selection.sectors) sector.selected = 1;
    const auto recordLength =
        static_cast<std::uint8_t>(GetAppSettings().GetAppInt(APP_INT_REVERSE_FLASH_RECORD_LENGTH));
    return ChosenReadBack{selection, selection.sectors.front().address, recordLength};
  }
  // Only No goes on to the sector dialog; Cancel or any other answer ends with nothing to read.
  if (whole != kAnswerNo) return std::nullopt;
  auto answeredRecord = std::make_shared<ReadBackPayload>();
  const int answer = asker_->AskAndWait(PROMPT_REVERSE_FLASH_SECTORS, answeredRecord);
  // Abort throws so that the error prompt shows; a plain cancel returns nothing.
  if (answer == kAnswerAbort) throw QUILLON_ERROR;
  if (answer != kAnswerOk) return std::nullopt;
  const ReadBackPayload& answered = *answeredRecord;
  SectorList chosen = ChosenReadBackSectors(answered.options.GetSectorList());
  // A choice with no sector marked is refused before the save dialog opens.
  if (!AnySelected(chosen)) {
    PostLogLine(kNoSectorsLine);
    throw QUILLON_ERROR;
  }
  return ChosenReadBack{std::move(chosen), answered.outputAddress, answered.recordLength};
}

void CPreProcessingThread::OnChosenReverseFlash() {
  std::optional<ChosenReadBack> what = AskWhatToRead();
  // Nothing chosen means no save dialog and no job.
  if (!what) return;
  auto path = SaveFileDialog({"s19", kDefaultFileName, kReadBackFileFilter, "Save reverse flash as ...", true});
  if (!path) return;
  auto payload = std::make_unique<ReadBackPayload>();
  payload->regions = MakeRegionList();
  MergeSelectedSectors(*payload->regions, what->sectors);
  payload->outputAddress = what->outputAddress;
  // The read base is the first merged region's address, while the output address is the one the
  // user chose.
  payload->readBaseAddress = (*payload->regions)[0].address;
  payload->reserved = 0;
  payload->recordLength = what->recordLength;
  payload->outputFileName = *path;
  payload->options = *CopySettingsOptions(what->sectors);
  QueueJobRequest(MakeJobRequest(WM_REVERSE_FLASH, std::move(payload), DeviceByProtocol()));
}
