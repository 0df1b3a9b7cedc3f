// Writes the seed corpus of fuzz_recorder_link: each script run against the emulator,
// with every answer the emulator gave stored as one length-prefixed piece, exactly the
// bytes it put on the wire. Not part of the test run:
//   cmake --build build --target link_corpus_gen
//   build/bin/link_corpus_gen tests/recorder/fuzz/corpus/fuzz_recorder_link
#include "LinkScript.h"

#include "tools/kelvor-sim/KelvorSim.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace kelvor;

namespace {

struct TSeed {
    const char* name;
    int script;
    sim::TSimOptions options;
    std::size_t answers;  // requests answered before the emulator falls silent
};

void Write(const std::string& folder, const TSeed& s) {
    sim::TKelvorSim recorder(s.options, nullptr);
    Bytes file{std::uint8_t(s.script)};
    std::size_t answered = 0;
    fuzz::RunLinkScript(s.script, [&](ByteSpan request) {
        Bytes reply;
        if (answered++ < s.answers) {
            std::vector<sim::TOutgoing> out;
            recorder.Receive(request, sim::Clock::now(), out);
            for (const auto& o : out) reply.insert(reply.end(), o.Data.begin(), o.Data.end());
        }
        file.push_back(std::uint8_t(reply.size()));
        file.push_back(std::uint8_t(reply.size() >> 8));
        file.insert(file.end(), reply.begin(), reply.end());
        return reply;
    });
    std::ofstream(folder + "/" + s.name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                                 std::streamsize(file.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: link_corpus_gen FOLDER\n");
        return 1;
    }
    sim::TSimOptions holter;  // model 60040: Holter and saved parameters
    sim::TSimOptions plain;
    plain.Model = 60010;
    sim::TSimOptions noisy;
    noisy.Seed = 5;
    noisy.NoiseFraction = 0.5;
    noisy.BadHeaderFraction = 0.3;
    sim::TSimOptions events;
    events.EventAtReply = 2;
    events.EventCode = 2;
    sim::TSimOptions varying;
    varying.Seed = 9;
    varying.VarySizes = true;
    varying.Cable = 4;  // two channels
    const TSeed seeds[] = {
        {"connect-holter-model", 0, holter, 100},
        {"connect-plain-model", 0, plain, 100},
        {"connect-with-noise-and-bad-headers", 0, noisy, 100},
        {"records", 1, holter, 100},
        {"file-list", 2, holter, 100},
        {"file-portion", 3, holter, 100},
        {"ecg-stream", 4, holter, 5},
        {"ecg-stream-reconnect-event", 4, events, 5},
        {"ecg-stream-varying-sizes", 4, varying, 5},
        {"write-commands", 5, holter, 100},
    };
    for (const auto& s : seeds) Write(argv[1], s);
    return 0;
}
