#include "engine/render/shadow_pass.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <tuple>

#include "engine/core/log.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/view_math.hpp"

namespace km {

void ShadowPass::Fit(const CameraData& cam, const glm::mat4& view, float aspect, float shadowDistance,
                     const glm::vec3& sunDirection, int mapSize, bool steady) {
    // The part of the view that receives shadows.
    float nearD = cam.nearClipPlane, farD = std::min(cam.farClipPlane, shadowDistance);
    glm::mat4 sliceProj =
        cam.orthographic ? glm::orthoLH_NO(-cam.orthographicSize * aspect, cam.orthographicSize * aspect,
                                           -cam.orthographicSize, cam.orthographicSize, nearD, farD)
                         : glm::perspectiveLH_NO(glm::radians(cam.fieldOfView), aspect, nearD, farD);
    sliceViewProj_ = sliceProj * view;
    dir_ = glm::normalize(sunDirection);
    glm::vec3 up = std::abs(dir_.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // The light's own axes: x and y across it, z along it.
    lightRotation_ = glm::lookAtLH(glm::vec3(0.f), dir_, up);
    glm::mat4 inv = glm::inverse(sliceViewProj_);
    Box want{glm::vec3(std::numeric_limits<float>::max()), glm::vec3(std::numeric_limits<float>::lowest())};
    for (int i = 0; i < 8; ++i) {
        glm::vec4 p = inv * glm::vec4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1);
        glm::vec3 l = glm::vec3(lightRotation_ * glm::vec4(glm::vec3(p) / p.w, 1.f));
        want.lo = glm::min(want.lo, l);
        want.hi = glm::max(want.hi, l);
    }
    want.lo.z -= kCasterRoom;   // tall buildings outside the view still shade it
    // Which way the slice moves across the light, for placing the next steady fit ahead of it.
    const glm::vec2 sliceCentre = 0.5f * (glm::vec2(want.lo) + glm::vec2(want.hi));
    const glm::vec2 motion = steady ? sliceCentre - lastSliceCentre_ : glm::vec2(0.f);
    if (steady) lastSliceCentre_ = sliceCentre;

    const bool keep = steady && haveSteady_ && steadyMapSize_ == mapSize && steadyDir_ == dir_ &&
                      glm::all(glm::lessThanEqual(steadyBox_.lo, want.lo)) &&
                      glm::all(glm::greaterThanEqual(steadyBox_.hi, want.hi));
    fitChanged_ = !keep;
    steady_ = steady;
    mapSize_ = mapSize;
    if (keep) {
        box_ = steadyBox_;
    } else {
        // Across the light: whole steps a side, the corner on a whole texel, so that a shadow
        // stays on the same texels from one fit to the next of the same size.
        const float margin = steady ? kMargin : 1.f;
        const float step = steady ? kSizeStep : 0.5f;
        // A moving view gets the margin ahead of it: the fit then lasts twice as far.
        const float moved = glm::length(motion);
        const glm::vec2 ahead = moved > 1e-3f ? motion / moved * (margin - 0.5f) : glm::vec2(0.f);
        for (int a = 0; a < 2; ++a) {
            const float size = std::ceil((want.hi[a] - want.lo[a] + 2.f * margin) / step) * step;
            const float texel = size / float(mapSize);
            const float lo = std::round((0.5f * (want.lo[a] + want.hi[a]) + ahead[a] - 0.5f * size) / texel) * texel;
            box_.lo[a] = lo;
            box_.hi[a] = lo + size;
        }
        box_.lo.z = std::floor((want.lo.z - margin) / step) * step;
        box_.hi.z = std::ceil((want.hi.z + margin) / step) * step;
        if (steady) {
            steadyBox_ = box_;
            steadyDir_ = dir_;
            steadyMapSize_ = mapSize;
            haveSteady_ = true;
            staticValid_ = false;
        }
    }
    lightViewProj_ = glm::orthoLH_NO(box_.lo.x, box_.hi.x, box_.lo.y, box_.hi.y, box_.lo.z, box_.hi.z) * lightRotation_;
    const glm::vec2 texels = (glm::vec2(box_.hi) - glm::vec2(box_.lo)) / float(mapSize_);
    texel_ = std::min(texels.x, texels.y);
    texelMax_ = std::max(texels.x, texels.y);
    // Biases in metres, converted to the map's depth units.
    const float depthRange = box_.hi.z - box_.lo.z;
    params_ = glm::vec4(1.f / mapSize_, (0.03f + texelMax_) / depthRange * 0.5f, texelMax_ * 1.5f, 0.f);
}

void ShadowPass::CullCasters(std::vector<ShadowCaster>& casters, const OcclusionBuffer* occlusion,
                             float lowestReceiver, Counts& counts) const {
    // A caster counts when its shadow can reach the shadowed part of the view: its bounds,
    // swept along the light, must meet that frustum. A plane the sphere lies outside of
    // rules it out unless the light carries it inwards.
    Frustum lf(lightViewProj_);
    Frustum slice(sliceViewProj_);
    std::erase_if(casters, [&](const ShadowCaster& e) {
        for (int i = 0; i < 4; ++i)   // sides of the map only: casters nearer the sun still shade
            if (glm::dot(glm::vec3(lf.planes[i]), e.center) + lf.planes[i].w < -e.radius) return true;
        if (steady_ && e.isStatic) return false;
        // A resting caster is kept while it stays put, or its depth would leave the static map.
        if (steady_ && !resting_.empty() && resting_.contains(PoseOf(e, ShadowMesh(e)))) return false;
        for (auto& pl : slice.planes)
            if (glm::dot(glm::vec3(pl), e.center) + pl.w < -e.radius && glm::dot(glm::vec3(pl), dir_) <= 0.f)
                return true;
        // Its shadow runs from it along the light down to the lowest surface in view that
        // takes one; when all of that lies behind the buildings, no shadow of it is seen.
        // Grown by the texels the lookup blends over.
        if (occlusion && dir_.y < -0.05f) {
            const glm::vec3 ext = e.extents + glm::vec3(2.f * texelMax_);
            const float top = e.center.y + ext.y;
            if (top < lowestReceiver) return true;   // shadows fall down, away from every receiver
            const glm::vec3 reach = dir_ * ((top - lowestReceiver) / -dir_.y);
            glm::vec3 lo = glm::min(e.center - ext, e.center - ext + reach);
            lo.y = std::max(lo.y, lowestReceiver);
            const glm::vec3 hi = glm::max(e.center + ext, e.center + ext + reach);
            if (occlusion->Hidden((lo + hi) * 0.5f, (hi - lo) * 0.5f)) {
                ++counts.castersOccluded;
                return true;
            }
        }
        return false;
    });
}

bool ShadowPass::Reaches(const glm::vec3& center, const glm::vec3& extents) const {
    const glm::mat4& m = lightViewProj_;
    const glm::mat3 lightAxes = glm::mat3(glm::abs(m[0]), glm::abs(m[1]), glm::abs(m[2]));
    const glm::vec3 lc = glm::vec3(m * glm::vec4(center, 1.f));
    const glm::vec3 le = lightAxes * (extents + glm::vec3(texelMax_));
    return lc.x - le.x < 1.f && lc.x + le.x > -1.f && lc.y - le.y < 1.f && lc.y + le.y > -1.f && lc.z - le.z < 1.f;
}

namespace {

// A depth texture and a framebuffer drawing into it.
bool MakeDepthMap(GLuint& fbo, GLuint& tex, int size) {
    if (tex) glDeleteTextures(1, &tex);
    if (!fbo) glGenFramebuffers(1, &fbo);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // 16 bits resolve under 3 mm over the light's depth range, far finer than the depth bias;
    // half the memory of 24 to clear, write and read every frame.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The lit shader samples it with comparison: the sampler blends the four texels it compares.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) Log::Error("renderer: shadow map framebuffer incomplete");
    return ok;
}

}  // namespace

GLuint ShadowPass::EnsureTexture(int mapSize) {
    if (!tex_ || texSize_ != mapSize) {
        mapSize_ = mapSize;
        if (!EnsureMap()) return 0;
    }
    return tex_;
}

bool ShadowPass::EnsureMap() {
    if (tex_ && staticTex_ && texSize_ == mapSize_) return true;
    bool ok = MakeDepthMap(fbo_, tex_, mapSize_) && MakeDepthMap(staticFbo_, staticTex_, mapSize_);
    texSize_ = ok ? mapSize_ : 0;
    staticValid_ = false;
    allDirty_ = true;
    const int tiles = (mapSize_ + kTile - 1) / kTile;
    dirty_.assign(size_t(tiles) * tiles, 0);
    return ok;
}

glm::ivec4 ShadowPass::Footprint(const ShadowCaster& c) const {
    const glm::mat4& m = lightViewProj_;
    const glm::mat3 lightAxes = glm::mat3(glm::abs(m[0]), glm::abs(m[1]), glm::abs(m[2]));
    const glm::vec2 lc = glm::vec2(m * glm::vec4(c.center, 1.f));
    const glm::vec2 le = glm::vec2(lightAxes * c.extents);
    // Map texels, a texel wider each way for the rasteriser's rounding.
    const glm::vec2 lo = (lc - le) * 0.5f + 0.5f, hi = (lc + le) * 0.5f + 0.5f;
    const int tiles = (mapSize_ + kTile - 1) / kTile;
    auto tile = [&](float t) { return std::clamp(int(std::floor((t * mapSize_) / kTile)), 0, tiles - 1); };
    const float texel = 1.f / float(mapSize_);
    return {tile(lo.x - texel), tile(lo.y - texel), tile(hi.x + texel), tile(hi.y + texel)};
}

void ShadowPass::CopyStatic(int x0, int y0, int x1, int y1) {
    glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

size_t ShadowPass::StaticKey(std::span<const Cast> order) {
    // What the static casters are: a change of any (moved, added, removed, re-meshed) redraws
    // their map. The resting ones come and go by themselves.
    size_t h = 0;
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    for (const Cast& e : order) {
        const ShadowCaster* c = e.caster;
        if (!c->isStatic) continue;
        const Mesh* m = c->item->mesh;
        mix(std::hash<const void*>{}(m));
        mix(std::hash<const void*>{}(m->shadowStandIn.get()));
        mix(std::hash<const void*>{}(m->coarse.get()));
        mix(size_t(c->subMesh) * 4 + size_t(c->material->doubleSided) * 2 + size_t(c->mirrored));
        const float* f = &c->item->localToWorld[0][0];
        for (int k = 0; k < 16; ++k) mix(std::hash<float>{}(f[k]));
        mix(1);
    }
    return h;
}

Mesh* ShadowPass::ShadowMesh(const ShadowCaster& c) const {
    // The shadow map's texels are far coarser than the screen's pixels.
    Mesh* source = c.item->mesh;
    if (source->shadowStandIn) return source->shadowStandIn.get();
    Mesh* pick = source->coarse ? source->coarse.get() : source;
    // Coarser still where the fewer sides move the outline by under a texel (over which the
    // lookup blurs an edge anyway).
    const float scale = MaxScale(c.item->localToWorld);
    while (pick->coarse && pick->coarseError > 0.f && pick->coarseError * scale < texel_) pick = pick->coarse.get();
    return pick;
}

ShadowPass::Pose ShadowPass::PoseOf(const ShadowCaster& c, const Mesh* mesh) {
    return {mesh, c.subMesh, c.material->doubleSided, c.mirrored, c.item->localToWorld};
}

size_t ShadowPass::PoseHash::operator()(const Pose& p) const {
    size_t h = std::hash<const void*>{}(p.mesh);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(size_t(p.subMesh) * 4 + size_t(p.doubleSided) * 2 + size_t(p.mirrored));
    const float* f = &p.localToWorld[0][0];
    for (int k = 0; k < 16; ++k) mix(std::hash<float>{}(f[k]));
    return h;
}

bool ShadowPass::Draw(std::span<const ShadowCaster> casters, ShaderProgram& program, InstanceBuffer& instances,
                      Counts& counts) {
    if (!EnsureMap()) return false;
    std::vector<Cast> order;
    order.reserve(casters.size());
    for (auto& e : casters) order.push_back({&e, ShadowMesh(e), Kind::Still});
    // Under a steady fit, a moving caster that has stood exactly still for kRestFrames joins the
    // static map; one resting there that moved or went leaves it, and the tiles it covered there
    // are drawn anew without it.
    std::vector<glm::ivec4> left;
    if (steady_) {
        std::unordered_map<Pose, int, PoseHash> held;
        held.reserve(order.size());
        for (Cast& c : order) {
            if (c.caster->isStatic) continue;
            const Pose pose = PoseOf(*c.caster, c.mesh);
            if (resting_.contains(pose)) {
                held[pose] = kRestFrames;
                continue;
            }
            const auto before = held_.find(pose);
            int& frames = held[pose];
            frames = before == held_.end() ? 1 : before->second + 1;
            c.kind = frames >= kRestFrames ? Kind::Joining : Kind::Moving;
        }
        for (auto it = resting_.begin(); it != resting_.end();) {
            if (held.contains(it->first)) {
                ++it;
                continue;
            }
            left.push_back(it->second);
            it = resting_.erase(it);
        }
        held_ = std::move(held);
    }
    // By still, joining and moving, then by mesh, face mode and sub-mesh, the objects in one order
    // within each: a mesh's sub-meshes cast by the same objects then lie side by side and draw as
    // one range.
    auto groupKey = [](const Cast& e) {
        return std::make_tuple(e.kind, e.mesh, e.caster->material->doubleSided, e.caster->mirrored);
    };
    std::sort(order.begin(), order.end(), [&](const Cast& a, const Cast& b) {
        if (groupKey(a) != groupKey(b)) return groupKey(a) < groupKey(b);
        if (a.caster->subMesh != b.caster->subMesh) return a.caster->subMesh < b.caster->subMesh;
        return a.caster->item < b.caster->item;
    });
    auto firstOf = [&](Kind k) {
        return size_t(std::find_if(order.begin(), order.end(), [k](const Cast& e) { return e.kind >= k; }) -
                      order.begin());
    };
    const size_t firstJoining = firstOf(Kind::Joining), firstMoving = firstOf(Kind::Moving);
    const std::span<const Cast> still(order.data(), firstMoving);
    const std::span<const Cast> joining(order.data() + firstJoining, firstMoving - firstJoining);
    const std::span<const Cast> moving(order.data() + firstMoving, order.size() - firstMoving);
    instances.Clear();
    for (const Cast& e : order) instances.Push(e.caster->item->localToWorld);

    const int tiles = (mapSize_ + kTile - 1) / kTile;
    auto markDirty = [&](const glm::ivec4& f) {
        for (int y = f.y; y <= f.w; ++y)
            for (int x = f.x; x <= f.z; ++x) dirty_[size_t(y) * tiles + x] = 1;
    };
    // The static map anew when its fit or its static casters changed, or when the tiles to draw
    // again where resting casters left would come to a good part of it.
    size_t key = 0;
    bool redraw = false;
    struct Repair {
        glm::ivec4 tiles;
        size_t base = 0;
        std::vector<Cast> casters;   // the still ones whose depth reaches into it
    };
    std::vector<Repair> repairs;
    if (steady_) {
        key = StaticKey(still);
        long area = 0;
        for (const glm::ivec4& f : left) area += long(f.z - f.x + 1) * (f.w - f.y + 1);
        redraw = !staticValid_ || fitChanged_ || key != staticKey_ || area * 4 > long(tiles) * tiles;
        if (!redraw) {
            std::vector<glm::ivec4> reach;
            if (!left.empty())
                for (const Cast& e : still.first(firstJoining)) reach.push_back(Footprint(*e.caster));
            size_t base = order.size();
            for (const glm::ivec4& f : left) {
                Repair r{f, base, {}};
                for (size_t i = 0; i < reach.size(); ++i)
                    if (reach[i].x <= f.z && reach[i].z >= f.x && reach[i].y <= f.w && reach[i].w >= f.y)
                        r.casters.push_back(still[i]);
                for (const Cast& e : r.casters) instances.Push(e.caster->item->localToWorld);
                base += r.casters.size();
                repairs.push_back(std::move(r));
            }
        }
    }
    instances.Upload();

    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, mapSize_, mapSize_);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    program.Use();
    if (steady_) {
        glBindFramebuffer(GL_FRAMEBUFFER, staticFbo_);
        if (redraw) {
            glClear(GL_DEPTH_BUFFER_BIT);
            DrawCasters(still, 0, instances, counts);
            staticValid_ = true;
            staticKey_ = key;
            allDirty_ = true;
            counts.staticRedraws = 1;
            resting_.clear();
            for (const Cast& e : still)
                if (!e.caster->isStatic) resting_[PoseOf(*e.caster, e.mesh)] = Footprint(*e.caster);
        } else {
            // Where a resting caster left: its tiles cleared and the still casters reaching into
            // them drawn again, clipped to them.
            glEnable(GL_SCISSOR_TEST);
            for (const Repair& r : repairs) {
                const int x0 = r.tiles.x * kTile, y0 = r.tiles.y * kTile;
                glScissor(x0, y0, std::min((r.tiles.z + 1) * kTile, mapSize_) - x0,
                          std::min((r.tiles.w + 1) * kTile, mapSize_) - y0);
                glClear(GL_DEPTH_BUFFER_BIT);
                DrawCasters(r.casters, r.base, instances, counts);
                markDirty(r.tiles);
                ++counts.staticRepairs;
            }
            glDisable(GL_SCISSOR_TEST);
            // Depth keeps the nearest of what is drawn, so a caster joins by being drawn in.
            DrawCasters(joining, firstJoining, instances, counts);
            for (const Cast& e : joining) {
                const glm::ivec4 f = Footprint(*e.caster);
                resting_[PoseOf(*e.caster, e.mesh)] = f;
                markDirty(f);
            }
        }
        counts.resting = int(resting_.size());
        // The static depth back where the working map differs from it: everywhere after a new
        // static map or another camera's fit, else where last frame's moving casters were drawn
        // and where the static map changed.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, staticFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        if (allDirty_) {
            CopyStatic(0, 0, mapSize_, mapSize_);
        } else {
            for (int y = 0; y < tiles; ++y)
                for (int x = 0; x < tiles;) {
                    if (!dirty_[size_t(y) * tiles + x]) {
                        ++x;
                        continue;
                    }
                    int end = x;
                    while (end < tiles && dirty_[size_t(y) * tiles + end]) ++end;
                    CopyStatic(x * kTile, y * kTile, std::min(end * kTile, mapSize_), std::min((y + 1) * kTile, mapSize_));
                    x = end;
                }
        }
        std::fill(dirty_.begin(), dirty_.end(), 0);
        allDirty_ = false;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        for (const Cast& c : moving) markDirty(Footprint(*c.caster));
        DrawCasters(moving, firstMoving, instances, counts);
    } else {
        // Another camera's fit: everything, into the working map, which the steady fit's
        // camera then takes back whole.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glClear(GL_DEPTH_BUFFER_BIT);
        DrawCasters(order, 0, instances, counts);
        allDirty_ = true;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return true;
}

void ShadowPass::DrawCasters(std::span<const Cast> order, size_t instanceBase, InstanceBuffer& instances,
                             Counts& counts) {
    if (order.empty()) return;
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Units count steps of the depth format: 4 steps of 24 bits, said in 16-bit steps.
    glPolygonOffset(2.f, 4.f / 256.f);
    // Back faces cast: lit faces do not shadow themselves, and single-sided ground planes (which
    // face the sun) cost nothing here.
    glCullFace(GL_FRONT);
    auto groupKey = [](const Cast& e) {
        return std::make_tuple(e.mesh, e.caster->material->doubleSided, e.caster->mirrored);
    };
    auto runEnd = [&](size_t i) {   // the end of the objects casting sub-mesh order[i]
        size_t j = i + 1;
        while (j < order.size() && groupKey(order[j]) == groupKey(order[i]) &&
               order[j].caster->subMesh == order[i].caster->subMesh)
            ++j;
        return j;
    };
    std::vector<char> merged(order.size(), 0);   // drawn with an earlier sub-mesh's range
    for (size_t i = 0; i < order.size();) {
        const ShadowCaster& e = *order[i].caster;
        size_t j = runEnd(i);
        if (merged[i]) {
            i = j;
            continue;
        }
        Mesh& mesh = *order[i].mesh;
        SubMesh range = mesh.subMesh(e.subMesh);
        // Later sub-meshes that follow in the index buffer, cast by exactly the same objects.
        for (size_t k = j; k < order.size() && groupKey(order[k]) == groupKey(order[i]);) {
            size_t next = runEnd(k);
            SubMesh sm = mesh.subMesh(order[k].caster->subMesh);
            bool same = next - k == j - i && sm.indexStart == range.indexStart + range.indexCount;
            for (size_t q = 0; same && q < j - i; ++q) same = order[k + q].caster->item == order[i + q].caster->item;
            if (!same) break;
            range.indexCount += sm.indexCount;
            std::fill(merged.begin() + long(k), merged.begin() + long(next), 1);
            counts.casters += int(j - i);
            k = next;
        }
        if (e.material->doubleSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        glFrontFace(e.mirrored ? GL_CCW : GL_CW);
        if (mesh.Bind()) {
            instances.Bind(instanceBase + i);
            glDrawElementsInstanced(GL_TRIANGLES, range.indexCount, GL_UNSIGNED_INT,
                                    (void*)(uintptr_t(range.indexStart) * 4), GLsizei(j - i));
            ++counts.drawCalls;
            counts.triangles += int(range.indexCount / 3 * (j - i));
            counts.casters += int(j - i);
        }
        i = j;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glCullFace(GL_BACK);
}

void ShadowPass::Forget() {
    fbo_ = tex_ = staticFbo_ = staticTex_ = 0;
    resting_.clear();
    texSize_ = 0;
    staticValid_ = false;
    allDirty_ = true;
}

void ShadowPass::Release() {
    GLuint fbos[] = {fbo_, staticFbo_};
    glDeleteFramebuffers(2, fbos);
    GLuint texs[] = {tex_, staticTex_};
    glDeleteTextures(2, texs);
    Forget();
}

}  // namespace km
