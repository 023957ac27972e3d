// RFC 2047 encoded words of download names.
#include <gtest/gtest.h>

#include "web/encoded_words.h"

namespace quillbay {
namespace {

std::string repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(EncodeWords, ChoosesTheShorterEncodingAndSplitsAtCharacters) {
    const std::string chinese20 = repeat("报", 20);
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "=?utf-8?q?report=2Epdf?="},
        {"a b.txt", "=?utf-8?q?a_b=2Etxt?="},
        {"报告.docx", "=?utf-8?b?5oql5ZGKLmRvY3g=?="},
        {repeat("a", 70), "=?utf-8?q?" + repeat("a", 66) + "?= =?utf-8?q?aaaa?="},
        {"", "=?utf-8?q?\?="},
    };
    for (const auto& [name, words] : cases) EXPECT_EQ(encode_words(name), words) << name;
}

TEST(EncodeWords, LongChineseNameGivesTwoBWords) {
    const auto words = encode_words(repeat("报", 20) + ".txt");
    const auto space = words.find(' ');
    ASSERT_NE(space, std::string::npos);
    const auto first = words.substr(0, space);
    const auto second = words.substr(space + 1);
    // 16 characters of 3 bytes: 48 bytes, 64 Base64 characters.
    EXPECT_EQ(first.size(), std::string("=?utf-8?b?\?=").size() + 64);
    EXPECT_EQ(first.rfind("=?utf-8?b?", 0), 0u);
    EXPECT_EQ(second.rfind("=?utf-8?b?", 0), 0u);
    EXPECT_EQ(words.find(' ', space + 1), std::string::npos);
}

TEST(EncodeWords, NeverCutsInsideACharacter) {
    // After 62 letters the next character needs 6 encoded characters, which
    // would pass the first word's 66: it opens the second word whole.
    EXPECT_EQ(encode_words(repeat("a", 62) + repeat("\xC3\xA9", 3)),
              "=?utf-8?q?" + repeat("a", 62) + "?= =?utf-8?q?=C3=A9=C3=A9=C3=A9?=");
}

}  // namespace
}  // namespace quillbay
