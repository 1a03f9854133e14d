// The advertising networks' list: the game's own file reads, its JSON goes on the clipboard whole
// and reads back the same, and a malformed document is refused whole.
#include <gtest/gtest.h>

#include "engine/input/clipboard.hpp"
#include "services/skadnetwork_items.hpp"

// The list read by Load is the reference here: it must be present and non-empty, or the comparison
// after the clipboard trip would pass on nothing.
TEST(SKAdNetworkItems, TheGamesListGoesOnTheClipboardWhole) {
    auto list = SKAdNetworkItemsCollection::Load();
    ASSERT_TRUE(list);
    ASSERT_FALSE(list->SKAdNetworkItems.empty());
    for (const auto& i : list->SKAdNetworkItems) EXPECT_EQ(i.key, "SKAdNetworkIdentifier");
    list->CopyJSONToClipBoard();
    auto back = SKAdNetworkItemsCollection::FromJson(km::Clipboard::GetText());
    ASSERT_TRUE(back);
    // Sizes are asserted equal first because the loop indexes both lists by the same n.
    ASSERT_EQ(back->SKAdNetworkItems.size(), list->SKAdNetworkItems.size());
    for (size_t n = 0; n < back->SKAdNetworkItems.size(); ++n)
        EXPECT_EQ(back->SKAdNetworkItems[n].value, list->SKAdNetworkItems[n].value);
}

TEST(SKAdNetworkItems, AMalformedDocumentIsRefusedWhole) {
    // The last text has a good first entry and a second with an empty key, so returning just the
    // readable entries would fail here.
    for (const char* text : {
             "", "not json", "[]", R"({"items": []})", R"({"SKAdNetworkItems": {}})",
             R"({"SKAdNetworkItems": [1]})", R"({"SKAdNetworkItems": [{"key": "SKAdNetworkIdentifier"}]})",
             R"({"SKAdNetworkItems": [{"key": "SKAdNetworkIdentifier", "value": 7}]})",
             R"({"SKAdNetworkItems": [{"key": "SKAdNetworkIdentifier", "value": "a.skadnetwork"}, {"key": "", "value": "b"}]})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SKAdNetworkItemsCollection::FromJson(text));
    }
    // An empty array is well formed: the result is present but holds no entries.
    EXPECT_TRUE(SKAdNetworkItemsCollection::FromJson(R"({"SKAdNetworkItems": []})"));
}
