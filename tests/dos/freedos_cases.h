// The cases only a real DOS kernel shows, on FreeDOS under QEMU.
#pragma once

#include <filesystem>
#include <vector>

#include "scenario_driver.h"

namespace dos_test {

std::vector<machine_case> freedos_cases(const std::filesystem::path& programs);

}  // namespace dos_test
