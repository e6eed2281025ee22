#pragma once
// A JSON document read back by Python's json module, flattened to "path=value" lines
// (files[0].patterns[1].number=1) and to its shape (every key path, arrays as []), so that
// a test holds a document against what a tool reading it would find.
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

struct Flattened {
    std::set<std::string> lines;
    std::set<std::string> shape;  // key paths with every index written as []
};

// Writes the document into `folder` and reads it with python3.
Flattened parseWithPython(const TempFolder& folder, const std::string& json);

// Each of `lines` is a line of the flattened document.
void expectHas(const Flattened& flat, const std::vector<std::string>& lines);
