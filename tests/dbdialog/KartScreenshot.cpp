// Draws the database dialog with a few Cyrillic patients into
// <folder>/kartdlg-patients.png (choosing a patient) and
// <folder>/kartdlg-measurements.png (loading a measurement), and its two editors into
// kartdlg-patient-form.png and kartdlg-measurement-form.png. Run by hand, not a test:
//   xvfb-run -a -s "-screen 0 1600x1000x24" kartdlg_screenshot docs/screenshots
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "KartSampleBase.h"
#include "dbdialog/TEditMeasForm.h"
#include "dbdialog/TKartDialogForm.h"
#include "dbdialog/TNewPatientForm.h"

using namespace tessaryn::kart;

// argv[1] names the output folder; the sample database is created in a QTemporaryDir that is
// removed when main returns, so each run starts from the same content.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kartdlg_screenshot <folder>\n");
        return 2;
    }
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/sample.db").toStdString();
    if (!tessaryn::db::createDatabase(path).ok()) return 1;
    auto db = tessaryn::db::TDbConnection::open(path);
    std::string error;
    // Both failures print error, which only fill sets; any failure exits with 1, and a missing
    // argument exits with 2.
    if (!db.ok() || !kart_sample::fill(**db.value, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const struct {
        KartMode mode;
        int patientRow;
        const char* file;
    } shots[] = {{KartMode::ChoosePatient, 2, "kartdlg-patients.png"}, {KartMode::Load, 0, "kartdlg-measurements.png"}};
    for (const auto& s : shots) {
        TKartDialogModel model(**db.value, s.mode);
        if (!model.load(s.patientRow, 1).ok()) return 1;
        TKartDialogForm form(model);
        form.show();
        // Processing events lets the shown form lay itself out and paint before grab copies it.
        app.processEvents();
        const QString out = QString::fromLocal8Bit(argv[1]) + u'/' + QString::fromLatin1(s.file);
        if (!form.grab().save(out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            return 1;
        }
        form.hide();
    }
    // The two editors, for the patient and the measurement selected above.
    TKartDialogModel model(**db.value, KartMode::Manage);
    // Row 0 in last-name order is the patient with tab number 102, the only one fill gives
    // measurements, so rows()[1] below is the second of its three.
    if (!model.load(0, 1).ok()) return 1;
    TKartSession session(**db.value);
    TNewPatientForm patient(
        TPatientEditor::forExisting(model.currentPatientRow()->patient, model.lookups().classes, model.texts()), session);
    const auto& m = model.measurements().rows()[1].measurement;
    // cells[1] of the patient row is its last-name cell, passed to the measurement editor along
    // with the measurement.
    TEditMeasForm meas(TMeasurementEditor::forExisting(m, model.currentPatientRow()->cells[1], model.lookups(),
                                                       model.texts()),
                       session);
    for (auto [w, file] : {std::pair<QWidget*, const char*>{&patient, "kartdlg-patient-form.png"},
                           std::pair<QWidget*, const char*>{&meas, "kartdlg-measurement-form.png"}}) {
        w->show();
        app.processEvents();
        if (!w->grab().save(QString::fromLocal8Bit(argv[1]) + u'/' + QString::fromLatin1(file))) return 1;
    }
    return 0;
}
