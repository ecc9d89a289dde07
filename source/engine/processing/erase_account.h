#pragma once
// What a flash, smart flash or erase job does to each sector it touches:
// which sectors it erases (a touched allocation is erased whole, so more
// than the image covers), how far it came with erasing and writing as its
// progress events arrive, and at its end what it left behind. The starter
// builds it and logs the sectors to erase; the core thread feeds it the
// job's progress and logs its account when the job ends: the sectors that
// were erased and got no data, or after a cancel or a failure the sectors
// erased, partly written or untouched. Lives on the core thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/region_list.h"
#include "engine/core/sector_list.h"

class EraseAccount {
 public:
  enum class Kind { Flash, SmartFlash, Erase };

  // eraseList: the sectors the job erases, in the order it erases them;
  // image: what it writes afterwards (null for an erase).
  EraseAccount(Kind kind, const SectorList& sectors, const CRegionList& eraseList, const CRegionList* image);

  // "Erasing sectors 8, 16-17 (CODE)": the sectors and the allocations they
  // belong to; empty when the job erases nothing.
  std::string ErasingLine() const;

  // A progress event of the job (erase or write progress; others are ignored).
  void Progress(std::int32_t eventCode, std::int64_t done);

  // After the job ended well: "Sectors 16-17 were erased and not written:
  // the image holds no data for them"; empty when every erased sector got data.
  std::string UnwrittenLine() const;

  // After a cancel or a failure (errorCode: the failure's engine error),
  // what the radio was left with: "Flash cancelled: sector 8 was erased and
  // only partly written and sectors 16-17 were erased and not written".
  std::string StoppedLine(bool cancelled, int errorCode = 0) const;

 private:
  enum class Erased { No, Maybe, Yes };
  enum class Written { NoData, No, Partly, FullOrPart, Full };

  struct SectorWork {
    std::size_t index = 0;        // place in the product's sector list, as the sector dialogs and scripts number it
    std::string name;             // its allocation
    int erasePosition = -1;       // place in the erase list; -1 when the job does not erase it
    std::uint64_t dataBytes = 0;  // bytes of the image in the sector
    std::uint64_t firstByte = 0;  // of its data, counted along the write order
    std::uint64_t endByte = 0;
  };

  SectorWork* WorkFor(std::size_t index);
  void AddImage(const SectorList& sectors, const CRegionList& image);
  Erased ErasedAtStop(const SectorWork& work, bool cancelled, bool linkFailed) const;
  Written WrittenAtStop(const SectorWork& work) const;
  std::string Verb() const;

  Kind kind_;
  std::vector<SectorWork> work_;  // by sector index
  std::size_t eraseCount_ = 0;
  // Plain flash and erase: the erase requests before this one are answered.
  std::size_t eraseAnswered_ = 0;
  bool eraseBegun_ = false;
  // Smart flash: the erase requests sent (the kernel erases them in turn).
  std::size_t eraseSent_ = 0;
  bool writing_ = false;
  std::uint64_t written_ = 0;  // bytes written (plain) or handed to the kernel (smart), in write order
};

// "sector 8", "sectors 8, 16-17": the indices in ascending order, runs joined.
std::string SectorNumbers(const std::vector<std::size_t>& indices);
