/*
 * Tests job payloads and how FanOutJobRequest spreads one request over several devices. A
 * JobPayload holds one record whose kind is fixed per job code, and Get<T>, Options and
 * PayloadFitsJob read it. With several devices, the first entry takes the original record and the
 * others get deep copies with fresh region buffers, while read-back and RAM-dump output names get
 * a per-device suffix. With one device the entry takes the payload unchanged, and with none
 * nothing moves. Buffers are counted through a registry, so the tests can prove that destroying or
 * freeing entries releases each buffer exactly once.
 */
#include "engine/core/job_payload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "counting_registry.h"
#include "engine/core/job_queue_entry.h"
#include "engine/core/job_request.h"
#include "engine/core/messages.h"

namespace {

TEST(JobPayloadKinds, OneKindPerJobCode) {
  struct Case {
    std::uint32_t code;
    JobPayloadKind kind;
  } cases[] = {
      {WM_FLASH, JobPayloadKind::File},
      {WM_FLASHPACK_EXTRACT_ADD_FLASH, JobPayloadKind::File},
      {WM_FLASHPACK_ADD, JobPayloadKind::File},
      {WM_ORVIX_FLASH, JobPayloadKind::File},
      {WM_RALIX_FLASH_FILE, JobPayloadKind::File},
      {WM_ERASE, JobPayloadKind::Options},
      {WM_ORVIX_ERASE, JobPayloadKind::Options},
      {WM_FLASHPACK_EXTRACT, JobPayloadKind::Options},
      {WM_FLASHPACK_UPDATE_FLASH, JobPayloadKind::Options},
      {WM_PROGRAM_MAGIC_KEY, JobPayloadKind::Options},
      {WM_COMM_CHECK, JobPayloadKind::Options},
      {WM_RESET_TARGET, JobPayloadKind::Options},
      {WM_RALIX_FORMAT, JobPayloadKind::Options},
      {WM_REVERSE_FLASH, JobPayloadKind::ReadBack},
      {WM_ORVIX_REVERSE_FLASH, JobPayloadKind::ReadBack},
      {WM_FLASHPACK_REMOVE, JobPayloadKind::FlashpackRemove},
      {WM_CUSTOM_COMMAND, JobPayloadKind::CustomCommand},
      {WM_RAM_DUMP, JobPayloadKind::RamDump},
      {WM_REMOTE_FILE_TRANSFER, JobPayloadKind::FileTransfer},
      {WM_DELETE_FILE, JobPayloadKind::FileName},
      {WM_SHUTDOWN, JobPayloadKind::None},
      {WM_LOG_LINE, JobPayloadKind::None},
  };
  // Codes with nothing to carry, such as WM_SHUTDOWN, and non-job codes, such as WM_LOG_LINE, both
  // map to None.
  for (const auto& c : cases) EXPECT_EQ(PayloadKindOfJob(c.code), c.kind) << std::hex << c.code;
  // Payload kind and job status are separate: WM_SHUTDOWN carries None yet is a job, while
  // WM_QUEUE_JOB and WM_RUN_SCRIPT_FILE are not jobs.
  EXPECT_TRUE(IsJobCode(WM_SHUTDOWN));
  EXPECT_TRUE(IsJobCode(WM_RAM_DUMP));
  EXPECT_FALSE(IsJobCode(WM_QUEUE_JOB));
  EXPECT_FALSE(IsJobCode(WM_RUN_SCRIPT_FILE));
}

TEST(JobPayload, HoldsOneKindAndGivesItsOptions) {
  auto read = std::make_unique<ReadBackPayload>();
  read->options.SetIntParam(OPTION_SERIAL_PORT, 3);
  // The payload takes ownership of the moved-in record.
  JobPayload payload(std::move(read));
  EXPECT_EQ(payload.Kind(), JobPayloadKind::ReadBack);
  // PayloadFitsJob compares the held kind with the kind the code expects, so a read-back record
  // fits WM_REVERSE_FLASH but not WM_FLASH.
  EXPECT_TRUE(PayloadFitsJob(WM_REVERSE_FLASH, payload));
  EXPECT_FALSE(PayloadFitsJob(WM_FLASH, payload));
  // Get<T> returns null when the held record is another type.
  EXPECT_EQ(payload.Get<FileJobPayload>(), nullptr);
  ASSERT_NE(payload.Options(), nullptr);
  // Options reaches the options inside a composite record, carrying the port set before the move.
  EXPECT_EQ(payload.Options()->GetIntParam(OPTION_SERIAL_PORT), 3);
  // Wrapping a null pointer gives an empty payload, and a bare string record has no options.
  EXPECT_TRUE(JobPayload(std::unique_ptr<CJobOptions>()).Empty());
  EXPECT_EQ(JobPayload(std::make_unique<std::string>("x")).Options(), nullptr);
}

// The record a payload holds, by its address.
const void* RecordOf(const JobPayload& payload) {
  // Records without options are identified by their own address. Every other record is identified
  // by the address of its options, which each copy holds separately.
  if (auto* transfer = payload.Get<FileTransferRequest>()) return transfer;
  if (auto* name = payload.Get<std::string>()) return name;
  return payload.Options();
}

// A fixture that builds one request of every payload kind with region lists
// whose buffers are registry buffers.
class FanOut : public ::testing::Test {
 protected:
  // Options that differ only in serial port, so each copy can be traced back by its port.
  static CJobOptions OptionsWithPort(int port) {
    CJobOptions options;
    options.SetIntParam(OPTION_SERIAL_PORT, port);
    return options;
  }

