// Names table-driven tests after each case's `what`, spaces as underscores.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace scenario {

struct case_name {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        std::string name = info.param.what;
        for (auto& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    }
};

}  // namespace scenario
