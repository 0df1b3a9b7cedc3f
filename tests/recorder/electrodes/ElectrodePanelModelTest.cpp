// The electrode panel without a display: every cable's colour code, which electrode a
// contact bit blinks, when the panel repaints and when it sounds, and the row's geometry.
#include "recorder/ui/electrodes/ElectrodePanelModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kelvor;

namespace {

// Tests the display-free electrode panel model: the cable list with each cable's labels and
// colours, the mapping from contact bits to electrode positions, the blink cycle and the row's
// pixel geometry. Describe turns a whole cable into one comparable string: caption, count caption,
// lead type, then each electrode's caption and colour as six upper-case hex digits. The blink
// tests all follow the same order of calls: SetSelected, SetEnableBlink, SetLeads, then Tick. The
// model takes over the contact word only on a tick, flips its phase there, and reports through
// TTickResult whether to repaint or to beep. Geometry cases pin the rounding of the fractional
// step and the label positions.
std::string Describe(const TCable& c) {
    std::string s = c.Caption + " " + c.CountCaption + " " + std::to_string(c.LeadType) + ":";
    for (const TElectrode& e : c.Electrodes) {
        char colour[8];
        // colour holds six digits plus the terminator; for example a Color of 0xFF00 prints as
        // "00FF00".
        std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(e.Color));
        s += " " + e.Caption + "=" + colour;
    }
    return s;
}

TEST(ElectrodeCables, EveryCableHasItsLabelsAndColoursInListOrder) {
    struct TRow {
        TCableID id;
        const char* expected;
    };
    // Row i is compared with Items[i], so this table must follow BuildCableList's order exactly;
    // adding or moving a cable means editing the matching row here.
    const std::vector<TRow> rows = {
        {cc10IMonopolar, "10I 12S 1: L=FFFF00 R=FF0000 F=00FF00 RF=000000 C1=FF4F4F C2=FFFF00 "
                         "C3=00FF00 C4=808000 C5=000000 C6=820082"},
        {cc10AMonopolar, "10A 12S 1: LA=000000 RA=FFFFFF LL=FF0000 RL=00FF00 V1=FF4F4F V2=FFFF00 "
                         "V3=00FF00 V4=0080FF V5=FF8040 V6=820082"},
        {cc7IMonopolar, "7I 9S 1: L=FFFF00 R=FF0000 F=00FF00 RF=000000 C1=FFFFFF C4=0080FF C5=FF8040"},
        {cc7AMonopolar, "7A 9S 1: LA=000000 RA=FFFFFF LL=FF0000 RL=00FF00 V1=934900 V4=0080FF V5=FF8040"},
        {cc5IMonopolar, "5I 7S 1: L=FFFF00 R=FF0000 F=00FF00 RF=000000 C1=FF4F4F"},
        {cc5AMonopolar, "5A 7S 1: LA=000000 RA=FFFFFF LL=FF0000 RL=00FF00 V1=934900"},
        {cc4IMonopolar, "4I 6S 1: L=FFFF00 R=FF0000 F=00FF00 RF=000000"},
        {cc4AMonopolar, "4A 6S 1: LA=000000 RA=FFFFFF LL=FF0000 RL=00FF00"},
        {cc3IS, "3IS 6S 1: L/N=FFFF00 R/-=FF0000 F/+=00FF00"},
        {cc3AS, "3AS 6S 1: LA/RL=000000 RA/-=FFFFFF LL/+=FF0000"},
        {cc2F, "2F 1B 0: LF=808080 RF=808080"},
        {cc2H, "2H 1B 0: L=808080 R=808080"},
        {cc2V, "2V 1B 0: L=808080 F=808080"},
        {cc3ABipolar, "3A 1B 0: LL/+=FF0000 RA/-=FFFFFF LA/RL=000000"},
        {cc3IBipolar, "3I 1B 0: L/+=00FF00 R/-=FF0000 L/N=FFFF00"},
        {cc2AB, "2A 1B 0: LA/+=000000 RA/-=FFFFFF"},
        {cc2IB, "2I 1B 0: L/+=FFFF00 R/-=FF0000"},
        {cc5ABipolar, "5A 2B 0: Ch1+=FF0000 Ch1-=FFFFFF Ch2+=934900 Ch2-=000000 N=00FF00"},
        {cc5CBipolar, "5C 2B 0: Ch1+=FF0000 Ch1-=FFFF00 Ch2+=00FF00 Ch2-=0080FF N=000000"},
        {cc5IBipolar, "5I 2B 0: Ch1+=00FF00 Ch1-=FF0000 Ch2+=FFFFFF Ch2-=FFFF00 N=000000"},
        {cc5A3Bipolar, "5A 3B 0: Ch1+=FF0000 Ch-=FFFFFF Ch2+=934900 Ch3+=000000 RL=00FF00"},
        {cc5I3Bipolar, "5I 3B 0: Ch1+=00FF00 Ch-=FF0000 Ch2+=FFFFFF Ch3+=FFFF00 N=000000"},
        {cc7ABipolar, "7A 3B 0: Ch1+=FF0000 Ch1-=FFFFFF Ch2+=934900 Ch2-=000000 Ch3+=FFFF00 "
                      "Ch3-=0080FF N=00FF00"},
        {cc7CBipolar, "7C 3B 0: Ch1+=FF0000 Ch1-=FFFF00 Ch2+=00FF00 Ch2-=0080FF Ch3+=934900 "
                      "Ch3-=FFFFFF N=000000"},
        {cc7IBipolar, "7I 3B 0: Ch1+=00FF00 Ch1-=FF0000 Ch2+=FFFFFF Ch2-=FFFF00 Ch3+=934900 "
                      "Ch3-=0080FF N=000000"},
    };
    const TCableList list = BuildCableList();
    // Asserting the count first stops the loop before it could index past the end of Items when
    // the list grows or shrinks.
    ASSERT_EQ(list.Items.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].expected);
        EXPECT_EQ(list.Items[i].CableID, rows[i].id);
        EXPECT_EQ(Describe(list.Items[i]), rows[i].expected);
        // SearchById must return the address of the stored item itself, not of an equal copy, so
        // pointers are compared.
        EXPECT_EQ(list.SearchById(rows[i].id), &list.Items[i]);
    }
    // ccNone is not in the list, so the search finds nothing.
    EXPECT_EQ(list.SearchById(ccNone), nullptr);
}

