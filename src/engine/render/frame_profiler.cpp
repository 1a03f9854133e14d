/*
 * Builds one FrameRecord for each engine frame. OnFrameBegin resets it, the renderer's calls add
 * draw times, counts and GPU sample queries, and OnFrameEnd reads the queries back and turns
 * running totals (CPU time, uploads, shader builds) into differences against the previous frame.
 * The finished record goes into a ring that serves the percentiles and the overlay window, and
 * into the log when one is open.
 */
#include "engine/render/frame_profiler.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/core/time.hpp"
#include "engine/render/dev_overlay.hpp"
#include "engine/render/gl.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/texture.hpp"

namespace km {

namespace {

// The default clock sums the threads of the process; CLOCK_THREAD_CPUTIME_ID gives the calling
// thread only. 2 s and 500000000 ns come out as 2500 ms.
double CpuMs(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// A steady clock, so setting the system time cannot make a frame's length jump or go negative.
double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Registration happens during static initialisation, so no other code has to call in to switch the
// profiler or its verb on.
const bool g_registered = [] {
    Engine::AddSystem(&FrameProfiler::Get());
    // Names the frames that follow in the frame log (a bench names the view it measures).
    ScriptVerbs::Register("framelabel", "framelabel NAME", [](const std::vector<std::string>& a) {
        if (a.size() != 1) return VerbResult::Fail("usage: framelabel NAME");
        FrameProfiler::Get().SetLabel(a[0]);
        return VerbResult::Ok();
    });
    return true;
}();

}  // namespace

FrameProfiler& FrameProfiler::Get() {
    static FrameProfiler p;
    return p;
}

bool FrameProfiler::OpenLog(const std::string& path) {
    CloseLog();
    log_ = std::fopen(path.c_str(), "w");
    if (!log_) {
        Log::Error("frame log: cannot write " + path);
        return false;
    }
    std::fputs("frame\tms\tupdate_ms\tdraw_ms\tpresent_ms\tcpu_ms\tmain_cpu_ms\tuploads\tprograms\tdraw_calls\ttriangles\tshadow_triangles\tpixels\tshadow_pixels\t"
               "interface_pixels\t"
               "width\theight\trender_scale\tview\n",
               log_);
    return true;
}

void FrameProfiler::CloseLog() {
    if (log_) std::fclose(log_);
    log_ = nullptr;
}

bool FrameProfiler::active() const { return log_ || (overlayWindow_ && DevOverlay::Get().enabled); }

void FrameProfiler::OnFrameBegin() {
    // A picture a script took between frames counts in the frame that follows it: headless, those
    // are the only frames drawn.
    if (!drawnBetween_) current_ = {};
    // -1 stays in the record unless OnFrameEnd finds queries to read, which tells "not counted"
    // apart from a true zero.
    current_.pixels = current_.shadowPixels = current_.interfacePixels = -1;
    drawnBetween_ = false;
    inFrame_ = true;
    frameBegin_ = NowMs();
    // Marks that no draw is under way, so a DrawEnded without its DrawBegan adds counts but no
    // time.
    drawBegin_ = -1;
}

void FrameProfiler::DrawBegan() { drawBegin_ = NowMs(); }

void FrameProfiler::DrawEnded(int drawCalls, int triangles, int shadowTriangles, int width, int height, float renderScale) {
    const double now = NowMs();
    // Several draws in a frame add up, but the update time is taken once, at the first. Frame
    // begun at 100, drawing from 104 to 110: update 4, draw 6.
    if (drawBegin_ >= 0) {
        current_.drawMs += now - drawBegin_;
        if (current_.updateMs == 0 && inFrame_) current_.updateMs = drawBegin_ - frameBegin_;
    }
    if (!inFrame_) drawnBetween_ = true;
    current_.drawCalls += drawCalls;
    current_.triangles += triangles;
    current_.shadowTriangles += shadowTriangles;
    current_.width = width;
    current_.height = height;
    current_.renderScale = renderScale;
    drawBegin_ = -1;
}

void FrameProfiler::StartQuery(Pixels bucket) {
    // The number of queries used so far is also the index of the next free name. OnFrameEnd
    // empties queries_ but keeps the pool, so names are made only when a frame needs more than any
    // before it.
    if (queries_.size() >= queryPool_.size()) {
        unsigned id = 0;
        glGenQueries(1, &id);
        queryPool_.push_back(id);
    }
    Query q{queryPool_[queries_.size()], bucket};
    glBeginQuery(GL_SAMPLES_PASSED, q.id);
    queries_.push_back(q);
}

void FrameProfiler::StopQuery() {
    if (!queries_.empty()) glEndQuery(GL_SAMPLES_PASSED);
}

void FrameProfiler::BeginPixelCount() {
    if (!active() || counting_ || !gl::generation()) return;
    if (!gl::Alive(queryGen_)) {   // a new context: the old names mean nothing in it
        queryPool_.clear();
        queries_.clear();
        queryGen_ = gl::generation();
    }
    counting_ = true;
    StartQuery(Pixels::Screen);
}

void FrameProfiler::CountPixelsAs(Pixels bucket) {
    if (!counting_ || !gl::Alive(queryGen_)) return;
    // GL allows one active GL_SAMPLES_PASSED query at a time, so a change of bucket ends one and
    // begins the next. Screen, Shadow, Screen takes three queries; naming the same bucket again
    // takes none.
    if (queries_.back().bucket == bucket) return;
    StopQuery();
    StartQuery(bucket);
}

void FrameProfiler::EndPixelCount() {
    if (!counting_) return;
    // Cleared even when the context has died, or BeginPixelCount would refuse to start again.
    counting_ = false;
    if (gl::Alive(queryGen_)) StopQuery();
}

void FrameProfiler::OnFrameEnd() {
    inFrame_ = false;
    if (!queries_.empty()) {
        // Fetching a result waits until the GPU has it. With the context gone the results are
        // dropped and the counts stay at -1.
        if (gl::Alive(queryGen_) && !counting_) {
            current_.pixels = current_.shadowPixels = current_.interfacePixels = 0;
            for (const Query& q : queries_) {
                GLint64 samples = 0;
                glGetQueryObjecti64v(q.id, GL_QUERY_RESULT, &samples);
                // Interface samples count twice, in the total and in their own share: Screen 1000,
                // Interface 200 and Shadow 500 give pixels 1200, interfacePixels 200, shadowPixels
                // 500.
                if (q.bucket == Pixels::Shadow) current_.shadowPixels += samples;
                else if (q.bucket != Pixels::Depth) current_.pixels += samples;
                if (q.bucket == Pixels::Interface) current_.interfacePixels += samples;
            }
        }
        queries_.clear();
    }
    const double now = NowMs();
    FrameRecord r = current_;
    r.frame = Time::frameCount();
    // Measured from the previous end, so time spent between frames is included; the first frame
    // has no previous end and starts at its own beginning.
    r.ms = now - (lastEnd_ >= 0 ? lastEnd_ : frameBegin_);
    const double cpu = CpuMs();
    // The first frame has no earlier reading and reports 0, not the total since the process
    // started. The counters below do the same.
    r.cpuMs = lastCpu_ >= 0 ? cpu - lastCpu_ : 0.0;
    lastCpu_ = cpu;
    // The profiler runs on the main thread, at the end of its frame.
    const double mainCpu = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    r.mainCpuMs = lastMainCpu_ >= 0 ? mainCpu - lastMainCpu_ : 0.0;
    lastMainCpu_ = mainCpu;
    const int64_t uploads = Texture::uploads();
    r.uploads = lastUploads_ >= 0 ? int(uploads - lastUploads_) : 0;
    lastUploads_ = uploads;
    const int64_t programs = ShaderProgram::builds();
    r.programs = lastPrograms_ >= 0 ? int(programs - lastPrograms_) : 0;
    lastPrograms_ = programs;
    if (r.drawMs == 0 && r.updateMs == 0) r.updateMs = now - frameBegin_ - r.presentMs;   // nothing drawn
    lastEnd_ = now;
    // Once the ring is full the oldest record is overwritten: the 241st frame (count_ 240) lands
    // in slot 0.
    history_[size_t(count_ % kHistory)] = r;
    ++count_;
    if (log_) Write(r);
    current_ = {};
}

void FrameProfiler::Write(const FrameRecord& r) {
    std::fprintf(log_, "%lld\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%d\t%d\t%d\t%d\t%d\t%lld\t%lld\t%lld\t%d\t%d\t%.2f\t%s\n", static_cast<long long>(r.frame),
                 r.ms, r.updateMs, r.drawMs, r.presentMs, r.cpuMs, r.mainCpuMs, r.uploads, r.programs, r.drawCalls, r.triangles, r.shadowTriangles,
                 static_cast<long long>(r.pixels), static_cast<long long>(r.shadowPixels),
                 static_cast<long long>(r.interfacePixels), r.width, r.height, double(r.renderScale),
                 label_.empty() ? "-" : label_.c_str());
}

// Needs at least one kept frame, since the clamp has no valid range without one. After 250 frames
// the oldest is number 10, so history(0) reads slot 10 and history(239) reads slot 249 % 240 = 9.
const FrameRecord& FrameProfiler::history(int i) const {
    const int n = historySize();
    const int first = count_ - n;
    return history_[size_t((first + std::clamp(i, 0, n - 1)) % kHistory)];
}

double FrameProfiler::Percentile(double q) const {
    const int n = historySize();
    if (n == 0) return 0;
    std::vector<double> v;
    v.reserve(size_t(n));
    for (int i = 0; i < n; ++i) v.push_back(history(i).ms);
    // Only the k-th smallest value is put in place, not a full sort. With 10 frames the median is
    // v[5], the upper of the middle two; the cap keeps a q of 1 inside the array.
    const size_t k = std::min(size_t(n) - 1, size_t(q * double(n)));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k];
}

double FrameProfiler::MedianMs() const { return Percentile(0.5); }
double FrameProfiler::P95Ms() const { return Percentile(0.95); }

void FrameProfiler::ShowInOverlay() {
    // The id is never 0 once added, so a second call does nothing.
    if (overlayWindow_) return;
    overlayWindow_ = DevOverlay::Get().AddWindow("Frame", [this] {
        ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowBgAlpha(0.75f);
        if (!ImGui::Begin("Frame", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            // ImGui wants End after each Begin, also when Begin reports a collapsed window.
            ImGui::End();
            return;
        }
        const int n = historySize();
        if (n > 0) {
            float times[kHistory];
            for (int i = 0; i < n; ++i) times[i] = float(history(i).ms);
            const double median = MedianMs(), p95 = P95Ms();
            ImGui::Text("%.1f fps  median %.2f ms  p95 %.2f ms", median > 0 ? 1000.0 / median : 0.0, median, p95);
            ImGui::PlotLines("##ms", times, n, 0, "frame ms (0-50)", 0.f, 50.f, ImVec2(320, 60));
            const FrameRecord& r = history(n - 1);
            ImGui::Text("update %.2f  draw %.2f  present %.2f ms, CPU %.1f ms (main thread %.1f)", r.updateMs, r.drawMs,
                        r.presentMs, r.cpuMs, r.mainCpuMs);
            ImGui::Text("%d draw calls  %d triangles  %d shadow, scene at %.0f%%", r.drawCalls, r.triangles, r.shadowTriangles,
                        double(r.renderScale) * 100.0);
            if (r.pixels >= 0 && r.width > 0 && r.height > 0)
                ImGui::Text("%.2f pixels shaded a pixel (interface %.2f), %.2fM shadow texels",
                            double(r.pixels) / (double(r.width) * double(r.height)),
                            double(r.interfacePixels) / (double(r.width) * double(r.height)), double(r.shadowPixels) * 1e-6);
        }
        ImGui::End();
    });
}

}  // namespace km
