// lib/api: the public API (include/kavrin/) over the library, built as libkavrin; this
// file holds the words its results carry.

#include "api/api_texts.h"

#include "patterns/unplayed_effects.h"
#include "report/module_messages.h"

std::string notAModuleReason(const ModuleCheck& check, std::int64_t length) {
    return "not a MOD module: " + foundInsteadOfTag(check, length);
}

// The lack-of-file warnings come first, then the changes in the order the analysis holds them. An
// effect of -1 marks a note that is not about an effect. The texts of the warnings are moved out,
// since that list is a temporary of this loop.
std::vector<kavrin::Note> notesOf(const ModuleAnalysis& analysis) {
    const ConversionNotes& notes = analysis.layout;
    std::vector<kavrin::Note> out;
    for (FileWarning& warning : fileWarnings(notes)) {
        out.push_back({warning.key, -1, warning.count, std::move(warning.text)});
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
            // A kind whose brief text is empty gets no note here, so the result can be shorter
            // than the list of changes.
            out.push_back({info.key, -1, change.count, briefCount(info, change.count)});
        }
    }
    return out;
}

int publicEffect(int kind) {
    // Kinds from MOD_EFFECT_COUNT up fold into the one extended number, so two notes can share an
    // effect number and differ in their text.
    return kind < MOD_EFFECT_COUNT ? kind : EFFECT_EXTENDED;
}
