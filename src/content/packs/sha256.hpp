#pragma once
// SHA-256 of a byte string, as lower-case hex: the check a downloaded pack must pass against its
// manifest entry before it is used.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace packs {

class Sha256 {
public:
    Sha256();
    void Update(std::string_view bytes);
    std::array<std::uint8_t, 32> Finish();

    static std::string Hex(std::string_view bytes);

private:
    void Block(const std::uint8_t* p);
    std::array<std::uint32_t, 8> h_;
    std::array<std::uint8_t, 64> buf_{};
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;   // bytes
};

}  // namespace packs
