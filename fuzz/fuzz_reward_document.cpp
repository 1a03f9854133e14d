// Level reward documents: read whole for each chapter's level count, and the coins of every win
// computed from what was read.
#include <cstdint>
#include <string_view>

#include "content/level_reward_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int levels : {20, 31, 240}) {
        std::string why;
        auto doc = LevelRewardDocument::Parse(text, levels, &why);
        if (!doc) continue;
        for (size_t i = 0; i < doc->bonus.size(); ++i)
            for (auto* stars : {&doc->star1, &doc->star2, &doc->star3})
                (void)LevelRewardDocument::CoinsForWin((*stars)[i], doc->bonus[i]);
    }
    (void)LevelRewardDocument::ParseDecimal(text);
    return 0;
}
