/*
 * Builds the fixed table of cables, each with its electrodes in panel order, and maps bits of the
 * contact word to positions in that order. The electrode order of each cable must match
 * ContactPosition for its LeadType, because the panel indexes both the blink flags and the
 * electrode list by the same position. SearchById finds a cable by id in this list.
 */
#include "recorder/ui/electrodes/ElectrodeCables.h"

namespace kelvor {

namespace {

constexpr std::uint32_t kYellow = 0xFFFF00, kRed = 0xFF0000, kGreen = 0x00FF00, kBlack = 0x000000,
                        kWhite = 0xFFFFFF, kLightRed = 0xFF4F4F, kOlive = 0x808000,
                        kPurple = 0x820082, kBlue = 0x0080FF, kOrange = 0xFF8040,
                        kBrown = 0x934900, kGrey = 0x808080;

// The returned reference points into the vector and is used only before the next Add, whose
// push_back may reallocate and move the cables.
TCable& Add(TCableList& list, TCableID id, const char* caption, const char* countCaption,
            int leadType) {
    TCable cable;
    cable.Caption = caption;
    cable.CountCaption = countCaption;
    cable.LeadType = leadType;
    cable.CableID = id;
    list.Items.push_back(std::move(cable));
    return list.Items.back();
}

}  // namespace

// Linear scan that returns null when no cable has the id, so callers must handle a missing cable.
const TCable* TCableList::SearchById(TCableID id) const {
    for (const TCable& cable : Items)
        if (cable.CableID == id) return &cable;
    return nullptr;
}

TCableList BuildCableList() {
    TCableList list;
    {
        // With lead type 1 this order gives bit 8 to L, bit 0 to R, bit 9 to F and bits 10 to 15
        // to C1..C6; RF at position 3 has no bit.
        TCable& c = Add(list, cc10IMonopolar, "10I", "12S", 1);
        c.AddE("L", kYellow); c.AddE("R", kRed); c.AddE("F", kGreen); c.AddE("RF", kBlack);
        c.AddE("C1", kLightRed); c.AddE("C2", kYellow); c.AddE("C3", kGreen); c.AddE("C4", kOlive);
        c.AddE("C5", kBlack); c.AddE("C6", kPurple);
    }
    {
        TCable& c = Add(list, cc10AMonopolar, "10A", "12S", 1);
        c.AddE("LA", kBlack); c.AddE("RA", kWhite); c.AddE("LL", kRed); c.AddE("RL", kGreen);
        c.AddE("V1", kLightRed); c.AddE("V2", kYellow); c.AddE("V3", kGreen); c.AddE("V4", kBlue);
        c.AddE("V5", kOrange); c.AddE("V6", kPurple);
    }
    {
        // Shorter monopolar sets keep the same mapping, so bits for positions past the list, such
        // as bits 13 to 15 here, reach no electrode.
        TCable& c = Add(list, cc7IMonopolar, "7I", "9S", 1);
        c.AddE("L", kYellow); c.AddE("R", kRed); c.AddE("F", kGreen); c.AddE("RF", kBlack);
        c.AddE("C1", kWhite); c.AddE("C4", kBlue); c.AddE("C5", kOrange);
    }
    {
        TCable& c = Add(list, cc7AMonopolar, "7A", "9S", 1);
        c.AddE("LA", kBlack); c.AddE("RA", kWhite); c.AddE("LL", kRed); c.AddE("RL", kGreen);
        c.AddE("V1", kBrown); c.AddE("V4", kBlue); c.AddE("V5", kOrange);
    }
    {
        TCable& c = Add(list, cc5IMonopolar, "5I", "7S", 1);
        c.AddE("L", kYellow); c.AddE("R", kRed); c.AddE("F", kGreen); c.AddE("RF", kBlack);
        c.AddE("C1", kLightRed);
    }
    {
        TCable& c = Add(list, cc5AMonopolar, "5A", "7S", 1);
        c.AddE("LA", kBlack); c.AddE("RA", kWhite); c.AddE("LL", kRed); c.AddE("RL", kGreen);
        c.AddE("V1", kBrown);
    }
    {
        TCable& c = Add(list, cc4IMonopolar, "4I", "6S", 1);
        c.AddE("L", kYellow); c.AddE("R", kRed); c.AddE("F", kGreen); c.AddE("RF", kBlack);
    }
    {
        TCable& c = Add(list, cc4AMonopolar, "4A", "6S", 1);
        c.AddE("LA", kBlack); c.AddE("RA", kWhite); c.AddE("LL", kRed); c.AddE("RL", kGreen);
    }
    {
        TCable& c = Add(list, cc3IS, "3IS", "6S", 1);
        c.AddE("L/N", kYellow); c.AddE("R/-", kRed); c.AddE("F/+", kGreen);
    }
    {
        TCable& c = Add(list, cc3AS, "3AS", "6S", 1);
        c.AddE("LA/RL", kBlack); c.AddE("RA/-", kWhite); c.AddE("LL/+", kRed);
    }
    {
        // Lead type 0 maps bit 9 to position 0, bit 0 to position 1 and bits 12 to 15 to positions
        // 2 to 5; here only the first two electrodes receive bits.
        TCable& c = Add(list, cc2F, "2F", "1B", 0);
        c.AddE("LF", kGrey); c.AddE("RF", kGrey);
    }
    {
        TCable& c = Add(list, cc2H, "2H", "1B", 0);
        c.AddE("L", kGrey); c.AddE("R", kGrey);
    }
    {
        TCable& c = Add(list, cc2V, "2V", "1B", 0);
        c.AddE("L", kGrey); c.AddE("F", kGrey);
    }
    {
        TCable& c = Add(list, cc3ABipolar, "3A", "1B", 0);
        c.AddE("LL/+", kRed); c.AddE("RA/-", kWhite); c.AddE("LA/RL", kBlack);
    }
    {
        // Two "L" labels: the recorder maker's own labelling of this set, kept as printed.
        TCable& c = Add(list, cc3IBipolar, "3I", "1B", 0);
        c.AddE("L/+", kGreen); c.AddE("R/-", kRed); c.AddE("L/N", kYellow);
    }
    {
        TCable& c = Add(list, cc2AB, "2A", "1B", 0);
        c.AddE("LA/+", kBlack); c.AddE("RA/-", kWhite);
    }
    {
        TCable& c = Add(list, cc2IB, "2I", "1B", 0);
        c.AddE("L/+", kYellow); c.AddE("R/-", kRed);
    }
    {
        // Caption 5A repeats from the monopolar 5A, and the id tells them apart. Here bits 9, 0,
        // 12, 13 and 14 reach Ch1+, Ch1-, Ch2+, Ch2- and N.
        TCable& c = Add(list, cc5ABipolar, "5A", "2B", 0);
        c.AddE("Ch1+", kRed); c.AddE("Ch1-", kWhite); c.AddE("Ch2+", kBrown); c.AddE("Ch2-", kBlack);
        c.AddE("N", kGreen);
    }
    {
        TCable& c = Add(list, cc5CBipolar, "5C", "2B", 0);
        c.AddE("Ch1+", kRed); c.AddE("Ch1-", kYellow); c.AddE("Ch2+", kGreen); c.AddE("Ch2-", kBlue);
        c.AddE("N", kBlack);
    }
    {
        TCable& c = Add(list, cc5IBipolar, "5I", "2B", 0);
        c.AddE("Ch1+", kGreen); c.AddE("Ch1-", kRed); c.AddE("Ch2+", kWhite); c.AddE("Ch2-", kYellow);
        c.AddE("N", kBlack);
    }
    {
        TCable& c = Add(list, cc5A3Bipolar, "5A", "3B", 0);
        c.AddE("Ch1+", kRed); c.AddE("Ch-", kWhite); c.AddE("Ch2+", kBrown); c.AddE("Ch3+", kBlack);
        c.AddE("RL", kGreen);
    }
    {
        TCable& c = Add(list, cc5I3Bipolar, "5I", "3B", 0);
        c.AddE("Ch1+", kGreen); c.AddE("Ch-", kRed); c.AddE("Ch2+", kWhite); c.AddE("Ch3+", kYellow);
        c.AddE("N", kBlack);
    }
    {
        // Seven electrodes against six lead-type-0 positions: N at position 6 is never reported by
        // any bit.
        TCable& c = Add(list, cc7ABipolar, "7A", "3B", 0);
        c.AddE("Ch1+", kRed); c.AddE("Ch1-", kWhite); c.AddE("Ch2+", kBrown); c.AddE("Ch2-", kBlack);
        c.AddE("Ch3+", kYellow); c.AddE("Ch3-", kBlue); c.AddE("N", kGreen);
    }
    {
        TCable& c = Add(list, cc7CBipolar, "7C", "3B", 0);
        c.AddE("Ch1+", kRed); c.AddE("Ch1-", kYellow); c.AddE("Ch2+", kGreen); c.AddE("Ch2-", kBlue);
        c.AddE("Ch3+", kBrown); c.AddE("Ch3-", kWhite); c.AddE("N", kBlack);
    }
    {
        TCable& c = Add(list, cc7IBipolar, "7I", "3B", 0);
        c.AddE("Ch1+", kGreen); c.AddE("Ch1-", kRed); c.AddE("Ch2+", kWhite); c.AddE("Ch2-", kYellow);
        c.AddE("Ch3+", kBrown); c.AddE("Ch3-", kBlue); c.AddE("N", kBlack);
    }
    return list;
}

// Any bit or lead type not listed maps to cUnusedPosition, 10, which still lies inside the
// 11-entry blink array, so callers index it without a range check.
int ContactPosition(int leadType, int bit) {
    if (leadType == 1) {
        if (bit == 0) return 1;
        if (bit == 8) return 0;
        if (bit == 9) return 2;
        // For example, bit 10 gives position 4 and bit 15 gives position 9.
        if (bit >= 10 && bit <= 15) return bit - 6;  // positions 4..9
    } else if (leadType == 0) {
        if (bit == 0) return 1;
        if (bit == 9) return 0;
        // For example, bit 12 gives position 2 and bit 15 gives position 5.
        if (bit >= 12 && bit <= 15) return bit - 10;  // positions 2..5
    }
    return cUnusedPosition;
}

}  // namespace kelvor
