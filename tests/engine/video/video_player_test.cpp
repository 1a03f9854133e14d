// The video layer on a clip generated here: preparing opens the file and tells it once, at the
// next frame; playback decodes frames into the texture as time passes and loops; without frame
// decoding only the preparation happens; a missing or non-video file reports an error and never
// reaches the prepared state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/render/texture.hpp"
#include "engine/video/clip_writer.hpp"
#include "engine/video/video_player.hpp"

namespace {
// Writes a one-second clip of 12 frames into a temporary folder before each test and lets a player
// on a new object open it by path. The tests subscribe to the player's events, call Prepare or
// Play, and then move engine time forward, because the results arrive with the frames and not
// inside those calls. The static decodeFrames switch is shared by the players, so it is set before
// each test and restored after it.
struct VideoTest : ::testing::Test {
    std::filesystem::path dir;
    std::string clip;
    void SetUp() override {
        km::Log::quietStderr = true;
        km::Engine::Reset();
        // The process id keeps test processes that run side by side out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("km-video-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        clip = (dir / "clip.mp4").string();
        ASSERT_EQ(km::WriteGeneratedClip(clip, {.width = 64, .height = 48, .frames = 12, .fps = 12, .hue = 0.3f}), "");
        km::VideoPlayer::decodeFrames = true;
    }
    void TearDown() override {
        // The players go first, so none of them is left when the clip's folder is deleted.
        km::Engine::Reset();
        std::filesystem::remove_all(dir);
        km::VideoPlayer::decodeFrames = true;
        km::Log::quietStderr = false;
    }
    km::VideoPlayer* Player(const std::string& url) {
        auto* p = km::CreateObject("Video")->AddComponent<km::VideoPlayer>();
        p->url = url;
        return p;
    }
};
}  // namespace

TEST_F(VideoTest, PreparedOnceAtTheNextFrameThenPlaysAndLoops) {
    auto* p = Player(clip);
    int prepared = 0;
    p->prepareCompleted.Add([&](km::VideoPlayer*) { ++prepared; });
    p->Prepare();
    // Nothing is reported from inside Prepare, so listeners added right after the call would still
    // hear it.
    EXPECT_EQ(prepared, 0);
    km::Engine::Run(1);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(p->width(), 64);
    EXPECT_EQ(p->height(), 48);
    EXPECT_NEAR(p->frameRate(), 12.0, 0.01);

    p->isLooping = true;
    p->Play();
    km::Engine::RunSeconds(0.5);
    ASSERT_NE(p->texture(), nullptr);
    EXPECT_EQ(p->texture()->width(), 64);
    // Half a second at 12 frames per second is about 6 frames; 5 leaves room for the start.
    EXPECT_GE(p->framesDecoded(), 5);
    // Past the clip's one second it starts again instead of stopping.
    km::Engine::RunSeconds(1.2);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_LT(p->time(), 1.0);
    // About 1.7 seconds have played, so more than the clip's 12 frames can only come from a second
    // pass.
    EXPECT_GT(p->framesDecoded(), 12);
    EXPECT_EQ(prepared, 1);
}

TEST_F(VideoTest, WithoutLoopingPlaybackEndsWithTheClip) {
    auto* p = Player(clip);
    // Play is called without Prepare, so it has to see to the preparation itself.
    p->Play();
    km::Engine::RunSeconds(1.5);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->framesDecoded(), 12);
}

TEST_F(VideoTest, WithoutDecodingOnlyThePreparationHappens) {
    km::VideoPlayer::decodeFrames = false;
    auto* p = Player(clip);
    int prepared = 0;
    p->prepareCompleted.Add([&](km::VideoPlayer*) { ++prepared; });
    p->Prepare();
    p->Play();
    km::Engine::RunSeconds(0.5);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(p->framesDecoded(), 0);
    EXPECT_EQ(p->texture(), nullptr);
}

TEST_F(VideoTest, UnreadableFilesReportAnErrorAndNeverPrepare) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // player opens the file.
    std::ofstream(dir / "picture.zindle") << "not a video at all";
    for (const std::string& url : {(dir / "missing.mp4").string(), (dir / "picture.zindle").string()}) {
        auto* p = Player(url);
        int prepared = 0, errors = 0;
        p->prepareCompleted.Add([&](km::VideoPlayer*) { ++prepared; });
        p->errorReceived.Add([&](km::VideoPlayer*) { ++errors; });
        p->Prepare();
        p->Play();
        km::Engine::Run(3);
        EXPECT_EQ(prepared, 0) << url;
        // Prepare and Play both ask for the file and three frames pass, yet the failure is told
        // once.
        EXPECT_EQ(errors, 1) << url;
        EXPECT_FALSE(p->isPrepared());
        EXPECT_FALSE(p->isPlaying());
    }
}
