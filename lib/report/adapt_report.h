#pragma once
// The report of an adapted conversion (kavrin --adapt, kvinfo --mod --adapt): what the
// game still plays differently once the frequencies and volumes a tracker reaches are
// written into the events. The kinds whose tracker result is a frequency or volume the
// events carry drop out; what the events cannot say (effects, restarts, dropped cells,
// timing) stays, and so do the slides of rows a tracker plays at more than one speed,
// which are adapted for the first.
#include "modin/mod_header.h"
#include "modin/mod_source.h"
#include "report/change_kinds.h"
#include "report/module_analysis.h"

// Whether --adapt writes what a tracker plays for this kind of change.
bool adaptable(ChangeKind kind);

// Turns the analysis of the plain conversion into that of the adapted one. Reads the
// sample headers and the patterns again from `source`; throws ConversionError on a
// failed read.
void adaptAnalysis(ModuleAnalysis& analysis, ModSource& source, const ModHeader& header);
