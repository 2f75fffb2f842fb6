// SPDX-License-Identifier: MIT
// Finding a function in each object the dynamic linker has loaded, by reading their dynamic
// symbol tables in memory: no library is opened for it, so a program linked statically
// draws no warning from the linker.
// Runs on: the program's thread that takes the terminal, as it installs the signal handlers.
// Guarded by: nothing of its own: the dynamic linker's list of objects is walked under the linker's
//   own lock (dl_iterate_phdr).
#pragma once

namespace conhue {

// Calls `found` with the address of every definition of the function `name`, one per loaded
// object that defines it (the program, its libraries), in load order.
void for_each_loaded_definition(const char *name, void (*found)(void *address));

} // namespace conhue
