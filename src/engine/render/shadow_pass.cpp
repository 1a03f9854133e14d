#include "engine/render/shadow_pass.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <tuple>

#include "engine/core/log.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/view_math.hpp"

namespace km {

void ShadowPass::Fit(const CameraData& cam, const glm::mat4& view, float aspect, float shadowDistance,
                     const glm::vec3& sunDirection, int mapSize) {
    mapSize_ = mapSize;
    // Fit an orthographic box around the part of the view that receives shadows; snap it to
    // whole texels so shadow edges do not crawl as the camera moves.
    float nearD = cam.nearClipPlane, farD = std::min(cam.farClipPlane, shadowDistance);
    glm::mat4 sliceProj =
        cam.orthographic ? glm::orthoLH_NO(-cam.orthographicSize * aspect, cam.orthographicSize * aspect,
                                           -cam.orthographicSize, cam.orthographicSize, nearD, farD)
                         : glm::perspectiveLH_NO(glm::radians(cam.fieldOfView), aspect, nearD, farD);
    sliceViewProj_ = sliceProj * view;
    glm::mat4 inv = glm::inverse(sliceViewProj_);
    glm::vec3 corners[8];
    glm::vec3 centre(0.f);
    for (int i = 0; i < 8; ++i) {
        glm::vec4 p = inv * glm::vec4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1);
        corners[i] = glm::vec3(p) / p.w;
        centre += corners[i] / 8.f;
    }
    float radius = 0;
    for (auto& c : corners) radius = std::max(radius, glm::distance(c, centre));
    radius = std::ceil(radius);
    dir_ = glm::normalize(sunDirection);
    glm::vec3 up = std::abs(dir_.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const float back = radius + 100.f;   // room for casters outside the view (tall buildings)
    glm::mat4 lview = glm::lookAtLH(centre - dir_ * back, centre, up);
    glm::mat4 lproj = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.1f, back + radius);
    glm::mat4 lvp = lproj * lview;
    glm::vec4 origin = lvp * glm::vec4(0, 0, 0, 1) * (mapSize_ * 0.5f);
    glm::vec2 snap = (glm::round(glm::vec2(origin)) - glm::vec2(origin)) * (2.f / mapSize_);
    lproj[3][0] += snap.x;
    lproj[3][1] += snap.y;
    lightViewProj_ = lproj * lview;
    // Biases in metres, converted to the map's depth units.
    texel_ = radius * 2.f / mapSize_;
    float depthRange = back + radius;
    params_ = glm::vec4(1.f / mapSize_, (0.03f + texel_) / depthRange * 0.5f, texel_ * 1.5f, 0.f);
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
        for (auto& pl : slice.planes)
            if (glm::dot(glm::vec3(pl), e.center) + pl.w < -e.radius && glm::dot(glm::vec3(pl), dir_) <= 0.f)
                return true;
        // Its shadow runs from it along the light down to the lowest surface in view that
        // takes one; when all of that lies behind the buildings, no shadow of it is seen.
        // Grown by the texels the lookup blends over.
        if (occlusion && dir_.y < -0.05f) {
            const glm::vec3 ext = e.extents + glm::vec3(2.f * texel_);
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
    const glm::vec3 le = lightAxes * (extents + glm::vec3(texel_));
    return lc.x - le.x < 1.f && lc.x + le.x > -1.f && lc.y - le.y < 1.f && lc.y + le.y > -1.f && lc.z - le.z < 1.f;
}

bool ShadowPass::EnsureMap() {
    if (tex_ && texSize_ == mapSize_) return true;
    if (tex_) glDeleteTextures(1, &tex_);
    if (!fbo_) glGenFramebuffers(1, &fbo_);
    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    // 16 bits resolve under 3 mm over the light's depth range, far finer than the depth bias;
    // half the memory of 24 to clear, write and read every frame.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, mapSize_, mapSize_, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The lit shader fetches texels and compares them itself (see standard.frag).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex_, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) Log::Error("renderer: shadow map framebuffer incomplete");
    texSize_ = mapSize_;
    return ok;
}

bool ShadowPass::Draw(std::span<const ShadowCaster> casters, ShaderProgram& program, InstanceBuffer& instances,
                      Counts& counts) {
    if (!EnsureMap()) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, mapSize_, mapSize_);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Units count steps of the depth format: 4 steps of 24 bits, said in 16-bit steps.
    glPolygonOffset(2.f, 4.f / 256.f);
    glDepthFunc(GL_LESS);
    program.Use();
    // Back faces cast: lit faces do not shadow themselves, and single-sided ground planes (which
    // face the sun) cost nothing here.
    glCullFace(GL_FRONT);
    std::vector<const ShadowCaster*> order;
    order.reserve(casters.size());
    for (auto& e : casters) order.push_back(&e);
    // By mesh, face mode and sub-mesh, the objects in one order within each: a mesh's sub-meshes
    // cast by the same objects then lie side by side and draw as one range.
    auto groupKey = [](const ShadowCaster* e) {
        return std::make_tuple(e->item->mesh, e->material->doubleSided, e->mirrored);
    };
    std::sort(order.begin(), order.end(), [&](const ShadowCaster* a, const ShadowCaster* b) {
        if (groupKey(a) != groupKey(b)) return groupKey(a) < groupKey(b);
        if (a->subMesh != b->subMesh) return a->subMesh < b->subMesh;
        return a->item < b->item;
    });
    instances.Clear();
    for (const ShadowCaster* e : order) instances.Push(e->item->localToWorld);
    instances.Upload();
    auto runEnd = [&](size_t i) {   // the end of the objects casting sub-mesh order[i]
        size_t j = i + 1;
        while (j < order.size() && groupKey(order[j]) == groupKey(order[i]) && order[j]->subMesh == order[i]->subMesh) ++j;
        return j;
    };
    std::vector<char> merged(order.size(), 0);   // drawn with an earlier sub-mesh's range
    for (size_t i = 0; i < order.size();) {
        const ShadowCaster& e = *order[i];
        size_t j = runEnd(i);
        if (merged[i]) {
            i = j;
            continue;
        }
        // The shadow map's texels are far coarser than the screen's pixels.
        Mesh* source = e.item->mesh;
        Mesh* pick = source->shadowStandIn ? source->shadowStandIn.get() : source->coarse ? source->coarse.get() : source;
        if (!source->shadowStandIn) {
            // Coarser still where the fewer sides move the outline by under a texel (over which
            // the lookup blurs an edge anyway), for every object of the run (the largest decides).
            float scale = 0.f;
            for (size_t k = i; k < j; ++k) scale = std::max(scale, MaxScale(order[k]->item->localToWorld));
            while (pick->coarse && pick->coarseError > 0.f && pick->coarseError * scale < texel_)
                pick = pick->coarse.get();
        }
        Mesh& mesh = *pick;
        SubMesh range = mesh.subMesh(e.subMesh);
        // Later sub-meshes that follow in the index buffer, cast by exactly the same objects.
        for (size_t k = j; k < order.size() && groupKey(order[k]) == groupKey(order[i]);) {
            size_t next = runEnd(k);
            SubMesh sm = mesh.subMesh(order[k]->subMesh);
            bool same = next - k == j - i && sm.indexStart == range.indexStart + range.indexCount;
            for (size_t q = 0; same && q < j - i; ++q) same = order[k + q]->item == order[i + q]->item;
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
            instances.Bind(i);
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
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return true;
}

void ShadowPass::Forget() {
    fbo_ = tex_ = 0;
    texSize_ = 0;
}

void ShadowPass::Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (tex_) glDeleteTextures(1, &tex_);
    Forget();
}

}  // namespace km