  // Builds a WM_REVERSE_FLASH request with two filled regions and port 5. The trailing 0, 1, 1 are
  // flag B, flag A and interactive, in the order the JobRequest test below pins.
  static std::unique_ptr<CJobRequest> ReadBackRequest() {
    auto p = std::make_unique<ReadBackPayload>();
    p->outputAddress = 0x100;
    p->readBaseAddress = 0x200;
    p->recordLength = 21;
    p->outputFileName = "read.s19";
    p->regions = MakeFilledList(2);
    p->options = OptionsWithPort(5);
    return std::make_unique<CJobRequest>(WM_REVERSE_FLASH, std::move(p), 0, 1, 1);
  }

  // Lives for one test and counts how region buffers are allocated and freed, so leaks and double
  // frees show in Outstanding and FreesOf.
  CountingRegistry counting;
  // Three USB devices; the entries come back in this order.
  const std::vector<DeviceNumber> threeUsb{0, 4, 9};
};

TEST_F(FanOut, ThreeUsbDevicesGetThreeIndependentReadLists) {
  auto requestPtr = ReadBackRequest();
  CJobRequest& request = *requestPtr;
  // The first buffer's address, kept to show later that entry 0 holds the original rather than a
  // copy.
  const std::uint8_t* original = request.payload.Get<ReadBackPayload>()->regions->begin()->buffer;
  // 17 is the sequence number stamped on every entry.
  auto entries = FanOutJobRequest(request, threeUsb, 17);
  ASSERT_EQ(entries.size(), 3u);
  // With several devices the request gives up its payload entirely.
  EXPECT_TRUE(request.payload.Empty());

  std::set<const std::uint8_t*> buffers;
  std::set<const void*> lists, options;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = *entries[i];
    EXPECT_EQ(e.device, threeUsb[i]);
    EXPECT_EQ(e.sequenceNumber, 17);
    EXPECT_EQ(e.jobCode, WM_REVERSE_FLASH);
    auto* p = e.payload.Get<ReadBackPayload>();
    ASSERT_NE(p, nullptr);
    // Each radio's read-back goes to a file of its own.
    EXPECT_EQ(p->outputFileName, "read_" + GetDeviceName(threeUsb[i]) + ".s19");
    EXPECT_EQ(p->outputAddress, 0x100u);
    EXPECT_EQ(p->readBaseAddress, 0x200u);
    EXPECT_EQ(p->recordLength, 21);
    EXPECT_EQ(p->options.GetIntParam(OPTION_SERIAL_PORT), 5);
    ASSERT_EQ(p->regions->Count(), 2u);
    lists.insert(p->regions.get());
    options.insert(&p->options);
    for (const auto& region : *p->regions) {
      EXPECT_TRUE(buffers.insert(region.buffer).second) << "a read buffer is shared";
      // A reference count of one means no buffer is shared through the registry.
      EXPECT_EQ(GetBufferRegistry().ReferenceCount(region.buffer), 1);
      // Compares the first 16 bytes with the same-position region of entry 0. The index is this
      // region's offset from the start of its own list.
      EXPECT_EQ(std::memcmp(
                    region.buffer,
                    (*entries[0]->payload.Get<ReadBackPayload>()->regions)[&region - &*p->regions->begin()].buffer, 16),
                0);
    }
  }
  EXPECT_EQ(lists.size(), 3u);
  EXPECT_EQ(options.size(), 3u);
  // Entry 0 keeps the original buffers, and entries 1 and 2 hold new ones.
  EXPECT_EQ(entries[0]->payload.Get<ReadBackPayload>()->regions->begin()->buffer, original);

