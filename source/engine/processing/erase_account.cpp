/*
 * Records, for each sector of the product's sector list, where the job erases it and where its
 * image bytes fall in the write order, then turns the job's progress counters into log sentences.
 * The constructor builds one SectorWork per sector, marks each sector's place in the erase list
 * and, for a flash, spreads the image over the sectors through AddImage. Progress only ever raises
 * its counters, so late or repeated events never move them back. ErasingLine, UnwrittenLine and
 * StoppedLine only read this state. StoppedLine asks ErasedAtStop and WrittenAtStop about every
 * sector and groups the sectors that share an outcome into one clause each.
 */
#include "engine/processing/erase_account.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/core/device_event.h"
#include "engine/core/kernel_error_code.h"

namespace {

// As a firstByte it means "no data seen yet", so the std::min in AddImage takes the first real
// offset. As written_ it is larger than any endByte, so every sector with data counts as reached.
constexpr std::uint64_t kNoByte = std::numeric_limits<std::uint64_t>::max();

// "a", "a and b", "a, b and c".
std::string Joined(const std::vector<std::string>& parts) {
  // For {"a", "b", "c"}, i=1 adds ", " and i=2, the last part, adds " and ". A single part comes
  // back alone, and an empty list gives an empty string.
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

// Sectors that share what happened to them, in the order they first appear.
struct SectorGroup {
  std::string what;  // "erased and not written"
  std::vector<std::size_t> indices;
};

// The linear search keeps the groups in the order their outcome first appears. A group's indices
// follow the order of work_, which is ascending.
void AddToGroup(std::vector<SectorGroup>& groups, const std::string& what, std::size_t index) {
  for (SectorGroup& group : groups) {
    if (group.what == what) {
      group.indices.push_back(index);
      return;
    }
  }
  groups.push_back({what, {index}});
}

// "sector 8 was erased", "sectors 16-17 were erased".
std::string GroupClause(const SectorGroup& group) {
  // The verb agrees with the number of indices, so one sector reads "sector 8 was erased".
  return SectorNumbers(group.indices) + (group.indices.size() == 1 ? " was " : " were ") + group.what;
}

}  // namespace

// Works on a sorted copy with duplicates removed, then walks runs of consecutive numbers. Example
// {17, 8, 16, 8}: sorted and made unique it is {8, 16, 17}, giving "sectors 8, 16-17". {8, 8}
// becomes {8} and reads "sector 8", because the singular is chosen after duplicates go.
std::string SectorNumbers(const std::vector<std::size_t>& indices) {
  std::vector<std::size_t> sorted = indices;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::string text = sorted.size() == 1 ? "sector " : "sectors ";
  // i is advanced inside the loop to one past the end of each run, so each number is visited once.
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t last = i;
    while (last + 1 < sorted.size() && sorted[last + 1] == sorted[last] + 1) ++last;
    if (i > 0) text += ", ";
    text += std::to_string(sorted[i]);
    if (last > i) text += "-" + std::to_string(sorted[last]);
    i = last + 1;
  }
  return text;
}

EraseAccount::EraseAccount(Kind kind, const SectorList& sectors, const CRegionList& eraseList, const CRegionList* image)
    : kind_(kind), eraseCount_(eraseList.Count()) {
  // work_ is sized to the sector list, so a sector's index is also its place in work_.
  work_.resize(sectors.sectors.size());
  for (std::size_t i = 0; i < work_.size(); ++i) {
    work_[i].index = i;
    work_[i].name = sectors.sectors[i].name;
    work_[i].firstByte = kNoByte;
  }
  // For each erase-list entry, the first sector whose start address matches exactly gets that
  // position. A sector listed twice keeps its earliest position, and an entry that starts no
  // sector is passed over.
  for (std::size_t position = 0; position < eraseList.Count(); ++position) {
    const std::uint32_t address = eraseList[position].address;
    for (std::size_t i = 0; i < sectors.sectors.size(); ++i) {
      if (sectors.sectors[i].address != address) continue;
      if (work_[i].erasePosition < 0) work_[i].erasePosition = static_cast<int>(position);
      break;
    }
  }
  // An erase writes nothing, so its sectors keep dataBytes 0 and no byte span.
  if (image && kind != Kind::Erase) AddImage(sectors, *image);
}

