// The folder that holds the running executable, where the program looks
// first for the libraries it binds and the service for its samples.
#pragma once

#include <string>

namespace vt {

// The folder with its trailing separator; empty when the platform cannot
// tell.
std::string executable_folder();

}  // namespace vt
