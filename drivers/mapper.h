// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which mapper a dump reads through: a console's own mapper enum together with that console, so
// that a Game Boy controller can never be taken for a Super Famicom map or an MSX board. Each
// console with mappers has its enum in its driver unit (SfcMapper, MsxMapper, GbMapper); the
// Mega Drive, the Master System and the Game Boy Advance read without one.
//
// The settings box and the option lists keep plain numbers; mapper_from_option() (consoles.h)
// is the one place such a number becomes a MapperId, and option() the way back.

#include "device/command.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Names people type and the software lists' board names: plain ASCII, compared without case
// (no Qt here: the mapper tables build without it, for Windows too).
constexpr bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        x = x >= 'A' && x <= 'Z' ? char(x - 'A' + 'a') : x;
        y = y >= 'A' && y <= 'Z' ? char(y - 'A' + 'a') : y;
        if (x != y)
            return false;
    }
    return true;
}

enum class SfcMapper : std::uint32_t;
enum class MsxMapper : std::int32_t;
enum class GbMapper : int;

class MapperId {
public:
    // No mapper: the consoles whose dump takes none.
    constexpr MapperId() = default;
    constexpr MapperId(SfcMapper m) : console_(kConsoleSfc), value_(int(m)) {}
    constexpr MapperId(MsxMapper m) : console_(kConsoleMsx), value_(int(m)) {}
    constexpr MapperId(GbMapper m) : console_(kConsoleGb), value_(int(m)) {}

    // The console whose mapper this is; 0 for no mapper.
    constexpr int console() const { return console_; }
    constexpr bool none() const { return console_ == 0; }
    constexpr bool belongsTo(int code) const { return console_ != 0 && console_ == code; }
    // The number the settings' option list carries for it.
    constexpr int option() const { return value_; }

    // The console's own enum value, or nullopt for a mapper of another console (or none).
    constexpr std::optional<SfcMapper> sfc() const { return of<SfcMapper>(kConsoleSfc); }
    constexpr std::optional<MsxMapper> msx() const { return of<MsxMapper>(kConsoleMsx); }
    constexpr std::optional<GbMapper> gb() const { return of<GbMapper>(kConsoleGb); }

    constexpr bool operator==(const MapperId &o) const { return console_ == o.console_ && value_ == o.value_; }
    constexpr bool operator!=(const MapperId &o) const { return !(*this == o); }

private:
    friend MapperId mapper_from_option(int code, int value);
    constexpr MapperId(int console, int value) : console_(console), value_(value) {}

    template <typename E>
    constexpr std::optional<E> of(int code) const
    {
        return console_ == code ? std::optional<E>(E(value_)) : std::nullopt;
    }

    int console_ = 0;
    int value_ = 0;
};
