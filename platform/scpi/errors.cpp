/*
 * Holds the table that pairs each error code with its text; one function hands out the whole
 * table, the other searches it for a single code.
 */
#include "platform/scpi/errors.h"

namespace qm70::scpi {
namespace {

// A code added to the enum in errors.h needs a row here too: nothing ties the two lists together,
// and without a row ErrorText() answers "Unknown error".
constexpr ErrorCode kCodes[] = {
    {kNoError, "No error"},
    {kInvalidCharacter, "Invalid character"},
    {kSyntaxError, "Syntax error"},
    {kInvalidSeparator, "Invalid separator"},
    {kDataTypeError, "Data type error"},
    {kParameterNotAllowed, "Parameter not allowed"},
    {kMissingParameter, "Missing parameter"},
    {kHeaderSeparatorError, "Header separator error"},
    {kMnemonicTooLong, "Program mnemonic too long"},
    {kUndefinedHeader, "Undefined header"},
    {kNumericDataError, "Numeric data error"},
    {kInvalidCharacterInNumber, "Invalid character in number"},
    {kCharacterDataTooLong, "Character data too long"},
    {kInvalidStringData, "Invalid string data"},
    {kInvalidBlockData, "Invalid block data"},
    {kBlockDataNotAllowed, "Block data not allowed"},
    {kExecutionError, "Execution error"},
    {kSettingsConflict, "Settings conflict"},
    {kDataOutOfRange, "Data out of range"},
    {kIllegalParameterValue, "Illegal parameter value"},
    {kDataStale, "Data corrupt or stale"},
    {kHardwareMissing, "Hardware missing"},
    {kQueueOverflow, "Queue overflow"},
    {kInputBufferOverrun, "Input buffer overrun"},
};

} // namespace

// The span views the static table without copying it, so it stays valid for the whole run.
std::span<const ErrorCode> ErrorCodes() {
    return kCodes;
}

const char* ErrorText(int code) {
    for (const ErrorCode& e : kCodes)
        if (e.code == code) return e.text;
    return "Unknown error";
}

} // namespace qm70::scpi
