#pragma once
// Builds the car packs: each pack car's model as the world kit makes it, written as one binary
// glTF (its object tree, meshes, materials and their textures as PNG), and the manifest that lists every pack's
// size and SHA-256. The game reads the same format back with km::ParseGltf.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "content/packs/pack_manifest.hpp"

namespace km { class Object; }

namespace packtool {

// The binary glTF of root and everything under it: one node per object with its name and local
// pose, hidden parts included, so a car's pack keeps the lamps, wheels, cockpit and camera points
// the car code finds by name. Empty when nothing under root is drawn.
std::string GlbOf(km::Object* root);
// The world kit's model of a car as a binary glTF; empty for a name without a model.
std::string CarGlb(const std::string& carName);
// The shared pack every car pack depends on (the turntable's wheel chocks, a small model).
std::string CommonGlb();

constexpr const char* kCommonPack = "car_common";

struct Packs {
    packs::PackManifest manifest;
    std::map<std::string, std::string> files;   // pack name -> bytes
};
// Packs of the named cars; a car without a model is left out (reported in *missing).
Packs Build(const std::vector<std::string>& cars, std::vector<std::string>* missing = nullptr);
// The manifest entry of some bytes.
packs::PackEntry EntryFor(const std::string& name, const std::string& bytes, std::vector<std::string> dependencies = {});
// The manifest as "Android" and each pack under its name in dir; the shared pack in commonDir.
bool Write(const Packs& p, const std::filesystem::path& dir, const std::filesystem::path& commonDir, std::string* why);

}  // namespace packtool
