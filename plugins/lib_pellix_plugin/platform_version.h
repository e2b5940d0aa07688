#pragma once

namespace lib_pellix {

// Whether the operating system is at least the given Windows version (major, minor and
// service-pack major). Other systems are no Windows version at all: always false.
bool isWindowsVersionOrGreater(unsigned major, unsigned minor, unsigned servicePackMajor);

} // namespace lib_pellix
