#include "platform/dos/packer/com_packer.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace com_packer {
namespace {

constexpr size_t end_mark = 256;  // h + 1
// Candidates looked at per position: all of them for a program-sized input;
// a bound only keeps degenerate inputs (long runs) from taking quadratic time.
constexpr size_t max_candidates = 4096;
// Every length up to this one is priced on its own; beyond it only the
// longest, as a longer match never costs more than a shorter one plus what
// follows.
constexpr size_t priced_lengths = 64;

size_t gamma_bits(size_t v) {
    size_t bits = 1;
    while (v > 1) {
        bits += 2;
        v >>= 1;
    }
    return bits;
}

size_t match_bits(size_t distance, size_t length) {
    return 1 + gamma_bits(((distance - 1) >> 8) + 1) + 8 + gamma_bits(length - 1);
}

class writer {
  public:
    void bit(bool value) {
        if (bits_left_ == 0) {
            flags_ = out_.size();
            out_.push_back(0);
            bits_left_ = 8;
        }
        --bits_left_;
        if (value) out_[flags_] |= static_cast<uint8_t>(1u << bits_left_);
    }
    void gamma(size_t v) {
        int top = 0;
        while ((v >> (top + 1)) != 0) ++top;
        for (int i = top - 1; i >= 0; --i) {
            bit(true);
            bit(((v >> i) & 1) != 0);
        }
        bit(false);
    }
    void byte(uint8_t value) { out_.push_back(value); }
    bytes take() { return std::move(out_); }

  private:
    bytes out_;
    size_t flags_ = 0;
    int bits_left_ = 0;
};

class reader {
  public:
    explicit reader(const bytes& in) : in_(in) {}
    bool byte(uint8_t& value) {
        if (at_ >= in_.size()) return false;
        value = in_[at_++];
        return true;
    }
    bool bit(bool& value) {
        if (bits_left_ == 0) {
            if (!byte(flags_)) return false;
            bits_left_ = 8;
        }
        --bits_left_;
        value = ((flags_ >> bits_left_) & 1) != 0;
        return true;
    }
    // As the unpacker's 16-bit register: a longer number is malformed.
    bool gamma(size_t& v) {
        v = 1;
        for (;;) {
            bool more, low;
            if (!bit(more)) return false;
            if (!more) return true;
            if (!bit(low)) return false;
            v = v * 2 + (low ? 1 : 0);
            if (v > 0xFFFF) return false;
        }
    }

  private:
    const bytes& in_;
    size_t at_ = 0;
    uint8_t flags_ = 0;
    int bits_left_ = 0;
};

struct step {
    size_t length = 1;  // 1: a literal
    size_t distance = 0;
};

}  // namespace

bytes pack(const bytes& input) {
    const size_t n = input.size();
    // Where each two-byte pair occurred before, latest last.
    std::unordered_map<uint16_t, std::vector<size_t>> seen;
    std::vector<std::vector<step>> offers(n);
    for (size_t i = 0; i + 1 < n; ++i) {
        auto& earlier = seen[static_cast<uint16_t>(input[i] | input[i + 1] << 8)];
        const size_t most = std::min(n - i, max_length);
        size_t longest = 1;
        size_t looked = 0;
        // Nearest first: a nearer match is never dearer, so a farther one
        // is worth offering only when it is longer.
        for (auto it = earlier.rbegin(); it != earlier.rend() && looked < max_candidates;
             ++it, ++looked) {
            const size_t distance = i - *it;
            if (distance > max_distance) break;
            // Not longer than the longest so far: the byte past it differs.
            // Inside a long run this saves comparing the run over and over.
            if (input[*it + longest] != input[i + longest]) continue;
            // A run or a repeated block matched one position back at the
            // same distance: all of that but its first byte still matches.
            size_t length = 2;
            if (i > 0 && !offers[i - 1].empty() && offers[i - 1].back().distance == distance)
                length = std::max(length, std::min(offers[i - 1].back().length - 1, most));
            while (length < most && input[*it + length] == input[i + length]) ++length;
            if (length > longest) {
                offers[i].push_back({length, distance});
                longest = length;
                if (length == most) break;
            }
        }
        earlier.push_back(i);
    }

    // The cheapest way, in bits, from each position to the end.
    std::vector<size_t> cost(n + 1, std::numeric_limits<size_t>::max());
    std::vector<step> choice(n);
    cost[n] = 0;
    for (size_t i = n; i-- > 0;) {
        cost[i] = 9 + cost[i + 1];
        choice[i] = {};
        size_t shortest = 2;
        for (const step& offer : offers[i]) {
            for (size_t length = shortest; length <= offer.length; ++length) {
                if (length > priced_lengths && length < offer.length) length = offer.length;
                const size_t bits = match_bits(offer.distance, length) + cost[i + length];
                if (bits < cost[i]) {
                    cost[i] = bits;
                    choice[i] = {length, offer.distance};
                }
            }
            shortest = offer.length + 1;
        }
    }

    writer out;
    for (size_t i = 0; i < n; i += choice[i].length) {
        if (choice[i].length == 1) {
            out.bit(false);
            out.byte(input[i]);
        } else {
            const size_t d = choice[i].distance - 1;
            out.bit(true);
            out.gamma((d >> 8) + 1);
            out.byte(static_cast<uint8_t>(d & 0xFF));
            out.gamma(choice[i].length - 1);
        }
    }
    out.bit(true);
    out.gamma(end_mark);
    return out.take();
}

size_t unpack_floor(size_t unpacker_size, size_t stream_size, size_t image_size,
                    size_t program_floor) {
    const size_t file_size = unpacker_size + stream_size;
    const size_t copy_to = (0x100 + std::max(file_size, image_size) + 1) & ~size_t{1};
    return std::max(copy_to + file_size + unpacker_stack, program_floor);
}

bool fits_in_segment(size_t unpacker_size, size_t stream_size, size_t image_size,
                     size_t program_floor) {
    return unpack_floor(unpacker_size, stream_size, image_size, program_floor) + saved_registers <=
           highest_sp;
}

std::optional<bytes> unpack(const bytes& stream) {
    reader in(stream);
    bytes out;
    for (;;) {
        bool match;
        if (!in.bit(match)) return std::nullopt;
        if (!match) {
            uint8_t literal;
            if (!in.byte(literal)) return std::nullopt;
            out.push_back(literal);
            continue;
        }
        size_t high, length;
        uint8_t low;
        if (!in.gamma(high)) return std::nullopt;
        if (high == end_mark) return out;
        if (high > end_mark || !in.byte(low) || !in.gamma(length)) return std::nullopt;
        const size_t distance = (high - 1) * 256 + low + 1;
        length += 1;
        if (length > max_length || distance > out.size()) return std::nullopt;
        for (size_t from = out.size() - distance; length > 0; --length) out.push_back(out[from++]);
    }
}

}  // namespace com_packer