void EraseAccount::AddImage(const SectorList& sectors, const CRegionList& image) {
  // The order the bytes go out in: the plain flash writes the regions as
  // listed, the smart flash streams them in address order.
  std::vector<ImageRegion> order(image.begin(), image.end());
  if (kind_ == Kind::SmartFlash) {
    std::stable_sort(order.begin(), order.end(),
                     [](const ImageRegion& a, const ImageRegion& b) { return a.address < b.address; });
  }
  // offset counts the bytes of all earlier regions in write order, so firstByte and endByte are
  // positions in the outgoing byte stream and compare directly with written_. Example: a first
  // region at 0x1000 of 0x800 bytes covering a sector at 0x1000 of 0x400 bytes gives that sector
  // dataBytes 0x400, firstByte 0 and endByte 0x400.
  std::uint64_t offset = 0;
  for (const ImageRegion& region : order) {
    // The sum is taken in 64 bits, so a region ending at the top of the 32-bit address space does
    // not wrap.
    const std::uint64_t regionEnd = std::uint64_t{region.address} + region.length;
    for (std::size_t i = 0; i < sectors.sectors.size(); ++i) {
      const SectorEntry& sector = sectors.sectors[i];
      const std::uint64_t sectorEnd = std::uint64_t{sector.address} + sector.size;
      const std::uint64_t from = std::max<std::uint64_t>(sector.address, region.address);
      const std::uint64_t to = std::min(sectorEnd, regionEnd);
      // The overlap is empty, so this region puts no bytes in this sector.
      if (from >= to) continue;
      SectorWork& work = work_[i];
      work.dataBytes += to - from;
      // A sector touched by several regions keeps the smallest start and the largest end over all
      // of them, so its span can include bytes of other sectors written in between.
      work.firstByte = std::min(work.firstByte, offset + (from - region.address));
      work.endByte = std::max(work.endByte, offset + (to - region.address));
    }
    offset += region.length;
  }
}

std::string EraseAccount::ErasingLine() const {
  std::vector<std::size_t> erased;
  std::vector<std::string> names;
  // Walks the erase positions in order. The sector numbers get sorted later, but the allocation
  // names keep erase order, each name listed once.
  for (std::size_t position = 0; position < eraseCount_; ++position) {
    for (const SectorWork& work : work_) {
      if (work.erasePosition != static_cast<int>(position)) continue;
      erased.push_back(work.index);
      if (!work.name.empty() && std::find(names.begin(), names.end(), work.name) == names.end())
        names.push_back(work.name);
    }
  }
  // No sector of the list matched an erase entry.
  if (erased.empty()) return {};
  std::string line = "Erasing " + SectorNumbers(erased);
  if (!names.empty()) {
    line += " (";
    for (std::size_t i = 0; i < names.size(); ++i) line += (i > 0 ? ", " : "") + names[i];
    line += ")";
  }
  return line;
}

void EraseAccount::Progress(std::int32_t eventCode, std::int64_t done) {
  // A negative count is taken as 0.
  const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(0, done));
  switch (eventCode) {
    case EVENT_FLASH_ERASE_PROGRESS:
      eraseBegun_ = true;
      // std::max keeps an answer count that arrives late from lowering the count.
      eraseAnswered_ = std::max(eraseAnswered_, static_cast<std::size_t>(count));
      break;
    // The count plus one is stored, so an event with done 2 makes eraseSent_ 3 and counts that
    // request as sent.
    case EVENT_SMART_FLASH_ERASING: eraseSent_ = std::max(eraseSent_, static_cast<std::size_t>(count) + 1); break;
    case EVENT_FLASH_PROGRESS:
    case EVENT_SMART_FLASH_STREAMING:
      writing_ = true;
      written_ = std::max(written_, count);
      break;
    case EVENT_SMART_FLASH_PROGRESS:
      // The kernel writes what it was handed: every byte has gone out.
      writing_ = true;
      // Any sector with data now ends at or below written_.
      written_ = kNoByte;
      break;
    default: break;
  }
}

std::string EraseAccount::UnwrittenLine() const {
  // An erase has no image, so there are no unwritten sectors to report.
  if (kind_ == Kind::Erase) return {};
  std::vector<std::size_t> blank;
  for (const SectorWork& work : work_) {
    // A sector that is erased but holds no image bytes is left blank by the job.
    if (work.erasePosition >= 0 && work.dataBytes == 0) blank.push_back(work.index);
  }
  if (blank.empty()) return {};
  std::string line = SectorNumbers(blank);
  // SectorNumbers starts with a lower-case "sector", and this turns it into the start of a
  // sentence.
  line[0] = 'S';
  return line + (blank.size() == 1 ? " was erased and not written: the image holds no data for it"
                                   : " were erased and not written: the image holds no data for them");
}

