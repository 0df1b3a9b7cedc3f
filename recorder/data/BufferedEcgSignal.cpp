/*
 * Implements the bounded live signal store: one ring per lead, a respiration ring and a beat
 * register, all sized at construction. Lead samples enter through WriteEcg or MarkGap and leave
 * through ReadEcg, with 0x7FFF reserved in every lead ring to mean no signal.
 */
#include "recorder/data/BufferedEcgSignal.h"

#include "recorder/data/EcgReplyDecoder.h"

#include <algorithm>

namespace kelvor {

TBufferedEcgSignal::TBufferedEcgSignal(std::int64_t capacity, std::size_t beatCapacity)
    : fCapacity(capacity), fResp(capacity, cOutOfSignal), fBeats(beatCapacity)
{
}

void TBufferedEcgSignal::SetChannelCount(int count)
{
    // A negative count is taken as 0; an unchanged count keeps the data, while any other count
    // drops every lead and builds fresh rings, which allocate storage only on their first write.
    count = std::max(0, count);
    if (count == ChannelCount())
        return;
    fChannels.clear();
    for (int i = 0; i < count; ++i)
        fChannels.push_back(std::make_unique<TCircularBuf>(fCapacity, cOutOfSignal));
}

void TBufferedEcgSignal::Clear()
{
    for (auto& c : fChannels)
        c->Clear();
    fResp.Clear();
    fBeats.Clear();
}

void TBufferedEcgSignal::WriteEcg(int channel, std::int64_t position, std::span<const std::int32_t> data)
{
    if (channel < 0 || channel >= ChannelCount())
        return;
    // 0x7FFF marks a gap in the store, so a received 32767 (gain codes 2, 4 and 6
    // reach it) is held as 32766, 5 nV away, instead of reading back as a gap.
    if (std::find(data.begin(), data.end(), cOutOfSignal) == data.end()) {
        fChannels[std::size_t(channel)]->Write(position, data);
        return;
    }
    std::vector<std::int32_t> held(data.begin(), data.end());
    // Example: samples {100, 32767, -5} are stored as {100, 32766, -5}.
    std::replace(held.begin(), held.end(), cOutOfSignal, cOutOfSignal - 1);
    fChannels[std::size_t(channel)]->Write(position, held);
}

void TBufferedEcgSignal::MarkGap(std::int64_t position, std::int64_t count)
{
    for (auto& c : fChannels)
        c->Fill(position, count, cOutOfSignal);
}

std::vector<std::int32_t> TBufferedEcgSignal::ReadEcg(int channel, std::int64_t position, std::int64_t count) const
{
    if (channel < 0 || channel >= ChannelCount())
        return {};
    return fChannels[std::size_t(channel)]->Read(position, count);
}

std::int64_t TBufferedEcgSignal::EcgLength() const
{
    std::int64_t n = 0;
    for (const auto& c : fChannels)
        n = std::max(n, c->Length());
    return n;
}

std::vector<TBeat> TBufferedEcgSignal::Beats(std::int64_t start, std::int64_t length) const
{
    std::vector<TBeat> out;
    const std::int64_t end = start + length;
    // Walks the register from its highest index down, keeping beats whose Time lies in [start,
    // start + length], both ends inclusive.
    for (std::size_t i = fBeats.Count(); i-- > 0;) {
        const TBeat& b = fBeats[i];
        if (b.Time >= start && b.Time <= end)
            out.push_back(b);
    }
    return out;
}

}  // namespace kelvor
