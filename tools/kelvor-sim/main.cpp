// kelvor-sim: an emulated recorder on a pseudo-terminal or a loopback TCP port.
// Prints the address to connect to on its first output line, then serves until
// interrupted.
#include "tools/kelvor-sim/SimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace {
// Lets the signal handler reach the server; set only after the server has opened its endpoint.
kelvor::sim::TSimServer* gServer = nullptr;
// Stop is all the handler does; Run then returns and main exits with 0.
void onSignal(int) {
    if (gServer) gServer->Stop();
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvor-sim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Emulated ECG recorder speaking the recorder protocol."));
    p.addHelpOption();
    // Giving a value name makes the option take an argument; the default applies when the option
    // is absent.
    auto opt = [&](const char* name, const char* help, const char* value = nullptr, const char* def = nullptr) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help));
        if (value) o.setValueName(QString::fromLatin1(value));
        if (def) o.setDefaultValue(QString::fromLatin1(def));
        p.addOption(o);
    };
    // No default: if --tcp is absent, toUInt on the empty value gives 0, so a free port is picked.
    opt("tcp", "Listen on 127.0.0.1:PORT (0 picks a free port).", "port");
    opt("pty", "Serve on a new pseudo-terminal.");
    opt("link", "With --pty: make PATH a symbolic link to the terminal.", "path");
    opt("model", "Model code (60040 records Holter studies).", "code", "60040");
    opt("cable", "Cable (TCableID ordinal, 24 = 10-electrode 12-lead).", "n", "24");
    opt("seed", "Seed of the signal generator and of every fault.", "n", "1");
    opt("source", "ECG from a WFDB record (path without extension) or a .tsr file.", "path");
    opt("files", "Number of files on the recorder.", "n", "3");
    opt("speed", "1 = samples become ready in real time; 0 = at once.", "x", "0");
    opt("contact-off", "Electrode-contact bits reported as off.", "mask", "0");
    opt("no-cable", "Report the ECG cable as not connected.");
    opt("battery", "Battery charge in percent.", "percent", "87");
    opt("crc-fraction", "Fraction of packets sent with a bad CRC.", "f", "0");
    opt("crc-at-reply", "Send the N-th ECG data reply with a bad CRC.", "n", "0");
    opt("noise-fraction", "Fraction of packets preceded by noise bytes.", "f", "0");
    opt("bad-header-fraction", "Fraction of packets preceded by a header with a bad checksum.", "f", "0");
    opt("event-fraction", "Fraction of replies preceded by an unsolicited event.", "f", "0");
    opt("event-at-reply", "Send an unsolicited event before the N-th ECG data reply.", "n", "0");
    opt("event-code", "Code of those events (2, 4 and 5 ask the client to reconnect).", "n", "7");
    opt("drop-fraction", "Fraction of replies not sent.", "f", "0");
    opt("drop-ecg-only", "Drop only ECG data replies.");
    opt("delay-ms", "Delay replies by this many milliseconds.", "ms", "0");
    opt("delay-fraction", "Fraction of replies delayed (default: all).", "f", "0");
    opt("disconnect-after", "Drop the link this many seconds after a client connects.", "s", "0");
    opt("restart-at", "Restart the sample counter at 0 at this stream sample.", "n", "-1");
    opt("vary-sizes", "Send ECG replies holding varying numbers of samples (the record stays 2396 bytes).");
    // QCommandLineParser::process prints help or the error for an unknown option and exits.
    p.process(app);

    kelvor::sim::TSimOptions o;
    o.Model = std::uint16_t(p.value("model").toUInt());
    o.Cable = p.value("cable").toInt();
    o.Seed = p.value("seed").toULongLong();
    o.Source = p.value("source").toStdString();
    o.Files = p.value("files").toInt();
    o.Speed = p.value("speed").toDouble();
    // Base 0 accepts C-style prefixes, so "0x3" and "3" both give mask 3.
    o.ContactOff = std::uint16_t(p.value("contact-off").toUInt(nullptr, 0));
    o.CableMissing = p.isSet("no-cable");
    // Clamped before narrowing to 8 bits, so 300 becomes 100 instead of wrapping to 44.
    o.BatteryPercent = std::uint8_t(std::min(100u, p.value("battery").toUInt()));
    o.CrcFraction = p.value("crc-fraction").toDouble();
    o.CrcAtReply = p.value("crc-at-reply").toInt();
    o.NoiseFraction = p.value("noise-fraction").toDouble();
    o.BadHeaderFraction = p.value("bad-header-fraction").toDouble();
    o.EventFraction = p.value("event-fraction").toDouble();
    o.EventAtReply = p.value("event-at-reply").toInt();
    o.EventCode = std::uint8_t(p.value("event-code").toUInt());
    o.DropFraction = p.value("drop-fraction").toDouble();
    o.DropEcgOnly = p.isSet("drop-ecg-only");
    o.DelayMs = p.value("delay-ms").toInt();
    o.DelayFraction = p.value("delay-fraction").toDouble();
    o.DisconnectAfterSec = p.value("disconnect-after").toDouble();
    o.RestartAt = p.value("restart-at").toLongLong();
    o.VarySizes = p.isSet("vary-sizes");

    // Without --source the simulator is given a null pointer.
    std::unique_ptr<kelvor::sim::TSimSource> source;
    if (!o.Source.empty()) {
        std::string err;
        source = kelvor::sim::MakeRecordSource(o.Source, &err);
        if (!source) {
            std::cerr << "kelvor-sim: " << err << "\n";
            // Exit code 2 for a record that cannot be read, as for an endpoint that cannot be
            // opened.
            return 2;
        }
    }
    kelvor::sim::TKelvorSim sim(o, std::move(source));
    kelvor::sim::TSimServer server(sim);
    std::string err;
    // --pty wins over --tcp when both are given; without --link the link path is empty.
    const bool ok = p.isSet("pty") ? server.OpenPty(&err, p.value("link").toStdString())
                                   : server.ListenTcp(std::uint16_t(p.value("tcp").toUInt()), &err);
    if (!ok) {
        std::cerr << "kelvor-sim: " << err << "\n";
        return 2;
    }
    // The address goes out first and endl flushes it, so a process reading this output sees it
    // before Run blocks.
    std::cout << server.Address() << std::endl;
    gServer = &server;
    // gServer is set before the handlers are installed, so a signal always finds the server.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    server.Run();
    return 0;
}
