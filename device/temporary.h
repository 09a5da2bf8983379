// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names of the temporaries a save makes beside its target: ".carvex-", 16 hex digits,
// ".part". The first 8 digits are drawn at random; the last 8 are a check of them and of the
// folder the temporary was made in (its full path, as the backend spells it). A save removes a
// temporary that a killed save left only when its name passes for the folder it lies in: a
// name this program gave it there. A file of the user's does not take such a name by chance,
// nor does a leftover the user kept and moved to another folder.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A temporary's name for the folder whose full path is the `folderBytes` bytes at `folder`,
// with a fresh random part.
std::string temporary_name(const void *folder, std::size_t folderBytes);
// The same with the random part given (tests make the name a killed save would have left).
std::string temporary_name(const void *folder, std::size_t folderBytes, std::uint32_t random);
// Whether `name` is a temporary's name that this program gives in that folder.
bool is_temporary_name(const void *folder, std::size_t folderBytes, const std::string &name);

} // namespace platform
