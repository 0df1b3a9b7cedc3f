// tessaryn-cli: analyses a recording with the Strovel engine module, computes rhythm
// results from R peaks, converts recordings into .tsr signal files and records from
// the USB sensor. `tessaryn-cli --help` lists the commands.
#include "platform/MessageBox.h"
#include "tools/cli/Commands.h"

int main(int argc, char** argv) {
    // Engine boxes go to stderr: this tool never waits for a dialog.
    platform::setMessageBoxPresenter({});
    return cli::dispatch(cli::commandTable(), argc, argv);
}
