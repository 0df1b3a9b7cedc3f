/*
 * Checks how a rhythm record's HRV results become text grids and then Qt tables. formatGeneral4
 * writes numbers to four significant digits. hrvParamGrid and hrvConclusionGrid turn the record's
 * parameters and diagnoses into rows of cells that carry text, boldness and colour. THRVPresenter
 * fills two QTableWidgets from those grids. withGrids supplies one hand-made record shared by the
 * grid and table tests, and every grid opens with an empty row, so the record's entries start at
 * row 1.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>

#include "analysis/presentation/rhythm/THRVPresenter.h"
#include "RhythmFixture.h"
#include "tests/analysis/presentation/ChartTestSupport.h"

namespace tessaryn::charts::test {
namespace {

TEST(HRVFormat, FourSignificantDigitsLikeTheGeneralFormat) {
    struct Case {
        double value;
        const char* text;
    };
    // Rounding happens before the form is chosen: 99.995 rounds to 100.0 and prints as "100",
    // while 9999.5 rounds to 10000, which needs a fifth digit and so switches to exponent form
    // "1E4". Trailing zeros are dropped, as in "12" and "1.5".
    for (const Case& c : {Case{1234.5, "1235"}, Case{0.012345, "0.01235"}, Case{12.0, "12"}, Case{0.0, "0"},
                          Case{-3.14159, "-3.142"}, Case{1.5, "1.5"}, Case{100.0, "100"}, Case{99.995, "100"},
                          Case{9999.5, "1E4"}, Case{123456.0, "1.235E5"}, Case{0.00001, "0.00001"},
                          Case{0.000001234, "1.234E-6"}, Case{-0.5, "-0.5"}, Case{42.04, "42.04"}})
        EXPECT_EQ(formatGeneral4(c.value).toStdString(), c.text) << c.value;
}

// Two parameters and two diagnoses; the second diagnosis has no colour and no lines, which
// exercises the default header colour and a header standing alone.
strovel::TRitmStruc withGrids() {
    strovel::TRitmStruc r;
    r.Params = strovel::TDynArr<strovel::TParamStruc>(2);
    r.Params[0] = {72.0, "ЧСС, уд/мин", static_cast<std::int32_t>(kSysWindowText)};
    r.Params[1] = {1.2345, "LF/HF", 0x0000FF};
    r.Diagnoses = strovel::TDynArr<strovel::TDiagnStruc>(2);
    r.Diagnoses[0].Title = "Пульс";
    r.Diagnoses[0].Colour = 0x008000;
    r.Diagnoses[0].Lines = strovel::TDynArr<std::string>{"нормальный", "ровный"};
    r.Diagnoses[1].Title = "Баланс";
    return r;
}

TEST(HRVGrids, ParameterRowsFollowAnEmptyFirstRow) {
    const THRVGrid g = hrvParamGrid(withGrids());
    EXPECT_EQ(g.columns, 2);
    EXPECT_EQ(g.background, kSysButtonFace);
    // One empty leading row plus one row per parameter gives 3.
    ASSERT_EQ(g.rows.size(), 3u);
    EXPECT_TRUE(g.rows[0][0].text.isEmpty());
    EXPECT_TRUE(g.rows[0][1].text.isEmpty());
    EXPECT_EQ(g.rows[1][0].text, QString::fromUtf8("ЧСС, уд/мин"));
    EXPECT_TRUE(g.rows[1][0].bold);
    // A value cell holds the formatted number followed by kCellPad, and only the name cell is
    // bold; 1.2345 shows as "1.235" in the next row.
    EXPECT_EQ(g.rows[1][1].text, QStringLiteral("72") + kCellPad);
    EXPECT_FALSE(g.rows[1][1].bold);
    EXPECT_EQ(g.rows[2][1].text, QStringLiteral("1.235") + kCellPad);
    // The parameter's colour goes to its name cell.
    EXPECT_EQ(g.rows[2][0].colour, 0x0000FFu);
}

TEST(HRVGrids, ConclusionHeadersAreBoldAndLinesIndented) {
    const THRVGrid g = hrvConclusionGrid(withGrids());
    EXPECT_EQ(g.columns, 1);
    std::vector<QString> texts;
    for (const auto& row : g.rows) texts.push_back(row[0].text);
    const QString pad = QString::fromLatin1(kCellPad);
    // Each diagnosis gives a padded header row followed by one row per line, each line prefixed
    // with a space; "Баланс" has no lines, so only its header appears.
    EXPECT_EQ(texts, (std::vector<QString>{"", QString::fromUtf8("Пульс") + pad, QString::fromUtf8(" нормальный"),
                                           QString::fromUtf8(" ровный"), QString::fromUtf8("Баланс") + pad}));
    EXPECT_TRUE(g.rows[1][0].bold);
    EXPECT_EQ(g.rows[1][0].colour, 0x008000u);
    EXPECT_FALSE(g.rows[2][0].bold);
    EXPECT_EQ(g.rows[2][0].colour, kSysWindowText);
    EXPECT_EQ(g.rows[4][0].colour, kSysWindowText);  // the engine's default header colour
}

TEST(HRVPresenter, TablesShowTheRowsInTheirFontsAndColours) {
    App();
    QTableWidget params, conclusions;
    THRVPresenter presenter(&params, &conclusions);
    presenter.SetRhythm(withGrids());
    const QPalette pal = conclusions.palette();

    ASSERT_EQ(params.rowCount(), 3);
    ASSERT_EQ(params.columnCount(), 2);
    EXPECT_TRUE(params.item(1, 0)->font().bold());
    EXPECT_FALSE(params.item(1, 1)->font().bold());
    EXPECT_EQ(params.item(2, 1)->text(), QStringLiteral("1.235") + kCellPad);
    // kSysButtonFace in the grid becomes the table palette's Button colour.
    EXPECT_EQ(params.item(1, 1)->background().color(), params.palette().color(QPalette::Button));

    ASSERT_EQ(conclusions.rowCount(), 5);
    EXPECT_TRUE(conclusions.item(1, 0)->font().bold());
    // 0x008000 read as BGR is still green 0x80, so the QColor is (0, 128, 0).
    EXPECT_EQ(conclusions.item(1, 0)->foreground().color(), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(conclusions.item(4, 0)->foreground().color(), pal.color(QPalette::WindowText));
    EXPECT_FALSE(conclusions.item(2, 0)->font().bold());

    // The next record replaces the rows.
    presenter.SetRhythm(strovel::TRitmStruc{});
    // An empty record still keeps the leading empty row, so each table ends up with one row and
    // not zero.
    EXPECT_EQ(params.rowCount(), 1);
    EXPECT_EQ(conclusions.rowCount(), 1);
}

}  // namespace
}  // namespace tessaryn::charts::test