  // A radio writing into its read list never shows in another's.
  entries[1]->payload.Get<ReadBackPayload>()->regions->begin()->buffer[0] = 0xAB;
  EXPECT_NE(entries[2]->payload.Get<ReadBackPayload>()->regions->begin()->buffer[0], 0xAB);

  // Freeing all three frees every buffer exactly once and leaves nothing.
  for (auto& e : entries) FreeJobPayload(e->jobCode, e->payload);
  // Two regions times three entries gives six frees, each buffer freed once, including the
  // originals.
  EXPECT_EQ(counting.TotalFrees(), 6);
  for (const auto* b : buffers) EXPECT_EQ(counting.FreesOf(b), 1);
  EXPECT_EQ(counting.Outstanding(), 0u);
}

TEST_F(FanOut, EveryPayloadKindIsCopiedDeeply) {
  std::vector<std::unique_ptr<CJobRequest>> requests;
  // Requests here are built from only a code and a payload.
  auto add = [&](std::uint32_t code, JobPayload payload) {
    requests.push_back(std::make_unique<CJobRequest>(code, std::move(payload)));
  };
  {
    auto p = std::make_unique<FileJobPayload>();
    p->imageFileName = "image.s19";
    p->options = OptionsWithPort(1);
    p->loadedImage = MakeFilledList(1);
    add(WM_FLASH, std::move(p));
  }
  add(WM_ERASE, std::make_unique<CJobOptions>(OptionsWithPort(2)));
  add(WM_FLASHPACK_EXTRACT, std::make_unique<CJobOptions>(OptionsWithPort(2)));
  requests.push_back(ReadBackRequest());
  {
    auto p = std::make_unique<FlashpackRemovePayload>();
    p->packIndices = {1, 3};
    add(WM_FLASHPACK_REMOVE, std::move(p));
  }
  {
    auto p = std::make_unique<CustomCommandPayload>();
    p->label = "Read version";
    p->command[0] = 0x03;
    p->command[1] = 0x84;
    p->commandLength = 2;
    p->flags = CustomCommandPayload::kNoResponse;
    p->regions = MakeFilledList(1);
    add(WM_CUSTOM_COMMAND, std::move(p));
  }
  {
    auto p = std::make_unique<RamDumpPayload>();
    p->outputFileName = "dump.ram";
    p->regions = MakeFilledList(3);
    add(WM_RAM_DUMP, std::move(p));
  }
  add(WM_REMOTE_FILE_TRANSFER,
      std::make_unique<FileTransferRequest>(FileTransferRequest{"f.bin", "127.0.0.1", 5000, 1, 1}));
  add(WM_DELETE_FILE, std::make_unique<std::string>("old.s19"));
  // WM_SHUTDOWN carries an empty payload, which fans out to empty entries.
  add(WM_SHUTDOWN, JobPayload());
  // Buffers alive before any fan-out; each will exist three times over.
  const std::size_t allocated = counting.Outstanding();

  for (auto& request : requests) {
    const JobPayloadKind kind = request->payload.Kind();
    // entries is destroyed at the end of each pass, which frees the copies and the original held
    // by entry 0.
    auto entries = FanOutJobRequest(*request, threeUsb, 3);
    ASSERT_EQ(entries.size(), 3u);
    std::set<const void*> records;
    for (const auto& e : entries) {
      EXPECT_EQ(e->payload.Kind(), kind);
      EXPECT_TRUE(PayloadFitsJob(e->jobCode, e->payload)) << std::hex << e->jobCode;
      // A None payload has no record to compare.
      if (kind == JobPayloadKind::None) continue;
      // Distinct addresses show that no two entries share a record.
      EXPECT_TRUE(records.insert(RecordOf(e->payload)).second);
    }
    if (auto* t = entries[2]->payload.Get<FileTransferRequest>()) {
      EXPECT_EQ(t->peerAddress, "127.0.0.1");
    }
    if (auto* s = entries[2]->payload.Get<std::string>()) {
      EXPECT_EQ(*s, "old.s19");
    }
    if (auto* c = entries[2]->payload.Get<CustomCommandPayload>()) {
      EXPECT_EQ(c->label, "Read version");
      EXPECT_EQ(c->commandLength, 2u);
      EXPECT_EQ(c->command[1], 0x84);
      EXPECT_EQ(c->flags, 1u);
      // Custom-command region lists are copied too, not shared between entries.
      EXPECT_NE(c->regions.get(), entries[0]->payload.Get<CustomCommandPayload>()->regions.get());
    }
    if (auto* f = entries[2]->payload.Get<FileJobPayload>()) {
      EXPECT_EQ(f->imageFileName, "image.s19");
      ASSERT_TRUE(f->loadedImage);
      EXPECT_NE(f->loadedImage->begin()->buffer,
                entries[0]->payload.Get<FileJobPayload>()->loadedImage->begin()->buffer);
    }
    if (auto* r = entries[1]->payload.Get<FlashpackRemovePayload>()) {
      EXPECT_EQ(r->packIndices, (std::vector<std::uint16_t>{1, 3}));
    }
  }
  // The entries went with each pass: every original buffer and its two
  // copies were freed once, and nothing is left.
  EXPECT_EQ(counting.Outstanding(), 0u);
  // 1 + 1 + 2 + 3 region buffers from the flash, custom-command, read-back and RAM-dump requests
  // make 7 allocated, so 21 frees: each original and its two copies.
  EXPECT_EQ(counting.TotalFrees(), static_cast<int>(allocated * 3));
}

