// SCPI program messages as IEEE 488.2 writes them, read one message unit at a
// time. A message is one line (its line end already taken off); its units are
// separated by ';':
//
//   :WAVeform:FORMat WORD;DATA?        a header of mnemonics joined by ':',
//   *IDN?                              '?' for a query; '*' for a common command,
//   :KEY "CHAR:x"                      then blanks and parameters joined by ','.
//
// Parameters are numbers (1, -2.5, 1e3), character data (WORD, ASCii: a
// mnemonic; here also words joined by '-' or ':', as key names are: ALT-X,
// CHAR:x), strings ('...' or "...", a quote written twice inside) and
// definite-length blocks (#<digits><length><bytes>; #0 takes the rest of the
// message). A header without a leading ':' after a ';' is relative to the
// previous unit's path (`:WAV:FORM WORD;DATA?` reads `:WAV:DATA?`); a common
// command leaves the path alone.
//
// The reader never allocates more than the message's size and never reads
// past it, whatever the bytes: anything else is an error with a standard code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm70::scpi {

struct Parameter {
    enum class Kind { kNumber, kCharacter, kString, kBlock };
    Kind kind = Kind::kNumber;
    std::string text;    // a number or character data as written; a string's
                         // contents (quotes undoubled); a block's bytes
    double number = 0.0; // kNumber
};

struct Unit {
    bool common = false;            // *IDN?
    bool query = false;             // the header ends in '?'
    std::vector<std::string> nodes; // the header's mnemonics, the path applied, as written
    std::vector<Parameter> parameters;
};

struct ParseError {
    int code = 0; // errors.h; 0: none
    std::string info;
};

// The longest mnemonic IEEE 488.2 allows (a header node or character data).
constexpr std::size_t kMaxMnemonic = 12;

class MessageReader {
  public:
    explicit MessageReader(std::string_view message) : rest_(message) {}
    // The next unit: true with `unit` filled; false at the end of the message
    // or on an error, which `error` then holds (the rest of the message is
    // not read: an error ends it).
    bool Next(Unit* unit, ParseError* error);

  private:
    bool Header(Unit* unit, ParseError* error);
    bool Parameters(Unit* unit, ParseError* error);
    bool Value(Parameter* p, ParseError* error);
    bool Number(Parameter* p, ParseError* error);
    bool String(Parameter* p, ParseError* error);
    bool Block(Parameter* p, ParseError* error);
    void SkipBlanks();

    std::string_view rest_;
    std::vector<std::string> path_; // the mnemonics before the last one of the last header
};

} // namespace qm70::scpi
