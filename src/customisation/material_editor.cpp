/*
 * Hands its material to the projector once, at Start; a later change of the field does not reach
 * the projector.
 */
#include "customisation/material_editor.hpp"

#include "engine/core/registry.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/render_components.hpp"

KM_COMPONENT(MaterialEditor) {
    t.Field("material", &MaterialEditor::material);
    t.Field("myProjector", &MaterialEditor::myProjector);
}

void MaterialEditor::Start() {
    if (km::Projector* p = myProjector.get()) p->material = material;
}