TEST_F(FanOut, ASingleDeviceTakesThePayloadItselfAndNoDeviceFreesIt) {
  auto request = ReadBackRequest();
  const ReadBackPayload* original = request->payload.Get<ReadBackPayload>();
  // Device 130 is a serial device (COM4), and the single-device path hands over the record itself.
  auto one = FanOutJobRequest(*request, {130}, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->payload.Get<ReadBackPayload>(), original);
  // With one device the output name stays as given, without a suffix.
  EXPECT_EQ(original->outputFileName, "read.s19");  // one device keeps the name as given
  // A new entry starts ready, uncancelled and with no error.
  EXPECT_EQ(one[0]->state, ENTRY_READY);
  EXPECT_EQ(one[0]->cancel, 0);
  EXPECT_EQ(one[0]->error, nullptr);
  one.clear();
  // Clearing the vector destroys the entry, which frees the two region buffers.
  EXPECT_EQ(counting.TotalFrees(), 2);

  auto nobody = ReadBackRequest();
  // An empty device list gives no entries.
  EXPECT_TRUE(FanOutJobRequest(*nobody, {}, 2).empty());
  EXPECT_FALSE(nobody->payload.Empty());  // still the request's, freed with it
}

TEST_F(FanOut, TheSendersKeepAliveIsSharedByEveryCopyAndReleasedWithTheLast) {
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  auto p = std::make_unique<FileJobPayload>();
  p->imageFileName = "cp.s19";
  p->keepAlive = std::move(held);
  CJobRequest request(WM_FLASH, std::move(p));
  // keepAlive is a shared_ptr, so each copy adds an owner instead of duplicating the held object.
  auto entries = FanOutJobRequest(request, threeUsb, 4);
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& e : entries) {
    EXPECT_EQ(e->payload.Get<FileJobPayload>()->keepAlive.get(), watch.lock().get());
  }
  entries.pop_back();
  entries.pop_back();
  // Dropping two entries removes two owners, and the remaining entry still keeps the object alive.
  EXPECT_FALSE(watch.expired());
  FreeJobPayload(entries[0]->jobCode, entries[0]->payload);
  // FreeJobPayload on the last entry releases the last owner, so the weak pointer expires even
  // before the entry itself is destroyed.
  EXPECT_TRUE(watch.expired());
}

