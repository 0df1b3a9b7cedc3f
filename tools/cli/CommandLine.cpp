/*
 * Builds the tool's command line on top of QCommandLineParser. Each Command describes its options
 * by filling an OptionSet in its setUp. dispatch picks the command from the first argument and
 * parses the rest with the Qt parser and, in parallel, with an own scan. That scan words errors in
 * this tool's terms and lists option values in their order for the commands to validate. Help
 * requests are answered before any error; every error goes to stderr and returns kExitBadInput.
 */
#include "tools/cli/CommandLine.h"

#include <cmath>
#include <sstream>

#include <iostream>
#include <map>
#include <optional>

namespace cli {

namespace {

QString latin(const char* text) { return QString::fromLatin1(text); }

const QCommandLineOption* findOption(const OptionSet& set, const QString& name) {
    for (const auto& o : set.options)
        if (o.names().contains(name)) return &o;
    return nullptr;
}

// values holds each option's key with two dashes and its text, in command-line order, repeats
// included.
struct Scan {
    std::optional<std::string> error;  // the first misspelt option or missing value
    std::vector<std::pair<std::string, std::string>> values;
};

// Walks the arguments as QCommandLineParser does (long options with one or two
// dashes, "--name=value", "--" ending the options), to name the first bad argument
// in the words of this tool and to list the values in their order.
Scan scan(const Command& c, const OptionSet& set, const QStringList& args) {
    // The command's argumentErrors setting decides whether mistakes read as "unexpected argument"
    // or as "unknown option" and "needs a value".
    const bool unexpectedStyle = c.argumentErrors == Command::ArgumentErrors::Unexpected;
    Scan s;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--")) break;
        // Positional arguments and a lone "-" are skipped. A value consumed below by ++i is never
        // looked at as an option.
        if (a.size() < 2 || !a.startsWith(QLatin1Char('-'))) continue;
        // One and two dashes mean the same, as configure makes the parser do: "-lead=2" gives name
        // "lead" and value "2".
        const QString body = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype eq = body.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? body : body.left(eq);
        const QCommandLineOption* o = findOption(set, name);
        const bool isHelp = name == QLatin1String("h") || name == QLatin1String("help");
        const bool takesValue = o && !o->valueName().isEmpty();
        // Refuses an unknown name other than help, and a flag given a value such as "--json=1".
        if ((!o && !isHelp) || (!takesValue && eq >= 0)) {
            s.error = (unexpectedStyle ? "unexpected argument " : "unknown option ") + a.toStdString();
            return s;
        }
        if (!takesValue) continue;
        const std::string key = "--" + name.toStdString();
        if (eq >= 0) {
            s.values.emplace_back(key, body.mid(eq + 1).toStdString());
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, so "--lead --json"
            // gives --lead the text "--json", which readOptions then refuses as a number.
            s.values.emplace_back(key, args[++i].toStdString());
        } else {
            s.error = unexpectedStyle ? "unexpected argument " + a.toStdString() : a.toStdString() + " needs a value";
            return s;
        }
    }
    return s;
}

OptionSet optionsOf(const Command& c) {
    OptionSet set;
    c.setUp(set);
    return set;
}

void configure(QCommandLineParser& p, const OptionSet& set) {
    // Without this mode, "-lead" would be read as the single-letter options l, e, a and d.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Our own help option: the parser's adds --help-all for Qt's options, which this tool never reads.
    p.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")));
    p.addOptions(set.options);
    for (const auto& [name, help] : set.positional) p.addPositionalArgument(name, help);
}

}  // namespace

void OptionSet::flag(const char* name, const char* help) { options.append(QCommandLineOption(latin(name), latin(help))); }

void OptionSet::value(const char* name, const char* valueName, const char* help) {
    options.append(QCommandLineOption(latin(name), latin(help), latin(valueName)));
}

void OptionSet::hiddenFlag(const char* name) {
    QCommandLineOption o(latin(name));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    options.append(o);
}

// The non-empty value name makes scan and the parser expect a value even though nothing is shown
// in help.
void OptionSet::hiddenValue(const char* name) {
    QCommandLineOption o(latin(name), QString(), QStringLiteral("value"));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    options.append(o);
}

void OptionSet::argument(const char* name, const char* help) { positional.append({latin(name), latin(help)}); }

