// Writes the built-in promotion clips of the level-end screen: three short generated loops,
// "zindleImg_<i>.zindle.mp4" in the streaming-assets folder given (assets/streaming).
//   build/tools/levelend/km-promoclips assets/streaming
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/video/clip_writer.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: km-promoclips FOLDER\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    for (int i = 0; i < 3; ++i) {
        const std::string path = std::string(argv[1]) + "/zindleImg_" + std::to_string(i) + ".zindle.mp4";
        const std::string why = km::WriteGeneratedClip(path, {.width = 320, .height = 180, .frames = 24, .fps = 12,
                                                              .hue = 0.15f + 0.3f * i});
        if (!why.empty()) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
