// The header a subscriber parses: the fields qm70(7) documents, no more and
// no fewer, with their values.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/stream/json_header.h"

namespace qm70::stream {
namespace {

// Checks the JSON text that Header and Hello produce, first as exact strings and then as a set of
// field names. Block builds one fully filled message that the tests send as it is or after
// changing a field or its kind. The last test gathers the keys of the generated headers with Keys,
// reads the documented names from the manual page with DocumentedFields, and requires the two sets
// to be equal.
Message Block() {
    Message m;
    m.kind = Kind::kBlock;
    m.sequence = 7;
    m.time_ns = 2352769260;
    // Above 2^53, so a detour through a double would change the last digits the exact comparison
    // expects.
    m.host_ns = 1798868068400189004;
    m.interval_ns = 1760;
    m.entries = 2;
    m.entry[0] = 0x0000; // channel 0, Normal
    m.entry[1] = 0x0803; // channel 3, Reverse
    m.range_known = true;
    m.range = 1;
    m.words = {1, 2, 3, 4};
    return m;
}

TEST(StreamHeader, ABlockSaysEverythingToTurnItsWordsIntoVolts) {
    // The words appear only as their count, 4. The scale is 5/32767 volts per code, for signed
    // codes.
    EXPECT_EQ(Header(Block(), "fifomode", 2),
              "{\"format\":1,\"program\":\"fifomode\",\"kind\":\"block\",\"sequence\":7,"
              "\"drops\":2,\"time_ns\":2352769260,\"host_ns\":1798868068400189004,\"words\":4,"
              "\"interval_ns\":1760,\"scan\":[\"0:Normal\",\"3:Reverse\"],\"range\":1,"
              "\"volts_per_code\":0.00015259254737998596,\"signed\":true}");
}

TEST(StreamHeader, RangeThreeIsUnsignedAndAnUnreadRangeIsNull) {
    Message m = Block();
    m.range = 3;
    // An unsigned code spreads the same 5 volts over 65535 steps: 5/65535 is 7.6295e-05.
    EXPECT_NE(Header(m, "scope", 0)
                  .find("\"range\":3,\"volts_per_code\":7.629510948348211e-05,"
                        "\"signed\":false}"),
              std::string::npos);
    // m.range still holds 3, so "signed":true below shows that the stale range is ignored.
    m.range_known = false;
    EXPECT_NE(Header(m, "scope", 0).find("\"range\":null,\"volts_per_code\":0,\"signed\":true}"),
              std::string::npos);
}

TEST(StreamHeader, TheEndCarriesTheExitCodeAndNoWords) {
    Message m;
    m.kind = Kind::kEnd;
    m.sequence = 12;
    m.time_ns = 5;
    m.host_ns = 6;
    m.exit_code = 255;
    EXPECT_EQ(Header(m, "intmode", 0),
              "{\"format\":1,\"program\":\"intmode\",\"kind\":\"end\",\"sequence\":12,\"drops\":0,"
              "\"time_ns\":5,\"host_ns\":6,\"exit_code\":255}");
    EXPECT_EQ(Hello("intmode", 11),
              "{\"format\":1,\"program\":\"intmode\",\"kind\":\"hello\",\"sequence\":11}");
    EXPECT_EQ(Topic("intmode"), "qm70/intmode");
}

// The keys of a flat JSON object (every value here is a number, a string, a
// literal or an array of strings).
std::set<std::string> Keys(const std::string& json) {
    std::set<std::string> keys;
    int depth = 0;
    bool in_string = false;
    std::string s;
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (in_string) {
            if (c == '"') {
                in_string = false;
                // A key is a string closed at depth 1 with a colon right after it. In
                // "scan":["0:Normal"] scan qualifies; 0:Normal sits at depth 2 and its colon is
                // inside the string.
                if (depth == 1 && i + 1 < json.size() && json[i + 1] == ':') keys.insert(s);
            } else {
                s += c;
            }
        } else if (c == '"') {
            in_string = true;
            s.clear();
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

// The first column's `code` spans of the page's field table (after "| field |").
std::set<std::string> DocumentedFields() {
    std::ifstream in(QM70_MAN_PAGE);
    std::string line;
    std::set<std::string> fields;
    bool table = false;
    while (std::getline(in, line)) {
        if (line.rfind("| field | kinds |", 0) == 0) {
            table = true;
            continue;
        }
        if (!table) continue;
        // The first line that is not a table row ends the table, so later tables add nothing.
        if (line.empty() || line[0] != '|') break;
        std::size_t open = line.find('`'), close = line.find('`', open + 1);
        // The separator row under the heading has no backticks and is passed over here.
        if (open != std::string::npos && close != std::string::npos)
            fields.insert(line.substr(open + 1, close - open - 1));
    }
    return fields;
}

TEST(StreamHeader, EveryFieldIsInTheManualAndEveryFieldOfTheManualIsSent) {
    std::set<std::string> sent;
    Message m = Block();
    for (Kind kind : {Kind::kBlock, Kind::kRecord, Kind::kChannel, Kind::kOverrun, Kind::kEnd}) {
        m.kind = kind;
        for (const std::string& key : Keys(Header(m, "scope", 0)))
            sent.insert(key);
    }
    for (const std::string& key : Keys(Hello("scope", 0)))
        sent.insert(key);
    std::set<std::string> documented = DocumentedFields();
    // An unreadable page or a reworded table heading leaves the set empty; stopping here names
    // that cause instead of a set mismatch.
    ASSERT_FALSE(documented.empty()) << "no field table in " << QM70_MAN_PAGE;
    EXPECT_EQ(sent, documented);
}

} // namespace
} // namespace qm70::stream
