#pragma once
// Typed reads of members of downloaded documents. A member is either missing, read, or of the
// wrong JSON type; the last is a format error that the caller turns into a rejected document.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace content_json {

enum class Got { Missing, Ok, WrongType };

// Numbers arrive as doubles; integers are truncated toward zero and clamped to 32 bits so a
// hostile document cannot reach undefined conversions.
int32_t TruncateToInt(double v);

Got Int(const nlohmann::json& object, std::string_view key, int32_t& out);
Got Double(const nlohmann::json& object, std::string_view key, double& out);
Got String(const nlohmann::json& object, std::string_view key, std::string& out);
// The member itself, when present; WrongType when it is not an object.
Got Object(const nlohmann::json& object, std::string_view key, const nlohmann::json*& out);
Got Array(const nlohmann::json& object, std::string_view key, const nlohmann::json*& out);

// Sets the reason (when asked for) and returns false: the readers' one way of failing.
bool Fail(std::string* error, std::string why);

// Builds the reason text of a wrong-typed member.
std::string WrongType(std::string_view key, std::string_view expected);

}  // namespace content_json
