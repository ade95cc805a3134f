// The compile-time name index behind the dispatch: every registered name is
// found at its own position, and nothing that differs from a registered name
// by one byte, by case, by a blank or by its length is found.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/dispatch.h"
#include "shell/names.h"
#include "variables/blocks.h"

using namespace zeb;

namespace {

struct List {
    const char* kind;
    const shell::NameIndex& (*index)();
};

// The checks made on every list when it is compiled: a name given twice is
// caught (and, hashing the same, ties), names that differ are not.
constexpr std::string_view kTwice[] = {"b", "a", "c", "a"};
constexpr std::string_view kOnce[] = {"b", "a", "c", "ab", "abcdefghi", "abcdefghj"};
static_assert(!shell::distinct(kTwice) && !shell::distinctHashes(kTwice));
static_assert(shell::distinct(kOnce) && shell::distinctHashes(kOnce));

const List kLists[] = {
    {"variables", shell::variableIndex}, {"commands", shell::commandIndex}, {"collections", shell::collectionIndex},
    {"menus", shell::menuIndex},         {"methods", shell::methodIndex},   {"relations", shell::relationIndex},
    {"arrays", shell::arrayIndex},
};

TEST(NameIndex, EveryNameAtItsPositionAndNoNearMiss) {
    for (const List& l : kLists) {
        SCOPED_TRACE(l.kind);
        const shell::NameIndex& index = l.index();
        for (std::size_t i = 0; i < index.size(); ++i) {
            const std::string name(index.names()[i]);
            SCOPED_TRACE(name);
            EXPECT_EQ(index.find(name), static_cast<int>(i));
            // A near miss finds nothing, unless it is itself a registered
            // name (physical_signaling_code is physical_signaling_codes
            // without its last letter): then it finds exactly that one.
            auto findsOnlyItself = [&](const std::string& candidate) {
                const int found = index.find(candidate);
                return found < 0 || index.names()[static_cast<std::size_t>(found)] == candidate;
            };
            EXPECT_TRUE(findsOnlyItself(name + " "));
            EXPECT_TRUE(findsOnlyItself(" " + name));
            EXPECT_TRUE(findsOnlyItself(name + std::string(1, '\0')));
            EXPECT_TRUE(findsOnlyItself(name.substr(0, name.size() - 1)));
            EXPECT_TRUE(findsOnlyItself(name.substr(1)));
            // Every single byte changed, wherever it is (the hash reads the
            // name in words of eight bytes that overlap in short names).
            for (std::size_t at = 0; at < name.size(); ++at) {
                std::string changed = name;
                const auto c = static_cast<unsigned char>(changed[at]);
                changed[at] = std::isalpha(c) ? static_cast<char>(c ^ 0x20) : static_cast<char>(c + 1);
                EXPECT_TRUE(findsOnlyItself(changed)) << changed;
            }
        }
        EXPECT_EQ(index.find(""), -1);
    }
}

// The lookup's own comparison, where the hash cannot tell (a name's bytes
// between the words hashed): equal for every length, unequal for any one
// byte changed, wherever it is.
TEST(NameIndex, ComparisonSeesEveryByte) {
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (std::size_t n = 0; n <= text.size(); ++n) {
        const std::string a = text.substr(0, n);
        EXPECT_TRUE(shell::detail::sameBytes(a.data(), text.data(), n)) << n;
        for (std::size_t at = 0; at < n; ++at) {
            std::string b = a;
            b[at] = '_';
            EXPECT_FALSE(shell::detail::sameBytes(a.data(), b.data(), n)) << n << " " << at;
        }
    }
}

// Walking a packed list gives its names in order, each without the zero
// byte that ends it in the pool, and the list without names gives none.
TEST(NameIndex, NamesInOrderAsWritten) {
    static constexpr auto packed = shell::packNames<shell::poolFor(kOnce)>(kOnce);
    static constexpr shell::NameIndex index{packed};
    std::vector<std::string_view> walked;
    for (const std::string_view name : index.names()) walked.push_back(name);
    EXPECT_EQ(walked, std::vector<std::string_view>(std::begin(kOnce), std::end(kOnce)));
    EXPECT_EQ(shell::NameIndex().names().begin(), shell::NameIndex().names().end());
    for (const List& l : kLists) {
        SCOPED_TRACE(l.kind);
        const shell::NameList names = l.index().names();
        std::size_t i = 0;
        for (const std::string_view name : names) EXPECT_EQ(name, names[i++]);
        EXPECT_EQ(i, names.size());
    }
}

// The hash as the index was built with it (at compile time, byte by byte)
// and as a lookup computes it (word loads that overlap), for every length:
// a difference would lose the names of that length.
constexpr char kText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
template <std::size_t... N>
constexpr std::array<std::uint32_t, sizeof...(N)> compiledHashes(std::index_sequence<N...>) {
    return {shell::nameHash(std::string_view(kText, N))...};
}
TEST(NameIndex, HashAtRunTimeIsTheCompiledOne) {
    constexpr auto compiled = compiledHashes(std::make_index_sequence<sizeof kText>());
    for (std::size_t n = 0; n < compiled.size(); ++n) {
        const std::string copy(kText, n);  // a buffer of its own, as a request's name
        EXPECT_EQ(shell::nameHash(copy), compiled[n]) << n;
    }
    EXPECT_EQ(shell::NameIndex().find(""), -1);
}

TEST(NameIndex, TablesAnswerFromTheirOwnListOnly) {
    EXPECT_TRUE(shell::table(shell::Aspect::VarAttrs).find("tag").has_value());
    EXPECT_FALSE(shell::table(shell::Aspect::VarAttrs).find("Tag").has_value());
    EXPECT_FALSE(shell::table(shell::Aspect::VarAttrs).find("SetOpMode").has_value());
    EXPECT_TRUE(shell::table(shell::Aspect::MethodBody).find("SetOpMode").has_value());
    EXPECT_FALSE(shell::table(shell::Aspect::Collections).find("dynamic_variables").has_value());
    EXPECT_TRUE(shell::table(shell::Aspect::Arrays).find("dynamic_variables").has_value());
    // The last variable of the list, through the table.
    const auto names = shell::variableNames();
    const shell::Table vars = shell::table(shell::Aspect::VarAttrs);
    EXPECT_EQ(vars.size(), names.size());
    EXPECT_EQ(vars.position(names.front()), 0);
    EXPECT_EQ(vars.position(names.back()), static_cast<int>(names.size() - 1));
}

// Each block checks its own rows against the list when it is compiled; what
// no one block can see: every registered variable has a row in exactly one
// block, and no block holds a row the list does not have.
TEST(NameIndex, EveryVariableHasARowInExactlyOneBlock) {
    const auto names = shell::variableNames();
    std::size_t rows = 0;
    for (const vars::BlockView& block : vars::allBlocks()) rows += block.size();
    EXPECT_EQ(rows, names.size());
    for (std::size_t at = 0; at < names.size(); ++at) {
        int holders = 0;
        for (const vars::BlockView& block : vars::allBlocks())
            if (const int row = block.rowAt(at); row >= 0) {
                ++holders;
                EXPECT_EQ(std::string_view(block.name(static_cast<std::size_t>(row))), names[at]);
            }
        EXPECT_EQ(holders, 1) << names[at];
    }
}

}  // namespace
