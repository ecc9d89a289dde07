/*
 * Holds the product-file parser's error and warning texts as named constants, grouped by the part
 * of the parse that raises them. Texts with %s or %d are filled by the parser's FormatText, which
 * replaces the conversions in order with strings that are already formatted. The number and order
 * of conversions must therefore match the arguments each call passes, or text is dropped or the
 * conversion is printed as written. Changing a text changes the log line as written.
 */
#pragma once
// The texts of the product-file parser's errors and warnings. They are the
// system's own words and appear in the log as written here.

namespace product_messages {

// Product headers while listing names.
inline constexpr const char* kUnexpectedEndOfFileFirst = "Unexpected End of file";
// Fatal when the first token of the file is not the Product keyword.
inline constexpr const char* kFileMustBeginWithProduct = "Configuration file must begin with the keyword \"Product\"";
inline constexpr const char* kMissingProductName = "Missing product name";
inline constexpr const char* kInvalidProductNameFirst = "Invalid Product name";
inline constexpr const char* kProductNameExpected = "Product name expected";
inline constexpr const char* kInvalidProductName = "Invalid Product Name";
inline constexpr const char* kInfoMustBeginWithProduct = "Configuration info must begin with the keyword \"Product\"";
// Used for an end of text inside a block or before a product body. kUnexpectedEndOfFileFirst,
// which differs only in case, is used when the file has no token at all.
inline constexpr const char* kUnexpectedEndOfFile = "Unexpected end of file";

// Loading a product.
inline constexpr const char* kTagNotFound = "Product tag '%s' was not found in this file";
// The %s gets the parser's own description of the offending token: its text, its value, or its
// keyword.
inline constexpr const char* kUnsupportedKeyword = "Unsupported keyword '%s' in product block";
inline constexpr const char* kInvalidProcessorName = "Invalid Processor name";
// Conversions in order: the flash name, the count in its header, and the count summed over its
// sections.
inline constexpr const char* kSectorCountMismatch =
    "The number of sectors specified in the %s flash header (%d) does. not match the number of "
    "sectors specified within the flash block (%d)";
// The %s gets the flash name; neither size is shown.
inline constexpr const char* kSizeMismatch =
    "The size specified in the %s flash header does not. match the total size of the sectors "
    "within the flash block";

// Flash declaration.
inline constexpr const char* kMissingFlashName = "Missing Flash name";
inline constexpr const char* kInvalidFlashName = "Invalid Flash name";
inline constexpr const char* kUnexpectedFlashParameter = "Unexpected input in flash parameter list";
inline constexpr const char* kExpectedEqualsInFlashParameters = "Expected '=' in flash parameter list";
// A warning only; loading goes on with NOR as the flash type.
inline constexpr const char* kMissingFlashType = "Missing flash type - NOR assumed";
// Checked once the flash header is complete, at the position of the block's {.
inline constexpr const char* kMSystemsNeedsUnits =
    "Either flash sector size or both erase and write unit. size must be specified for MSystems "
    "flashparts";

// Section declaration.
inline constexpr const char* kMissingEqualsAfterAddress = "Missing '=' after keyword 'address'";
inline constexpr const char* kMissingAddress = "Missing address";
inline constexpr const char* kUnexpectedAddressParameter = "Unexpected symbol in  address parameter list";
inline constexpr const char* kExpectedEqualsInAddressParameters = "Expected '=' in address parameter list";
inline constexpr const char* kExpectedNumSectors = "Expected numeric value for num sectors";
// Shared by the sector_size of sections and the size of partitions.
inline constexpr const char* kInvalidNumericConstant = "Invalid character in numeric constant";
inline constexpr const char* kExpectedSectorSize = "Expected numeric value for sector_size keyword";
inline constexpr const char* kExpectedAddressType = "Expected identifier for address type";
inline constexpr const char* kMissingSectionSectorSize = "Missing sector_size in section parameter list";
inline constexpr const char* kMissingSectionNumSectors = "Missing num_sectors in section parameter list";
inline constexpr const char* kMissingSectionType = "Missing type in section parameter list";
// The %s gets eight hexadecimal digits, placed after the literal 0x.
inline constexpr const char* kSectionPastAddressSpace =
    "The sectors of the section at address 0x%s run past the end of the address space";
// The %d gets the sector limit already converted to decimal text.
inline constexpr const char* kTooManySectors = "The product has more than %d sectors";

// Partition declaration.
inline constexpr const char* kMissingEqualsAfterPartition = "Missing '=' after keyword 'partition'";
inline constexpr const char* kMissingPartitionNumber = "Missing partition number";
inline constexpr const char* kMissingPartitionName = "Missing partition name";
inline constexpr const char* kUnexpectedPartitionParameter = "Unexpected symbol in partition parameter list";
inline constexpr const char* kExpectedEqualsInPartitionParameters = "Expected '=' in partition parameter list";
inline constexpr const char* kExpectedPartitionChipSelect = "Expected numeric value for partition chip select";
inline constexpr const char* kExpectedPartitionSize = "Expected numeric value for partition size";
inline constexpr const char* kExpectedPartitionType = "Expected identifier for partition type";

// RAM declaration.
inline constexpr const char* kUnexpectedRamParameter = "Unexpected symbol in RAM parameter list";
inline constexpr const char* kExpectedEqualsInRamParameters = "Expected '=' in RAM parameter list";
// Raised at the ';' that ends a RAM declaration without a size.
inline constexpr const char* kRamSizeRequired = "RAM size must be specified";

}  // namespace product_messages
