/*
 * Puts what a module check, a conversion or an analysis found into finished English text, and
 * returns it without printing. The warnings come from one function, which gives each sentence its
 * key, count and damage flag; the functions that return plain warning lines pick from its result,
 * so the wording stays the same in each. The note on changed playback is built separately, from
 * the analysis, and folds its kinds into at most one line.
 */
#include "report/module_messages.h"

#include <cstdio>

#include "modin/mod_header.h"
#include "patterns/unplayed_effects.h"
#include "report/listener_view.h"

namespace {

constexpr std::size_t LISTED_PATTERNS = 8;  // more would not fit on one line

// The tag's bytes as text: printable ones as they are, others as \xNN.
std::string tagText(const ModTag& tag) {
    std::string text = "\"";
    for (std::uint8_t byte : tag) {
        // The quote and the backslash are escaped too, so that neither can be taken for the
        // closing quote or the start of an escape.
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            // Holds a backslash, x, two hex digits and the ending 0; a byte never needs more than
            // two digits.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text + "\"";
}

// Also lists sample numbers, despite the parameter's name. Eight numbers are shown in full; of
// nine, the first eight are followed by ", ...".
std::string numberList(const std::vector<int>& patterns) {
    std::string list;
    for (std::size_t i = 0; i < patterns.size() && i < LISTED_PATTERNS; ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(patterns[i]);
    }
    if (patterns.size() > LISTED_PATTERNS) list += ", ...";
    return list;
}

}  // namespace

// Only exactly 1 takes `one`, so 0 gives "0 bytes". The words may carry a verb, as in "byte is"
// and "bytes are", to keep the sentence grammatical.
std::string countOf(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string foundInsteadOfTag(const ModuleCheck& check, std::int64_t length) {
    // Comes first because a file this short has no tag to quote.
    if (check.shortFile) {
        return "the file is " + countOf(length, "byte", "bytes") + " long, shorter than the " +
               std::to_string(MOD_HEADER_SIZE) + "-byte header of a MOD file";
    }
    std::string found = "the tag at byte " + std::to_string(MOD_TAG_OFFSET) + " is " + tagText(check.tag);
    if (check.kind.empty()) return found + ", of no known kind of module";
    return found + ", " + check.kind;
}

std::string notAModuleReason(const ModuleCheck& check, std::int64_t length) {
    return "not a MOD module: " + foundInsteadOfTag(check, length);
}

std::vector<FileWarning> fileWarnings(const ConversionNotes& notes) {
    std::vector<FileWarning> warnings;
    // Takes the key from the kind's table entry, so callers below name only the kind. The order of
    // the calls is the order of the warnings.
    const auto add = [&](ChangeKind kind, std::int64_t count, std::string text, bool damage) {
        warnings.push_back({changeKindInfo(kind).key, count, std::move(text), damage});
    };
    // First, as it decides what the module sounds like: everything after the cut is wrong.
    if (notes.cutSampleBytes > 0) {
        add(ChangeKind::ShortFile, notes.cutSampleBytes,
            "the file is cut short: " + countOf(notes.cutSampleBytes, "byte of its sample data is", "bytes of its sample data are") +
                " missing, so the samples are read from where the patterns were and will sound wrong; "
                "--strict refuses it",
            true);
    }
    if (!notes.missingPatterns.empty()) {
        // Counts the whole list, though the text may show fewer numbers: 12 missing patterns are
        // told as 12, with eight listed.
        auto count = static_cast<std::int64_t>(notes.missingPatterns.size());
        add(ChangeKind::MissingPattern, count,
            "the order list names " + countOf(count, "pattern", "patterns") + " the file does not hold: " +
                numberList(notes.missingPatterns),
            true);
    }
    if (notes.missingSampleBytes > 0) {
        add(ChangeKind::MissingSampleData, notes.missingSampleBytes,
            countOf(notes.missingSampleBytes, "byte", "bytes") +
                " of sample data missing at the end of the file, converted as silence",
            true);
    }
    if (!notes.loopsOutside.empty()) {
        // Chooses both the noun and the verb, so that they agree.
        bool one = notes.loopsOutside.size() == 1;
        add(ChangeKind::LoopOutsideSample, static_cast<std::int64_t>(notes.loopsOutside.size()),
            (one ? "the loop of sample " : "the loops of samples ") + numberList(notes.loopsOutside) +
                (one ? " runs past the end of the sample's data" : " run past the end of their samples' data") +
                ", converted as it stands",
            true);
    }
    // After a cut, the bytes past the converter's samples are the end of the real ones.
    if (notes.trailingBytes > 0 && notes.cutSampleBytes == 0) {
        // The one warning that is not damage: damageLines leaves it out, warningLines keeps it.
        add(ChangeKind::TrailingBytes, notes.trailingBytes,
            countOf(notes.trailingBytes, "byte is", "bytes are") + " left over after the last sample", false);
    }
    return warnings;
}

std::vector<std::string> damageLines(const ConversionNotes& notes) {
    std::vector<std::string> lines;
    // The loop owns the returned vector, so the texts can be moved out of it.
    for (FileWarning& warning : fileWarnings(notes)) {
        if (warning.damage) lines.push_back(std::move(warning.text));
    }
    return lines;
}

std::vector<std::string> warningLines(const ConversionNotes& notes) {
    std::vector<std::string> lines;
    for (FileWarning& warning : fileWarnings(notes)) lines.push_back(std::move(warning.text));
    return lines;
}

// Sorts the changes into three lists (effects not played, other changes, slight ones), then joins
// those that are not empty with "; ". Returns one line or no line at all.
std::vector<std::string> changeNoteLines(const ModuleAnalysis& analysis, const std::string& sourceWord) {
    std::int64_t cells = 0;
    std::string dropped;
    std::string heard;
    std::string slight;
    for (const Change& change : analysis.changes) {
        const ChangeKindInfo& info = changeKindInfo(change.kind);
        std::string part;
        if (change.kind == ChangeKind::Effect) {
            // Each effect number is a change of its own, so counts of 3 and 2 add up to "5 cells
            // have effects", with both parts in the brackets.
            cells += change.count;
            dropped += (dropped.empty() ? "" : ", ") + std::to_string(change.count) + " " + effectLabel(change.effect);
            continue;
        }
        if (change.kind == ChangeKind::SongTiming) {
            // Left out of the lists because timingBrief puts it at the front of the line below.
            continue;  // first, with its numbers
        } else if (*info.brief != '\0') {
            part = briefCount(info, change.count);
        } else {
            continue;  // a warning line of its own says it
        }
        // Any severity other than Slight goes to the list of changes played differently.
        std::string& list = info.severity == Severity::Slight ? slight : heard;
        list += (list.empty() ? "" : ", ") + part;
    }
    std::string line;
    if (cells > 0) {
        line = countOf(cells, "cell has an effect", "cells have effects") + " the KV engine does not play (" +
               dropped + ")";
    }
    // One operand must be a std::string, as two string literals cannot be added.
    if (!heard.empty()) line += (line.empty() ? "" : "; ") + std::string("played differently: ") + heard;
    if (!slight.empty()) line += (line.empty() ? "" : "; ") + std::string("slightly: ") + slight;
    // What the listener meets first: how long the song lasts and how fast, with the numbers.
    if (analysis.find(ChangeKind::SongTiming) != nullptr) {
        line = timingBrief(analysis) + (line.empty() ? "" : "; " + line);
    }
    // Also reached when the analysis holds only kinds without a brief text, so the hint to run
    // kvinfo never stands alone.
    if (line.empty()) return {};
    return {line + "; kvinfo --mod " + sourceWord + " shows where"};
}
