// Inputs where a packer and an unpacker tend to disagree, shared by the
// packer's own round trips and the runs of the real 16-bit unpacker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packer/com_packer.h"

namespace com_packer_cases {

com_packer::bytes random_bytes(size_t count, uint32_t seed);
com_packer::bytes text(const std::string& s);
com_packer::bytes joined(std::initializer_list<com_packer::bytes> parts);

struct edge_case {
    std::string name;
    com_packer::bytes input;
};

// Nothing to pack, runs longer than one match may copy, matches
// overlapping what they write, bytes with nothing to match, lengths and
// distances where the gamma codes grow by a bit, and inputs too large for
// one segment.
std::vector<edge_case> edge_cases();

}  // namespace com_packer_cases
