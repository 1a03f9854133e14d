#pragma once
// The car-pack manifest: one entry per downloadable car pack with its byte size, SHA-256 and the
// names of the shared packs it needs. A manifest is data from the network: it is read whole and
// refused whole (one log line) when any entry is malformed, too large or names a file that could
// leave its folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packs {

constexpr std::uint64_t kMaxPackBytes = 32u << 20;      // one car pack
constexpr std::uint64_t kMaxManifestBytes = 1u << 20;    // the manifest document
constexpr std::size_t kMaxPacks = 256;
constexpr std::size_t kMaxDependencies = 16;

struct PackEntry {
    std::string name;                       // the car's _CarName; also the pack's file and URL name
    std::uint64_t size = 0;                 // bytes
    std::string sha256;                     // lower-case hex
    std::vector<std::string> dependencies;  // shared packs in the read-only pack folder
};

struct PackManifest {
    int version = 1;
    std::vector<PackEntry> packs;
    const PackEntry* Find(std::string_view name) const;
    // Every dependency name of a pack (none for a name the manifest lacks).
    std::vector<std::string> GetAllDependencies(std::string_view name) const;
};

// A name from a document that may become a file name: letters, digits, space, "_", "-" and ".",
// starting with a letter or digit, at most 64 characters, no "..", not ending in a space or ".",
// and never the name of anything the game keeps in its data folder (IsKeptName).
bool IsPackName(std::string_view name);
// The store, identity, caches, logs and folders of the data folder, in any case, also with "." or
// "-" and more appended (a journal, a temporary copy, a rotated log).
bool IsKeptName(std::string_view name);

// Reads a manifest; nullopt with the reason in *why when the document is refused.
std::optional<PackManifest> ParseManifest(std::string_view text, std::string* why = nullptr);
std::string WriteManifest(const PackManifest& manifest);

}  // namespace packs
