#pragma once
// The module as a tracker plays it, for kvplay's B: libopenmpt, where the build found it,
// at the rate and channel count the game's version plays at.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

inline constexpr const char* TRACKER_NOT_BUILT = "the tracker's version (B) is not built in (no libopenmpt)";

// Whether this build has a tracker at all.
bool trackerBuiltIn();

class TrackerVoice {
public:
    // The tracker's reading of the module, or nothing with the reason in `reason`.
    static std::unique_ptr<TrackerVoice> open(std::span<const std::uint8_t> module, std::int32_t rate, int channels,
                                              std::string& reason);
    ~TrackerVoice();

    // Moves to the row of the song position; the tracker's own jumps and loops apply
    // from there.
    void seek(int position, int row);
    // The next frames, interleaved, at most out.size() / channels; 0 once the song ends.
    std::size_t render(std::span<std::int16_t> out);

    int position() const;
    int pattern() const;
    int row() const;
    double seconds() const;
    double lengthSeconds() const;

    struct Module;

private:
    explicit TrackerVoice(std::unique_ptr<Module> module);
    std::unique_ptr<Module> module_;
};
