/*
 * Builds the one table of commands that the dispatcher walks. Each entry pairs a name, a one-line
 * summary, a usage synopsis and any extra usage lines with two functions: the set-up function that
 * declares the command's options, and the run function that executes the command. The table is a
 * function-local static, built once on the first call and returned by reference. Every caller
 * therefore shares the same vector, and its order is the order the help lists the commands in.
 */
#include "tools/cli/Commands.h"

#include "tools/cli/AnalyseCommand.h"
#include "tools/cli/DbCommand.h"
#include "tools/cli/HrvCommand.h"
#include "tools/cli/RecordCommand.h"
#include "tools/cli/RenderCommand.h"

namespace cli {

const std::vector<Command>& commandTable() {
    // A function-local static is initialised exactly once, on the first call, even when calls
    // race, and the returned reference stays valid until the program exits. Only the record entry
    // overrides argumentErrors, so a misspelt option is reported as an unexpected argument there;
    // every other entry keeps the Named default. The details string is empty for analyse, convert
    // and hrv, and the other entries end each line with '\n' as usageOf expects.
    static const std::vector<Command> table{
        {"analyse", "Analyse a recording with the engine module and print the results.",
         "FILE [--json [--trajectories] | --peaks] [--ini PATH] [--lead N] [--native-rate] [--english] [--model]", "",
         setUpAnalyse, runAnalyse},
        {"convert", "Write a recording as a .tsr signal file.",
         "FILE OUT.tsr [--lead N] [--start SEC] [--seconds SEC] [--comment TEXT] [--native-rate]", "", setUpConvert,
         runConvert},
        {"db", "The measurement database: create, save, list, show, export, compact.",
         "SUBCOMMAND DB [ARGUMENTS] [OPTIONS]",
         "  tessaryn-cli db create DB                 a new empty database (an existing file is refused)\n"
         "  tessaryn-cli db save DB FILE --patient \"LAST FIRST [SECOND]\" [--birth YYYY-MM-DD]\n"
         "                                            analyse FILE and store it for the patient\n"
         "                                            (found by names and birth date, or added);\n"
         "                                            prints the new measurement id\n"
         "  tessaryn-cli db list DB [--json]          patients and their measurements\n"
         "  tessaryn-cli db show DB ID [--json]       a measurement, its patient and its analysis\n"
         "  tessaryn-cli db export DB ID OUT.tsr      the stored signal as a .tsr signal file\n"
         "  tessaryn-cli db compact DB                compact the database file\n"
         "  DB is an SQLite database file. Exit code 2: bad input; 1: failure.\n",
         setUpDb, runDb},
        {"hrv", "Rhythm and HRV results from R peak times.",
         "FILE|RECORD[.hea] [--annotator NAME] [--window SEC] [--no-correction] [--json] [--english] [--rate HZ]"
         " [--ini PATH]",
         "", setUpHrv, runHrv},
        {"record", "Record from the USB sensor into a .tsr signal file.",
         "--seconds N --out FILE.tsr [--drop SEC] [--english] [--ini PATH]",
         "  records N seconds (the recording length, EndTime) from the USB sensor; the first SEC seconds\n"
         "  (DropSec, default 5) are the transient left out of the file. Without a device the\n"
         "  sensor is chosen by PROBIX_SIM / PROBIX_SIM_SCHEDULE or PROBIX_REPLAY.\n",
         setUpRecord, runRecord, Command::ArgumentErrors::Unexpected},
        {"render", "Draw every chart of a measurement to PNG files.",
         "FILE --out DIR [--lead N] [--english] [--ini PATH]",
         "  FILE is a .tsr signal file, a partner .ecg file or a WFDB record; one PNG per chart\n"
         "  (signal strips, trajectories, symmetry, averaged cycle, rhythm page, HRV grids).\n",
         setUpRender, runRender},
    };
    // A reference to the static is returned, so callers never copy the table, and no caller can
    // change it because it is const.
    return table;
}

}  // namespace cli