// Unlike inputError, this also prints the command's usage, for mistakes in the shape of the call.
int Invocation::usageError(const std::string& message) const {
    std::cerr << "tessaryn-cli: " << message << '\n' << usageOf(command);
    return kExitBadInput;
}

int Invocation::inputError(const std::string& message) const {
    std::cerr << "tessaryn-cli: " << message << '\n';
    return kExitBadInput;
}

std::string usageOf(const Command& c) {
    return std::string("usage: tessaryn-cli ") + c.name + ' ' + c.synopsis + '\n' + c.details;
}

std::string usageOfAll(const std::vector<Command>& table) {
    std::string out;
    for (const auto& c : table)
        out += std::string(out.empty() ? "usage: " : "       ") + "tessaryn-cli " + c.name + ' ' + c.synopsis + '\n';
    return out;
}

// Aligns the summaries three spaces past the longest name: with names of 7 and 4 letters, the
// shorter is followed by 6 spaces.
std::string commandList(const std::vector<Command>& table) {
    std::size_t width = 0;
    for (const auto& c : table) width = std::max(width, std::string(c.name).size());
    std::string out =
        "usage: tessaryn-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
        "       tessaryn-cli COMMAND --help\n\nCommands:\n";
    for (const auto& c : table) {
        const std::string name = c.name;
        out += "  " + name + std::string(width - name.size() + 3, ' ') + c.summary + '\n';
    }
    return out;
}

std::string helpOf(const Command& c) {
    QCommandLineParser p;
    configure(p, optionsOf(c));
    p.setApplicationDescription(latin(c.summary));
    // The parser's own first line names the program only; ours gives the shape of the call.
    const std::string text = p.helpText().toStdString();
    // The parser's help begins with its own usage line; everything after that first line is kept
    // under ours.
    const std::size_t firstLineEnd = text.find('\n');
    return usageOf(c) + (firstLineEnd == std::string::npos ? std::string() : text.substr(firstLineEnd + 1));
}

int dispatch(const std::vector<Command>& table, int argc, char** argv) {
    const std::string first = argc >= 2 ? argv[1] : "";
    // "help" with an unknown name falls through to the lookup below, which then reports the
    // unknown command "help".
    if (first == "--help" || first == "-h" || first == "help") {
        // `help COMMAND` is `COMMAND --help`.
        if (first == "help" && argc >= 3) {
            for (const auto& c : table)
                if (argv[2] == std::string(c.name)) {
                    std::cout << helpOf(c);
                    return kExitOk;
                }
        } else {
            std::cout << commandList(table);
            return kExitOk;
        }
    }
    const Command* command = nullptr;
    for (const auto& c : table)
        if (first == c.name) command = &c;
    if (!command) {
        std::cerr << "tessaryn-cli: " << (argc < 2 ? "missing command" : "unknown command " + first) << '\n'
                  << usageOfAll(table);
        return kExitBadInput;
    }

    // The parser skips the first entry as the program name, and scan likewise starts at index 1.
    QStringList args{QString::fromLatin1("tessaryn-cli ") + latin(command->name)};
    for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const OptionSet set = optionsOf(*command);
    QCommandLineParser p;
    configure(p, set);
    const bool parsed = p.parse(args);
    // Asked for help, the user gets it even with a mistake elsewhere on the line.
    if (p.isSet(QStringLiteral("help"))) {
        std::cout << helpOf(*command);
        return kExitOk;
    }
    // Run even when the parser succeeded, as only the scan provides the ordered values. Its
    // wording is preferred over the parser's error text.
    Scan s = scan(*command, set, args);
    if (!parsed || s.error) {
        const std::string message = s.error ? *s.error : p.errorText().toStdString();
        std::cerr << "tessaryn-cli: " << message << '\n' << usageOf(*command);
        return kExitBadInput;
    }
    Invocation inv{*command, p, {}, std::move(s.values), argv[0]};
    for (const auto& a : p.positionalArguments()) inv.positional.push_back(a.toLocal8Bit().toStdString());
    return command->run(inv);
}

// The whole text must be read: "12abc" and "12 " fail, and an empty string fails extraction.
// Leading spaces are skipped, so " 12" gives 12.
bool parseNumber(const std::string& text, double& out) {
    std::istringstream in(text);
    in >> out;
    return in && in.eof() && std::isfinite(out);
}

}  // namespace cli
