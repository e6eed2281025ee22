// lib/api: the public API (include/kavrin/) over the library, built as libkavrin; the words
// its results carry are the report's (lib/report), handed on here.

#include "api/api_texts.h"

#include "report/mod_report.h"
#include "report/module_messages.h"

std::vector<kavrin::Note> notesOf(const ModuleAnalysis& analysis) {
    std::vector<kavrin::Note> out;
    for (ConversionNote& note : conversionNotes(analysis)) {
        out.push_back({std::move(note.kind), note.effect, note.count, std::move(note.text)});
    }
    return out;
}
