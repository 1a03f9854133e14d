/*
 * Walks the pack's node tree and the car's object tree side by side, pairing them by name and
 * giving each pair's object the node's mesh and materials. DressWithModel makes its checks before
 * it changes anything, then Dresser works down level by level: Match looks among the direct
 * children, Moved searches the rest of the car, and a part found by neither is created. The set of
 * dressed objects stops Moved from handing out an object twice.
 */
#include "content/packs/pack_model.hpp"

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/render/gltf.hpp"
#include "engine/render/render_components.hpp"

namespace packs {
namespace {

// The pack's top parts: the children of its single root (named like the car), else its roots.
std::vector<int> TopParts(const km::Model& m) {
    // A lone root only wraps the parts, so its children are taken. A root index out of range
    // yields no parts, which makes DressWithModel return 0.
    if (m.roots.size() == 1) {
        const int r = m.roots[0];
        if (r >= 0 && r < static_cast<int>(m.nodes.size())) return m.nodes[static_cast<size_t>(r)].children;
        return {};
    }
    return m.roots;
}

// The car's children matched to the pack's nodes, name by name and in order.
std::vector<km::Object*> Match(km::Object* under, const km::Model& m, const std::vector<int>& nodes) {
    // The result has one slot per node, null where the car has no partner. With two nodes and one
    // child of the same name, the first node gets the child and the second gets null.
    std::map<std::string, std::vector<km::Object*>> byName;
    for (auto* ch : under->transform().children()) byName[ch->gameObject()->name].push_back(ch->gameObject());
    std::map<std::string, size_t> used;
    std::vector<km::Object*> out;
    for (int n : nodes) {
        const std::string& name = m.nodes[static_cast<size_t>(n)].name;
        auto it = byName.find(name);
        size_t& k = used[name];
        out.push_back(it != byName.end() && k < it->second.size() ? it->second[k] : nullptr);
        ++k;
    }
    return out;
}

// Returns 1 when a mesh was set and 0 when the node has none; such a node leaves its object's look
// alone, but Dress still visits its children.
int Place(km::Object* o, const km::ModelNode& n, const km::Model& m) {
    if (n.mesh < 0 || n.mesh >= static_cast<int>(m.meshes.size())) return 0;
    const km::ModelMesh& mm = m.meshes[static_cast<size_t>(n.mesh)];
    if (!mm.mesh) return 0;
    auto* f = o->GetComponent<km::MeshFilter>();
    if (!f) f = o->AddComponent<km::MeshFilter>();
    f->SetMesh(mm.mesh);
    auto* r = o->GetComponent<km::MeshRenderer>();
    if (!r) r = o->AddComponent<km::MeshRenderer>();
    // Collected apart from the renderer because its old materials are still read as fallbacks. The
    // finished list replaces the old one whole, so its length is the pack mesh's slot count.
    std::vector<std::shared_ptr<km::Material>> mats;
    for (size_t s = 0; s < mm.materials.size(); ++s) {
        const int mi = mm.materials[s];
        if (mi >= 0 && mi < static_cast<int>(m.materials.size()) && m.materials[static_cast<size_t>(mi)])
            mats.push_back(m.materials[static_cast<size_t>(mi)]);
        else if (s < r->sharedMaterials.size())
            mats.push_back(r->sharedMaterials[s]);   // the pack leaves this slot to the car
        else
            mats.push_back(km::Material::Create());
    }
    r->sharedMaterials = std::move(mats);
    return 1;
}

struct Dresser {
    const km::Model& m;
    km::Object* car;
    std::set<km::Object*> dressed;

    // A part the car has moved elsewhere (a lit lamp hangs from the car's root) is found by name.
    km::Object* Moved(const std::string& name) {
        // Depth-first over the whole car; the first undressed object of that name wins. Dressed
        // objects are passed over but their children are still searched.
        km::Object* found = nullptr;
        std::function<void(km::Object*)> walk = [&](km::Object* o) {
            for (auto* ch : o->transform().children()) {
                if (found) return;
                km::Object* c = ch->gameObject();
                if (c->name == name && !dressed.contains(c)) found = c;
                else walk(c);
            }
        };
        walk(car);
        return found;
    }

    int Dress(km::Object* under, const std::vector<int>& nodes) {
        int placed = 0;
        // All siblings are matched before any is created, so a new object cannot shift the pairing
        // of equal names.
        const std::vector<km::Object*> found = Match(under, m, nodes);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const km::ModelNode& n = m.nodes[static_cast<size_t>(nodes[i])];
            km::Object* o = found[i] ? found[i] : Moved(n.name);
            if (!o) {
                // A part the game's model does not have: it stands where the pack puts it.
                o = km::CreateObject(n.name, under);
                o->transform().SetLocalPosition(n.localPosition);
                o->transform().SetLocalRotation(n.localRotation);
                o->transform().SetLocalScale(n.localScale);
            }
            // Marked before going down, so a child node of the same name cannot claim its own
            // parent through Moved.
            dressed.insert(o);
            placed += Place(o, n, m);
            placed += Dress(o, n.children);
        }
        return placed;
    }
};

}  // namespace

int DressWithModel(km::Object* carRoot, const km::Model& model) {
    if (!carRoot) return 0;
    const std::vector<int> top = TopParts(model);
    // Match and Dress index the nodes directly, so a bad top index has to be refused here, before
    // any object is touched.
    for (int n : top)
        if (n < 0 || n >= static_cast<int>(model.nodes.size())) return 0;
    // One matching part is enough. An empty list of parts leaves this false, and the car stays as
    // it was.
    bool fits = false;
    for (km::Object* o : Match(carRoot, model, top)) fits = fits || o != nullptr;
    if (!fits) return 0;
    Dresser d{model, carRoot, {}};
    return d.Dress(carRoot, top);
}

}  // namespace packs