EraseAccount::Erased EraseAccount::ErasedAtStop(const SectorWork& work, bool cancelled, bool linkFailed) const {
  // A sector outside the erase list is never erased by the job.
  if (work.erasePosition < 0) return Erased::No;
  const auto position = static_cast<std::size_t>(work.erasePosition);
  if (kind_ == Kind::SmartFlash) {
    // The kernel erases the requests it was sent in turn, but no reply says
    // how far it came.
    if (position >= eraseSent_) return Erased::No;
    // Data going out for this sector proves its erase is done. Otherwise the erase may or may not
    // have run, since no reply reports it.
    return WrittenAtStop(work) == Written::Partly || WrittenAtStop(work) == Written::FullOrPart ? Erased::Yes
                                                                                                : Erased::Maybe;
  }
  if (writing_) return Erased::Yes;  // the writes begin once every erase is answered
  // Example with eraseAnswered_ 3: positions 0 and 1 are Yes. Position 2 is Yes after a cancel or
  // a link failure and Maybe otherwise. Position 3 is Maybe only when the link failed after
  // erasing had begun. Anything later is No.
  if (position + 1 < eraseAnswered_) return Erased::Yes;
  if (position + 1 == eraseAnswered_) {
    // A cancel lets the current erase finish; a radio that refused it may
    // have erased it in part. A link that failed broke off the next one.
    return cancelled || linkFailed ? Erased::Yes : Erased::Maybe;
  }
  // The erase of this one had been sent when the link failed.
  if (position == eraseAnswered_ && eraseBegun_ && linkFailed) return Erased::Maybe;
  return Erased::No;
}

EraseAccount::Written EraseAccount::WrittenAtStop(const SectorWork& work) const {
  // NoData is checked first, so a sector without image bytes never reads as partly written.
  if (work.dataBytes == 0) return Written::NoData;
  // Example: with firstByte 0x400 and endByte 0x800, a written_ of 0x400 gives No, 0x600 gives
  // Partly and 0x800 gives Full.
  if (!writing_ || written_ <= work.firstByte) return Written::No;
  if (written_ < work.endByte) return Written::Partly;
  // What the smart flash handed over may still wait in the kernel's buffer.
  return kind_ == Kind::SmartFlash ? Written::FullOrPart : Written::Full;
}

std::string EraseAccount::Verb() const {
  switch (kind_) {
    case Kind::Flash: return "Flash";
    case Kind::SmartFlash: return "Smart Flash";
    case Kind::Erase: return "Erase";
  }
  // Reached only by a Kind value outside the three cases.
  return "Flash";
}

std::string EraseAccount::StoppedLine(bool cancelled, int errorCode) const {
  // Only error codes inside the link-error range count as a broken link, and never on a cancel.
  // That choice changes the Yes/Maybe result for the sector being erased.
  const bool linkFailed =
      !cancelled && errorCode >= LINK_ERROR_REPLY_TIMEOUT && errorCode <= LINK_ERROR_USB_UNKNOWN_ERROR;
  std::vector<SectorGroup> groups;
  bool changed = false;
  for (const SectorWork& work : work_) {
    const Erased erased = ErasedAtStop(work, cancelled, linkFailed);
    const Written written = WrittenAtStop(work);
    const bool erases = work.erasePosition >= 0;
    std::string what;
    // A sector the job meant to erase but never reached gets its own clause. That clause alone
    // does not count as a change to the radio.
    if (erases && erased == Erased::No) {
      what = "not erased";
    } else if (kind_ == Kind::Erase) {
      // In an erase, sectors outside the erase list get no clause.
      if (erases) what = erased == Erased::Yes ? "erased" : "erased in part or in full";
    } else {
      std::string how;
      switch (written) {
        case Written::NoData:
        case Written::No: how = "not written"; break;
        case Written::Partly: how = "only partly written"; break;
        case Written::FullOrPart: how = "written in part or in full"; break;
        case Written::Full: how = "written in full"; break;
      }
      // A sector outside the erase list is reported only when some of its data went out.
      if (erases) {
        what = (erased == Erased::Yes ? "erased and " : "erased in part or in full and ") + how;
      } else if (written != Written::NoData && written != Written::No) {
        what = how + " (not erased)";
      }
    }
    if (what.empty()) continue;
    if (what != "not erased") changed = true;
    AddToGroup(groups, what, work.index);
  }
  const std::string ended = Verb() + (cancelled ? " cancelled" : " failed");
  // Either no clause was found or every clause was "not erased".
  if (!changed) return ended + " before any sector was erased or written: the radio is unchanged";
  std::vector<std::string> clauses;
  for (const SectorGroup& group : groups) clauses.push_back(GroupClause(group));
  // Example: "Flash cancelled: sector 8 was erased and only partly written and sectors 16-17 were
  // erased and not written".
  return ended + ": " + Joined(clauses);
}
