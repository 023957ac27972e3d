/*
 * Checks over a real socket that the root page of a shared folder answers 200 and its body names a
 * file written into that folder.
 */
#include <gtest/gtest.h>

#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"

namespace quillbay::testing {
namespace {

TEST(ListingWire, RootListsFiles) {
    TempFolder share;
    share.write("a.txt", "x");
    TestServer server(share.text());
    const auto response = get(server.port(), "/");
    EXPECT_EQ(response.status, 200);
    EXPECT_NE(response.body.find("a.txt"), std::string::npos);
}

}  // namespace
}  // namespace quillbay::testing
