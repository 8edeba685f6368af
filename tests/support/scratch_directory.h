// A fresh temporary directory that is the current one for the lifetime of
// the object, removed afterwards with everything in it.
#pragma once

#include <string>
#include <vector>

namespace scenario {

// The names in the current directory, sorted.
std::vector<std::string> names_here();

class scratch_directory {
  public:
    scratch_directory();
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;

  private:
    std::string previous_, path_;
};

}  // namespace scenario
