// The manual pages agree on their footer: the same date and the program's version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The first line of a page: .TH NAME SECTION "date" "kavrin VERSION" "User Commands".
std::vector<std::string> quotedFields(const std::filesystem::path& page) {
    // A page that cannot be opened leaves the line empty and gives no fields, so the callers' size
    // checks are what catch it.
    std::ifstream in(page);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> fields;
    // Each turn starts on an opening quote. Moving to the closing quote before the loop steps on
    // keeps the gap between two fields from being taken as a field: "a" "b" gives a and b. An
    // unclosed quote ends the scan and its text is dropped.
    for (std::size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at + 1)) {
        std::size_t end = line.find('"', at + 1);
        if (end == std::string::npos) break;
        fields.push_back(line.substr(at + 1, end - at - 1));
        at = end;
    }
    return fields;
}

TEST(ManPages, FootersShowOneDateAndTheVersion) {
    std::vector<std::filesystem::path> pages;
    // Directory order is unspecified, so whichever page comes first is the reference the others
    // are held to.
    for (const auto& entry : std::filesystem::directory_iterator(MAN_PAGE_DIR)) pages.push_back(entry.path());
    ASSERT_GE(pages.size(), 2u);
    std::vector<std::string> first = quotedFields(pages[0]);
    ASSERT_EQ(first.size(), 3u) << pages[0];
    // The two strings join at compile time, so KAVRIN_VERSION must be a string literal.
    EXPECT_EQ(first[1], "kavrin " KAVRIN_VERSION) << pages[0];
    for (const auto& page : pages) {
        std::vector<std::string> fields = quotedFields(page);
        ASSERT_EQ(fields.size(), 3u) << page;
        EXPECT_EQ(fields[0], first[0]) << page << " against " << pages[0];
        EXPECT_EQ(fields[1], first[1]) << page;
    }
}

// Each page points to the two other programs.
TEST(ManPages, SeeAlsoNamesEveryProgramOfTheProject) {
    for (const char* program : {"kavrin", "kvinfo", "kvplay"}) {
        std::ifstream in(std::filesystem::path(MAN_PAGE_DIR) / (std::string(program) + ".1"));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Names elsewhere in the page do not count; without the heading, substr throws and the
        // test fails.
        std::string seeAlso = text.substr(text.find(".SH SEE ALSO"));
        for (const char* other : {"kavrin", "kvinfo", "kvplay"}) {
            if (std::string(other) == program) continue;
            EXPECT_NE(seeAlso.find(".BR " + std::string(other) + " (1)"), std::string::npos) << program << ": " << other;
        }
    }
}

}  // namespace