// The first argument is the lead type that Describe prints: 1 for the monopolar sets and 0 for the
// bipolar ones. The result is an index into the cable's electrode list. For example, bit 8 in
// monopolar is position 0, which is LA on cc10AMonopolar, and bit 15 is position 9, which is V6.
// No monopolar bit yields position 3, so RL or RF never blinks.
TEST(ElectrodeCables, ContactBitsMapToPositionsByLeadType) {
    // Index = bit 0..15; 10 is the position no electrode has.
    const int monopolar[16] = {1, 10, 10, 10, 10, 10, 10, 10, 0, 2, 4, 5, 6, 7, 8, 9};
    // In the bipolar sets, bit 9 is position 0 (Ch1+) and bits 12..15 are positions 2..5. No bit
    // yields position 6, so N on seven-electrode bipolar cables never blinks.
    const int bipolar[16] = {1, 10, 10, 10, 10, 10, 10, 10, 10, 0, 10, 10, 2, 3, 4, 5};
    for (int bit = 0; bit < 16; ++bit) {
        SCOPED_TRACE(bit);
        EXPECT_EQ(ContactPosition(1, bit), monopolar[bit]);
        EXPECT_EQ(ContactPosition(0, bit), bipolar[bit]);
    }
}

// Which of the selected cable's electrodes carry a blink flag, as their labels.
std::string BlinkingLabels(const TElectrodePanelModel& m) {
    std::string s;
    // Selected() must already name a cable; with none it is null. Blinking(i) is true only for a
    // flagged electrode during the lit phase, so the string alternates between the labels and
    // empty from tick to tick.
    const auto& es = m.Selected()->Electrodes;
    for (size_t i = 0; i < es.size(); ++i)
        if (m.Blinking(static_cast<int>(i))) s += (s.empty() ? "" : " ") + es[i].Caption;
    return s;
}

// One blink scenario: the cable to select, the 16-bit contact word passed to SetLeads, and the
// space-separated labels expected in list order.
struct TLostCase {
    TCableID cable;
    std::uint16_t leads;
    const char* blinking;  // labels lit on the first tick; empty: the word shows nothing
};

class LostContact : public ::testing::TestWithParam<TLostCase> {};

