#pragma once
// Reading the JSON lines the services of this machine record in the data folder.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace servicestest {

inline std::vector<nlohmann::ordered_json> ReadLines(const std::filesystem::path& file) {
    std::vector<nlohmann::ordered_json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::ordered_json::parse(line));
    return out;
}

// "name a=b c=d" of an analytics line, the parameters in their recorded order (integers as #n).
inline std::string Brief(const nlohmann::ordered_json& line) {
    std::string s = line["name"].get<std::string>();
    if (line["kind"] == "user_property") return s + " := " + line["value"].get<std::string>();
    for (const auto& p : line["params"])
        s += " " + p["name"].get<std::string>() + "=" +
             (p["value"].is_string() ? p["value"].get<std::string>() : "#" + p["value"].dump());
    return s;
}

inline std::vector<std::string> Briefs(const std::filesystem::path& file) {
    std::vector<std::string> out;
    for (const auto& l : ReadLines(file)) out.push_back(Brief(l));
    return out;
}

}  // namespace servicestest
