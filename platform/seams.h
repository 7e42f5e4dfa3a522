// Where a test backend (platform/testing/) may stand in for the machine's
// debugger output, its performance counter and the executable's own package.
// The player sets none of them: only the testing library calls these (tests
// call platform/testing.h).
#pragma once

#ifndef _WIN32
#include <cstdint>
#include <functional>
#include <vector>

namespace vsplat {

// Receives every OutputDebugStringA string instead of standard error (empty:
// standard error again). Called with the output's lock held.
void setDebugSink(std::function<void(const char*)> sink);

// A package served as RCDATA 130 instead of the executable's own (null: the
// executable's again).
void setPackageBytes(const std::vector<uint8_t>* bytes);

// While pinned, QueryPerformanceCounter answers this count (its frequency
// stays 10^9 a second) instead of the machine's; unpinning gives the
// machine's again.
void pinPerformanceCounter(int64_t count);
void unpinPerformanceCounter();

// The file whose payload is RCDATA 130 instead of the executable (null: the
// executable again).
void setProgramFile(const char* path);

}  // namespace vsplat
#endif
