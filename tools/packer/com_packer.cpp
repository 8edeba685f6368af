#include "packer/com_packer.h"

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
// Ways carried on from each position: more find no shorter stream for a
// program-sized input.
constexpr size_t ways_kept = 16;
// Offers as long as the longest so far, at farther distances, per place.
constexpr size_t alike_kept = 32;

size_t gamma_bits(size_t v) {
    size_t bits = 1;
    while (v > 1) {
        bits += 2;
        v >>= 1;
    }
    return bits;
}

// A new distance: h + 1, then l.
size_t distance_bits(size_t distance) {
    return gamma_bits(((distance - 1) >> 8) + 1) + 8;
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

// One way found to reach a position: its cost in bits, the state the
// next token sees (the last match's distance, 0 before the first; whether
// a literal came last) and the token that led here from the way `from`.
struct way {
    size_t bits;
    size_t distance;
    bool after_literal;
    enum kind : uint8_t { start, literal, match, same_distance } token;
    size_t length;
    size_t from;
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
        size_t alike = 0;
        // Nearest first: a nearer match is never dearer, so a farther one
        // is worth offering only when it is longer.
        for (auto it = earlier.rbegin(); it != earlier.rend() && looked < max_candidates;
             ++it, ++looked) {
            const size_t distance = i - *it;
            if (distance > max_distance) break;
            // Not longer than the longest so far: the byte past it differs.
            // Inside a long run this saves comparing the run over and over.
            // A few short ones as long as it, farther back, are kept too: a
            // farther distance can be the one the next match repeats.
            const size_t past =
                longest - (longest > 1 && longest <= priced_lengths && alike < alike_kept);
            if (input[*it + past] != input[i + past]) continue;
            // A run or a repeated block matched one position back at the
            // same distance: all of that but its first byte still matches.
            size_t length = 2;
            if (i > 0 && !offers[i - 1].empty() && offers[i - 1].back().distance == distance)
                length = std::max(length, std::min(offers[i - 1].back().length - 1, most));
            while (length < most && input[*it + length] == input[i + length]) ++length;
            if (length > longest || (length == longest && length > 1 && length <= priced_lengths &&
                                     ++alike <= alike_kept)) {
                if (length > longest) alike = 0;
                offers[i].push_back({length, distance});
                longest = length;
                if (length == most) break;
            }
        }
        earlier.push_back(i);
    }

    // Where a copy from `distance` back that covers position i stops
    // matching: the end of the stretch found last for that distance, or a
    // new stretch's. Each stretch is compared once.
    std::unordered_map<size_t, std::pair<size_t, size_t>> stretches;
    const auto same_distance_end = [&](size_t i, size_t distance) {
        auto& [begin, end] = stretches[distance];
        if (i < begin || i >= end) {
            begin = end = i;
            while (end < n && input[end - distance] == input[end]) ++end;
        }
        return end;
    };

    // The cheapest way to each position for each state, front to back; only
    // the cheapest few of a position's ways go on, since a way that is
    // dearer now rarely becomes the cheapest later.
    std::vector<way> ways = {{0, 0, false, way::start, 0, 0}};
    std::vector<std::vector<size_t>> at(n + 1);
    at[0].push_back(0);
    const auto reach = [&](size_t to, const way& w) {
        for (size_t index : at[to]) {
            way& there = ways[index];
            if (there.distance == w.distance && there.after_literal == w.after_literal) {
                if (w.bits < there.bits) there = w;
                return;
            }
        }
        at[to].push_back(ways.size());
        ways.push_back(w);
    };
    // Every length up to priced_lengths on its own, beyond it only the longest.
    const auto each_length = [](size_t shortest, size_t longest, auto&& price) {
        for (size_t length = shortest; length <= longest; ++length) {
            if (length > priced_lengths && length < longest) length = longest;
            price(length);
        }
    };
    for (size_t i = 0; i < n; ++i) {
        auto& here = at[i];
        std::sort(here.begin(), here.end(), [&](size_t a, size_t b) {
            const way &x = ways[a], &y = ways[b];
            if (x.bits != y.bits) return x.bits < y.bits;
            if (x.distance != y.distance) return x.distance < y.distance;
            return x.after_literal < y.after_literal;
        });
        if (here.size() > ways_kept) here.resize(ways_kept);
        const size_t most = std::min(n - i, max_length);
        for (size_t from : here) {
            const way w = ways[from];
            reach(i + 1, {w.bits + 9, w.distance, true, way::literal, 1, from});
            // After a literal, one more bit tells a new distance from the last.
            const size_t flag_bits = w.after_literal ? 2 : 1;
            size_t shortest = 2;
            size_t previous = 0;
            for (const step& offer : offers[i]) {
                if (offer.length == previous) shortest = offer.length;
                previous = offer.length;
                each_length(shortest, offer.length, [&](size_t length) {
                    reach(i + length, {w.bits + flag_bits + distance_bits(offer.distance) +
                                           gamma_bits(length - 1),
                                       offer.distance, false, way::match, length, from});
                });
                shortest = offer.length + 1;
            }
            if (w.after_literal && w.distance != 0) {
                const size_t longest = std::min(same_distance_end(i, w.distance) - i, most);
                each_length(1, longest, [&](size_t length) {
                    reach(i + length, {w.bits + 2 + gamma_bits(length), w.distance, false,
                                       way::same_distance, length, from});
                });
            }
        }
    }

    size_t last = at[n].front();
    for (size_t index : at[n])
        if (ways[index].bits + ways[index].after_literal <
            ways[last].bits + ways[last].after_literal)
            last = index;
    std::vector<size_t> path;
    for (size_t index = last; ways[index].token != way::start; index = ways[index].from)
        path.push_back(index);

    writer out;
    bool after_literal = false;
    size_t i = 0;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const way& w = ways[*it];
        if (w.token == way::literal) {
            out.bit(false);
            out.byte(input[i]);
        } else {
            out.bit(true);
            if (after_literal) out.bit(w.token == way::match);
            if (w.token == way::same_distance) {
                out.gamma(w.length);
            } else {
                const size_t d = w.distance - 1;
                out.gamma((d >> 8) + 1);
                out.byte(static_cast<uint8_t>(~d & 0xFF));
                out.gamma(w.length - 1);
            }
        }
        after_literal = w.token == way::literal;
        i += w.length;
    }
    out.bit(true);
    if (after_literal) out.bit(true);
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
    bool after_literal = false;
    size_t distance = 0;  // none yet
    for (;;) {
        bool match;
        if (!in.bit(match)) return std::nullopt;
        if (!match) {
            uint8_t literal;
            if (!in.byte(literal)) return std::nullopt;
            out.push_back(literal);
            after_literal = true;
            continue;
        }
        bool new_distance = true;
        if (after_literal && !in.bit(new_distance)) return std::nullopt;
        after_literal = false;
        size_t length;
        if (new_distance) {
            size_t high;
            uint8_t low;
            if (!in.gamma(high)) return std::nullopt;
            if (high == end_mark) return out;
            if (high > end_mark || !in.byte(low) || !in.gamma(length)) return std::nullopt;
            distance = (high - 1) * 256 + static_cast<uint8_t>(~low) + 1;
            length += 1;
        } else if (distance == 0 || !in.gamma(length)) {
            return std::nullopt;
        }
        if (length > max_length || distance > out.size()) return std::nullopt;
        for (size_t from = out.size() - distance; length > 0; --length) out.push_back(out[from++]);
    }
}

}  // namespace com_packer
