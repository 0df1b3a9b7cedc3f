// The command line of tessaryn-cli, run in process through its command table: help,
// and the one error line (with the usage where the call has the wrong shape) for
// every kind of mistake, before anything is read or loaded.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/Commands.h"

namespace {

// What one in-process call of the command line left behind: the exit code dispatch returned, and
// everything written to standard output and standard error while it ran.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Builds a C-style argv over the strings of `args`, which is taken by value so the pointers stay
// valid for the whole call. The program name is inserted before any pointer is taken, because
// inserting afterwards could move the strings and leave argv pointing at freed buffers.
Result run(std::vector<std::string> args) {
    args.insert(args.begin(), "tessaryn-cli");
    std::vector<char*> argv;
    // Each pointer is the string's own buffer, so dispatch sees exactly the bytes of each
    // argument, an empty one included.
    for (auto& a : args) argv.push_back(a.data());
    // A null entry after the last argument, as argv[argc] is in a real main; it is not counted in
    // argc below.
    argv.push_back(nullptr);
    std::ostringstream out, err;
    // rdbuf swaps the stream buffer and hands back the old one, so anything the command prints
    // through std::cout or std::cerr lands in the string streams until the buffers are restored.
    auto* oldOut = std::cout.rdbuf(out.rdbuf());
    auto* oldErr = std::cerr.rdbuf(err.rdbuf());
    Result r;
    r.exitCode = cli::dispatch(cli::commandTable(), static_cast<int>(args.size()), argv.data());
    // The buffers go back before the results are read, so the test's own output reaches the
    // terminal again. If they stayed swapped, std::cout would still point into the string streams
    // after those are destroyed.
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Everything before the first newline. Without a newline, find returns npos and substr takes the
// whole text, so "a\nb" gives "a" and "abc" gives "abc".
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Each of the three spellings of help must exit 0 with nothing on standard error. For each
// command, the table's own summary must sit on the same output line as the command's name, so the
// help text and the table cannot drift apart.
TEST(CliCommandLine, HelpListsEveryCommandWithItsSummaryOnOneLine) {
    for (const char* flag : {"--help", "-h", "help"}) {
        const Result r = run({flag});
        ASSERT_EQ(r.exitCode, 0) << flag << r.err;
        EXPECT_TRUE(r.err.empty()) << flag;
        for (const char* name : {"analyse", "convert", "hrv", "record"}) {
            const cli::Command* c = nullptr;
            for (const auto& entry : cli::commandTable())
                if (std::string(entry.name) == name) c = &entry;
            ASSERT_NE(c, nullptr) << name;
            // The leading newline and two spaces anchor the match to the start of an indented
            // line, and the trailing space keeps a name from matching the front of a longer one.
            const auto at = r.out.find(std::string("\n  ") + name + ' ');
            ASSERT_NE(at, std::string::npos) << name << "\n" << r.out;
            // Cuts from just after that newline to the next one; on the last line find gives npos
            // and substr simply takes the rest.
            const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
            EXPECT_NE(line.find(c->summary), std::string::npos) << line;
        }
    }
}

// Help for one command, however it is asked for, starts with that command's usage line, lists its
// own options and leaves out the ones it only tolerates.
TEST(CliCommandLine, HelpOfACommandShowsItsUsageAndOnlyItsOwnOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string usage;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;  // accepted for old command lines, not listed
    } cases[] = {
        {{"analyse", "--help"},
         "usage: tessaryn-cli analyse FILE [--json [--trajectories] | --peaks]",
         {"--peaks", "--lead <N>", "--model", "FILE"},
         {"--comment", "--start"}},
        {{"convert", "x.hea", "--help"},
         "usage: tessaryn-cli convert FILE OUT.tsr",
         {"--start <SEC>", "--comment <TEXT>", "OUT.tsr"},
         {"--json", "--peaks", "--ini"}},
        {{"help", "hrv"}, "usage: tessaryn-cli hrv FILE|RECORD[.hea]", {"--window <SEC>", "--no-correction"}, {}},
        {{"record", "-h"}, "usage: tessaryn-cli record --seconds N --out FILE.tsr", {"--drop <SEC>", "PROBIX_SIM"},
         {}},
        // Help wins over a mistake elsewhere on the line.
        {{"hrv", "--fast", "--help"}, "usage: tessaryn-cli hrv", {"--rate <HZ>"}, {}},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        // A label such as "convert --help" or "help hrv" for the failure messages.
        const std::string name = c.args[0] + " " + c.args.back();
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        EXPECT_TRUE(r.err.empty()) << name;
        // rfind with a start position of 0 can only match at the front, so this is a starts-with
        // test; the hrv case with --fast checks only the prefix "usage: tessaryn-cli hrv".
        EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << name << "\n" << r.out;
        for (const auto& s : c.shown) EXPECT_NE(r.out.find(s), std::string::npos) << name << ": " << s << "\n" << r.out;
        for (const auto& s : c.hidden) EXPECT_EQ(r.out.find(s), std::string::npos) << name << ": " << s;
    }
}

// Every mistake exits 2 with empty standard output. The first error line must match exactly, and
// what follows is either nothing or begins with the usage of the command named.
TEST(CliCommandLine, EachMistakeGivesItsErrorLineAndExitCode2) {
    struct Case {
        std::vector<std::string> args;
        std::string line;   // the first line of standard error
        std::string usage;  // the usage that follows it, "" when the error is one line
    } cases[] = {
        {{}, "tessaryn-cli: missing command", "usage: tessaryn-cli analyse "},
        {{"frobnicate", "x.tsr"}, "tessaryn-cli: unknown command frobnicate", "usage: tessaryn-cli analyse "},
        {{"--json"}, "tessaryn-cli: unknown command --json", "usage: tessaryn-cli analyse "},
        // Unknown options.
        {{"analyse", "x.tsr", "--fast"}, "tessaryn-cli: unknown option --fast", "usage: tessaryn-cli analyse "},
        {{"hrv", "-fast", "t.txt"}, "tessaryn-cli: unknown option -fast", "usage: tessaryn-cli hrv "},
        {{"analyse", "x.tsr", "--json=yes"}, "tessaryn-cli: unknown option --json=yes", "usage: tessaryn-cli analyse "},
        {{"convert", "a.hea", "b.tsr", "--window", "4"}, "tessaryn-cli: unknown option --window",
         "usage: tessaryn-cli convert "},
        {{"record", "--seconds", "3", "--fast"}, "tessaryn-cli: unexpected argument --fast", "usage: tessaryn-cli record "},
        {{"record", "--seconds", "3", "--out", "o.tsr", "stray"}, "tessaryn-cli: unexpected argument stray",
         "usage: tessaryn-cli record "},
        // Missing values.
        {{"analyse", "x.tsr", "--lead"}, "tessaryn-cli: --lead needs a value", "usage: tessaryn-cli analyse "},
        {{"hrv", "t.txt", "--annotator"}, "tessaryn-cli: --annotator needs a value", "usage: tessaryn-cli hrv "},
        {{"record", "--out", "o.tsr", "--seconds"}, "tessaryn-cli: unexpected argument --seconds",
         "usage: tessaryn-cli record "},
        // The first of several mistakes, as the user reads the line.
        {{"analyse", "x.tsr", "--slow", "--lead"}, "tessaryn-cli: unknown option --slow", "usage: tessaryn-cli analyse "},
        {{"convert", "a.hea", "b.tsr", "--start", "x", "--seconds", "y"}, "tessaryn-cli: --start: not a valid number: x",
         ""},
        // Bad numbers: one line, no usage.
        {{"analyse", "x.tsr", "--lead", "1.5"}, "tessaryn-cli: --lead: not a valid number: 1.5", ""},
        {{"analyse", "x.tsr", "--lead", "1e12"}, "tessaryn-cli: --lead: not a valid number: 1e12", ""},
        {{"analyse", "x.tsr", "--lead=-1"}, "tessaryn-cli: --lead: not a valid number: -1", ""},
        {{"convert", "a.hea", "b.tsr", "--seconds", "inf"}, "tessaryn-cli: --seconds: not a valid number: inf", ""},
        {{"hrv", "t.txt", "--rate", "0"}, "tessaryn-cli: --rate: not a positive number: 0", ""},
        {{"hrv", "t.txt", "--window", "12s"}, "tessaryn-cli: --window: not a positive number: 12s", ""},
        {{"hrv", "t.txt", "--window", "0.5"}, "tessaryn-cli: --window: at least 1 s: 0.5", ""},
        {{"record", "--seconds", "2.5", "--out", "o.tsr"}, "tessaryn-cli: --seconds: not a valid number: 2.5", ""},
        {{"record", "--seconds", "3", "--drop", "-1", "--out", "o.tsr"}, "tessaryn-cli: --drop: not a valid number: -1",
         ""},
        // Calls of the wrong shape.
        {{"analyse"}, "tessaryn-cli: wrong number of files", "usage: tessaryn-cli analyse "},
        {{"convert", "a.hea"}, "tessaryn-cli: wrong number of files", "usage: tessaryn-cli convert "},
        {{"hrv", "a.txt", "b.txt"}, "tessaryn-cli: wrong number of files", "usage: tessaryn-cli hrv "},
        {{"record", "--seconds", "3"}, "tessaryn-cli: record needs --seconds N (N > 0) and --out FILE",
         "usage: tessaryn-cli record "},
        {{"analyse", "x.tsr", "--json", "--peaks"}, "tessaryn-cli: --json and --peaks exclude each other", ""},
        {{"record", "--seconds", "3", "--drop", "3", "--out", "o.tsr"},
         "tessaryn-cli: --drop must be shorter than --seconds: nothing would be saved", ""},
    };
    for (const auto& c : cases) {
        std::string name;
        // Joins the arguments, each followed by a space, e.g. "hrv t.txt --rate 0 ", only to label
        // failures.
        for (const auto& a : c.args) name += a + " ";
        const Result r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << name;
        EXPECT_TRUE(r.out.empty()) << name << ": " << r.out;
        EXPECT_EQ(firstLine(r.err), c.line) << name;
        // The text after the first newline. For "tessaryn-cli: x\n" the newline is the last byte,
        // so rest starts at the size and is empty. With no newline at all, npos + 1 wraps to 0 and
        // rest is the whole text, so a one-line error has to end in a newline to pass the empty
        // check.
        const std::string rest = r.err.substr(std::min(r.err.size(), r.err.find('\n') + 1));
        if (c.usage.empty())
            EXPECT_EQ(rest, "") << name;
        else
            EXPECT_EQ(rest.rfind(c.usage, 0), 0u) << name << ": " << r.err;
    }
}

// Old command lines keep working: analyse and convert always shared one option set.
TEST(CliCommandLine, OptionsOfTheSiblingCommandAreStillAccepted) {
    // convert takes --json and --ini without complaint and only stops at the value of --lead, so
    // the error names the bad number rather than an unknown option.
    const Result r = run({"convert", "a.hea", "--json", "--ini", "s.ini", "--lead", "x"});
    EXPECT_EQ(firstLine(r.err), "tessaryn-cli: --lead: not a valid number: x");
    // The same the other way round: analyse parses convert's --comment and --start, and -1 is
    // refused as a number for --start.
    const Result a = run({"analyse", "x.tsr", "--comment", "c", "--start", "-1"});
    EXPECT_EQ(firstLine(a.err), "tessaryn-cli: --start: not a valid number: -1");
}

}  // namespace
