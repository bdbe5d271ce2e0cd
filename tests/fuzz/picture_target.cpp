#include <span>
#include <string>

#include "engine/formats/picture.hpp"
#include "fuzz_targets.hpp"

namespace fuzz {

int picture(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    engine::detect_picture_format(bytes);
    engine::picture_is_complete(bytes);
    const auto header = engine::read_picture_size(bytes);
    // Decoding is bounded by the header's size, as the fetchers bound it; fuzzing keeps to
    // small pictures so that a run stays fast.
    if (header && static_cast<long long>(header->width) * header->height <= 1 << 20) {
        std::string error;
        if (const auto decoded = engine::decode_picture_size(bytes, error)) {
            // A picture that decodes has the size its header gives.
            if (decoded->width != header->width || decoded->height != header->height) {
                __builtin_trap();
            }
        }
    }
    return 0;
}

}  // namespace fuzz