// Traces three ticks per case: lit, dark, lit. It checks the labels and both flags on each tick.
TEST_P(LostContact, OnlyTheReportedElectrodeBlinksAndEveryOtherTickItIsLit) {
    const TLostCase c = GetParam();
    TElectrodePanelModel m;
    m.SetSelected(c.cable);
    m.SetEnableBlink(true);
    m.SetLeads(c.leads);
    EXPECT_EQ(BlinkingLabels(m), "") << "the word is taken over on the tick, not at once";

    // A word that names no electrode of the cable must give neither a repaint nor a sound on any
    // tick.
    const bool shows = *c.blinking != 0;
    const TTickResult first = m.Tick();
    EXPECT_EQ(BlinkingLabels(m), c.blinking);
    EXPECT_EQ(first.Repaint, shows);
    EXPECT_EQ(first.PlaySound, shows);

    const TTickResult second = m.Tick();  // phase off: the same electrodes drawn filled
    EXPECT_EQ(BlinkingLabels(m), "");
    // The dark tick repaints as well, because the flagged circles turn from hollow back to filled.
    EXPECT_EQ(second.Repaint, shows);
    EXPECT_FALSE(second.PlaySound) << "one beep a second, not one a tick";

    // The sound comes back only on the next lit phase, so a beep is due on every second tick.
    const TTickResult third = m.Tick();
    EXPECT_EQ(BlinkingLabels(m), c.blinking);
    EXPECT_EQ(third.PlaySound, shows);
}

// Each case traces through ContactPosition. For example, 0x0201 sets bits 0 and 9, which are
// positions 1 and 2, giving RA and LL. cc2F is bipolar, so its bit 14 is position 4, past its two
// electrodes.
INSTANTIATE_TEST_SUITE_P(
    Cables, LostContact,
    ::testing::Values(TLostCase{cc10AMonopolar, 0x0100, "LA"}, TLostCase{cc10AMonopolar, 0x8000, "V6"},
                      TLostCase{cc10AMonopolar, 0x0201, "RA LL"},
                      TLostCase{cc10IMonopolar, 0x0400, "C1"},
                      TLostCase{cc5ABipolar, 0x0200, "Ch1+"},
                      TLostCase{cc5ABipolar, 0x1000, "Ch2+"},
                      // Bit 8 belongs to the monopolar sets only.
                      TLostCase{cc5ABipolar, 0x0100, ""},
                      // Bits 0..7 other than 0 name no electrode.
                      TLostCase{cc10AMonopolar, 0x00FE, ""},
                      // Position 9 lies past the seven electrodes of this cable.
                      TLostCase{cc7AMonopolar, 0x8000, ""},
                      TLostCase{cc2F, 0x4000, ""}));

TEST(ElectrodePanelModel, RestoredContactTurnsSteadyOnTheNextTickAndStaysQuiet) {
    TElectrodePanelModel m;
    m.SetSelected(cc10AMonopolar);
    m.SetEnableBlink(true);
    m.SetLeads(0x0100 | 0x8000);
    m.Tick();  // LA and V6 lit
    // LA's bit is cleared while the panel is still showing the previous word.
    m.SetLeads(0x8000);  // LA back
    // This tick is the dark phase, so nothing is hollow. It still repaints because LA and V6 were
    // lit.
    const TTickResult r = m.Tick();
    EXPECT_EQ(BlinkingLabels(m), "");
    EXPECT_TRUE(r.Repaint);
    // On the next lit tick the new word applies, so only V6 shows.
    m.Tick();
    EXPECT_EQ(BlinkingLabels(m), "V6") << "LA must not come back";

    m.SetLeads(0);
    // Clearing the word still needs one repaint, because V6 was drawn lit on the previous tick.
    EXPECT_TRUE(m.Tick().Repaint);  // V6 was lit
    // Once nothing is flagged, ticks report no visible change, so neither flag is set.
    for (int i = 0; i < 3; ++i) {
        const TTickResult quiet = m.Tick();
        EXPECT_FALSE(quiet.Repaint);
        EXPECT_FALSE(quiet.PlaySound);
    }
}

// SetBeep(false) suppresses only PlaySound; the lit phase still repaints.
TEST(ElectrodePanelModel, BeepOffBlinksWithoutSound) {
    TElectrodePanelModel m;
    m.SetSelected(cc10AMonopolar);
    m.SetBeep(false);
    m.SetEnableBlink(true);
    m.SetLeads(0x0100);
    const TTickResult r = m.Tick();
    EXPECT_TRUE(r.Repaint);
    EXPECT_FALSE(r.PlaySound);
}

