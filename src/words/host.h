// Who this process is on its machine, and whether another one still runs: what
// a lock file records and what a newcomer checks it against. Natively the
// system's own calls; under Node the Node process's (never the web runtime's
// stand-in process number).
#pragma once

#include <optional>
#include <string>

namespace morv {

// This process's number on its machine.
long OwnProcessNumber();

// The machine's name ("" when it cannot be told).
std::string HostName();

// What tells this boot of the machine from the others ("" when unknown).
std::string BootId();

// When this boot of the machine began, in nanoseconds since the epoch on the
// file system's clock (nullopt when it cannot be told).
std::optional<long long> BootTimeNs();

// When the process `pid` started, in the system's clock ticks since boot
// (nullopt when there is no such process, or it cannot be told).
std::optional<unsigned long long> ProcessStartTime(long pid);

// Whether a process numbered `pid` runs on this machine now (a zombie has
// ended); an unknown answer counts as running.
bool ProcessRunning(long pid);

// Gives the program the umask of the process it runs in: under Node the Node
// process's (the web runtime starts with its own); natively nothing to do.
void TakeHostUmask();

}  // namespace morv
