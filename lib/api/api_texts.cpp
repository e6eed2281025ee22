// lib/api: the public API (include/kavrin/) over the library, built as libkavrin; this
// file holds the words its results carry.

#include "api/api_texts.h"

#include <cstdio>

#include "modin/mod_header.h"
#include "patterns/unplayed_effects.h"

namespace {

constexpr std::size_t LISTED_PATTERNS = 8;  // more would not fit on one line

// The tag's bytes as text: printable ones as they are, others as \xNN.
std::string tagText(const ModTag& tag) {
    std::string text = "\"";
    for (std::uint8_t byte : tag) {
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text + "\"";
}

std::string countOf(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string patternList(const std::vector<int>& patterns) {
    std::string list;
    for (std::size_t i = 0; i < patterns.size() && i < LISTED_PATTERNS; ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(patterns[i]);
    }
    if (patterns.size() > LISTED_PATTERNS) list += ", ...";
    return list;
}

}  // namespace

std::string notAModuleReason(const ModuleCheck& check, std::int64_t length) {
    std::string reason = "not a MOD module: ";
    if (check.shortFile) {
        return reason + "the file is " + countOf(length, "byte", "bytes") + " long, shorter than the " +
               std::to_string(MOD_HEADER_SIZE) + "-byte header of a MOD file";
    }
    reason += "the tag at byte " + std::to_string(MOD_TAG_OFFSET) + " is " + tagText(check.tag);
    return reason + ", " + (check.kind.empty() ? std::string("of no known kind of module") : check.kind);
}

std::vector<kavrin::Note> notesOf(const ModuleAnalysis& analysis) {
    const ConversionNotes& notes = analysis.layout;
    std::vector<kavrin::Note> out;
    if (!notes.missingPatterns.empty()) {
        auto count = static_cast<std::int64_t>(notes.missingPatterns.size());
        out.push_back({"missing-pattern", -1, count,
                       "the order list names " + countOf(count, "pattern", "patterns") +
                           " the file does not hold: " + patternList(notes.missingPatterns)});
    }
    if (notes.missingSampleBytes > 0) {
        out.push_back({"missing-sample-data", -1, notes.missingSampleBytes,
                       countOf(notes.missingSampleBytes, "byte", "bytes") +
                           " of sample data missing at the end of the file, converted as silence"});
    }
    if (notes.trailingBytes > 0) {
        out.push_back({"trailing-bytes", -1, notes.trailingBytes,
                       countOf(notes.trailingBytes, "byte is", "bytes are") + " left over after the last sample"});
    }
    for (const Change& change : analysis.changes) {
        const ChangeKindInfo& info = changeKindInfo(change.kind);
        if (change.kind == ChangeKind::Effect) {
            out.push_back({info.key, publicEffect(change.effect), change.count,
                           countOf(change.count, "cell has ", "cells have ") + effectName(change.effect) +
                               ", which the KV engine does not play"});
        } else if (change.kind == ChangeKind::SongTiming) {
            out.push_back({info.key, -1, change.count,
                           "the game plays the order list straight through, as a tracker does not"});
        } else if (*info.brief != '\0') {
            out.push_back({info.key, -1, change.count, briefCount(info, change.count)});
        }
    }
    return out;
}

int publicEffect(int kind) {
    return kind < MOD_EFFECT_COUNT ? kind : EFFECT_EXTENDED;
}
