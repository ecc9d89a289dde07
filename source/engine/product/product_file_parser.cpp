/*
 * Reads a product file token by token and either lists the product names in its headers or loads
 * one product's flash map. Next stores the current token's code, value, word flag and position in
 * members that all other methods inspect. ReadFirstProductName opens the file, and
 * ReadNextProductName walks through comma-separated names and skipped blocks. LoadProduct uses
 * both to find a tag, parses the body through record_, and checks flash totals before giving the
 * record to its caller. Fatal logs an error, closes the file and throws; Warn logs and parsing
 * goes on.
 */
#include "engine/product/product_file_parser.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "engine/core/log_line.h"
#include "engine/core/messages.h"
#include "engine/core/post_target.h"
#include "engine/product/ascii_text.h"
#include "engine/product/keyword_table.h"
#include "engine/product/product_parse_messages.h"
#include "engine/product/product_token.h"
#include "engine/quillon_exception.h"

namespace msg = product_messages;

namespace {

// Type given to a flash part whose header names none; FinishFlashHeader warns when it applies it.
constexpr const char* kDefaultFlashType = "NOR";
// Compared exactly, case included, with the flash type; parts of this type need a sector size or
// both units.
constexpr const char* kMSystemsType = "MSystems";

// Puts the arguments in place of the "%s" and "%d" conversions, in order.
std::string FormatText(const char* format, std::initializer_list<std::string> args) {
  // Arguments are already text, so a number must be converted before it is passed, even for a "%d"
  // conversion.
  std::string out;
  auto arg = args.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    // A conversion with no argument left is copied as written, and surplus arguments are dropped.
    // Example: FormatText("a %s b %d", {"x"}) gives "a x b %d".
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && arg != args.end()) {
      out += *arg++;
      // Steps onto the conversion letter; the loop's own increment then moves past it.
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Eight upper-case hex digits with leading zeros, e.g. 0x1F00 gives "00001F00"; the buffer holds
// exactly those digits plus the terminating NUL.
std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The file name printed in messages: the path after its last separator.
std::string FileNameOf(const std::string& path) {
  // Either separator counts, so "a/b\c.prd" gives "c.prd"; a path without one is returned whole.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Trace lines go straight to standard output, not through PostLogLine as Report's do.
void Trace(const std::string& line) { std::fputs(line.c_str(), stdout); }

}  // namespace

namespace {

// One parameter of a flash header: where its value goes and what is said
// when it is repeated or has a value of the wrong kind.
struct FlashParameter {
  // Token code that selects this row in ParseFlashParameter's search.
  int code;
  // Each row sets exactly one of number and word; ParseFlashParameter takes a non-null number to
  // mean that the value must be numeric.
  std::uint32_t CFlashRecord::*number;  // null for a word parameter
  std::string CFlashRecord::*word;      // null for a numeric parameter
  // Warning text used when the parameter is refused; the field keeps the value taken first.
  const char* repeated;
  // Fatal text used when the value token is of the wrong kind.
  const char* wrongValue;
};

// Indexes both kFlashParameters and a flash header's given marks; kFlashGivenCount sizes both.
enum FlashGiven {
  kGivenSize,
  kGivenSectorSize,
  kGivenNumSectors,
  kGivenVendor,
  kGivenType,
  kGivenEraseUnit,
  kGivenWriteUnit,
  kGivenChipSelect,
  kFlashGivenCount
};

// The order of the rows is the order of the given marks above.
const FlashParameter kFlashParameters[kFlashGivenCount] = {
    {TOKEN_SIZE, &CFlashRecord::size, nullptr, "Flash size previously specified - size ignored",
     "Expected numeric value for size keyword"},
    {TOKEN_SECTOR_SIZE, &CFlashRecord::sectorSize, nullptr, "Sector size previously specified - sector_size ignored",
     "Expected numeric value for sector_size keyword"},
    {TOKEN_NUM_SECTORS, &CFlashRecord::numSectors, nullptr,
     "Number of sectors previously specified - num_sectors ignored", "Expected numeric value for num_sectors keyword"},
    {TOKEN_VENDOR, nullptr, &CFlashRecord::vendor, "Flash vendor previously specified - vendor ignored",
     "Expected identifier for vendor keyword"},
    {TOKEN_KEYWORD_TYPE, nullptr, &CFlashRecord::type, "Flash type previously specified - type ignored",
     "Expected identifier for flash type"},
    {TOKEN_ERASE_UNIT, &CFlashRecord::eraseUnit, nullptr,
     "Flash sector size or erase unit previously specified - value ignored",
     "Expected numeric value for erase_unit_size keyword"},
    {TOKEN_WRITE_UNIT, &CFlashRecord::writeUnit, nullptr,
     "Flash sector size or write unit previously specified - value ignored",
     "Expected numeric value for write_unit_size keyword"},
    {TOKEN_CHIP_SELECT, &CFlashRecord::chipSelect, nullptr,
     "Flash chip select value previously specified - chip_select ignored",
     "Expected numeric value for chip_select keyword"},
};

// One parameter of a RAM declaration. Nothing of it is stored; a value that
// is taken is traced.
struct RamParameter {
  int code;
  // True when the value must be a number, false when it must be a word.
  bool numeric;
  const char* repeated;
  const char* wrongValue;
  // Format traced for an accepted value; its one conversion gets the number as decimal text, or
  // the word.
  const char* trace;
};

// Indexes kRamParameters and ParseRam's given marks; kRamSize is the only parameter ParseRam
// requires.
enum RamGiven { kRamSize, kRamBase, kRamVendor, kRamModel, kRamType, kRamGivenCount };

// The type row's messages and trace mention a flash type; like every row, it only checks and
// traces its value.
const RamParameter kRamParameters[kRamGivenCount] = {
    {TOKEN_SIZE, true, "RAM size previously specified - size ignored", "Expected numeric value for size keyword",
     "REPOSITORY: Saving RAM size %d\n"},
    {TOKEN_BASE, true, "RAM base previously specified - base ignored", "Expected numeric value for RAM base",
     "REPOSITORY: Saving RAM base %d\n"},
    {TOKEN_VENDOR, false, "RAM vendor previously specified - vendor ignored", "Expected identifier for vendor name",
     "REPOSITORY: Saving RAM vendor name %s\n"},
    {TOKEN_MODEL, false, "RAM model previously specified - model ignored", "Expected identifier for RAM model",
     "REPOSITORY: Saving RAM model %s\n"},
    {TOKEN_KEYWORD_TYPE, false, "Flash type previously specified - type ignored", "Expected identifier for flash type",
     "REPOSITORY: Saving flash type %s\n"},
};

}  // namespace

// ---------------------------------------------------------------- tokens

void ProductFileParser::Next() { code_ = lexer_->GetToken(value_, isWord_, line_, column_); }

// The end of the text; the word "endfile" is only a word.
bool ProductFileParser::AtEnd() const { return code_ == TOKEN_ENDFILE && !isWord_; }

// For TOKEN_ENDFILE only the real end of the text matches, just as in AtEnd.
bool ProductFileParser::Is(int code) const { return code_ == code && !(code == TOKEN_ENDFILE && isWord_); }

bool ProductFileParser::IsNumber() const { return code_ == TOKEN_NUMBER; }

// What a message shows for the last token: a word's text, a number's value,
// the characters of an invalid character or number as written, else the
// token's keyword ("endfile" for the end of the file).
std::string ProductFileParser::Describe() const {
  if (isWord_) return Word();
  if (IsNumber()) return std::to_string(value_.number);
  // An invalid token carries no usable value, so its text is recovered from the stream's current
  // line.
  if (Is(TOKEN_INVALID_CHAR) || Is(TOKEN_INVALID_NUMBER)) return TokenTextAsWritten();
  // The first table entry with this code and a non-empty keyword gives the spelling shown.
  for (const KeywordEntry& entry : KeywordTable()) {
    if (entry.code == code_ && entry.keyword[0] != '\0') return entry.keyword;
  }
  // Codes without a spelled keyword fall back to the lexer's name for the code.
  return ProductFileLexer::TokenName(code_);
}

// The characters of the last token, from the line it ends on: it began just
// after the reported position, or at the start of the line when that
// position lies on an earlier line.
std::string ProductFileParser::TokenTextAsWritten() const {
  const CharInputStream& stream = lexer_->Stream();
  const std::string_view line = stream.GetLineText(stream.Line());
  // The reported column is used as a 0-based index, so the text starts at the character after it.
  // Example: reported column 4 and stream column 7 give indices 4 to 6, which are columns 5 to 7,
  // so three characters.
  const std::size_t start = stream.Line() == line_ ? static_cast<std::size_t>(column_) : 0;
  // The cap matters because a line end takes a column of its own, one past the line's text. A
  // start at or past the end gives an empty string.
  const std::size_t end = std::min(static_cast<std::size_t>(stream.Column()), line.size());
  return start < end ? std::string(line.substr(start, end - start)) : std::string();
}

// ---------------------------------------------------------------- reporting

void ProductFileParser::Report(const std::string& message, int line, int column) const {
  const std::string file = FileNameOf(path_);
  std::string text = "Error> Product file parse error. " + file;
  if (line > 0 || column > 0) {
    text += " - Line " + std::to_string(line) + ", Col " + std::to_string(column) + ". " + message;
  } else {
    text += ". " + message;
  }
  PostLogLine(std::move(text));
}

// Reports at the position of the last token read and returns, so parsing goes on.
void ProductFileParser::Warn(const std::string& message) const { Report(message, line_, column_); }

void ProductFileParser::Fatal(const std::string& message) {
  Report(message, line_, column_);
  lexer_.reset();  // the read ends here; a later listing call finds no file
  // Inside LoadProduct, the Release guard still runs during unwinding, so the caller's record is
  // left as it was.
  throw QUILLON_ERROR;
}

void ProductFileParser::FatalWithoutPosition(const std::string& message) {
  Report(message, 0, 0);
  lexer_.reset();
  throw QUILLON_ERROR;
}

// ---------------------------------------------------------------- product headers

void ProductFileParser::OpenFile(const std::string& path) {
  path_ = path;
  // The old lexer is dropped first, so if constructing the new one throws, lexer_ stays empty and
  // ReadNextProductName returns 0.
  lexer_.reset();
  lexer_ = std::make_unique<ProductFileLexer>(path);
}

void ProductFileParser::TakeName(std::string& name, int& ampersandFlag) {
  name = Word();
  // The flag is 0 when the lexer skipped ampersands attached to the name, and 1 when it found
  // none.
  ampersandFlag = lexer_->SkipAttachedAmpersands() ? 0 : 1;
}

// Returns 1 with the name in the first header; every other outcome is fatal, so it never returns
// 0.
int ProductFileParser::ReadFirstProductName(const std::string& path, std::string& name, int& ampersandFlag) {
  OpenFile(path);
  Next();
  if (AtEnd()) Fatal(msg::kUnexpectedEndOfFileFirst);
  if (!Is(TOKEN_PRODUCT)) Fatal(msg::kFileMustBeginWithProduct);
  Next();
  // "Product {" gets its own message before the general one for a non-word name.
  if (Is(TOKEN_OPEN_BRACE)) Fatal(msg::kMissingProductName);
  if (!IsWord()) Fatal(msg::kInvalidProductNameFirst);
  TakeName(name, ampersandFlag);
  return 1;
}

// Returns 1 with the next name, or 0 at the end of the file or with no file open. It must follow a
// call that returned 1, because it reads the token after the last name.
int ProductFileParser::ReadNextProductName(std::string& name, int& ampersandFlag) {
  if (!lexer_) return 0;
  Next();
  // A comma lists another name for the same block. Example: "Product A, B { ... }" yields A, then
  // B, then the block is skipped.
  if (Is(TOKEN_COMMA)) {
    Next();
    if (!IsWord()) Fatal(msg::kInvalidProductName);
    TakeName(name, ampersandFlag);
    return 1;
  }
  if (!Is(TOKEN_OPEN_BRACE)) Fatal(msg::kProductNameExpected);
  // The block belonging to the names just listed is skipped; the token after it is either the next
  // header or the end.
  SkipBlock();
  Next();
  if (AtEnd()) {
    // Dropping the lexer makes every later call return 0 at once.
    lexer_.reset();
    return 0;
  }
  if (!Is(TOKEN_PRODUCT)) Fatal(msg::kInfoMustBeginWithProduct);
  Next();
  if (!IsWord()) Fatal(msg::kInvalidProductName);
  TakeName(name, ampersandFlag);
  return 1;
}

// Skips a block whose "{" was just read, up to its matching "}".
void ProductFileParser::SkipBlock() {
  // Depth starts at 1 for the brace already read. Each { adds one and each } removes one, and the
  // loop stops at the } that brings the depth back to 0.
  for (std::uint64_t depth = 1; depth > 0;) {
    Next();
    if (AtEnd()) Fatal(msg::kUnexpectedEndOfFile);
    if (Is(TOKEN_OPEN_BRACE)) ++depth;
    if (Is(TOKEN_CLOSE_BRACE)) --depth;
  }
}

// ---------------------------------------------------------------- loading

int ProductFileParser::LoadProduct(const std::string& path, const std::string& tag, CProductRecord& record) {
  // The product is parsed into a record of its own and replaces the
  // caller's only when the whole load succeeded.
  CProductRecord loaded;
  // Every Parse method writes through record_, which points at the local record only for the
  // length of this call.
  record_ = &loaded;
  // Reset for each load; CheckSectionBounds sums into it across all flash parts of the product.
  expandedSectors_ = 0;
  // On return or throw, the guard clears record_ and closes the file, so no pointer to the
  // destroyed local record survives.
  struct Release {
    ProductFileParser& parser;
    ~Release() {
      parser.record_ = nullptr;
      parser.lexer_.reset();
    }
  } release{*this};

  std::string name;
  int ampersandFlag = 1;
  path_ = path;
  int found = ReadFirstProductName(path, name, ampersandFlag);
  while (found == 1 && !ascii::EqualsIgnoringCase(name, tag)) found = ReadNextProductName(name, ampersandFlag);
  // Reached only when the file ran out of headers (0). The message has no position because no
  // token is at fault.
  if (found != 1) FatalWithoutPosition(FormatText(msg::kTagNotFound, {tag}));

  // The name is stored as the file spells it, not as the tag does.
  loaded.name = name;
  ParseProductBody();
  // Totals can only be checked after the whole body, because sections follow their flash header.
  CheckFlashTotals();
  // Only full success replaces the caller's record; any earlier throw leaves it untouched.
  record = std::move(loaded);
  return 1;
}

void ProductFileParser::ParseProductBody() {
  // Every token up to the body's { is skipped; for a tag that is not last in a comma list, this
  // skips the remaining names.
  do {
    Next();
    if (AtEnd()) Fatal(msg::kUnexpectedEndOfFile);
  } while (!Is(TOKEN_OPEN_BRACE));

  for (;;) {
    Next();
    if (Is(TOKEN_CLOSE_BRACE)) return;
    if (Is(TOKEN_FLASH)) {
      ParseFlash();
    } else if (Is(TOKEN_PROCESSOR)) {
      ParseProcessor();
    } else if (Is(TOKEN_RAM)) {
      ParseRam();
    } else if (!Is(TOKEN_KERNEL)) {
      Fatal(FormatText(msg::kUnsupportedKeyword, {Describe()}));
    }
  }
}

void ProductFileParser::ParseProcessor() {
  Next();
  if (!IsWord()) Fatal(msg::kInvalidProcessorName);
  // Stored in upper case, e.g. "arm9" becomes "ARM9"; a later processor line replaces an earlier
  // one.
  record_->processor = ascii::ToUpper(Word());
  Next();  // normally ";", dropped whatever it is
}

// Reads one token and requires it to be '='; the caller supplies the text for a missing one.
void ProductFileParser::ExpectEquals(const char* message) {
  Next();
  if (!Is(TOKEN_EQUALS)) Fatal(message);
}

// ---------------------------------------------------------------- flash declaration

void ProductFileParser::ParseFlash() {
  CFlashRecord flash;
  // One mark per kFlashParameters row, set when that parameter's value is taken.
  bool given[kFlashGivenCount] = {};

  Next();
  // A { right after the keyword means the flash name is missing.
  if (Is(TOKEN_OPEN_BRACE)) Fatal(msg::kMissingFlashName);
  if (!IsWord()) Fatal(msg::kInvalidFlashName);
  flash.name = Word();

  // Parameters run until the flash block's {; each call consumes a keyword, its '=' and its value.
  for (Next(); !Is(TOKEN_OPEN_BRACE); Next()) ParseFlashParameter(flash, given);
  FinishFlashHeader(flash, given);
  // Added before its items, so that sections and partitions attach to it as the current flash
  // part. AddFlash appends a copy.
  record_->AddFlash(flash);
  ParseFlashItems();
}

void ProductFileParser::ParseFlashParameter(CFlashRecord& flash, bool given[]) {
  int index = 0;
  while (index < kFlashGivenCount && !Is(kFlashParameters[index].code)) ++index;
  if (index == kFlashGivenCount) Fatal(msg::kUnexpectedFlashParameter);
  const FlashParameter& parameter = kFlashParameters[index];

  ExpectEquals(msg::kExpectedEqualsInFlashParameters);
  Next();
  // The value's kind is checked before any repeat is refused, so a repeated parameter with a wrong
  // value is still fatal.
  if (parameter.number != nullptr ? !IsNumber() : !IsWord()) Fatal(parameter.wrongValue);

  // A stated sector size makes the erase and write units redundant.
  const bool refused =
      given[index] || ((index == kGivenEraseUnit || index == kGivenWriteUnit) && given[kGivenSectorSize]);
  // Example: sector_size = 4096 followed by erase_unit_size = 512 warns and drops the unit, while
  // the reverse order takes both values.
  if (refused) {
    Warn(parameter.repeated);
    return;
  }
  given[index] = true;
  if (parameter.number != nullptr) {
    // The table row's pointer to member chooses which field receives the value.
    flash.*parameter.number = value_.number;
  } else {
    flash.*parameter.word = Word();
  }
}

void ProductFileParser::FinishFlashHeader(CFlashRecord& flash, const bool given[]) {
  // A missing type is not fatal: NOR is assumed, with a warning at the position of the block's {.
  if (!given[kGivenType]) {
    Warn(msg::kMissingFlashType);
    flash.type = kDefaultFlashType;
  }
  // Example: type MSystems with only erase_unit_size given is fatal; sector_size alone, or both
  // units, passes.
  if (flash.type == kMSystemsType && !given[kGivenSectorSize] && !(given[kGivenEraseUnit] && given[kGivenWriteUnit])) {
    Fatal(msg::kMSystemsNeedsUnits);
  }
}

void ProductFileParser::ParseFlashItems() {
  for (;;) {
    Next();
    if (Is(TOKEN_CLOSE_BRACE)) return;
    // Tested after the } check, so an end of text inside the flash block is fatal.
    if (AtEnd()) Fatal(msg::kUnexpectedEndOfFile);
    if (Is(TOKEN_ADDRESS)) {
      ParseSection();
    } else if (Is(TOKEN_PARTITION)) {
      ParsePartition();
    }
    // "region" and every other token are skipped.
  }
}

// ---------------------------------------------------------------- section declaration

void ProductFileParser::ParseSection() {
  CSectionRecord section;
  bool hasSectorSize = false, hasNumSectors = false, hasType = false;

  // ParseFlashItems has already read the address keyword; the section's start address follows as
  // "= number".
  ExpectEquals(msg::kMissingEqualsAfterAddress);
  Next();
  if (!IsNumber()) Fatal(msg::kMissingAddress);
  section.address = value_.number;

  // Parameters run up to ';'. A comma before a parameter is skipped, so "a=1, b=2" and "a=1 b=2"
  // read alike.
  for (Next(); !Is(TOKEN_SEMICOLON); Next()) {
    if (Is(TOKEN_COMMA)) Next();
    // The keyword is kept here because the next reads replace code_.
    const int keyword = code_;
    // Only these three keywords may appear; a repeated one silently overwrites the earlier value.
    if (!Is(TOKEN_SECTOR_SIZE) && !Is(TOKEN_NUM_SECTORS) && !Is(TOKEN_KEYWORD_TYPE))
      Fatal(msg::kUnexpectedAddressParameter);
    ExpectEquals(msg::kExpectedEqualsInAddressParameters);
    Next();
    if (keyword == TOKEN_NUM_SECTORS) {
      if (!IsNumber()) Fatal(msg::kExpectedNumSectors);
      section.numSectors = value_.number;
      hasNumSectors = true;
    } else if (keyword == TOKEN_SECTOR_SIZE) {
      // An invalid number gets its own message before the general one; num_sectors has no such
      // check.
      if (Is(TOKEN_INVALID_NUMBER)) Fatal(msg::kInvalidNumericConstant);
      if (!IsNumber()) Fatal(msg::kExpectedSectorSize);
      section.sectorSize = value_.number;
      hasSectorSize = true;
    } else {
      if (!IsWord()) Fatal(msg::kExpectedAddressType);
      section.type = Word();
      hasType = true;
    }
  }

  // All three parameters are required. The first missing one, in this order, is reported at the
  // position of the ';'.
  if (!hasSectorSize) Fatal(msg::kMissingSectionSectorSize);
  if (!hasNumSectors) Fatal(msg::kMissingSectionNumSectors);
  if (!hasType) Fatal(msg::kMissingSectionType);
  // Bounds are checked before the section is added, so a refused section never reaches the record.
  CheckSectionBounds(section);
  record_->AddSection(section);
}

// Sector lists are expanded from the sections: refuse a section that would
// wrap around the address space, and a product with too many sectors.
void ProductFileParser::CheckSectionBounds(const CSectionRecord& section) {
  if (section.sectorSize == 0) return;  // expands to nothing
  // Computed in 64 bits. Example: 16 sectors of 0x1000 give a length of 0x10000; an end exactly at
  // kAddressSpaceEnd is allowed, and only one past it is fatal.
  const std::uint64_t length = std::uint64_t{section.sectorSize} * section.numSectors;
  if (section.address + length > kAddressSpaceEnd)
    Fatal(FormatText(msg::kSectionPastAddressSpace, {Hex(section.address)}));
  // Counts across every flash part since LoadProduct reset it; sections with sector size 0 add
  // nothing, matching CopyProductRecord.
  expandedSectors_ += section.numSectors;
  if (expandedSectors_ > kMaxProductSectors)
    Fatal(FormatText(msg::kTooManySectors, {std::to_string(kMaxProductSectors)}));
}

// ---------------------------------------------------------------- partition declaration

void ProductFileParser::ParsePartition() {
  CPartitionRecord partition;

  ExpectEquals(msg::kMissingEqualsAfterPartition);
  Next();
  if (!IsNumber()) Fatal(msg::kMissingPartitionNumber);  // the number is not kept
  Next();
  if (!IsWord()) Fatal(msg::kMissingPartitionName);
  partition.name = Word();

  // Unlike sections, no comma is skipped here and no parameter is required; parameters that are
  // not given keep the values CPartitionRecord starts with.
  for (Next(); !Is(TOKEN_SEMICOLON); Next()) {
    const int keyword = code_;
    if (!Is(TOKEN_CHIP_SELECT) && !Is(TOKEN_SIZE) && !Is(TOKEN_KEYWORD_TYPE)) Fatal(msg::kUnexpectedPartitionParameter);
    ExpectEquals(msg::kExpectedEqualsInPartitionParameters);
    Next();
    if (keyword == TOKEN_CHIP_SELECT) {
      if (!IsNumber()) Fatal(msg::kExpectedPartitionChipSelect);
      partition.chipSelect = value_.number;
    } else if (keyword == TOKEN_SIZE) {
      if (Is(TOKEN_INVALID_NUMBER)) Fatal(msg::kInvalidNumericConstant);
      if (!IsNumber()) Fatal(msg::kExpectedPartitionSize);
      partition.size = value_.number;
    } else {
      if (!IsWord()) Fatal(msg::kExpectedPartitionType);
      partition.type = Word();
    }
  }
  // Goes to the current flash part, whose block is being read.
  record_->AddPartition(partition);
}

// ---------------------------------------------------------------- RAM declaration

void ProductFileParser::ParseRam() {
  bool given[kRamGivenCount] = {};

  Next();
  if (!IsWord()) Fatal(msg::kInvalidFlashName);
  // The RAM name, like every RAM value, is only traced; nothing reaches the record.
  Trace(FormatText("REPOSITORY: Saving RAM name %s\n", {Word()}));

  for (Next(); !Is(TOKEN_SEMICOLON); Next()) {
    int index = 0;
    while (index < kRamGivenCount && !Is(kRamParameters[index].code)) ++index;
    if (index == kRamGivenCount) Fatal(msg::kUnexpectedRamParameter);
    const RamParameter& parameter = kRamParameters[index];

    ExpectEquals(msg::kExpectedEqualsInRamParameters);
    Next();
    if (parameter.numeric ? !IsNumber() : !IsWord()) Fatal(parameter.wrongValue);
    // As in flash headers, the value is checked before a repeat is refused with a warning.
    if (given[index]) {
      Warn(parameter.repeated);
      continue;
    }
    given[index] = true;
    Trace(FormatText(parameter.trace, {parameter.numeric ? std::to_string(value_.number) : Word()}));
  }
  // Checked after the ';', so the error is reported at its position.
  if (!given[kRamSize]) Fatal(msg::kRamSizeRequired);
}

// ---------------------------------------------------------------- checks after the body

void ProductFileParser::CheckFlashTotals() {
  for (const CFlashRecord& flash : record_->flashes) {
    // A header count of 0 skips the check. Example: num_sectors = 8 with sections of 4 and 4
    // passes, while 4 and 3 is fatal and shows 8 and 7.
    if (flash.numSectors == 0) continue;
    std::uint64_t count = 0;
    for (const CSectionRecord& section : flash.sections) count += section.numSectors;
    if (count != flash.numSectors) {
      FatalWithoutPosition(
          FormatText(msg::kSectorCountMismatch, {flash.name, std::to_string(flash.numSectors), std::to_string(count)}));
    }
  }
  // A second pass, so any count mismatch in any part is reported before a size mismatch.
  for (const CFlashRecord& flash : record_->flashes) {
    if (flash.size == 0) continue;
    std::uint64_t total = 0;
    for (const CSectionRecord& section : flash.sections)
      total += std::uint64_t{section.sectorSize} * section.numSectors;
    // Example: a header size of 0x20000 matches two sections, each of 16 sectors of 0x1000.
    if (total != flash.size) FatalWithoutPosition(FormatText(msg::kSizeMismatch, {flash.name}));
  }
}
