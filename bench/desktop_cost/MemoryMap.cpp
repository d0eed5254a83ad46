/*
 * Turns /proc/PID/smaps into resident MiB per mapping name, then splits the difference between two
 * such maps by cause. Both steps share the "[anon]" key, which tells memory from files. The parts
 * add up to the total as long as the bare process does not map `program`.
 */
#include "MemoryMap.h"

#include <fstream>
#include <sstream>

namespace desktop_cost {

namespace {

const std::string kAnonymous = "[anon]";

// Shared memory stands in for heap: the bare window's backing store lives in
// it, Pim's (shared-memory images off) on the heap.
bool anonymous(const std::string& name) {
    return name.empty() || name.front() == '[' || name.rfind("/memfd:", 0) == 0 ||
           name.rfind("/SYSV", 0) == 0;
}

}  // namespace

MemoryMap memoryMap(pid_t pid) {
    MemoryMap out;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, name;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        // A mapping's header begins with an address range; field lines such as "Rss:" end their
        // first word with a colon.
        if (first.find('-') != std::string::npos && first.back() != ':') {
            // "start-end perms offset device inode [path]"
            std::string perms, offset, device, inode;
            fields >> perms >> offset >> device >> inode;
            // Takes the rest of the line, so a path with spaces stays whole.
            std::getline(fields >> std::ws, name);
            if (anonymous(name)) {
                name = kAnonymous;
            }
        } else if (first == "Rss:") {
            long kib = 0;
            fields >> kib;
            // Adds up, since one file usually has several mappings.
            out[name] += kib / 1024.0;
        }
    }
    return out;
}

MemoryBeyond memoryBeyond(const MemoryMap& pim, const MemoryMap& bare, const std::string& program) {
    MemoryBeyond out;
    for (const auto& [name, mib] : pim) {
        out.total += mib;
        const auto theirs = bare.find(name);
        const double other = theirs == bare.end() ? 0 : theirs->second;
        if (name == kAnonymous) {
            out.anonymous += mib - other;
        } else if (name == program) {
            out.program += mib;
        } else if (theirs == bare.end()) {
            out.ownLibraries += mib;
            out.libraries[name] = mib;
        } else {
            // With 12 MiB here and 10 in the bare window, 2 count.
            out.sharedLibraries += mib - other;
        }
    }
    for (const auto& [name, mib] : bare) {
        out.total -= mib;
        if (!pim.count(name)) {
            out.sharedLibraries -= mib;  // what only the bare window maps
        }
    }
    return out;
}

}  // namespace desktop_cost
