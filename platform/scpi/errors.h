// The error queue's codes: the standard SCPI errors this instrument reports.
// Each code's class sets one bit of the standard event status register
// (status.h): -1xx a command error, -2xx an execution error, -3xx a
// device-dependent error, -4xx a query error.
#pragma once

#include <span>

namespace qm70::scpi {

struct ErrorCode {
    int code;
    const char* text;
};

enum : int {
    kNoError = 0,
    kInvalidCharacter = -101,
    kSyntaxError = -102,
    kInvalidSeparator = -103,
    kDataTypeError = -104,
    kParameterNotAllowed = -108,
    kMissingParameter = -109,
    kHeaderSeparatorError = -111,
    kMnemonicTooLong = -112,
    kUndefinedHeader = -113,
    kNumericDataError = -120,
    kInvalidCharacterInNumber = -121,
    kCharacterDataTooLong = -144,
    kInvalidStringData = -151,
    kInvalidBlockData = -161,
    kBlockDataNotAllowed = -168,
    kExecutionError = -200,
    kSettingsConflict = -221,
    kDataOutOfRange = -222,
    kIllegalParameterValue = -224,
    kDataStale = -230,
    kHardwareMissing = -241,
    kQueueOverflow = -350,
    kInputBufferOverrun = -363,
};

// Every code the instrument reports, with its standard text.
std::span<const ErrorCode> ErrorCodes();

// The standard text of `code` ("Undefined header"); "Unknown error" for none.
const char* ErrorText(int code);

} // namespace qm70::scpi
