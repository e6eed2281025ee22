/*
 * Turns JSON text into sets of lines by letting Python parse it, so a malformed document shows up
 * as a failed expectation on the exit status. parseWithPython leaves the document and the script
 * in the caller's folder, runs python3 there and derives a shape from each printed line; expectHas
 * then only looks lines up in the finished set.
 */
#include "tests/support/json_flatten.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/program_run.h"

namespace {

// Prints "path=value" for every scalar of the document in out.json, e.g.
// files[0].patterns[1].number=1, with strings and null as JSON writes them.
constexpr const char* FLATTEN = R"(
import json, sys
def walk(path, node):
    if isinstance(node, dict):
        for key, value in node.items():
            walk(path + "." + key if path else key, value)
    elif isinstance(node, list):
        for index, value in enumerate(node):
            walk("%s[%d]" % (path, index), value)
    else:
        print("%s=%s" % (path, json.dumps(node)))
walk("", json.load(open(sys.argv[1])))
)";

}  // namespace

Flattened parseWithPython(const TempFolder& folder, const std::string& json) {
    folder.write("out.json", json);
    folder.write("flatten.py", std::string(FLATTEN));
    RunResult python = runCommand(folder.path(), {"python3", "flatten.py", "out.json"});
    EXPECT_EQ(python.status, 0) << python.err << json;
    Flattened flat;
    std::istringstream in(python.out);
    std::string line;
    while (std::getline(in, line)) {
        flat.lines.insert(line);
        // The cut is at the first "=", since a string value may hold more of them.
        std::string path = line.substr(0, line.find('='));
        std::string shape;
        for (std::size_t k = 0; k < path.size(); ++k) {
            if (path[k] == '[') {
                shape += "[]";
                // Jumps to the closing bracket and the loop steps past it, so
                // files[0].patterns[1].number becomes files[].patterns[].number.
                k = path.find(']', k);
            } else {
                shape += path[k];
            }
        }
        flat.shape.insert(shape);
    }
    return flat;
}

void expectHas(const Flattened& flat, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) EXPECT_TRUE(flat.lines.count(line)) << line;
}
