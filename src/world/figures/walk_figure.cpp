/*
 * Builds a person from capsules and spheres, coloured by one row of a table of looks.
 * BuildWalkFigure makes the root and its Body, hangs the parts on Body through Part and Limb, then
 * hides Body and puts the animator on the root. Object names are part of the contract with the
 * clips, which move the pivots and show Body.
 */
#include "world/figures/walk_figure.hpp"

#include <memory>

#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"

namespace world {

namespace {

// The table below fills these by position, so a new order here would swap the colours.
struct Look {
    km::Color shirt, trousers, hair, skin;
};

// Four people: clothes, hair and skin differ so a pair never looks like twins.
const Look kLooks[kWalkFigureLooks] = {
    {{0.16f, 0.36f, 0.70f, 1}, {0.15f, 0.15f, 0.20f, 1}, {0.20f, 0.12f, 0.06f, 1}, {0.93f, 0.76f, 0.62f, 1}},
    {{0.80f, 0.24f, 0.20f, 1}, {0.30f, 0.28f, 0.24f, 1}, {0.08f, 0.06f, 0.05f, 1}, {0.62f, 0.44f, 0.32f, 1}},
    {{0.22f, 0.58f, 0.34f, 1}, {0.18f, 0.22f, 0.36f, 1}, {0.74f, 0.55f, 0.22f, 1}, {0.96f, 0.82f, 0.70f, 1}},
    {{0.95f, 0.74f, 0.18f, 1}, {0.12f, 0.12f, 0.13f, 1}, {0.30f, 0.18f, 0.10f, 1}, {0.42f, 0.28f, 0.20f, 1}},
};

std::shared_ptr<km::Material> Matte(const km::Color& c) {
    auto m = km::Material::Create("Standard");
    m->SetColor(c);
    m->SetFloat("_Glossiness", 0.15f);
    return m;
}

// A null mesh gives a bare pivot, and the material then goes unused.
km::Object* Part(km::Object* parent, const char* name, const char* mesh, glm::vec3 pos, glm::vec3 scale,
                 const std::shared_ptr<km::Material>& m) {
    km::Object* o = km::CreateObject(name, parent);
    o->transform().SetLocalPosition(pos);
    o->transform().SetLocalScale(scale);
    if (mesh) {
        o->AddComponent<km::MeshFilter>()->meshName = mesh;
        auto* r = o->AddComponent<km::MeshRenderer>();
        r->SetMaterial(m);
    }
    return o;
}

// A limb hanging from its pivot: the pivot at `at`, the capsule below it.
void Limb(km::Object* body, const char* pivotName, glm::vec3 at, float length, float thickness,
          const std::shared_ptr<km::Material>& m) {
    // The pivot keeps scale 1, so the limb's own scale is not stretched by its parent.
    km::Object* pivot = Part(body, pivotName, nullptr, at, {1, 1, 1}, m);
    // The capsule mesh is 2 units tall, so half the length as scale gives the full length, and the
    // same shift down puts its top at the pivot. A leg of 0.86 from a hip at 0.9 ends 0.04 above
    // the ground.
    Part(pivot, "Limb", "Capsule", {0.f, -length * 0.5f, 0.f}, {thickness, length * 0.5f, thickness}, m);
}

}  // namespace

km::Object* BuildWalkFigure(km::Object* parent, std::string name, int look) {
    // The second remainder brings negative numbers into range: -1 gives -1, then 3, the last look.
    const Look& l = kLooks[((look % kWalkFigureLooks) + kWalkFigureLooks) % kWalkFigureLooks];
    auto shirt = Matte(l.shirt), trousers = Matte(l.trousers), hair = Matte(l.hair), skin = Matte(l.skin);

    km::Object* figure = km::CreateObject(std::move(name), parent);
    km::Object* body = km::CreateObject("Body", figure);
    // Heights in metres: hips 0.9, shoulders 1.42, eyes about 1.62.
    Part(body, "Torso", "Capsule", {0.f, 1.16f, 0.f}, {0.38f, 0.32f, 0.24f}, shirt);
    Part(body, "Head", "Sphere", {0.f, 1.62f, 0.f}, {0.22f, 0.25f, 0.23f}, skin);
    Part(body, "Hair", "Sphere", {0.f, 1.68f, -0.02f}, {0.235f, 0.17f, 0.24f}, hair);
    Limb(body, "Hip_L", {-0.1f, 0.9f, 0.f}, 0.86f, 0.15f, trousers);
    Limb(body, "Hip_R", {0.1f, 0.9f, 0.f}, 0.86f, 0.15f, trousers);
    Limb(body, "Shoulder_L", {-0.23f, 1.4f, 0.f}, 0.62f, 0.11f, shirt);
    Limb(body, "Shoulder_R", {0.23f, 1.4f, 0.f}, 0.62f, 0.11f, shirt);
    body->SetActive(false);   // until a walk shows it

    auto* animator = figure->AddComponent<km::Animator>();
    animator->controller = kWalkFigureController;
    return figure;
}

}  // namespace world
