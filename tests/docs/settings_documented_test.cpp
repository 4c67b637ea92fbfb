// Every machine setting the programs take is in the manual page qm70(7).
// What the programs take is not copied here: it is read from the programs
// themselves, from the refusals of a bad value, which name every accepted
// value (the parsers build those lists from what they accept).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/keys/key_script.h"
#include "platform/keys/pc_keys.h"
#include "platform/scpi/errors.h"
#include "platform/scpi/commands.h"
#include "platform/settings/variables.h"
#include "run_program.h"

namespace qm70::test {
namespace {

std::string ReadPage(const char* name) {
    std::ifstream in(std::string(QM70_MAN_SOURCE) + "/" + name + ".md");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of one section ("## QM70_SIM") of a page source.
std::string Section(const std::string& page, const std::string& title) {
    std::size_t at = page.find("\n## " + title + "\n");
    if (at == std::string::npos) return "";
    at += 4 + title.size();
    std::size_t end = page.find("\n## ", at);
    return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The `code` spans of `text`, with the table's \| read as |.
std::vector<std::string> CodeSpans(const std::string& text) {
    std::vector<std::string> spans;
    std::size_t at = 0;
    for (;;) {
        std::size_t open = text.find('`', at);
        if (open == std::string::npos) return spans;
        std::size_t close = text.find('`', open + 1);
        if (close == std::string::npos) return spans;
        std::string span = text.substr(open + 1, close - open - 1);
        for (std::size_t bar; (bar = span.find("\\|")) != std::string::npos;)
            span.erase(bar, 1);
        spans.push_back(span);
        at = close + 1;
    }
}

// The values a code span documents: `board=present|absent` gives present and
// absent for board; `falling:LEVEL[:AUTO_MS]` gives falling.
std::set<std::string> DocumentedValues(const std::vector<std::string>& spans,
                                       const std::string& key) {
    std::set<std::string> values;
    for (std::string span : spans) {
        if (span.rfind(key + "=", 0) == 0) span = span.substr(key.size() + 1);
        std::istringstream alternatives(span);
        for (std::string v; std::getline(alternatives, v, '|');)
            values.insert(v.substr(0, v.find_first_of(":[")));
    }
    return values;
}

// "a, b or c" as {a, b, c}, each cut at its first ':' or '[' ("rising:LEVEL"
// is rising), without a leading "or "; "a number..." names no value.
std::vector<std::string> Alternatives(std::string list) {
    std::vector<std::string> out;
    for (const char* joint : {", or ", " or "})
        for (std::size_t at; (at = list.find(joint)) != std::string::npos;)
            list.replace(at, std::string(joint).size(), ", ");
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        std::size_t first = item.find_first_not_of(' ');
        item = first == std::string::npos
                   ? ""
                   : item.substr(first, item.find_last_not_of(' ') - first + 1);
        if (item.empty() || item.rfind("a number", 0) == 0 || item.rfind("not ", 0) == 0) continue;
        out.push_back(item.substr(0, item.find_first_of(":[ ")));
    }
    return out;
}

// The refusal of a program started with one bad setting, without its
// "program: " prefix.
std::string Refusal(const char* program, const std::string& variable, const std::string& value) {
    ProgramOptions o;
    o.env[variable] = value;
    o.env["QM70_KEYS"] = variable == "QM70_KEYS" ? value : "char:x alt-x";
    ProgramRun run = RunProgram(program, o);
    EXPECT_EQ(run.exit_code, 2) << variable << "=" << value << ": " << run.err;
    std::string line = run.err.substr(0, run.err.find('\n'));
    std::size_t colon = line.find(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2);
}

// What the "(...)" that ends a refusal holds; "" when it ends otherwise.
std::string LastParenthesis(const std::string& refusal) {
    std::size_t open = refusal.rfind('(');
    if (refusal.empty() || refusal.back() != ')' || open == std::string::npos) return "";
    return refusal.substr(open + 1, refusal.size() - open - 2);
}

// What the last "(...)" of a refusal lists.
std::vector<std::string> Listed(const std::string& refusal) {
    return Alternatives(LastParenthesis(refusal));
}

// Every variable of the settings' table has its row in qm70(7) and is named
// in the README: a setting cannot be added without its manual row.
TEST(SettingsDocumented, EveryVariableOfTheTableHasItsRow) {
    const std::string table = Section(ReadPage("qm70.7"), "VARIABLES");
    std::ifstream in(QM70_README);
    std::ostringstream readme;
    readme << in.rdbuf();
    ASSERT_FALSE(readme.str().empty()) << QM70_README;
    std::set<std::string> rows;
    for (const std::string& line : SplitLines(table))
        if (line.rfind("| `QM70_", 0) == 0) rows.insert(line.substr(3, line.find('`', 3) - 3));
    std::set<std::string> names;
    for (const settings::Variable& v : settings::kVariables) {
        const std::string name(v.name);
        names.insert(name);
        EXPECT_TRUE(rows.count(name)) << name << " has no row in qm70(7) VARIABLES";
        EXPECT_NE(readme.str().find("`" + name + "`"), std::string::npos)
            << name << " is not named in the README";
    }
    // And the page documents no variable the programs do not read.
    for (const std::string& row : rows)
        EXPECT_TRUE(names.count(row)) << "qm70(7) has a row for " << row << ", which no program reads";
}

TEST(SettingsDocumented, EveryVariableWithEveryValueItTakes) {
    const std::string page = ReadPage("qm70.7");
    struct Variable {
        const char* name;
        const char* program; // one that reads it
        std::vector<std::string> values;
    } variables[] = {
        {"QM70_BUS", POLLMODE_PATH, Listed(Refusal(POLLMODE_PATH, "QM70_BUS", "nonesuch"))},
        {"QM70_CONSOLE", POLLMODE_PATH, Listed(Refusal(POLLMODE_PATH, "QM70_CONSOLE", "nonesuch"))},
        {"QM70_GRAPHICS", SCOPE_PATH, Listed(Refusal(SCOPE_PATH, "QM70_GRAPHICS", "nonesuch"))},
        {"QM70_DISPLAY", SCOPE_PATH, Listed(Refusal(SCOPE_PATH, "QM70_DISPLAY", "nonesuch"))},
    };
    const std::string table = Section(page, "VARIABLES");
    for (const Variable& v : variables) {
        SCOPED_TRACE(v.name);
        ASSERT_FALSE(v.values.empty()) << "the refusal names no values";
        std::string row;
        for (const std::string& line : SplitLines(table))
            if (line.rfind(std::string("| `") + v.name + "`", 0) == 0) row = line;
        EXPECT_NE(row, "") << "no row in VARIABLES";
        std::vector<std::string> spans = CodeSpans(row + "\n" + Section(page, v.name));
        std::set<std::string> documented = DocumentedValues(spans, v.name);
        for (const std::string& value : v.values)
            EXPECT_TRUE(documented.count(value)) << v.name << "=" << value << " undocumented";
    }
    // A capture is a file whose ending says its format.
    std::string why = Refusal(POLLMODE_PATH, "QM70_CAPTURE", "/nonexistent/capture.nonesuch");
    const std::string must = "must end in ";
    ASSERT_NE(why.rfind(must), std::string::npos) << why;
    std::string row;
    for (const std::string& line : SplitLines(table))
        if (line.rfind("| `QM70_CAPTURE`", 0) == 0) row = line;
    std::vector<std::string> spans = CodeSpans(row + "\n" + Section(page, "QM70_CAPTURE"));
    std::vector<std::string> endings = Alternatives(why.substr(why.rfind(must) + must.size()));
    EXPECT_FALSE(endings.empty()) << why;
    for (const std::string& ending : endings) {
        bool found = false;
        for (const std::string& span : spans)
            found =
                found || (span.size() > ending.size() &&
                          span.compare(span.size() - ending.size(), ending.size(), ending) == 0);
        EXPECT_TRUE(found) << "QM70_CAPTURE=FILE" << ending << " undocumented (" << why << ")";
    }
    // The variables that take any text: a file, a key script (below).
    for (const char* name : {"QM70_SIM", "QM70_TRACE", "QM70_KEYS"})
        EXPECT_NE(table.find(std::string("| `") + name + "`"), std::string::npos) << name;
}

TEST(SettingsDocumented, EverySimulatedBoardKeyWithEveryValueWord) {
    const std::string section = Section(ReadPage("qm70.7"), "QM70_SIM");
    std::string unknown = Refusal(POLLMODE_PATH, "QM70_SIM", "nonesuch=1");
    const std::string listed = LastParenthesis(unknown);
    ASSERT_EQ(listed.rfind("keys: ", 0), 0u) << unknown;
    std::istringstream keys(listed.substr(6));
    int checked = 0;
    for (std::string key; keys >> key; ++checked) {
        // The channels are one key, chN, in the page.
        std::string probe = key == "ch0..ch15" ? "ch0" : key;
        std::string documented_as = key == "ch0..ch15" ? "chN" : key;
        SCOPED_TRACE(documented_as);
        std::string rows;
        for (const std::string& line : SplitLines(section))
            if (line.rfind("| ", 0) == 0 &&
                line.find("`" + documented_as + "=") < line.find(" | ", 2))
                rows += line + "\n";
        EXPECT_NE(rows, "") << "no row for " << documented_as;

        // An empty value makes the parser say what the key wants.
        std::string why = Refusal(POLLMODE_PATH, "QM70_SIM", probe + "=");
        std::size_t wants = why.find(probe + " wants ");
        ASSERT_NE(wants, std::string::npos) << why;
        std::set<std::string> documented = DocumentedValues(CodeSpans(rows), documented_as);
        for (const std::string& value : Alternatives(why.substr(wants + probe.size() + 7)))
            EXPECT_TRUE(documented.count(value))
                << documented_as << "=" << value << " undocumented (" << why << ")";
    }
    EXPECT_GT(checked, 0);
}

TEST(SettingsDocumented, EveryKeyScriptTokenKindAndKeyName) {
    const std::string section = Section(ReadPage("qm70.7"), "QM70_KEYS");
    std::vector<std::string> spans = CodeSpans(section);
    std::set<std::string> words;
    for (const std::string& span : spans) {
        std::istringstream in(span);
        for (std::string w; in >> w;)
            words.insert(w);
    }

    // The token kinds, as the refusal of a bad token lists them.
    std::string why = Refusal(POLLMODE_PATH, "QM70_KEYS", "nonesuch");
    std::size_t colon = why.rfind(": ");
    ASSERT_NE(colon, std::string::npos) << why;
    std::vector<std::string> kinds = Alternatives(why.substr(colon + 2));
    ASSERT_FALSE(kinds.empty()) << why;
    for (const std::string& kind : kinds) {
        bool found = false;
        for (const std::string& w : words)
            found = found || w == kind || w.rfind(kind + ":", 0) == 0;
        EXPECT_TRUE(found) << "token kind " << kind << " undocumented (" << why << ")";
    }

    // Every key the script names after a PC key of its own.
    for (int i = 0; i < static_cast<int>(keys::Nav::kCount); ++i) {
        const char* name = keys::NavKey(static_cast<keys::Nav>(i)).name;
        EXPECT_TRUE(words.count(name)) << "key " << name << " undocumented";
    }
    for (const char* name : {"f1", "f12"})
        EXPECT_TRUE(words.count(name)) << "key " << name << " undocumented";

    // And every name the page gives is one the script takes.
    for (const std::string& w : words) {
        if (w.find_first_of(":=\"") != std::string::npos || w.back() == '-' || w == "break")
            continue;
        EXPECT_NE(keys::KeyByName(w), keys::kNoKey)
            << "the page names a key '" << w << "' that the script refuses";
    }
}

// The SCPI section's tables list every header of the instrument's table and
// every error code it reports, and nothing else.
TEST(SettingsDocumented, EveryScpiCommandAndErrorCode) {
    std::set<std::string> rows; // the first column of every table row
    std::istringstream in(Section(ReadPage("qm70.7"), "QM70_SCPI"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("| `", 0) == 0) rows.insert(line.substr(3, line.find('`', 3) - 3));
    std::set<std::string> has;
    for (const std::string& header : scpi::Instrument::Headers())
        has.insert(header);
    for (const scpi::ErrorCode& e : scpi::ErrorCodes())
        has.insert(std::to_string(e.code));
    EXPECT_EQ(rows, has);
}

} // namespace
} // namespace qm70::test
