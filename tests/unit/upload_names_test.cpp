// The names an upload moves on to when its own is taken.
#include <gtest/gtest.h>

#include <string>

#include "web/upload_names.h"

namespace quillbay {
namespace {

struct NameCase {
    std::string name;
    std::string first;
    std::string second;
};

// The counter goes before the last dot that has a non-dot character in front of it, so ".bashrc",
// "..." and "..a" are treated as having no extension and take the counter at the end. A trailing
// dot still counts as one: "a." becomes "a_1.". A count of 0 leaves the name unchanged.
TEST(NumberedName, StemCounterExtension) {
    const NameCase cases[] = {
        {"report.pdf", "report_1.pdf", "report_2.pdf"},
        {"archive.tar.gz", "archive.tar_1.gz", "archive.tar_2.gz"},
        {".bashrc", ".bashrc_1", ".bashrc_2"},
        {".hidden.txt", ".hidden_1.txt", ".hidden_2.txt"},
        {"notes", "notes_1", "notes_2"},
        {"a.", "a_1.", "a_2."},
        {"...", "..._1", "..._2"},
        {"..a", "..a_1", "..a_2"},
        {"..a.b", "..a_1.b", "..a_2.b"},
        {"报告.pdf", "报告_1.pdf", "报告_2.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbered_name(c.name, 0), c.name);
        EXPECT_EQ(numbered_name(c.name, 1), c.first);
        EXPECT_EQ(numbered_name(c.name, 2), c.second);
    }
    // A counter of several digits is inserted whole: 12 gives "a_12.txt".
    EXPECT_EQ(numbered_name("a.txt", 12), "a_12.txt");
}

}  // namespace
}  // namespace quillbay
