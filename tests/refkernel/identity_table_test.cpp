// The kernel's table of its own objects by identity, against a standard map:
// long runs of adds, replacements and removals over a pool of keys small
// enough that runs wrap around the end of the table and removals have to
// shift entries back across it.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "refkernel/identity_table.h"

using zeb::ref::IdentityTable;

TEST(IdentityTable, AgreesWithAMapThroughGrowthAndRemovals) {
    for (const std::size_t pool : {7u, 40u, 300u, 5000u}) {
        std::vector<int> objects(pool);
        IdentityTable<int*, std::size_t> table;
        std::unordered_map<int*, std::size_t> expected;
        std::mt19937 random(static_cast<unsigned>(pool));
        for (std::size_t step = 0; step < 60000; ++step) {
            int* key = &objects[random() % pool];
            switch (random() % 3) {
                case 0:
                    table.put(key, step);
                    expected[key] = step;
                    break;
                case 1:
                    table.erase(key);
                    expected.erase(key);
                    break;
                default: {
                    const std::size_t* found = table.find(key);
                    auto it = expected.find(key);
                    ASSERT_EQ(found != nullptr, it != expected.end()) << "pool " << pool << ", step " << step;
                    if (found) {
                        ASSERT_EQ(*found, it->second) << "pool " << pool << ", step " << step;
                    }
                }
            }
            ASSERT_EQ(table.size(), expected.size()) << "pool " << pool << ", step " << step;
        }
        for (int& o : objects) {
            auto it = expected.find(&o);
            const std::size_t* found = table.find(&o);
            ASSERT_EQ(found != nullptr, it != expected.end());
            if (found) {
                EXPECT_EQ(*found, it->second);
            }
        }
    }
}

TEST(IdentityTable, NullIsNeverFoundAndRemovingItDoesNothing) {
    IdentityTable<int*, int> table;
    int a = 0;
    table.put(&a, 1);
    EXPECT_EQ(table.find(nullptr), nullptr);
    table.erase(nullptr);
    table.erase(&a);
    table.erase(&a);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(&a), nullptr);
}
