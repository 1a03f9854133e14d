#pragma once
// The frame profiler: what each frame cost and what it drew, for the developer overlay's "Frame"
// window and for `--frame-log FILE` (one line a frame).
//
// Times are wall-clock milliseconds on the main thread: `ms` from the end of the last frame to the
// end of this one (the frame as the player sees it), split into `update` (the game's fixed steps,
// updates and routines), `draw` (handing the scene and the interface to the driver) and `present`
// (the swap, where the window waits for the rasteriser to finish), and `cpu` the CPU time of every
// thread of the process over the frame (the software rasteriser's threads included: the frame's
// whole work, which moves far less with the machine's load than its wall time) and `mainCpu` that
// of the main thread alone (the part no rasteriser thread can take over). What was drawn
// comes from the
// renderer: draw calls, triangles of the camera passes and of the shadow map, pixels shaded on the
// screen (fragments that passed the depth test, counted by the GPU), the interface's share of them
// and texels written into the shadow map; and the textures uploaded and shader programs built,
// work a frame should not do after its level has loaded.
//
// Counting pixels needs a GPU query, so nothing is measured unless the log is open or the overlay
// is showing.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"

namespace km {

struct FrameRecord {
    int64_t frame = 0;          // the engine's frame count
    double ms = 0;              // ms, end of the last frame to the end of this one
    double updateMs = 0;        // ms, start of the tick to the start of drawing
    double drawMs = 0;          // ms, drawing (calls handed to the driver)
    double presentMs = 0;       // ms, the swap (waits for the rasteriser)
    double cpuMs = 0;           // ms of CPU time of every thread of the process (the rasteriser's too)
    double mainCpuMs = 0;       // ms of CPU time of the main thread alone: the frame's serial share
    int uploads = 0;            // textures sent to the GPU whole (first drawn, or changed)
    int programs = 0;           // shader programs built (a variant first drawn)
    int drawCalls = 0;
    int triangles = 0;          // camera passes
    int shadowTriangles = 0;    // the sun's shadow map
    int64_t pixels = 0;         // fragments drawn to the screen, -1 when not counted
    int64_t shadowPixels = 0;   // texels written into the shadow map, -1 when not counted
    int64_t interfacePixels = 0;   // of `pixels`, the interface's (overlay passes)
    int width = 0, height = 0;  // px, the frame
    float renderScale = 1.f;    // per axis, the 3D scene's size against the frame's (pixels count what was shaded)
};

class FrameProfiler : public EngineSystem {
public:
    static FrameProfiler& Get();

    // The log: a header line, then one tab-separated line a frame (see FrameRecord; `view` last:
    // the label a script set with `framelabel`). False with a log line when the file cannot be
    // opened.
    bool OpenLog(const std::string& path);
    void CloseLog();
    bool logging() const { return log_ != nullptr; }
    // The last column of the log from the next frame on (scripts name the view they measure).
    void SetLabel(std::string label) { label_ = std::move(label); }
    const std::string& label() const { return label_; }

    // True while the frames are measured (log open or overlay showing).
    bool active() const;

    // From the renderer and the app layer, during the frame.
    void DrawBegan();
    void DrawEnded(int drawCalls, int triangles, int shadowTriangles, int width, int height, float renderScale = 1.f);
    // Around everything a frame draws: the GPU counts the fragments that pass the depth test,
    // into the bucket named last (the renderer names the shadow map's while it draws it). Read
    // back at the end of the frame, after the swap, when the rasteriser is done with them.
    enum class Pixels { Screen, Shadow, Interface, Depth };   // Depth: written without shading, not counted
    void BeginPixelCount();
    void CountPixelsAs(Pixels bucket);
    void EndPixelCount();
    void PresentTook(double ms) { current_.presentMs += ms; }

    // The last frames, oldest first (the overlay's graph and figures).
    static constexpr int kHistory = 240;
    int historySize() const { return count_ < kHistory ? count_ : kHistory; }
    const FrameRecord& history(int i) const;   // 0 = oldest kept
    // Median and 95th percentile of the kept frames' `ms`.
    double MedianMs() const;
    double P95Ms() const;

    // Adds the "Frame" window to the developer overlay (once).
    void ShowInOverlay();

    int order() const override { return 100000; }   // last: after the swap of a window
    void OnFrameBegin() override;
    void OnFrameEnd() override;

private:
    FrameProfiler() = default;
    double Percentile(double q) const;
    void Write(const FrameRecord& r);

    std::FILE* log_ = nullptr;
    std::string label_;
    FrameRecord current_;
    double frameBegin_ = 0, drawBegin_ = 0, lastEnd_ = -1, lastCpu_ = -1, lastMainCpu_ = -1;
    int64_t lastUploads_ = -1;
    int64_t lastPrograms_ = -1;
    std::array<FrameRecord, kHistory> history_{};
    int count_ = 0;
    int overlayWindow_ = 0;
    void StartQuery(Pixels bucket);
    void StopQuery();
    struct Query {
        unsigned id = 0;   // GL query object
        Pixels bucket = Pixels::Screen;
    };
    std::vector<unsigned> queryPool_;   // made in the context of queryGen_
    std::vector<Query> queries_;        // this frame's, in order
    uint32_t queryGen_ = 0;
    bool counting_ = false;
    bool inFrame_ = false;
    bool drawnBetween_ = false;   // a picture drawn between frames (a script's screenshot)
};

}  // namespace km
