// Saves measurements one transaction each until killed, printing each id once it
// is committed. Each blob's bytes are derived from its comment so that a reader
// can tell an intact one: byte j of measurement "m<n>" is (n * 31 + j) mod 256.
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "analysis/core/db/MeasurementDb.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    auto db = tessaryn::db::TDbConnection::open(argv[1]);
    if (!db.ok()) {
        std::fprintf(stderr, "%s\n", db.message.c_str());
        return 1;
    }
    const int patient = std::stoi(argv[2]);
    for (int n = 0;; ++n) {
        tessaryn::db::TNewMeasurement m;
        m.patientKey = patient;
        m.samplePeriodSec = 0.002;
        m.comment = "m" + std::to_string(n);
        m.cardiogram.resize(256 * 1024);
        for (std::size_t j = 0; j < m.cardiogram.size(); ++j) m.cardiogram[j] = static_cast<std::uint8_t>(n * 31 + j);
        const auto id = tessaryn::db::insertMeasurement(**db.value, m);
        if (!id.ok()) {
            std::fprintf(stderr, "%s\n", id.message.c_str());
            return 1;
        }
        std::printf("%d %d\n", *id.value, n);
        std::fflush(stdout);
    }
}