// Every field of every payload that writes or reads something reaches each
// device of a fan-out with the value the request gave (only the output file
// names differ, one per device).
TEST_F(FanOut, EveryFieldReachesEveryDevice) {
  CJobOptions options = OptionsWithPort(6);
  options.SetIntParam(OPTION_DATA_RATE, 2);
  options.SetIntParam(OPTION_ENABLE_SMART_FLASHING, 1);
  options.SetStringParam(OPTION_PRODUCT_TAG, "VEXA20");
  SectorList sectors;
  sectors.sectors = {{0x0, 0x10000, "CODE", 1}, {0x10000, 0x10000, "CODEPLUG", 0}};
  sectors.magicKeyPartition = "ALWAYS";
  sectors.processorName = "HARROW";
  options.SetSectorList(sectors);
  // Options match when the value sets, the sector list and the derived baud rate all agree.
  auto sameOptions = [&](const CJobOptions& copy) {
    return copy.CopyParams() == options.CopyParams() && copy.GetSectorList() == sectors &&
           copy.GetIntParam(OPTION_BAUD_RATE) == options.GetIntParam(OPTION_BAUD_RATE);
  };
  // Lists match when both exist, have the same count, and agree region by region in address,
  // length and bytes. A null list on either side is a mismatch.
  auto sameRegions = [](const RegionListPtr& a, const RegionListPtr& b) {
    if (!a || !b || a->Count() != b->Count()) return false;
    for (std::size_t i = 0; i < a->Count(); ++i) {
      if ((*a)[i].address != (*b)[i].address || (*a)[i].length != (*b)[i].length) return false;
      if (std::memcmp((*a)[i].buffer, (*b)[i].buffer, (*a)[i].length) != 0) return false;
    }
    return true;
  };

  auto readBack = std::make_unique<ReadBackPayload>();
  readBack->outputAddress = 0x1000000;
  readBack->readBaseAddress = 0x20000;
  // reserved and startsUpdateFlash get distinctive values, so a copy that dropped them would fail
  // below.
  readBack->reserved = 0x3FFFF;
  readBack->recordLength = 10;
  readBack->outputFileName = "gps.s19";
  readBack->regions = MakeFilledList(2);
  readBack->options = options;
  readBack->startsUpdateFlash = true;
  auto ramDump = std::make_unique<RamDumpPayload>();
  ramDump->outputFileName = "dump.ram";
  ramDump->regions = MakeFilledList(1);
  ramDump->options = options;
  auto custom = std::make_unique<CustomCommandPayload>();
  custom->label = "Read version";
  custom->command = {0x03, 0x84, 0x01};
  custom->commandLength = 3;
  custom->flags = CustomCommandPayload::kNoResponse;
  custom->options = options;
  custom->regions = MakeFilledList(1);
  auto remove = std::make_unique<FlashpackRemovePayload>();
  remove->packIndices = {2, 5};
  remove->options = options;
  auto file = std::make_unique<FileJobPayload>();
  file->imageFileName = "image.s19";
  file->options = options;
  file->loadedImage = MakeFilledList(2);
  file->keepAlive = std::make_shared<int>(1);
  file->finishedNote = "update complete";
  file->cancelledNote = "update cancelled";

  struct Case {
    std::uint32_t jobCode;
    JobPayload payload;
  };
  std::vector<Case> cases;
  // Each payload is moved into its case, and the request built in the loop takes it from there.
  cases.push_back({WM_ORVIX_REVERSE_FLASH, std::move(readBack)});
  cases.push_back({WM_RAM_DUMP, std::move(ramDump)});
  cases.push_back({WM_CUSTOM_COMMAND, std::move(custom)});
  cases.push_back({WM_FLASHPACK_REMOVE, std::move(remove)});
  cases.push_back({WM_FLASH, std::move(file)});
  for (auto& c : cases) {
    SCOPED_TRACE(c.jobCode);
    CJobRequest request(c.jobCode, std::move(c.payload));
    auto entries = FanOutJobRequest(request, threeUsb, 8);
    ASSERT_EQ(entries.size(), 3u);
    const JobPayload& first = entries[0]->payload;
    for (const auto& e : entries) {
      // Every kind in this list carries options, so each entry must expose them.
      ASSERT_NE(e->payload.Options(), nullptr);
      EXPECT_TRUE(sameOptions(*e->payload.Options()));
      if (auto* r = e->payload.Get<ReadBackPayload>()) {
        const auto* f = first.Get<ReadBackPayload>();
        EXPECT_EQ(r->outputAddress, 0x1000000u);
        EXPECT_EQ(r->readBaseAddress, 0x20000u);
        EXPECT_EQ(r->reserved, 0x3FFFFu);
        EXPECT_EQ(r->recordLength, 10);
        // The output name is suffixed per device; device 9, for example, gets gps_USB9.s19.
        EXPECT_EQ(r->outputFileName, "gps_" + GetDeviceName(e->device) + ".s19");
        EXPECT_TRUE(sameRegions(r->regions, f->regions));
        EXPECT_TRUE(r->startsUpdateFlash);
      }
      if (auto* d = e->payload.Get<RamDumpPayload>()) {
        EXPECT_EQ(d->outputFileName, "dump_" + GetDeviceName(e->device) + ".ram");
        EXPECT_TRUE(sameRegions(d->regions, first.Get<RamDumpPayload>()->regions));
      }
      if (auto* cc = e->payload.Get<CustomCommandPayload>()) {
        EXPECT_EQ(cc->label, "Read version");
        EXPECT_EQ(cc->command, first.Get<CustomCommandPayload>()->command);
        EXPECT_EQ(cc->commandLength, 3u);
        EXPECT_EQ(cc->flags, CustomCommandPayload::kNoResponse);
        EXPECT_TRUE(sameRegions(cc->regions, first.Get<CustomCommandPayload>()->regions));
      }
      if (auto* rm = e->payload.Get<FlashpackRemovePayload>()) {
        EXPECT_EQ(rm->packIndices, (std::vector<std::uint16_t>{2, 5}));
      }
      if (auto* fj = e->payload.Get<FileJobPayload>()) {
        const auto* f = first.Get<FileJobPayload>();
        EXPECT_EQ(fj->imageFileName, "image.s19");
        EXPECT_TRUE(sameRegions(fj->loadedImage, f->loadedImage));
        // keepAlive compares equal by pointer: the copies share it rather than copy it.
        EXPECT_EQ(fj->keepAlive, f->keepAlive);
        EXPECT_EQ(fj->finishedNote, "update complete");
        EXPECT_EQ(fj->cancelledNote, "update cancelled");
      }
    }
  }
}

TEST(JobRequest, ConstructorArgumentsInTheirOrder) {
  // Distinct values 1, 2, 3 show which constructor argument lands in which field.
  CJobRequest request(WM_COMM_CHECK, std::make_unique<CJobOptions>(), /*flag B*/ 1, /*flag A*/ 2,
                      /*interactive*/ 3);
  EXPECT_EQ(request.jobCode, WM_COMM_CHECK);
  EXPECT_EQ(request.senderFlagB, 1);
  EXPECT_EQ(request.senderFlagA, 2);
  EXPECT_EQ(request.interactive, 3);
  // A new request starts with no device assigned.
  EXPECT_EQ(request.device, DEVICE_UNASSIGNED);
}

}  // namespace
