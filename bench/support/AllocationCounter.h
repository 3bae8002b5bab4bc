#pragma once

#include <cstdint>

// Counts every allocation through the global operator new of this process
// (the benchmark binary replaces it). Reading a count allocates nothing.
namespace allocation_counter {

// Allocations made by the calling thread since it started.
std::uint64_t onThisThread() noexcept;

// Allocations made by all threads since the process started.
std::uint64_t total() noexcept;

} // namespace allocation_counter

// The allocations of the calling thread between construction and count().
class ThreadAllocationScope {
public:
    ThreadAllocationScope() noexcept : start(allocation_counter::onThisThread()) {}

    std::uint64_t count() const noexcept { return allocation_counter::onThisThread() - start; }

private:
    std::uint64_t start;
};
