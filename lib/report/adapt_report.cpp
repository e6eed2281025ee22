#include "report/adapt_report.h"

#include <algorithm>
#include <array>
#include <vector>

#include "modin/mod_reader.h"
#include "patterns/adapt_rows.h"

namespace {


// The kinds --adapt writes as a tracker plays them, one line each.
constexpr std::array ADAPTED_KINDS = {
    ChangeKind::SampleVolume,       // the sample's volume, 64 at most
    ChangeKind::PitchSlideSpeed,    // the depth x (speed - 1)
    ChangeKind::VolumeSlideSpeed,   // as far as the row's speed moves it
    ChangeKind::Finetune,           // the finetuned period
    ChangeKind::FinetuneSlight,
    ChangeKind::PortaOtherTarget,   // toward the channel's own target
    ChangeKind::SilentNote,         // the channel's volume
    ChangeKind::InstrumentPitchJump,  // the channel's own pitch, the sample's volume
    ChangeKind::SetVolumeAbove64,   // 64
};

// The effects whose result depends on the row's speed.
bool slidesBySpeed(const PatternCell& cell) {
    switch (cell.effect) {
        case EFFECT_PORTA_UP:
        case EFFECT_PORTA_DOWN:
        case EFFECT_VOLUME_SLIDE:
        case EFFECT_VIBRATO_VOLUME_SLIDE: return cell.param != 0;
        case EFFECT_TONE_PORTA:
        case EFFECT_TONE_PORTA_VOLUME_SLIDE: return true;
        default: return false;
    }
}

}  // namespace

bool adaptable(ChangeKind kind) {
    return std::find(ADAPTED_KINDS.begin(), ADAPTED_KINDS.end(), kind) != ADAPTED_KINDS.end();
}

void adaptAnalysis(ModuleAnalysis& analysis, ModSource& source, const ModHeader& header) {
    ModFileHeader file = readModFileHeader(source);
    std::vector<std::uint8_t> patterns(static_cast<std::size_t>(analysis.patternCount) * PATTERN_SIZE);
    if (!patterns.empty()) source.read(patterns.data(), patterns.size());
    AdaptTable table = adaptTable(file, header.orderList, patterns);

    std::erase_if(analysis.changes, [](const Change& change) { return adaptable(change.kind); });
    std::uint32_t adaptedBits = 0;
    for (ChangeKind kind : ADAPTED_KINDS) adaptedBits |= cellKindBit(kind);
    Change other{ChangeKind::AdaptOtherSpeed, -1, 0, {}};
    for (std::size_t index = 0; index < analysis.cellKinds.size(); ++index) {
        std::uint32_t& at = analysis.cellKinds[index];
        at &= ~adaptedBits;
        if ((at & CELL_PLAYED) == 0 || (table.rowMarks[index / CHANNEL_COUNT] & ROW_OTHER_SPEED) == 0) continue;
        PatternCell cell = decodeCell(patterns.data() + index * CELL_SIZE);
        if (!slidesBySpeed(cell)) continue;
        at |= cellKindBit(ChangeKind::AdaptOtherSpeed);
        ++other.count;
        if (other.places.size() < PLACES_KEPT) {
            ChangePlace place;
            place.pattern = static_cast<int>(index / CELLS_PER_PATTERN);
            place.row = static_cast<int>(index % CELLS_PER_PATTERN / CHANNEL_COUNT);
            place.channel = static_cast<int>(index % CHANNEL_COUNT) + 1;
            place.cell = cell;
            other.places.push_back(place);
        }
    }
    if (other.count > 0) analysis.changes.push_back(std::move(other));
    std::stable_sort(analysis.changes.begin(), analysis.changes.end(),
                     [](const Change& a, const Change& b) { return a.kind < b.kind; });
}
