// Where a process's resident memory lies (/proc/PID/smaps), and what of Pim's
// lies beyond the bare window's: the figures behind the resident-memory ratio.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace desktop_cost {

// Resident MiB per mapped file; anonymous memory (heap, stacks, images, shared
// memory such as a backing store handed to the X server) under "[anon]".
using MemoryMap = std::map<std::string, double>;

MemoryMap memoryMap(pid_t pid);

struct MemoryBeyond {
    double total = 0;            // Pim's resident MiB less the bare window's
    double program = 0;          // Pim's own executable
    double ownLibraries = 0;     // files Pim maps and the bare window does not
    double sharedLibraries = 0;  // more of the files both map
    double anonymous = 0;        // heap, stacks and images beyond the bare window's
    MemoryMap libraries;         // the files of `ownLibraries`, by name
};

// `program` is the path of Pim's executable as it is mapped.
MemoryBeyond memoryBeyond(const MemoryMap& pim, const MemoryMap& bare, const std::string& program);

}  // namespace desktop_cost
