#pragma once
// The fixed rewarded placement names (other placements are built by their screens).
#include <string_view>

struct RewardedAdPlacements {
    static constexpr std::string_view Color_Video = "rv_colors";
    static constexpr std::string_view Decals_Video = "rv_decals";
    static constexpr std::string_view Rims_Video = "rv_rims";
    static constexpr std::string_view Spoiler_Video = "rv_spoilers";
    static constexpr std::string_view Neonlight_Video = "rv_neonlights";
    static constexpr std::string_view Car_Video_Catalogue = "car_video_catalogue";
    static constexpr std::string_view Test_Drive_Video_Catalogue = "test_drive_video_catalogue";
};