// TBlinkSwitch tells the widget what to do with its timer and whether to repaint. Only a change of
// state asks for anything.
TEST(ElectrodePanelModel, SwitchingBlinkOffClearsAtOnceAndForgetsTheWord) {
    TElectrodePanelModel m;
    m.SetSelected(cc10AMonopolar);
    EXPECT_TRUE(m.SetEnableBlink(true).StartTimer);
    // The main window writes the switch on every display update.
    const TBlinkSwitch again = m.SetEnableBlink(true);
    EXPECT_FALSE(again.StartTimer) << "a restarted timer would never reach its first tick";

    m.SetLeads(0x0100);
    m.Tick();
    ASSERT_EQ(BlinkingLabels(m), "LA");
    // Turning blink off while an electrode is lit stops the timer, repaints at once and resets the
    // stored word to zero.
    const TBlinkSwitch off = m.SetEnableBlink(false);
    EXPECT_TRUE(off.StopTimer);
    EXPECT_TRUE(off.Repaint);
    EXPECT_EQ(BlinkingLabels(m), "");
    EXPECT_EQ(m.Leads(), 0);
    EXPECT_FALSE(m.SetEnableBlink(false).Repaint) << "nothing left to clear";

    // After re-enabling, a lit tick and a dark tick both show nothing, because the word was
    // cleared when blink was switched off.
    m.SetEnableBlink(true);
    m.Tick();
    m.Tick();
    EXPECT_EQ(BlinkingLabels(m), "") << "an old word must not blink again after a restart";
}

// SetSelected returns true only when the cable ID actually changes; the model starts with no
// cable.
TEST(ElectrodePanelModel, SelectionRepaintsOnlyOnAChange) {
    TElectrodePanelModel m;
    EXPECT_EQ(m.Selected(), nullptr);
    EXPECT_TRUE(m.SetSelected(cc5ABipolar));
    EXPECT_EQ(m.Selected()->CountCaption, "2B");
    EXPECT_FALSE(m.SetSelected(cc5ABipolar));
    EXPECT_TRUE(m.SetSelected(cc5A3Bipolar));  // same caption "5A", other set
    EXPECT_EQ(m.Selected()->CountCaption, "3B");
    // ccNone counts as a change and leaves Selected() null.
    EXPECT_TRUE(m.SetSelected(ccNone));
    EXPECT_EQ(m.Selected(), nullptr);
}

// The expected values agree with step = min((width − 14) / n, 28): 286/10 = 28.6 is capped to 28,
// and 186/10 = 18.6. For centred rows they agree with x0 = width/2 − step·(n − 1)/2 − 6, rounded
// half to even: 100 − 83.7 − 6 = 10.3 gives 10, and 77.5 − 56 − 6 = 15.5 gives 16. The font is 6
// points below width 156 and 7 points from 156 up.
TEST(PanelGeometry, StepIsFractionalAndCappedAndRoundsHalfToEven) {
    struct TCase {
        int width, n;
        TPanelAlignment align;
        double step;
        int x0, font;
    };
    const TCase cases[] = {
        {300, 10, TPanelAlignment::paCenter, 28.0, 18, 7},   // 28.6 capped
        {200, 10, TPanelAlignment::paCenter, 18.6, 10, 7},   // round(10.3)
        {155, 5, TPanelAlignment::paCenter, 28.0, 16, 6},    // round(15.5) = 16, font 6 below 156
        {156, 3, TPanelAlignment::paCenter, 28.0, 44, 7},    // 78 - 28 - 6
        {200, 10, TPanelAlignment::paLeft, 18.6, 1, 7},
        {200, 10, TPanelAlignment::paRight, 18.6, 1, 7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.n));
        const TPanelGeometry g = PanelGeometry(c.width, c.n, c.align);
        EXPECT_DOUBLE_EQ(g.Step, c.step);
        EXPECT_EQ(g.X0, c.x0);
        EXPECT_EQ(g.FontPointSize, c.font);
    }

    const TPanelGeometry g = PanelGeometry(200, 10, TPanelAlignment::paCenter);  // x0 10, step 18.6
    // The circle box is 11 pixels wide and 11 high; Left and Top are 29 and 10.
    const TCircleBox b = CircleBox(g, 1);  // centre 33.6
    EXPECT_EQ(b.Left, 29);
    EXPECT_EQ(b.Right, 40);
    EXPECT_EQ(b.Top, 10);
    EXPECT_EQ(b.Bottom, 21);
    const TPanelGeometry capped = PanelGeometry(300, 10, TPanelAlignment::paCenter);  // x0 18
    // All three cases agree with X0 + i·Step + (10 − w)/2, rounded half to even: 18 + 0.5 = 18.5
    // gives 18, 18 + 1.5 = 19.5 gives 20, and 18 + 56 + 0 = 74.
    EXPECT_EQ(LabelLeft(capped, 0, 9), 18);  // 18.5 to even
    EXPECT_EQ(LabelLeft(capped, 0, 7), 20);  // 19.5 to even
    EXPECT_EQ(LabelLeft(capped, 2, 10), 74);
}

}  // namespace
