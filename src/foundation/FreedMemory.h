// Giving memory back to the system once large buffers are freed.

#pragma once

#include <cstddef>

// Buffers at least this large, when freed, are worth giving back: a client
// of full-length trace data holds several MiB.
inline constexpr std::size_t LargeFreedBytes = std::size_t{1} << 20;

// The allocator keeps freed memory for reuse, most of it in pieces between
// blocks still in use, so after large clients leave the program would stay
// as large as at its busiest. Called after such buffers are freed: once the
// event loop runs again (a burst of leaving clients costs one pass), the
// free pages of every heap go back to the system.
void ReleaseFreedMemory();
