// The listing page's pure parts: sizes, breadcrumb, order and rows.
#include <gtest/gtest.h>

#include <cstdio>

#include "web/listing_page.h"

namespace quillbay {
namespace {

// One decimal place, and the unit steps up at each 1024, with TB as the last unit, so huge sizes
// stay in TB. Halves round to even as printf does: 1280 is 1.25 KB and prints "1.2", while 1792 is
// 1.75 KB and prints "1.8".
TEST(FormatSize, UnitBoundariesAndRounding) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0.0 B"},
        {1023, "1023.0 B"},
        {1024, "1.0 KB"},
        {1280, "1.2 KB"},
        {1536, "1.5 KB"},
        {1792, "1.8 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741824, "1.0 GB"},
        {1099511627776ULL, "1.0 TB"},
        {1125899906842624ULL, "1024.0 TB"},
        {18446744073709551615ULL, "16777216.0 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text) << bytes;
}

// Sizes are printed with integer arithmetic; around every tenth of every
// unit, where rounding decides, they must read as printf reads the double.
TEST(FormatSize, AgreesWithPrintfAtEveryRoundingEdge) {
    // The reference divides a double by 1024 until it is below 1024 or reaches TB, then prints it
    // with "%.1f".
    const auto by_printf = [](std::uint64_t size) {
        const char* units[] = {"B", "KB", "MB", "GB", "TB"};
        double value = static_cast<double>(size);
        int unit = 0;
        while (unit < 4 && value >= 1024.0) {
            value /= 1024.0;
            ++unit;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
        return std::string(text);
    };
    // Shifts 0, 10, 20, 30 and 40 give one unit each, from B to TB.
    for (unsigned shift = 0; shift <= 40; shift += 10) {
        const std::uint64_t unit = std::uint64_t{1} << shift;
        // Every twentieth of a unit lies on a tenth or halfway between two tenths, where rounding
        // changes. All edges up to 20 units are checked, then every 97th up to 1024 units.
        for (std::uint64_t twentieths = 0; twentieths <= 1024 * 20; twentieths += (twentieths < 400 ? 1 : 97)) {
            // With unit 1024 and twentieths 25 this gives 1280, which is 1.25 KB.
            const std::uint64_t edge = unit * twentieths / 20;
            for (std::uint64_t size : {edge - 1, edge, edge + 1}) {
                // At edge 0, edge - 1 wraps to the largest value, which is above edge + 1 and so
                // is skipped.
                if (size > edge + 1) continue;  // edge - 1 wrapped below zero
                ASSERT_EQ(format_size(size), by_printf(size)) << size;
            }
        }
    }
}

#ifndef _WIN32  // POSIX paths; tests/windows has the Windows form
// The root link is labelled 根目录, and each component below it gets a link to the path up to that
// component, after a "/" span.
TEST(Breadcrumb, RootAloneAndNestedFolders) {
    EXPECT_EQ(get_breadcrumb("/srv/share", "/srv/share"), "<a href=\"/dir?path=/srv/share\">根目录</a>");
    EXPECT_EQ(get_breadcrumb("/srv/share", "/srv/share/a/b"),
              "<a href=\"/dir?path=/srv/share\">根目录</a>"
              "<span>/</span><a href=\"/dir?path=/srv/share/a\">a</a>"
              "<span>/</span><a href=\"/dir?path=/srv/share/a/b\">b</a>");
}

// The href percent-encodes "&", "<" and ">", while the link text HTML-escapes them.
TEST(Breadcrumb, EscapesTextAndEncodesLinks) {
    const auto trail = get_breadcrumb("/srv/share", "/srv/share/x&<y>");
    EXPECT_NE(trail.find("href=\"/dir?path=/srv/share/x%26%3Cy%3E\""), std::string::npos) << trail;
    EXPECT_NE(trail.find(">x&amp;&lt;y&gt;</a>"), std::string::npos) << trail;
}
#endif

// Entries whose second field is false, here "A" and "z", come first, then the rest follow by name
// without regard to case. Names that compare equal keep their input order, and accented names
// follow the ASCII letters.
TEST(SortEntries, FoldersFirstThenCaseInsensitiveAndStable) {
    std::vector<ListingEntry> entries = {
        {"c.txt", true},  {"B.txt", true}, {"z", false},     {"a.txt", true},
        {"Äb", true},     {"äa", true},    {"A", false},     {"b.TXT", true},
    };
    sort_entries(entries);
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    // "B.txt" and "b.TXT" compare equal and keep their order.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "z", "a.txt", "B.txt", "b.TXT", "c.txt", "äa", "Äb"}));
}

// Names are ordered by the code points of their lower case, so U+FF41 comes before U+1F600, unlike
// an order by UTF-16 units.
TEST(SortEntries, ByCodePointOfTheLowerCaseBeyondAsciiAndTheBasicPlane) {
    std::vector<ListingEntry> entries;
    for (const char* name : {"😀 smile", "Ａ full", "Ⅻ roman", "Ωmega", "Éclat", "éclair", "~tilde", "Zebra",
                             "İstanbul", "apple"})
        entries.push_back({name, true});
    sort_entries(entries);
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    // İ lowers to i and a combining dot; Ａ (U+FF21) lowers to U+FF41, which
    // comes before U+1F600 although UTF-16 would put the emoji first.
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "İstanbul", "Zebra", "~tilde", "éclair", "Éclat", "Ωmega",
                                               "Ⅻ roman", "Ａ full", "😀 smile"}));
}

// The name is HTML-escaped in text and percent-encoded in links, and 1536 bytes shows as "1.5 KB".
TEST(BuildListingPage, FileRowCarriesEscapedTextAndEncodedValues) {
    std::vector<ListingEntry> entries = {{"a b&c.txt", true, 1536, 0}};
    const auto page = build_listing_page("/srv/share", "/srv/share/docs", entries);
    EXPECT_NE(page.find("a b&amp;c.txt"), std::string::npos);
    EXPECT_EQ(page.find("a b&c.txt"), std::string::npos);
    EXPECT_NE(page.find("a%20b%26c.txt"), std::string::npos);
    EXPECT_NE(page.find("/srv/share/docs"), std::string::npos);
    EXPECT_NE(page.find("1.5 KB"), std::string::npos);
    EXPECT_EQ(page.find("{{"), std::string::npos) << "every placeholder is filled";
}

// The row with 返回上级 appears only when the shown folder is below the root.
TEST(BuildListingPage, ParentRowOnlyBelowTheRoot) {
    const auto at_root = build_listing_page("/srv/share", "/srv/share", {});
    const auto below = build_listing_page("/srv/share", "/srv/share/docs", {});
    EXPECT_EQ(at_root.find("返回上级"), std::string::npos);
    EXPECT_NE(below.find("返回上级"), std::string::npos);
}

// write_listing_page hands the page to the callback in pieces. Each piece is non-empty and may run
// at most one row past PAGE_PIECE_SIZE. Joined, the pieces hold each row once.
TEST(WriteListingPage, LargePageLeavesInBoundedPiecesThatAddUpToTheWhole) {
    FolderListing listing{"/srv/share", "/srv/share/docs", {}};
    for (int i = 0; i < 2000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%d.txt", i);
        listing.entries.push_back({name, true, 10, 0});
    }
    // An entry named like a placeholder checks that names are never read as placeholders.
    listing.entries.push_back({"{{ROWS}}", true, 1, 0});
    std::vector<std::string> pieces;
    write_listing_page(listing, [&](std::string_view piece) { pieces.emplace_back(piece); });
    ASSERT_GT(pieces.size(), 1u);
    std::string joined;
    for (const auto& piece : pieces) {
        EXPECT_FALSE(piece.empty());
        EXPECT_LT(piece.size(), PAGE_PIECE_SIZE + 4096) << "at most one row past a piece's size";
        joined += piece;
    }
    // Every row once, none lost or doubled where one piece ends and the next begins.
    std::size_t rows = 0;
    const std::string_view file_row = "<tr><td>📄 ";
    // Counts file rows, searching on from one past each match.
    for (auto at = joined.find(file_row); at != std::string::npos; at = joined.find(file_row, at + 1)) ++rows;
    EXPECT_EQ(rows, listing.entries.size());
    // The first "{{" in the page must be that entry's name, so no placeholder is left unfilled.
    EXPECT_EQ(joined.find("{{"), joined.find("{{ROWS}}")) << "a name that reads like a placeholder stays a name";
    EXPECT_NE(joined.find("f1999.txt"), std::string::npos);
    EXPECT_NE(joined.rfind("</html>"), std::string::npos);
}

}  // namespace
}  // namespace quillbay
