/*
 * Turns manifest text into a checked PackManifest and back, and decides which names may become
 * pack files. ParseManifest checks the document's size, then its shape, then each entry field by
 * field; the first failure drops everything read so far, so a caller gets a whole manifest or
 * none. IsPackName is the gate for pack names and dependency names alike, and it refuses what
 * IsKeptName claims. Find relies on parsed names being unique.
 */
#include "content/packs/pack_manifest.hpp"

#include <cctype>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/paths.hpp"

namespace packs {

// The pointer leads into the packs vector, so adding or removing entries can leave it dangling.
// The comparison is exact, case included.
const PackEntry* PackManifest::Find(std::string_view name) const {
    for (const auto& p : packs)
        if (p.name == name) return &p;
    return nullptr;
}

// Gives a copy of the pack's own list; the dependencies of those dependencies are not followed.
std::vector<std::string> PackManifest::GetAllDependencies(std::string_view name) const {
    const PackEntry* p = Find(name);
    return p ? p->dependencies : std::vector<std::string>{};
}

namespace {
// Everything the game keeps in its data folder, and the folders it makes there. A name that is one
// of these, or one of these followed by "." or "-" (journals, temporary copies, rotated logs), is
// never a pack name; an entry ending in "_" is a family of numbered files.
constexpr std::string_view kKeptNames[] = {
    "prefs.db", "device_id", "instance.lock", "remote_config_cache.json", "analytics.jsonl", "attribution.jsonl",
    "push_inbox.jsonl", "achievements.json", "CarData.valq", "SaveFile", "packs", "Android.bytes", "alsoPlayImg_",
    "zindleImg_",
};

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    // The casts matter because std::tolower is undefined for the negative values a plain char can
    // hold.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
    return true;
}
}  // namespace

bool IsKeptName(std::string_view name) {
    for (auto kept : kKeptNames) {
        // A prefix hit that fails the tests below does not end the search, since another entry may
        // still match. "PREFS.DB-x" is kept through the "-", "alsoPlayImg_7" through the entry's
        // final "_", while "packs2" is free because "2" is no separator.
        if (!StartsWithNoCase(name, kept)) continue;
        if (name.size() == kept.size() || kept.back() == '_') return true;
        // Equal lengths have already returned, so the name is longer than the entry and this index
        // is in range.
        const char next = name[kept.size()];
        if (next == '.' || next == '-') return true;
    }
    return false;
}

bool IsPackName(std::string_view name) {
    // The empty test comes first because front() and back() below need at least one character.
    if (name.empty() || name.size() > 64 || !km::Paths::IsSafeFileName(name)) return false;
    // Spelled-out ASCII ranges keep the answer independent of the locale and refuse bytes above
    // 127.
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(name.front())) return false;
    for (char c : name)
        if (!alnum(c) && c != '_' && c != '-' && c != '.' && c != ' ') return false;
    return name.back() != ' ' && name.back() != '.' && !IsKeptName(name);
}

namespace {
// Upper-case digits are refused, so a stored hash has the same spelling as the output of
// Sha256::Hex and can be compared as text.
bool IsHex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
}  // namespace

std::optional<PackManifest> ParseManifest(std::string_view text, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<PackManifest> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    // Checked before parsing, so an oversized document costs no parse.
    if (text.size() > kMaxManifestBytes) return fail("larger than " + std::to_string(kMaxManifestBytes) + " bytes");
    // The last argument turns exceptions off; broken JSON comes back as a discarded value, which
    // the next line tests.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    PackManifest m;
    // A document without a version keeps the default of 1.
    if (auto v = doc.find("version"); v != doc.end()) {
        if (!v->is_number_integer()) return fail("version is not a whole number");
        m.version = v->get<int>();
    }
    auto list = doc.find("packs");
    if (list == doc.end() || !list->is_array()) return fail("no \"packs\" list");
    if (list->size() > kMaxPacks) return fail("more than " + std::to_string(kMaxPacks) + " packs");
    std::set<std::string> seen;
    for (const auto& e : *list) {
        if (!e.is_object()) return fail("an entry is not an object");
        PackEntry p;
        auto name = e.find("name");
        if (name == e.end() || !name->is_string()) return fail("an entry has no name");
        p.name = name->get<std::string>();
        if (!IsPackName(p.name)) return fail("pack name \"" + p.name + "\" is not a plain file name");
        // Find returns the first match, so a second entry of the same name could never be reached.
        if (!seen.insert(p.name).second) return fail("pack \"" + p.name + "\" is listed twice");
        auto size = e.find("size");
        // The unsigned test refuses -5, 10.5 and "10" alike, before the value is read as 64 bits.
        if (size == e.end() || !size->is_number_unsigned() || size->get<std::uint64_t>() == 0)
            return fail("pack \"" + p.name + "\" has no size");
        p.size = size->get<std::uint64_t>();
        if (p.size > kMaxPackBytes) return fail("pack \"" + p.name + "\" is larger than the pack limit");
        auto hash = e.find("sha256");
        if (hash == e.end() || !hash->is_string() || !IsHex64(hash->get<std::string>()))
            return fail("pack \"" + p.name + "\" has no SHA-256");
        p.sha256 = hash->get<std::string>();
        // The list is optional and stays empty when absent. A dependency need not be an entry of
        // this manifest.
        if (auto deps = e.find("dependencies"); deps != e.end()) {
            if (!deps->is_array() || deps->size() > kMaxDependencies)
                return fail("pack \"" + p.name + "\" has a bad dependency list");
            for (const auto& d : *deps) {
                if (!d.is_string() || !IsPackName(d.get<std::string>()))
                    return fail("pack \"" + p.name + "\" names a dependency that is not a plain file name");
                p.dependencies.push_back(d.get<std::string>());
            }
        }
        m.packs.push_back(std::move(p));
    }
    return m;
}

// Writes the same keys that ParseManifest reads, but checks none of its limits or names.
std::string WriteManifest(const PackManifest& manifest) {
    nlohmann::json doc = {{"version", manifest.version}, {"packs", nlohmann::json::array()}};
    for (const auto& p : manifest.packs)
        doc["packs"].push_back({{"name", p.name}, {"size", p.size}, {"sha256", p.sha256}, {"dependencies", p.dependencies}});
    return doc.dump(1);
}

}  // namespace packs
