// The cases only a real DOS kernel shows, on FreeDOS under QEMU, and its
// part of the scripts' hooks.
#pragma once

#include <filesystem>
#include <vector>

#include "scenario_driver.h"

namespace dos_test {

std::vector<machine_case> freedos_cases(const std::filesystem::path& programs);
// The hooks of the scripts that name one.
std::vector<script_hook> freedos_hooks();

}  // namespace dos_test
