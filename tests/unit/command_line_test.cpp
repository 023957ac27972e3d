// The command-line grammar and the start-up fields that follow from it.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/startup.h"
#include "temp_folder.h"
#include "web/path_text.h"

namespace quillbay {
namespace {

using testing::TempFolder;

// Runs the parser with "{D}" in words and expectations replaced by a real
// temporary folder standing in for an example path.
struct ParseCase {
    // Command-line words as given, where "{D}" is filled in with the temporary folder before
    // parsing.
    std::vector<std::string> words;
    // The path the parser should settle on; nullopt means it keeps none and the default path
    // applies.
    std::optional<std::string> initial_path;
    std::optional<long long> initial_port;
    bool auto_start;
    // Lines the parser should hand to its output callback, in order and after "{D}" is filled in.
    std::vector<std::string> output;
};

// Replaces every "{D}" with folder, and each search starts again from the front: "{D}/Data" with
// folder "/tmp/q" gives "/tmp/q/Data".
std::string fill(std::string text, const std::string& folder) {
    for (auto at = text.find("{D}"); at != std::string::npos; at = text.find("{D}")) text.replace(at, 3, folder);
    return text;
}

// The table shows the rules. The words left after the port options are joined with spaces into one
// path, so "Shared" "Docs" becomes "Shared Docs". The option names ignore case, and the last port
// given wins. A port word that does not parse falls into the path: "-p abc {D}/Data" warns about
// the port and then about the path "abc {D}/Data". Auto-start is true only when a path is kept,
// and numbers out of range such as 70000 or -5 are still taken here.
TEST(ParseArguments, WorkedExamples) {
    TempFolder temp;
    // The folder name holds a space so that joining split words back into one path is tested.
    temp.make_folder("Shared Docs");
    temp.make_folder("Data");
    temp.write("Data/report.txt", "x");
    // Every "{D}" in the cases below stands for this text.
    const std::string d = temp.text();
    const ParseCase cases[] = {
        {{"-p", "5993", "{D}/Shared", "Docs"}, "{D}/Shared Docs", 5993, true, {"解析到路径参数：{D}/Shared Docs"}},
        {{"{D}/Shared", "Docs", "-p", "5993"}, "{D}/Shared Docs", 5993, true, {"解析到路径参数：{D}/Shared Docs"}},
        {{"{D}/Shared Docs"}, "{D}/Shared Docs", std::nullopt, true, {"解析到路径参数：{D}/Shared Docs"}},
        {{"-p", "abc", "{D}/Data"},
         std::nullopt,
         std::nullopt,
         false,
         {"警告：无效的端口号 abc，将使用默认端口", "警告：路径 abc {D}/Data 不存在，将使用默认路径"}},
        {{"-p", "5993"}, std::nullopt, 5993, false, {}},
        {{"{D}/Missing"}, std::nullopt, std::nullopt, false, {"警告：路径 {D}/Missing 不存在，将使用默认路径"}},
        {{}, std::nullopt, std::nullopt, false, {}},
        {{"-P", "8080", "--PORT", "9090", "{D}/Data"}, "{D}/Data", 9090, true, {"解析到路径参数：{D}/Data"}},
        {{"{D}/Data", "-p"}, std::nullopt, std::nullopt, false, {"警告：路径 {D}/Data -p 不存在，将使用默认路径"}},
        {{"-p", "-p", "8080"},
         std::nullopt,
         std::nullopt,
         false,
         {"警告：无效的端口号 -p，将使用默认端口", "警告：路径 -p 8080 不存在，将使用默认路径"}},
        {{"-p", "70000", "{D}/Data"}, "{D}/Data", 70000, true, {"解析到路径参数：{D}/Data"}},
        {{"-p", "-5", "{D}/Data"}, "{D}/Data", -5, true, {"解析到路径参数：{D}/Data"}},
        {{"-p", "0", "{D}/Data"}, "{D}/Data", 0, true, {"解析到路径参数：{D}/Data"}},
        {{"-p", "５９９３", "{D}/Data"}, "{D}/Data", 5993, true, {"解析到路径参数：{D}/Data"}},
        {{"-p", " +5_993 ", "{D}/Data"}, "{D}/Data", 5993, true, {"解析到路径参数：{D}/Data"}},
        {{"{D}/Data/report.txt"}, "{D}/Data/report.txt", std::nullopt, true, {"解析到路径参数：{D}/Data/report.txt"}},
        {{"{D}/Shared Docs\""}, "{D}/Shared Docs", std::nullopt, true, {"解析到路径参数：{D}/Shared Docs"}},
        {{"'\"{D}/Data\"'"}, "{D}/Data", std::nullopt, true, {"解析到路径参数：{D}/Data"}},
        {{"-p", "5993", ""}, "", 5993, true, {"解析到路径参数："}},
        {{"--help"}, std::nullopt, std::nullopt, false, {"警告：路径 --help 不存在，将使用默认路径"}},
        {{"--port=5995"}, std::nullopt, std::nullopt, false, {"警告：路径 --port=5995 不存在，将使用默认路径"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        for (const auto& word : c.words) words.push_back(fill(word, d));
        std::vector<std::string> output;
        // Checks existence with the real path_text_exists and collects each output line so the
        // order can be compared.
        const auto parsed = parse_arguments(words, path_text_exists, [&](const std::string& line) { output.push_back(line); });
        // Puts "D" in place of the temporary folder so failure labels read the same on every run.
        const std::string label = c.words.empty() ? "(no words)" : fill(c.words.front(), "D") + "…";
        // A case with no expected path compares against nullopt; otherwise the expected path is
        // filled in first.
        EXPECT_EQ(parsed.initial_path, c.initial_path ? std::optional(fill(*c.initial_path, d)) : std::nullopt) << label;
        EXPECT_EQ(parsed.initial_port, c.initial_port) << label;
        EXPECT_EQ(parsed.auto_start, c.auto_start) << label;
        std::vector<std::string> expected;
        for (const auto& line : c.output) expected.push_back(fill(line, d));
        EXPECT_EQ(output, expected) << label;
    }
}

// Blanks around the number are trimmed and one sign is allowed. Single underscores may sit between
// digits, and full-width digits count too. Doubled, leading or trailing underscores, a sign alone,
// a blank after the sign and any other character give nullopt.
TEST(ParsePortValue, AcceptsWholeNumbersOnly) {
    const std::pair<std::string, std::optional<long long>> cases[] = {
        {"5995", 5995}, {" 80 ", 80},     {"+1", 1},        {"-5", -5},          {"1_000", 1000},
        {"０８０", 80},  {"", std::nullopt}, {"80a", std::nullopt}, {"8.0", std::nullopt}, {"1__0", std::nullopt},
        {"_1", std::nullopt}, {"1_", std::nullopt}, {"+", std::nullopt}, {"- 5", std::nullopt},
    };
    for (const auto& [word, value] : cases) EXPECT_EQ(parse_port_value(word), value) << word;
}

// With no path, or an empty one, the path field falls back to Downloads, and with no port, or port
// 0, the port field reads "5995". Port 70000 stays in the field while the notice reports 5995. An
// empty path with auto-start still starts, using the fallback.
TEST(StartupFields, AutomaticStartTable) {
    TempFolder temp;
    temp.make_folder("Data");
    const std::string data = temp.text() + "/Data";
    const std::string fallback = temp.text() + "/Downloads";
    // Downloads is created so that the fallback path exists.
    temp.make_folder("Downloads");
    struct Case {
        ParsedArguments parsed;
        std::string path_field;
        std::string port_field;
        bool shares;
        std::string notice;
    };
    const Case cases[] = {
        {{data, 5993, true}, data, "5993", true, "自动启动共享：路径=" + data + "，端口=5993"},
        {{data, std::nullopt, true}, data, "5995", true, "自动启动共享：路径=" + data + "，端口=5995"},
        {{std::nullopt, 5993, false}, fallback, "5993", false, ""},
        {{std::nullopt, std::nullopt, false}, fallback, "5995", false, ""},
        // Out of range: the field keeps the number; the start refuses it later.
        {{data, 70000, true}, data, "70000", true, "自动启动共享：路径=" + data + "，端口=5995"},
        {{data, 0, true}, data, "5995", true, "自动启动共享：路径=" + data + "，端口=5995"},
        {{"", 5993, true}, fallback, "5993", true, "自动启动共享：路径=" + fallback + "，端口=5993"},
    };
    for (const auto& c : cases) {
        const auto fields = settle_startup_fields(c.parsed, fallback, path_text_exists);
        EXPECT_EQ(fields.path_field, c.path_field);
        EXPECT_EQ(fields.port_field, c.port_field);
        EXPECT_EQ(fields.auto_start_shares, c.shares) << c.port_field;
        EXPECT_EQ(fields.auto_start_notice, c.notice);
    }
}

// The port must be between 1 and 65535 once blanks are trimmed, and the path must exist; a blank
// path gives the path warning.
TEST(StartupFields, StartButtonChecks) {
    TempFolder temp;
    const struct {
        std::string path;
        std::string port;
        std::string error;
        int value;
    } cases[] = {
        {temp.text(), " 8080 ", "", 8080},
        {temp.text(), "1", "", 1},
        {temp.text(), "65535", "", 65535},
        {temp.text(), "0", INVALID_PORT_WARNING, 0},
        {temp.text(), "65536", INVALID_PORT_WARNING, 0},
        {temp.text(), "-1", INVALID_PORT_WARNING, 0},
        {temp.text(), "80a", INVALID_PORT_WARNING, 0},
        {temp.text(), "", INVALID_PORT_WARNING, 0},
        {"  ", "8080", INVALID_PATH_WARNING, 0},
        {temp.text() + "/missing", "8080", INVALID_PATH_WARNING, 0},
    };
    for (const auto& c : cases) {
        const auto check = check_start_fields(c.path, c.port, path_text_exists);
        EXPECT_EQ(check.error, c.error) << c.path << " " << c.port;
        // The port value is only checked when the fields pass.
        if (c.error.empty()) {
            EXPECT_EQ(check.port, c.value);
        }
    }
}

}  // namespace
}  // namespace quillbay
