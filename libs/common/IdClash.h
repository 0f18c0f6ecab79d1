// Build-time checks of the program's id lists that name what clashes: a list's check
// finds its first clash, and the template it is instantiated with fails the build with
// the list (the tag type) and both rows, names and numbers, in the compiler's message.
// Plain constants, usable anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ids {

// A row as the message shows it: its name (cut to 63 characters) and its number.
struct Row
{
    char name[64]{};
    std::int64_t id = 0;

    constexpr Row() = default;
    constexpr Row(const char* text, std::int64_t number) : id(number) { Append(text); }

    // The name with a number after it ("field at byte 1820").
    constexpr Row& Append(const char* text)
    {
        std::size_t at = Length();
        for (std::size_t i = 0; text && text[i] && at + 1 < sizeof name; ++i)
            name[at++] = text[i];
        return *this;
    }
    constexpr Row& Append(std::int64_t number)
    {
        char digits[24]{};
        std::size_t n = 0;
        const bool negative = number < 0;
        std::uint64_t rest = negative ? std::uint64_t(-(number + 1)) + 1 : std::uint64_t(number);
        do {
            digits[n++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest && n < sizeof digits);
        std::size_t at = Length();
        if (negative && at + 1 < sizeof name) name[at++] = '-';
        while (n && at + 1 < sizeof name)
            name[at++] = digits[--n];
        return *this;
    }

private:
    constexpr std::size_t Length() const
    {
        std::size_t n = 0;
        while (n < sizeof name && name[n])
            ++n;
        return n;
    }
};

// A list's first clash: the two rows, or none.
struct Clash
{
    Row first, second;
    bool found = false;
};

constexpr Clash Between(const Row& first, const Row& second)
{
    return {first, second, true};
}

// A row of a list by its name and number, as X(name, value) lists give them.
struct Named
{
    const char* name;
    std::int64_t id;
};

// The first two rows of the list with one number, or none.
template <std::size_t N> constexpr Clash FirstTaken(const Named (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t k = i + 1; k < N; ++k)
            if (rows[i].id == rows[k].id)
                return Between({rows[i].name, rows[i].id}, {rows[k].name, rows[k].id});
    return {};
}

// static_assert(ids::Check<struct a_DM_id_is_taken_twice, FirstDmClash()>::ok): the failing
// instantiation reads "Check<a_DM_id_is_taken_twice, Clash{Row{"DM_A", 5}, Row{"DM_B", 5}, true}>".
template <class List, Clash clash> struct Check
{
    static_assert(!clash.found,
                  "two rows of an id list clash: the instantiation above names the list and both rows");
    static constexpr bool ok = true;
};

} // namespace ids
