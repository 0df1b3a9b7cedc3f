// The port dialog, headless: named ports only, refreshes, connecting, rate and cable.
#include "recorder/ui/PortSelectForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "ScriptedDiscovery.h"

using namespace kelvor;

namespace {

using kelvor::fakes::TNamedPort;
using kelvor::fakes::TScriptedDiscovery;

// One QApplication serves the whole test process and is created on the first call. argc and argv
// are static because QApplication keeps referring to them, and test mode sends QStandardPaths to
// test locations.
QApplication& App() {
    static int argc = 1;
    static char name[] = "port-select-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        QStandardPaths::setTestModeEnabled(true);
        return new QApplication(argc, argv);
    }();
    return *app;
}

struct TForm {
    TScriptedDiscovery* member;
    std::unique_ptr<TPortSelectForm> form;
    // The form takes ownership of the discovery, and member keeps a raw pointer to it so tests can
    // script its reports.
    TForm() {
        App();
        auto m = std::make_unique<TScriptedDiscovery>();
        member = m.get();
        std::vector<std::unique_ptr<TBasePortDicovery>> members;
        members.push_back(std::move(m));
        form = std::make_unique<TPortSelectForm>(nullptr, std::move(members));
    }
};

}  // namespace

TEST(PortSelectForm, ListsNamedPortsAndShowsANameReportedLater) {
    TForm f;
    EXPECT_EQ(f.member->started, 1);  // the search starts with the dialog
    // A port without a name is left out, so only AA:02 is listed.
    f.member->Report({{"AA:01", ""}, {"AA:02", QString::fromUtf8("Кельвор 2")}});
    ASSERT_EQ(f.form->RowCount(), 1);
    EXPECT_EQ(f.form->RowName(0), QString::fromUtf8("Кельвор 2"));
    // A later report that names AA:01 adds its row, which is listed before AA:02.
    f.member->Report({{"AA:01", QStringLiteral("KELVOR-12")}});
    ASSERT_EQ(f.form->RowCount(), 2);
    EXPECT_EQ(f.form->RowName(0), QStringLiteral("KELVOR-12"));
    EXPECT_EQ(f.form->RowName(1), QString::fromUtf8("Кельвор 2"));
}

TEST(PortSelectForm, ConnectTakesTheSelectedAddressAndDoesNothingWithoutOne) {
    TForm f;
    f.member->Report({{"AA:01", QStringLiteral("one")}, {"AA:02", QStringLiteral("two")}});
    f.form->show();
    // With no row selected, Connect neither closes the dialog nor sets an address.
    f.form->ConnectButton()->click();
    EXPECT_TRUE(f.form->isVisible());
    EXPECT_TRUE(f.form->Address().isEmpty());
    f.form->SelectRow(1);
    f.form->ConnectButton()->click();
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_EQ(f.form->result(), QDialog::Accepted);
    EXPECT_EQ(f.form->Address(), QStringLiteral("AA:02"));
    EXPECT_EQ(f.form->RowCount(), 0);  // closing clears the list
}

TEST(PortSelectForm, RateAndCableChoices) {
    TForm f;
    // 333 is not one of the offered rates and reads back as 250.
    const std::pair<int, int> rates[] = {{250, 250}, {500, 500}, {1000, 1000}, {333, 250}};
    for (auto [set, shown] : rates) {
        f.form->SetMeasFreq(set);
        EXPECT_EQ(f.form->MeasFreq(), shown) << set;
    }
    EXPECT_EQ(f.form->CableCode(), 1);
    // The 0x80 bit is dropped from 24, and 5 is not taken, so the code stays at the previous 24.
    const std::pair<int, int> cables[] = {{20, 20}, {24 | 0x80, 24}, {5, 24}, {8, 8}};
    for (auto [set, kept] : cables) {
        f.form->SetCableCode(set);
        EXPECT_EQ(f.form->CableCode(), kept) << set;
    }
}

TEST(PortSelectForm, TsrModeHidesTheRateAndTextsHaveGlyphs) {
    TForm f;
    f.form->SetTsrMode(true);
    f.form->show();
    QLabel* rate = nullptr;
    // The rate label is found by its text and then checked to be hidden in TSR mode.
    for (auto* l : f.form->findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8("ЧД")) rate = l;
    ASSERT_TRUE(rate);
    EXPECT_FALSE(rate->isVisible());
    const QFontMetrics fm(rate->font());
    // Each letter the dialog texts use must have a glyph in the label's font.
    for (QChar c : QString::fromUtf8("ЧДГцИмяСОМпорт")) EXPECT_TRUE(fm.inFont(c)) << int(c.unicode());
    f.form->reject();
}
