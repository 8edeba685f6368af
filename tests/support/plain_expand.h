// Terminal capabilities for tests: parameters as {1} and {2}, so the
// expected output reads plainly; {c1} sends the first as a character, as
// terminfo's %c does.
#pragma once

#include <string>
#include <utility>

namespace scenario {

inline std::string expand_plainly(const std::string& format, int first, int second) {
    std::string out = format;
    if (auto at = out.find("{c1}"); at != std::string::npos)
        out.replace(at, 4, std::string(1, static_cast<char>(first)));
    for (auto [mark, value] : {std::pair{"{1}", first}, std::pair{"{2}", second}}) {
        auto at = out.find(mark);
        if (at != std::string::npos) out.replace(at, 3, std::to_string(value));
    }
    return out;
}

}  // namespace scenario
