#pragma once
// The command dispatcher of tessaryn-cli: a table of commands, each with its own
// QCommandLineParser options, its help and its run function. A new command is one
// entry of the table.
#include <QCommandLineParser>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadInput = 2;

struct Command;

// What a command's run function gets: its parsed options and arguments.
struct Invocation {
    const Command& command;
    const QCommandLineParser& parser;
    std::vector<std::string> positional;
    // Every value of the value options as ("--name", value), in the order given on the
    // command line, so a command reports the first bad one as the user reads them.
    std::vector<std::pair<std::string, std::string>> valuesInOrder;
    char* programPath;  // argv[0], for a command that starts a QCoreApplication

    bool isSet(const char* name) const { return parser.isSet(QString::fromLatin1(name)); }
    std::string value(const char* name) const { return parser.value(QString::fromLatin1(name)).toStdString(); }

    // "tessaryn-cli: <message>" and the command's usage; returns kExitBadInput.
    int usageError(const std::string& message) const;
    // "tessaryn-cli: <message>" alone; returns kExitBadInput.
    int inputError(const std::string& message) const;
};

// The options and positional arguments of one command.
struct OptionSet {
    QList<QCommandLineOption> options;
    QList<std::pair<QString, QString>> positional;  // name and help text

    void flag(const char* name, const char* help);
    void value(const char* name, const char* valueName, const char* help);
    // Parses but is left out of the help: accepted for old command lines, without an
    // effect worth listing for this command.
    void hiddenFlag(const char* name);
    void hiddenValue(const char* name);
    void argument(const char* name, const char* help);
};

struct Command {
    // How a misspelt option or one without its value is reported.
    enum class ArgumentErrors {
        Named,       // "unknown option --x", "--x needs a value"
        Unexpected,  // "unexpected argument --x"
    };

    const char* name;
    const char* summary;   // one line in the command list
    const char* synopsis;  // the arguments after the name, for the usage line
    const char* details;   // further usage lines ("" when none), each ending in '\n'
    void (*setUp)(OptionSet&);
    int (*run)(const Invocation&);
    ArgumentErrors argumentErrors = ArgumentErrors::Named;
};

// A whole option value as a finite number ("12", "0.5"); false for anything else.
bool parseNumber(const std::string& text, double& out);

// "usage: tessaryn-cli NAME SYNOPSIS\n" and the details.
std::string usageOf(const Command& c);
// The usage lines of every command, as shown after a missing or unknown command.
std::string usageOfAll(const std::vector<Command>& table);
// `tessaryn-cli --help`: the commands, one line each.
std::string commandList(const std::vector<Command>& table);
// `tessaryn-cli CMD --help`: the command's usage, options and arguments.
std::string helpOf(const Command& c);

// Parses argv (argv[1] the command) and runs the command; returns the exit code.
// Help goes to standard output, usage errors to standard error.
int dispatch(const std::vector<Command>& table, int argc, char** argv);

}  // namespace cli
